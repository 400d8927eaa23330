// The settings record and the settings file "vrn_win3.ini" it is kept in,
// shared by the game and the configuration tool.
#pragma once

#include "win_types.h"

// Filled by LoadRegistry, written back by SaveRegistry. Field order and
// widths are those of the record; a bool8 is a BYTE that is 0 or 1.
struct SConfig {
    // [Video]
    INT nAdapter;               // Adapter, -1 = default adapter
    INT nDevice;                // Device, -1 = default device
    INT nScreenWidth;           // ScreenWidth
    INT nScreenHeight;          // ScreenHeight
    INT nScreenBitCount;        // ScreenBitCount, 16 or 32
    DWORD dwVendorId;           // VendorID
    DWORD dwDeviceId;           // DeviceID
    BYTE byTextureFilter;       // TextureFilter
    BYTE byFpsMode;             // FpsMode
    INT nMipLevels;             // derived from UseMipmap: -1 = full chain, else 1
    BYTE byFullAntiAlias;       // FullAntiAlias
    BYTE bHardwareVertexShader; // HardwareVertexShader
    BYTE bWindowMode;           // WindowMode
    BYTE bWaitVSync;            // WaitVSync
    BYTE bLowTexture;           // LowTexture
    BYTE bUseMipmap;            // UseMipmap
    BYTE bLowEffect;            // LowEffect
    BYTE byShadowQuality;       // ShadowQuality
    INT nMinimapMode;           // MinimapMode
    BYTE bStatusMode;           // StatusMode
    BYTE bMenu;                 // Menu (set once the game has been finished)
    BYTE bEnvMapOn;             // EnvMapOn (read, never written)
    BYTE byGlowOn;              // GlowOn, kept as read
    BYTE bMoviePlay;            // MoviePlay
    // [Sound]
    BYTE byBgmVolume;           // BgmVolume
    BYTE bySeVolume;            // SeVolume
    BYTE bBgmOff;               // BgmOff
    BYTE bSeOff;                // SeOff
    BYTE bBtVoiceOff;           // BtVoiceOff
    BYTE bNotUseDirectSound;    // NotUseDirectSound
    BYTE bNotUseDirectSound3d;  // NotUseDirectSound3d
    BYTE bSoftwareSoundBuffer;  // SoftwareSoundBuffer
    // [Control]
    BYTE bCamera45Deg;          // Camera45Deg
    BYTE bMouseUseDI;           // MouseUseDI
    BYTE bKeyboardUseDI;        // KeyboardUseDI
    BYTE bUseGamePad;           // UseGamaPad
    BYTE bDefaultRun;           // DefaultRun
    BYTE bChrTrans;             // ChrTrans
    BYTE bAnalog;               // Analog
    INT nButtonMode;            // ButtonMode
    INT nLastAccessFile;        // LastAccessFile, page * 10 + slot
    BYTE byKeyboard[15];        // Keyboard: virtual-key code per function
    BYTE byPadDeviceNo;         // PadDeviceNo
    BYTE byPadSensitivity;      // PadSensitivity
    BYTE byGamePad[10];         // GamePad: pad button per function
    BYTE bUseWheel;             // UseWheel
    BYTE bWheelReverse;         // WheelReverse
    BYTE byMouse[2];            // Mouse: mouse button per function
    // [Mg05]
    INT nMG05Sensitive;         // MG05Sensitive
    BYTE bMG05InversY;          // MG05InversY
};

// The program's settings record.
extern SConfig g_Config;
// The default Keyboard, GamePad and Mouse assignments.
extern const BYTE g_byDefaultKeyboard[15];
extern const BYTE g_byDefaultGamePad[10];
extern const BYTE g_byDefaultMouse[2];
// Path of the settings file, set by LoadRegistry and SaveRegistry.
extern char g_szConfigPath[MAX_PATH];

// Zeroes g_Config and fills it from the settings file; missing keys take
// their defaults. Always true.
bool LoadRegistry();
// Writes g_Config to the settings file (through a temporary file renamed
// over the old one). False when the file could not be written; the previous
// file is then left as it was.
bool SaveRegistry();

// Same as LoadRegistry/SaveRegistry on a record and file given by the caller
// (the configuration tool, tests).
void LoadConfigFrom(SConfig* pConfig, const char* pszPath);
bool SaveConfigTo(const SConfig* pConfig, const char* pszPath);

// "%d" through WritePrivateProfileStringA.
bool WriteProfileInt(const char* pszSection, const char* pszKey, int nValue);
// Bytes as two lower-case hexadecimal digits each; more than 10239 bytes:
// nothing written, false.
bool WriteProfileData(const char* pszSection, const char* pszKey, const BYTE* pData, int nCount);
// Value of two hexadecimal characters as the settings file stores a byte.
BYTE ReadProfileData(const char* pTwo);
