// DirectInput 8 on SDL2: the system keyboard and mouse, and game controllers
// through SDL joysticks. Names, records and values are DirectInput's, so the
// settings and the callers keep working unchanged.
#pragma once

#include "win_types.h"

// Major version in the high byte and minor in the low byte: 8.0. This is the value for dwVersion
// in DirectInput8Create.
#define DIRECTINPUT_VERSION 0x0800

// ---- results ----
#define DI_OK S_OK
// A success code that is not zero: SUCCEEDED accepts it, but a comparison with DI_OK fails. The
// same holds for DI_POLLEDDEVICE.
#define DI_NOEFFECT S_FALSE
#define DI_POLLEDDEVICE (static_cast<HRESULT>(0x00000002))
#define DIERR_OLDDIRECTINPUTVERSION (static_cast<HRESULT>(0x8007047Eu))
#define DIERR_BETADIRECTINPUTVERSION (static_cast<HRESULT>(0x80070481u))
#define DIERR_BADDRIVERVER (static_cast<HRESULT>(0x80070077u))
#define DIERR_DEVICENOTREG (static_cast<HRESULT>(0x80040154u))
#define DIERR_NOTFOUND (static_cast<HRESULT>(0x80070002u))
// Same value as DIERR_NOTFOUND, so the two cannot both be case labels in one switch.
// DIERR_OTHERAPPHASPRIO and DIERR_READONLY share a value in the same way.
#define DIERR_OBJECTNOTFOUND (static_cast<HRESULT>(0x80070002u))
#define DIERR_INVALIDPARAM E_INVALIDARG
#define DIERR_NOINTERFACE E_NOINTERFACE
#define DIERR_GENERIC E_FAIL
#define DIERR_OUTOFMEMORY E_OUTOFMEMORY
#define DIERR_UNSUPPORTED E_NOTIMPL
#define DIERR_NOTINITIALIZED (static_cast<HRESULT>(0x80070015u))
#define DIERR_ALREADYINITIALIZED (static_cast<HRESULT>(0x800704DFu))
// Access was held and then taken away, whereas DIERR_NOTACQUIRED means it is not held now. The
// usual answer to either is to call Acquire again and retry the read.
#define DIERR_INPUTLOST (static_cast<HRESULT>(0x8007001Eu))
#define DIERR_ACQUIRED (static_cast<HRESULT>(0x800700AAu))
#define DIERR_NOTACQUIRED (static_cast<HRESULT>(0x8007000Cu))
#define DIERR_OTHERAPPHASPRIO (static_cast<HRESULT>(0x80070005u))
#define DIERR_READONLY (static_cast<HRESULT>(0x80070005u))

// ---- flags ----
#define DISCL_EXCLUSIVE 0x00000001
// A cooperative level takes one of EXCLUSIVE or NONEXCLUSIVE and one of FOREGROUND or BACKGROUND.
// NONEXCLUSIVE | FOREGROUND, for example, is 6.
#define DISCL_NONEXCLUSIVE 0x00000002
#define DISCL_FOREGROUND 0x00000004
#define DISCL_BACKGROUND 0x00000008
#define DISCL_NOWINKEY 0x00000010

// Classes are 0 to 4 and device types start at 0x11, so the ranges do not overlap and the
// dwDevType argument of EnumDevices can carry either.
#define DI8DEVCLASS_ALL 0
#define DI8DEVCLASS_DEVICE 1
#define DI8DEVCLASS_POINTER 2
#define DI8DEVCLASS_KEYBOARD 3
#define DI8DEVCLASS_GAMECTRL 4

#define DI8DEVTYPE_DEVICE 0x11
#define DI8DEVTYPE_MOUSE 0x12
#define DI8DEVTYPE_KEYBOARD 0x13
#define DI8DEVTYPE_JOYSTICK 0x14
#define DI8DEVTYPE_GAMEPAD 0x15
// Keeps the low byte, the main type. The subtype sits in the byte above, so 0x0115 yields 0x15, a
// gamepad; compare dwDevType only after this cut.
#define GET_DIDEVICE_TYPE(t) (static_cast<BYTE>(t))

#define DIEDFL_ALLDEVICES 0x00000000
#define DIEDFL_ATTACHEDONLY 0x00000001

