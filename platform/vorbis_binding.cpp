/*
 * Loads a vorbisfile library at run time and fills a table of its functions, trying a given folder
 * first and a system library second. A library counts only if every function resolves. The table
 * also owns the library handles, so its pointers are good only until the unbind call, which closes
 * them and resets it.
 */
#include "vorbis_binding.h"

#include <dlfcn.h>

namespace {

template <class T> bool Bind(void* h, const char* name, T& out)
{
    out = reinterpret_cast<T>(dlsym(h, name));
    return out != nullptr;
}

bool BindAll(SVorbisFileApi& a, void* h)
{
    return Bind(h, "ov_clear", a.pfnClear) && Bind(h, "ov_pcm_total", a.pfnPcmTotal) &&
           Bind(h, "ov_pcm_seek", a.pfnPcmSeek) && Bind(h, "ov_info", a.pfnInfo) &&
           Bind(h, "ov_comment", a.pfnComment) && Bind(h, "ov_open_callbacks", a.pfnOpenCallbacks) &&
           Bind(h, "ov_read", a.pfnRead);
}

} // namespace

bool VrnVorbisBind(SVorbisFileApi& api, const std::string& strDllDir, const char* pszSystem)
{
    // Releases what an earlier bind left, so api must be value-initialised or already bound on
    // entry.
    VrnVorbisUnbind(api);
    if (!strDllDir.empty()) {
        // The codec libraries first and global, so the vorbisfile library
        // of the same folder resolves its needs against them.
        api.hOgg = dlopen((strDllDir + "/libogg.so.0").c_str(), RTLD_NOW | RTLD_GLOBAL);
        api.hVorbis = dlopen((strDllDir + "/libvorbis.so.0").c_str(), RTLD_NOW | RTLD_GLOBAL);
        const std::string path = strDllDir + "/libvorbisfile.so.3";
        if (void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            if (BindAll(api, h)) {
                api.hVorbisFile = h;
                api.strPath = path;
                return true;
            }
            dlclose(h);
        }
    }
    if (pszSystem && *pszSystem) {
        if (void* h = dlopen(pszSystem, RTLD_NOW | RTLD_LOCAL)) {
            if (BindAll(api, h)) {
                api.hVorbisFile = h;
                api.strPath = pszSystem;
                return true;
            }
            dlclose(h);
        }
    }
    // Closes codec handles opened above and wipes pointers that a partly successful BindAll left
    // aimed into a closed library.
    VrnVorbisUnbind(api);
    return false;
}

void VrnVorbisUnbind(SVorbisFileApi& api)
{
    if (api.hVorbisFile)
        dlclose(api.hVorbisFile);
    if (api.hOgg)
        dlclose(api.hOgg);
    if (api.hVorbis)
        dlclose(api.hVorbis);
    api = SVorbisFileApi{};
}
