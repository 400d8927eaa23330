// The settings file "vrn_win3.ini": read with its defaults, written in a
// fixed key order. Writes go to a temporary file renamed over the old one.
#include "core/settings.h"

#include <cstdio>
#include <cstring>

#include "core/file.h"
#include "core/io_support.h"
#include "win_profile.h"

SConfig g_Config;
// Filled by LoadRegistry and SaveRegistry. Writes outside a batch go to this path, so one of the
// two has to run before them.
char g_szConfigPath[MAX_PATH];
// Stands in for the whole key table when the stored text does not hold exactly 30 hex digits.
const BYTE g_byDefaultKeyboard[15] = {0x20, 0x11, 0x1B, 0x41, 0x58, 0x5A, 0x26, 0x28,
                                   0x25, 0x27, 0x42, 0x43, 0x4D, 0x10, 0x56};
const BYTE g_byDefaultGamePad[10] = {0x01, 0x02, 0x04, 0x07, 0x06, 0x00, 0x03, 0x05, 0x08, 0x09};
const BYTE g_byDefaultMouse[2] = {0x01, 0x02};

namespace {

const char* const kFileName = "vrn_win3.ini";

// While SaveConfigTo runs, the writes collect here and reach the disk once.
VrnProfileFile* s_pBatch = nullptr;
const char* s_pszWritePath = g_szConfigPath;

// Typed reads over a loaded file. It keeps only a reference, so the file object must outlive it.
struct Reader {
    const VrnProfileFile& f;
    int Int(const char* s, const char* k, int def) const { return static_cast<int>(f.GetInt(s, k, def)); }
    // Only a value of exactly 1 counts as on; 2 or -1 reads as 0.
    BYTE Bool(const char* s, const char* k, int def) const { return Int(s, k, def) == 1 ? 1 : 0; }
    // Keeps the low 8 bits without a range check, so 300 reads as 44.
    BYTE Byte(const char* s, const char* k, int def) const { return static_cast<BYTE>(Int(s, k, def)); }
    // Taken only when the value has exactly two characters per byte; a
    // longer value is cut to that length by the read, as the file's reader
    // always did.
    void Bytes(const char* s, const char* k, BYTE* out, const BYTE* def, int count) const
    {
        // Holds at most 31 bytes' worth of digits with the terminator; the longest table here
        // needs 15.
        char buf[64] = {};
        const DWORD n = f.GetString(s, k, "", buf, static_cast<DWORD>(count * 2 + 1));
        // A short value is not used in part: the whole table falls back to its default.
        if (n != static_cast<DWORD>(count * 2)) {
            std::memcpy(out, def, static_cast<size_t>(count));
            return;
        }
        for (int i = 0; i < count; ++i)
            out[i] = ReadProfileData(buf + 2 * i);
    }
};

} // namespace

// Turns two characters into one byte, high digit first: "1b" gives 1 * 16 + 11 = 27. It reports no
// errors, and both characters must be readable.
BYTE ReadProfileData(const char* pTwo)
{
    int prev = 0, v[2];
    for (int i = 0; i < 2; ++i) {
        // Characters are signed, as on the system the file format comes from.
        const signed char c = static_cast<signed char>(pTwo[i]);
        // A character above '9' that is no hex letter repeats the digit before it, or 0 in first
        // place, so "1g" gives 0x11. One below '0' gives a negative digit, and the final cast
        // keeps the low 8 bits: a space and then '5' gives -256 + 5, which is 5.
        if (c >= 'a' && c <= 'f')
            v[i] = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v[i] = c - 'A' + 10;
        else if (c <= '9')
            v[i] = c - '0';
        else
            v[i] = prev;
        prev = v[i];
    }
    return static_cast<BYTE>(v[0] * 16 + v[1]);
}