// Return values for the enumeration callbacks: zero ends the walk early, for example once the
// wanted device is found.
#define DIENUM_STOP 0
#define DIENUM_CONTINUE 1

#define DIDFT_ALL 0x00000000
#define DIDFT_RELAXIS 0x00000001
#define DIDFT_ABSAXIS 0x00000002
// Both axis bits together (1 | 2), as DIDFT_BUTTON is 4 | 8. Test these with a bitwise and,
// because a real object has just one of the two bits.
#define DIDFT_AXIS 0x00000003
#define DIDFT_PSHBUTTON 0x00000004
#define DIDFT_TGLBUTTON 0x00000008
#define DIDFT_BUTTON 0x0000000C
#define DIDFT_POV 0x00000010
// An object id has its type in the low byte and its instance number in the 16 bits above. Absolute
// axis 2 is 0x200 | 0x02 = 0x202; GETTYPE gives back 0x02 and GETINSTANCE gives 0x202 >> 8 = 2.
#define DIDFT_MAKEINSTANCE(n) (static_cast<DWORD>(static_cast<WORD>(n)) << 8)
#define DIDFT_GETTYPE(n) (static_cast<BYTE>(n))
#define DIDFT_GETINSTANCE(n) (static_cast<WORD>((n) >> 8))
#define DIDFT_ANYINSTANCE 0x00FFFF00

// These say how dwObj in a property header is read: as 0 for the whole device, as an offset in the
// current data format, or as an object id built with DIDFT_MAKEINSTANCE.
#define DIPH_DEVICE 0
#define DIPH_BYOFFSET 1
#define DIPH_BYID 2

#define DIDC_ATTACHED 0x00000001
#define DIDC_POLLEDDEVICE 0x00000002

// Property identifiers are small integers in a GUID reference's place.
#define MAKEDIPROP(prop) (*reinterpret_cast<const GUID*>(static_cast<uintptr_t>(prop)))
// The reference is bound to address 1, where no GUID exists. Only its address may be compared;
// reading or copying the GUID would access invalid memory.
#define DIPROP_BUFFERSIZE MAKEDIPROP(1)
#define DIPROP_AXISMODE MAKEDIPROP(2)
#define DIPROP_RANGE MAKEDIPROP(4)
#define DIPROP_DEADZONE MAKEDIPROP(5)
#define DIPROP_SATURATION MAKEDIPROP(6)

// ---- keyboard scan codes ----
#define DIK_ESCAPE 0x01
// Scan codes index the 256-byte keyboard state. A key is down when bit 0x80 of its byte is set, so
// test that bit and not for the value 1.
#define DIK_1 0x02
#define DIK_RETURN 0x1C
#define DIK_LCONTROL 0x1D
#define DIK_A 0x1E
#define DIK_LSHIFT 0x2A
#define DIK_Z 0x2C
#define DIK_X 0x2D
#define DIK_RSHIFT 0x36
#define DIK_LMENU 0x38
#define DIK_SPACE 0x39
#define DIK_NUMLOCK 0x45
#define DIK_NUMPAD8 0x48
#define DIK_NUMPAD4 0x4B
#define DIK_NUMPAD6 0x4D
#define DIK_NUMPAD2 0x50
#define DIK_NUMPAD0 0x52
#define DIK_KANA 0x70
#define DIK_ABNT_C1 0x73
#define DIK_CONVERT 0x79
#define DIK_NOCONVERT 0x7B
#define DIK_YEN 0x7D
#define DIK_CIRCUMFLEX 0x90
#define DIK_AT 0x91
#define DIK_COLON 0x92
#define DIK_KANJI 0x94
// The second key of a pair adds 0x80 to the first one's code: Enter is 0x1C and keypad Enter 0x9C,
// keypad 8 is 0x48 and the up arrow 0xC8.
#define DIK_NUMPADENTER 0x9C
#define DIK_RCONTROL 0x9D
#define DIK_RMENU 0xB8
#define DIK_UP 0xC8
#define DIK_PRIOR 0xC9
#define DIK_LEFT 0xCB
#define DIK_RIGHT 0xCD
#define DIK_DOWN 0xD0
#define DIK_NEXT 0xD1
#define DIK_LWIN 0xDB

// ---- records ----
struct DIOBJECTDATAFORMAT {
    // A null pguid accepts an object of whatever kind dwType allows.
    const GUID* pguid;
    DWORD dwOfs;
    DWORD dwType;
    DWORD dwFlags;
};

