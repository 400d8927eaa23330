// libvorbisfile bound at run time: the program works, without Ogg Vorbis
// music, where the library is missing.
#pragma once

#include <string>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

struct SVorbisFileApi {
    void* hOgg = nullptr;
    void* hVorbis = nullptr;
    void* hVorbisFile = nullptr;
    std::string strPath; // the vorbisfile library that was bound
    decltype(&::ov_clear) pfnClear = nullptr;
    decltype(&::ov_pcm_total) pfnPcmTotal = nullptr;
    decltype(&::ov_pcm_seek) pfnPcmSeek = nullptr;
    decltype(&::ov_info) pfnInfo = nullptr;
    decltype(&::ov_comment) pfnComment = nullptr;
    decltype(&::ov_open_callbacks) pfnOpenCallbacks = nullptr;
    decltype(&::ov_read) pfnRead = nullptr;

    bool IsBound() const { return hVorbisFile != nullptr; }
};

// The system library tried when the program folder has none.
constexpr const char* VRN_VORBISFILE_SYSTEM = "libvorbisfile.so.3";

// Binds the seven entry points. First from strDllDir (the program folder's
// "dll" subfolder): libogg.so.0, libvorbis.so.0, then libvorbisfile.so.3,
// loaded in that order so that the last finds the first two; then the
// system library pszSystem (null: none). False, with nothing bound, when no
// library has all the entry points.
bool VrnVorbisBind(SVorbisFileApi& api, const std::string& strDllDir, const char* pszSystem = VRN_VORBISFILE_SYSTEM);
// Frees the vorbisfile, ogg and vorbis libraries, in this order.
void VrnVorbisUnbind(SVorbisFileApi& api);
