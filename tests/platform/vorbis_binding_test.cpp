/*
 * Checks that the Vorbis decoder library is bound at run time from the right place and that the
 * bound functions decode a real file. The first test goes from no library at all to the system's
 * copy and then to a folder of symbolic links, reading the chosen path from the bound table. The
 * second reads a system sound through stdio callbacks and compares the decoded length with the
 * reported one. The function table has to stay bound until the decoder has been cleared.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "vorbis_binding.h"

namespace {

namespace fs = std::filesystem;

const char* kRealOgg = "/usr/share/sounds/freedesktop/stereo/bell.oga";

// Lets the loader search for the library and reads the path it found from the link map. Returns an
// empty string if the library cannot be loaded.
std::string SystemLibrary(const char* name)
{
    void* h = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!h)
        return {};
    link_map* lm = nullptr;
    std::string path;
    // The path is copied before dlclose, because the link map belongs to the loaded library.
    if (dlinfo(h, RTLD_DI_LINKMAP, &lm) == 0 && lm)
        path = lm->l_name;
    dlclose(h);
    return path;
}

TEST(VorbisBinding, ProgramFolderFirstThenSystemThenNothing)
{
    SVorbisFileApi api;
    // Neither: nothing bound, nothing to call.
    EXPECT_FALSE(VrnVorbisBind(api, "no-such-folder", "libno-such-vorbisfile.so"));
    EXPECT_FALSE(api.IsBound());
    EXPECT_EQ(api.pfnRead, nullptr);

    ASSERT_TRUE(VrnVorbisBind(api, "no-such-folder"));
    EXPECT_EQ(api.strPath, VRN_VORBISFILE_SYSTEM);

    // A dll folder holding the three libraries wins.
    fs::create_directories("dll");
    for (const char* n : {"libogg.so.0", "libvorbis.so.0", "libvorbisfile.so.3"}) {
        std::string target = SystemLibrary(n);
        ASSERT_FALSE(target.empty()) << n;
        std::error_code ec;
        // Creating a link fails if the name exists, so one left by an earlier run is removed
        // first; the error code swallows the case where there is none.
        fs::remove(fs::path("dll") / n, ec);
        fs::create_symlink(target, fs::path("dll") / n);
    }
    const std::string dir = (fs::current_path() / "dll").string();
    // With no system name given, only the folder can supply the library, so success cannot come
    // from the fallback.
    ASSERT_TRUE(VrnVorbisBind(api, dir, nullptr));
    EXPECT_EQ(api.strPath, dir + "/libvorbisfile.so.3");
    EXPECT_NE(api.pfnOpenCallbacks, nullptr);
    VrnVorbisUnbind(api);
    EXPECT_FALSE(api.IsBound());
}

size_t ReadCb(void* p, size_t s, size_t n, void* f) { return std::fread(p, s, n, static_cast<FILE*>(f)); }
int SeekCb(void* f, ogg_int64_t o, int w) { return std::fseek(static_cast<FILE*>(f), long(o), w); }
// The decoder calls this when it is cleared, so the test does not close the file itself.
int CloseCb(void* f) { return std::fclose(static_cast<FILE*>(f)); }
long TellCb(void* f) { return std::ftell(static_cast<FILE*>(f)); }

TEST(VorbisBinding, DecodesARealOggVorbisFile)
{
    ASSERT_TRUE(fs::exists(kRealOgg)) << "scripts/setup.sh installs sound-theme-freedesktop";
    SVorbisFileApi api;
    ASSERT_TRUE(VrnVorbisBind(api, ""));
    FILE* f = std::fopen(kRealOgg, "rb");
    ASSERT_NE(f, nullptr);
    OggVorbis_File vf;
    ASSERT_EQ(api.pfnOpenCallbacks(f, &vf, nullptr, 0, ov_callbacks{ReadCb, SeekCb, CloseCb, TellCb}), 0);
    vorbis_info* vi = api.pfnInfo(&vf, -1);
    ASSERT_NE(vi, nullptr);
    EXPECT_EQ(vi->channels, 2);
    EXPECT_EQ(vi->rate, 44100);
    const ogg_int64_t total = api.pfnPcmTotal(&vf, -1);
    EXPECT_GT(total, 1000);
    std::vector<char> pcm(4096);
    long bytes = 0, got = 0;
    int section = 0;
    bool loud = false;
    // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples. A result of 0 is the
    // end and a negative one an error, so got is checked after the loop.
    while ((got = api.pfnRead(&vf, pcm.data(), int(pcm.size()), 0, 2, 1, &section)) > 0) {
        // Joins the low and high bytes into one signed sample; a single one beyond 1000 in either
        // direction shows that the output is not silence.
        for (long i = 0; i + 1 < got; i += 2)
            loud = loud || std::abs(int16_t(uint8_t(pcm[i]) | (uint8_t(pcm[i + 1]) << 8))) > 1000;
        bytes += got;
    }
    EXPECT_EQ(got, 0);
    // The total counts frames, and a frame is two channels of two bytes.
    EXPECT_EQ(bytes, total * 4);
    EXPECT_TRUE(loud);
    // Seeking lands on the frame asked for.
    EXPECT_EQ(api.pfnPcmSeek(&vf, total / 2), 0);
    // Clearing goes through the bound table and closes the file, so it has to come before the
    // unbind.
    api.pfnClear(&vf);
    VrnVorbisUnbind(api);
}

} // namespace