// During a batch the value only reaches memory and the answer is true; whether it got to disk is
// known from SaveConfigTo. Otherwise the key is written to the file at once.
bool WriteProfileInt(const char* pszSection, const char* pszKey, int nValue)
{
    char buf[16];
    std::snprintf(buf, sizeof(buf), "%d", nValue);
    if (s_pBatch) {
        s_pBatch->WriteString(pszSection, pszKey, buf);
        return true;
    }
    return WritePrivateProfileStringA(pszSection, pszKey, buf, s_pszWritePath) != FALSE;
}

// Writes two lowercase hex digits per byte, high half first, so 0x1B becomes "1b". This is the
// form that Reader::Bytes takes back. A negative count, or one above 10239, is refused before
// anything is written.
bool WriteProfileData(const char* pszSection, const char* pszKey, const BYTE* pData, int nCount)
{
    if (nCount < 0 || nCount > 10239)
        return false;
    std::string hex;
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < nCount; ++i) {
        hex += digits[pData[i] >> 4];
        hex += digits[pData[i] & 15];
    }
    if (s_pBatch) {
        s_pBatch->WriteString(pszSection, pszKey, hex.c_str());
        return true;
    }
    return WritePrivateProfileStringA(pszSection, pszKey, hex.c_str(), s_pszWritePath) != FALSE;
}

// Clears the structure, then gives each setting its file value or the default named beside it. The
// memset requires SConfig to stay plain data, without members that need construction.
void LoadConfigFrom(SConfig* c, const char* pszPath)
{
    std::memset(c, 0, sizeof(*c));
    VrnProfileFile f;
    f.Load(pszPath);
    const Reader r{f};
    c->nAdapter = r.Int("Video", "Adapter", -1);
    c->nDevice = r.Int("Video", "Device", -1);
    c->nScreenWidth = r.Int("Video", "ScreenWidth", 640);
    c->nScreenHeight = r.Int("Video", "ScreenHeight", 480);
    c->nScreenBitCount = r.Int("Video", "ScreenBitCount", 32);
    // Any other depth, such as 24, becomes 32.
    if (c->nScreenBitCount != 16 && c->nScreenBitCount != 32)
        c->nScreenBitCount = 32;
    c->dwVendorId = static_cast<DWORD>(r.Int("Video", "VendorID", 0));
    c->dwDeviceId = static_cast<DWORD>(r.Int("Video", "DeviceID", 0));
    c->bHardwareVertexShader = r.Bool("Video", "HardwareVertexShader", 1);
    c->bWindowMode = r.Bool("Video", "WindowMode", 0);
    c->bUseMipmap = r.Bool("Video", "UseMipmap", 1);
    // Derived from UseMipmap and not stored, so it must be worked out again if that setting
    // changes.
    c->nMipLevels = c->bUseMipmap ? -1 : 1;
    c->bWaitVSync = r.Bool("Video", "WaitVSync", 1);
    c->bLowTexture = r.Bool("Video", "LowTexture", 0);
    c->byTextureFilter = r.Byte("Video", "TextureFilter", 2);
    c->byFpsMode = r.Byte("Video", "FpsMode", 0);
    c->byFullAntiAlias = r.Byte("Video", "FullAntiAlias", 0);
    c->bLowEffect = r.Bool("Video", "LowEffect", 0);
    c->byShadowQuality = r.Byte("Video", "ShadowQuality", 2);
    c->nMinimapMode = r.Int("Video", "MinimapMode", 1);
    c->bStatusMode = r.Bool("Video", "StatusMode", 1);
    c->bMenu = r.Bool("Video", "Menu", 0);
    c->bEnvMapOn = r.Bool("Video", "EnvMapOn", 1);
    c->byGlowOn = r.Byte("Video", "GlowOn", 1);
    c->bMoviePlay = r.Bool("Video", "MoviePlay", 1);

    c->bBgmOff = r.Bool("Sound", "BgmOff", 0);
    c->bSeOff = r.Bool("Sound", "SeOff", 0);
    c->byBgmVolume = r.Byte("Sound", "BgmVolume", 6);
    c->bySeVolume = r.Byte("Sound", "SeVolume", 6);
    c->bNotUseDirectSound = r.Bool("Sound", "NotUseDirectSound", 0);
    c->bNotUseDirectSound3d = r.Bool("Sound", "NotUseDirectSound3d", 0);
    c->bBtVoiceOff = r.Bool("Sound", "BtVoiceOff", 0);
    c->bSoftwareSoundBuffer = r.Bool("Sound", "SoftwareSoundBuffer", 0);

    c->bCamera45Deg = r.Bool("Control", "Camera45Deg", 1);
    // The key must stay spelled just as SaveConfigTo writes it, or the value in existing files
    // would no longer be found.
    c->bUseGamePad = r.Bool("Control", "UseGamaPad", 1);
    c->bKeyboardUseDI = r.Bool("Control", "KeyboardUseDI", 1);
    c->bMouseUseDI = r.Bool("Control", "MouseUseDI", 1);
    c->bDefaultRun = r.Bool("Control", "DefaultRun", 0);
    c->bChrTrans = r.Bool("Control", "ChrTrans", 0);
    c->bAnalog = r.Bool("Control", "Analog", 1);
    c->nLastAccessFile = r.Int("Control", "LastAccessFile", 0);
    r.Bytes("Control", "Keyboard", c->byKeyboard, g_byDefaultKeyboard, 15);
    r.Bytes("Control", "GamePad", c->byGamePad, g_byDefaultGamePad, 10);
    c->byPadDeviceNo = r.Byte("Control", "PadDeviceNo", 0);
    c->byPadSensitivity = r.Byte("Control", "PadSensitivity", 60);
    r.Bytes("Control", "Mouse", c->byMouse, g_byDefaultMouse, 2);
    c->bUseWheel = r.Bool("Control", "UseWheel", 1);
    c->bWheelReverse = r.Bool("Control", "WheelReverse", 0);

    c->bMG05InversY = r.Bool("Mg05", "MG05InversY", 0);
    c->nMG05Sensitive = r.Int("Mg05", "MG05Sensitive", 0);
    c->nButtonMode = r.Int("Control", "ButtonMode", 1);
}