// dwObjSize is the size of one DIOBJECTDATAFORMAT, which holds a pointer and so grows in a 64-bit
// build; use sizeof, not a fixed number. dwDataSize is the size of the state record that
// GetDeviceState fills.
struct DIDATAFORMAT {
    DWORD dwSize;
    DWORD dwObjSize;
    DWORD dwFlags;
    DWORD dwDataSize;
    DWORD dwNumObjs;
    DIOBJECTDATAFORMAT* rgodf;
};
typedef const DIDATAFORMAT* LPCDIDATAFORMAT;

// The predefined formats: the device state is read as the matching record.
extern const DIDATAFORMAT c_dfDIMouse;
extern const DIDATAFORMAT c_dfDIKeyboard;
extern const DIDATAFORMAT c_dfDIJoystick;

// Axes are relative by default: each read gives the movement since the previous one, so a skipped
// frame shows up as a larger step.
struct DIMOUSESTATE {
    LONG lX;
    LONG lY;
    LONG lZ;
    BYTE rgbButtons[4];
};

// A pov holds hundredths of a degree clockwise from up, so right is 9000. Centred is reported as
// -1, and some drivers give 65535, so compare the low word with 0xFFFF.
struct DIJOYSTATE {
    LONG lX;
    LONG lY;
    LONG lZ;
    LONG lRx;
    LONG lRy;
    LONG lRz;
    LONG rglSlider[2];
    DWORD rgdwPOV[4];
    BYTE rgbButtons[32];
};

struct DIDEVICEINSTANCEA {
    DWORD dwSize;
    // Identifies this one device, and is the value to hand to CreateDevice. guidProduct is shared
    // by devices of the same model.
    GUID guidInstance;
    GUID guidProduct;
    DWORD dwDevType;
    CHAR tszInstanceName[MAX_PATH];
    CHAR tszProductName[MAX_PATH];
    GUID guidFFDriver;
    WORD wUsagePage;
    WORD wUsage;
};
typedef DIDEVICEINSTANCEA* LPDIDEVICEINSTANCEA;
typedef const DIDEVICEINSTANCEA* LPCDIDEVICEINSTANCEA;

struct DIDEVICEOBJECTINSTANCEA {
    DWORD dwSize;
    GUID guidType;
    DWORD dwOfs;
    DWORD dwType;
    DWORD dwFlags;
    CHAR tszName[MAX_PATH];
    DWORD dwFFMaxForce;
    DWORD dwFFForceResolution;
    WORD wCollectionNumber;
    WORD wDesignatorIndex;
    WORD wUsagePage;
    WORD wUsage;
    DWORD dwDimension;
    WORD wExponent;
    WORD wReserved;
};
typedef DIDEVICEOBJECTINSTANCEA* LPDIDEVICEOBJECTINSTANCEA;
typedef const DIDEVICEOBJECTINSTANCEA* LPCDIDEVICEOBJECTINSTANCEA;

struct DIDEVCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwDevType;
    DWORD dwAxes;
    DWORD dwButtons;
    DWORD dwPOVs;
    DWORD dwFFSamplePeriod;
    DWORD dwFFMinTimeResolution;
    DWORD dwFirmwareRevision;
    DWORD dwHardwareRevision;
    DWORD dwFFDriverVersion;
};

// dwSize counts the whole property record and dwHeaderSize just this 16-byte header. A DIPROPDWORD
// therefore sends 20 and 16, and a DIPROPRANGE 24 and 16.
struct DIPROPHEADER {
    DWORD dwSize;
    DWORD dwHeaderSize;
    DWORD dwObj;
    DWORD dwHow;
};
typedef const DIPROPHEADER* LPCDIPROPHEADER;
typedef DIPROPHEADER* LPDIPROPHEADER;

// For the dead zone and saturation, dwData is in ten-thousandths of the axis travel: 1000 means 10
// percent, whatever range is set.
struct DIPROPDWORD {
    DIPROPHEADER diph;
    DWORD dwData;
};

struct DIPROPRANGE {
    DIPROPHEADER diph;
    LONG lMin;
    LONG lMax;
};