// Loads the present file first and changes keys in that copy, so entries that are not written here
// are kept. Returns false when the file can be neither read nor replaced.
bool SaveConfigTo(const SConfig* c, const char* pszPath)
{
    VrnProfileFile f;
    if (!f.Load(pszPath)) {
        // Replacing a file that cannot be read would lose what it holds.
        IoLog("SaveRegistry: '%s' cannot be read; not written\n", pszPath);
        return false;
    }
    // From here WriteProfileInt and WriteProfileData write into the local f. The pointer is shared
    // by the whole program, so no other thread may write settings meanwhile, and no return may be
    // added before it is cleared.
    s_pBatch = &f;
    // Section and key names have to match those in LoadConfigFrom; a new setting needs a line in
    // both.
    WriteProfileInt("Video", "Adapter", c->nAdapter);
    WriteProfileInt("Video", "Device", c->nDevice);
    WriteProfileInt("Video", "ScreenWidth", c->nScreenWidth);
    WriteProfileInt("Video", "ScreenHeight", c->nScreenHeight);
    WriteProfileInt("Video", "ScreenBitCount", c->nScreenBitCount);
    WriteProfileInt("Video", "VendorID", static_cast<int>(c->dwVendorId));
    WriteProfileInt("Video", "DeviceID", static_cast<int>(c->dwDeviceId));
    WriteProfileInt("Video", "HardwareVertexShader", c->bHardwareVertexShader);
    WriteProfileInt("Video", "WindowMode", c->bWindowMode);
    WriteProfileInt("Video", "UseMipmap", c->bUseMipmap);
    WriteProfileInt("Video", "WaitVSync", c->bWaitVSync);
    WriteProfileInt("Video", "LowTexture", c->bLowTexture);
    WriteProfileInt("Video", "TextureFilter", c->byTextureFilter);
    WriteProfileInt("Video", "FpsMode", c->byFpsMode);
    WriteProfileInt("Video", "FullAntiAlias", c->byFullAntiAlias);
    WriteProfileInt("Video", "LowEffect", c->bLowEffect);
    WriteProfileInt("Video", "ShadowQuality", c->byShadowQuality);
    WriteProfileInt("Video", "MinimapMode", c->nMinimapMode);
    WriteProfileInt("Video", "StatusMode", c->bStatusMode);
    WriteProfileInt("Video", "Menu", c->bMenu);
    WriteProfileInt("Video", "GlowOn", c->byGlowOn);
    WriteProfileInt("Video", "MoviePlay", c->bMoviePlay);
    WriteProfileInt("Sound", "BgmOff", c->bBgmOff);
    WriteProfileInt("Sound", "SeOff", c->bSeOff);
    WriteProfileInt("Sound", "BgmVolume", c->byBgmVolume);
    WriteProfileInt("Sound", "SeVolume", c->bySeVolume);
    WriteProfileInt("Sound", "NotUseDirectSound", c->bNotUseDirectSound);
    WriteProfileInt("Sound", "NotUseDirectSound3d", c->bNotUseDirectSound3d);
    WriteProfileInt("Sound", "BtVoiceOff", c->bBtVoiceOff);
    WriteProfileInt("Sound", "SoftwareSoundBuffer", c->bSoftwareSoundBuffer);
    WriteProfileInt("Control", "Camera45Deg", c->bCamera45Deg);
    WriteProfileInt("Control", "UseGamaPad", c->bUseGamePad);
    WriteProfileInt("Control", "KeyboardUseDI", c->bKeyboardUseDI);
    WriteProfileInt("Control", "MouseUseDI", c->bMouseUseDI);
    WriteProfileInt("Control", "DefaultRun", c->bDefaultRun);
    WriteProfileInt("Control", "ChrTrans", c->bChrTrans);
    WriteProfileInt("Control", "Analog", c->bAnalog);
    WriteProfileInt("Control", "LastAccessFile", c->nLastAccessFile);
    WriteProfileInt("Control", "ButtonMode", c->nButtonMode);
    // The counts must equal those used for reading, since Reader::Bytes drops a table of another
    // length: 15, 10 and 2 bytes make 30, 20 and 4 digits.
    WriteProfileData("Control", "Keyboard", c->byKeyboard, 15);
    WriteProfileData("Control", "GamePad", c->byGamePad, 10);
    WriteProfileInt("Control", "PadDeviceNo", c->byPadDeviceNo);
    WriteProfileInt("Control", "PadSensitivity", c->byPadSensitivity);
    WriteProfileData("Control", "Mouse", c->byMouse, 2);
    WriteProfileInt("Control", "UseWheel", c->bUseWheel);
    WriteProfileInt("Control", "WheelReverse", c->bWheelReverse);
    WriteProfileInt("Mg05", "MG05InversY", c->bMG05InversY);
    WriteProfileInt("Mg05", "MG05Sensitive", c->nMG05Sensitive);
    // Cleared before the save, so both ways out leave later single writes going to disk again.
    s_pBatch = nullptr;
    if (!f.Save(pszPath)) {
        IoLog("SaveRegistry: '%s' could not be written; the previous file is kept\n", pszPath);
        return false;
    }
    return true;
}

// Reads the settings file, not the system registry, into g_Config. It answers true in every case.
bool LoadRegistry()
{
    GetSavePath(g_szConfigPath, nullptr, kFileName);
    LoadConfigFrom(&g_Config, g_szConfigPath);
    return true;
}

bool SaveRegistry()
{
    char folder[MAX_PATH];
    GetSavePath(g_szConfigPath, folder, kFileName);
    // The folder has to exist before SaveConfigTo can create its file there.
    CreateSaveDirectory(folder);
    IoLog("SaveRegistry: Save Config '%s'\n", g_szConfigPath);
    return SaveConfigTo(&g_Config, g_szConfigPath);
}