// Callers and formats rely on these exact layouts. The joystick record is 6 axes, 2 sliders and 4
// povs of 4 bytes each (48) plus 32 buttons, 80 in all.
static_assert(sizeof(DIMOUSESTATE) == 16 && sizeof(DIJOYSTATE) == 80);
static_assert(sizeof(DIDEVICEINSTANCEA) == 580 && sizeof(DIDEVICEOBJECTINSTANCEA) == 316);
static_assert(sizeof(DIPROPRANGE) == 24);

typedef BOOL(CALLBACK* LPDIENUMDEVICESCALLBACKA)(LPCDIDEVICEINSTANCEA, LPVOID);
typedef BOOL(CALLBACK* LPDIENUMDEVICEOBJECTSCALLBACKA)(LPCDIDEVICEOBJECTINSTANCEA, LPVOID);

// ---- GUIDs ----
extern const GUID IID_IDirectInput8A;
extern const GUID IID_IDirectInputDevice8A;
extern const GUID GUID_SysMouse;
extern const GUID GUID_SysKeyboard;
extern const GUID GUID_Joystick;
extern const GUID GUID_XAxis;
extern const GUID GUID_YAxis;
extern const GUID GUID_ZAxis;
extern const GUID GUID_RxAxis;
extern const GUID GUID_RyAxis;
extern const GUID GUID_RzAxis;
extern const GUID GUID_Slider;
extern const GUID GUID_Button;
extern const GUID GUID_Key;
extern const GUID GUID_POV;

// ---- interfaces ----
struct IDirectInputDevice8A : IUnknown {
    virtual HRESULT GetCapabilities(DIDEVCAPS* lpDIDevCaps) = 0;
    virtual HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA lpCallback, LPVOID pvRef, DWORD dwFlags) = 0;
    virtual HRESULT GetProperty(REFGUID rguidProp, LPDIPROPHEADER pdiph) = 0;
    virtual HRESULT SetProperty(REFGUID rguidProp, LPCDIPROPHEADER pdiph) = 0;
    // A data format must be set before this call, and properties such as the range are set while
    // the device is not acquired.
    virtual HRESULT Acquire() = 0;
    virtual HRESULT Unacquire() = 0;
    // cbData must equal the dwDataSize of the format in use, for example 80 with DIJOYSTATE.
    virtual HRESULT GetDeviceState(DWORD cbData, LPVOID lpvData) = 0;
    virtual HRESULT SetDataFormat(LPCDIDATAFORMAT lpdf) = 0;
    virtual HRESULT SetCooperativeLevel(HWND hwnd, DWORD dwFlags) = 0;
    virtual HRESULT GetDeviceInfo(LPDIDEVICEINSTANCEA pdidi) = 0;
    // Refreshes devices that do not report by themselves, so call it before GetDeviceState. On
    // other devices it does no harm.
    virtual HRESULT Poll() = 0;
};
typedef IDirectInputDevice8A* LPDIRECTINPUTDEVICE8A;
typedef IDirectInputDevice8A IDirectInputDevice8;
typedef LPDIRECTINPUTDEVICE8A LPDIRECTINPUTDEVICE8;

struct IDirectInput8A : IUnknown {
    virtual HRESULT CreateDevice(REFGUID rguid, LPDIRECTINPUTDEVICE8A* lplpDirectInputDevice, LPUNKNOWN pUnkOuter) = 0;
    virtual HRESULT EnumDevices(DWORD dwDevType, LPDIENUMDEVICESCALLBACKA lpCallback, LPVOID pvRef,
                                DWORD dwFlags) = 0;
    virtual HRESULT GetDeviceStatus(REFGUID rguidInstance) = 0;
};
typedef IDirectInput8A* LPDIRECTINPUT8A;
typedef IDirectInput8A IDirectInput8;
typedef LPDIRECTINPUT8A LPDIRECTINPUT8;

// The caller owns the interface stored in ppvOut and must Release it. punkOuter is for COM
// aggregation and is normally null.
HRESULT DirectInput8Create(HINSTANCE hinst, DWORD dwVersion, REFIID riidltf, LPVOID* ppvOut, LPUNKNOWN punkOuter);

// Test seam: the next DirectInput8Create fails with this result (S_OK = off).
void VrnDirectInputFailCreate(HRESULT hr);
// Test seam: CreateDevice of this GUID fails with the result (S_OK = off).
void VrnDirectInputFailDevice(const GUID& guid, HRESULT hr);
