// DirectInput 8 on SDL2. The keyboard and mouse read the state that the
// window layer keeps from SDL events (the mouse's buttons one press or
// release a read, as buffered input delivers them); controllers are SDL
// joysticks with their raw axes, buttons and hats, scaled into the ranges
// set through SetProperty. A controller keeps its instance GUID across unplugging, so a
// device that lost its pad picks it up again on the next Acquire.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dinput8.h"
#include "sjis.h"
#include "win_window.h"

const GUID IID_IDirectInput8A = {0xBF798030, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};
const GUID IID_IDirectInputDevice8A = {0x54D41080, 0xDC15, 0x4833, {0xA4, 0x1B, 0x74, 0x8F, 0x73, 0xA3, 0x81, 0x79}};
const GUID GUID_SysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_Joystick = {0x6F1D2B70, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_XAxis = {0xA36D02E0, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_YAxis = {0xA36D02E1, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_ZAxis = {0xA36D02E2, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_RxAxis = {0xA36D02F4, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_RyAxis = {0xA36D02F5, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_RzAxis = {0xA36D02E3, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_Slider = {0xA36D02E4, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_Button = {0xA36D02F0, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_Key = {0x55728220, 0xD33C, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_POV = {0xA36D02F2, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// The object lists are left empty: SetDataFormat checks only the structure size and the data size,
// and GetDeviceState writes one fixed layout for each kind of device.
const DIDATAFORMAT c_dfDIMouse = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), 2, sizeof(DIMOUSESTATE), 0, nullptr};
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), 2, 256, 0, nullptr};
const DIDATAFORMAT c_dfDIJoystick = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), 1, sizeof(DIJOYSTATE), 0,
                                     nullptr};

namespace {

constexpr HRESULT kInvalidHandle = static_cast<HRESULT>(0x80070006u);
// These limits match the arrays of DIJOYSTATE: six axes and two sliders, 32 buttons, 4 hats.
// ReadJoystick indexes those arrays without further checks, so the limits must not outgrow the
// structure.
constexpr int kMaxAxes = 8;
constexpr int kMaxButtons = 32;
constexpr int kMaxPovs = 4;

// One-shot error: the next DirectInput8Create with a valid out pointer returns it and sets it back
// to S_OK.
HRESULT g_hrFailCreate = S_OK;
// Errors for single devices, at most one entry for a GUID. Unlike the one above, they stay until
// VrnDirectInputFailDevice changes them.
std::vector<std::pair<GUID, HRESULT>> g_deviceFailures;

// One attached controller as enumeration sees it.
struct SPad {
    // Position in SDL's current device list. It can shift when a pad is plugged or pulled, so it
    // is good only right after ListPads; the instance GUID is what identifies a pad over time.
    int sdlIndex;
    GUID instance;
    GUID product;
    std::string name; // Shift-JIS
    DWORD devType;
};

// dst must have room for MAX_PATH bytes. Longer text is cut so that the terminator still fits.
void Copy(CHAR* dst, const std::string& s)
{
    size_t n = std::min(s.size(), static_cast<size_t>(MAX_PATH - 1));
    std::memcpy(dst, s.data(), n);
    dst[n] = 0;
}

GUID ProductGuid(int index)
{
    SDL_JoystickGUID g = SDL_JoystickGetDeviceGUID(index);
    GUID r;
    static_assert(sizeof(r) == sizeof(g.data));
    std::memcpy(&r, g.data, sizeof(r));
    return r;
}

// Instance GUID: the product with the pad's ordinal among pads of the same
// product, so that the same pad keeps its identity when it is plugged again.
GUID InstanceGuid(const GUID& product, int ordinal)
{
    // A 32-bit FNV-1a hash of the product's bytes goes into Data1 and the ordinal into Data2.
    // Nothing random or stored takes part, so the same product and ordinal give the same GUID in a
    // later run too. Two pads of one product differ only in Data2.
    uint32_t h = 2166136261u;
    const auto* p = reinterpret_cast<const uint8_t*>(&product);
    for (size_t i = 0; i < sizeof(GUID); ++i)
        h = (h ^ p[i]) * 16777619u;
    GUID g{};
    g.Data1 = h;
    g.Data2 = static_cast<uint16_t>(ordinal);
    g.Data3 = 0x5652; // "VR"
    const uint8_t tail[8] = {'V', 'R', 'N', 'J', 'O', 'Y', 0, 0};
    std::memcpy(g.Data4, tail, 8);
    return g;
}

std::vector<SPad> ListPads()
{
    std::vector<SPad> pads;
    // Without the joystick subsystem there are simply no pads; DirectInput8Create goes on in that
    // case, and enumeration still offers mouse and keyboard.
    if (!SDL_WasInit(SDL_INIT_JOYSTICK))
        return pads;
    SDL_JoystickUpdate();
    int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i) {
        SPad p;
        p.sdlIndex = i;
        p.product = ProductGuid(i);
        // Counts pads of the same product already listed: the first gets 0, the second 1. This has
        // to happen before the sort, while pads holds just the earlier entries.
        int ordinal = 0;
        for (const auto& q : pads)
            if (q.product == p.product)
                ++ordinal;
        p.instance = InstanceGuid(p.product, ordinal);
        const char* name = SDL_JoystickNameForIndex(i);
        p.name = VrnUtf8ToSjis(name ? name : "Game controller");
        p.devType = SDL_JoystickGetDeviceType(i) == SDL_JOYSTICK_TYPE_GAMECONTROLLER ? DI8DEVTYPE_GAMEPAD
                                                                                     : DI8DEVTYPE_JOYSTICK;
        pads.push_back(p);
    }
    // The same set of pads is always listed in the same order, whatever
    // order the system found them in.
    std::stable_sort(pads.begin(), pads.end(), [](const SPad& a, const SPad& b) {
        // Pads with the same name are ordered by the bytes of their instance GUID, so two pads
        // sharing a name do not fall back on SDL's order.
        if (a.name != b.name)
            return a.name < b.name;
        return std::memcmp(&a.instance, &b.instance, sizeof(GUID)) < 0;
    });
    return pads;
}

HRESULT InjectedFailure(const GUID& g)
{
    for (const auto& f : g_deviceFailures)
        if (f.first == g)
            return f.second;
    return S_OK;
}

enum class EKind { Mouse, Keyboard, Joystick };

struct SAxis {
    LONG lMin = 0;
    LONG lMax = 65535;
};

// One device of any kind; m_kind picks the branch in each method. A caller sets the data format
// and, if wanted, the cooperative level, then acquires, then reads. Both setters refuse while the
// device is acquired. Lost focus or a pulled pad clears m_bAcquired, and reads fail until Acquire
// succeeds again.
class CDevice final : public IDirectInputDevice8A {
public:
    CDevice(EKind kind, const GUID& instance) : m_kind(kind), m_instance(instance) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IDirectInputDevice8A) {
            AddRef();
            *ppv = this;
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // The new count is kept in a local because the members are gone after the delete. There is
        // no destructor to close the SDL handle, so Close has to come first.
        ULONG r = --m_refs;
        if (r == 0) {
            Close();
            delete this;
        }
        return r;
    }

    // Finds the pad by instance GUID in a fresh listing, which is how a replugged pad is found
    // under a new SDL index. Mouse and keyboard need no handle. False means that the pad is absent
    // or SDL could not open it.
    bool Open()
    {
        if (m_kind != EKind::Joystick)
            return true;
        for (const auto& p : ListPads()) {
            if (p.instance != m_instance)
                continue;
            // Drops the handle of the earlier connection before taking a new one. m_info is
            // replaced only after the open succeeds, so Describe keeps the last known name and
            // product.
            Close();
            m_pJoy = SDL_JoystickOpen(p.sdlIndex);
            if (!m_pJoy)
                return false;
            m_info = p;
            return true;
        }
        return false;
    }

    HRESULT GetCapabilities(DIDEVCAPS* caps) override
    {
        if (!caps || caps->dwSize != sizeof(DIDEVCAPS))
            return DIERR_INVALIDPARAM;
        // Saved because the memset clears the whole structure, the size field included.
        DWORD size = caps->dwSize;
        std::memset(caps, 0, sizeof(*caps));
        caps->dwSize = size;
        caps->dwFlags = Attached() ? DIDC_ATTACHED : 0;
        switch (m_kind) {
        case EKind::Mouse:
            caps->dwDevType = DI8DEVTYPE_MOUSE;
            caps->dwAxes = 3;
            caps->dwButtons = 4;
            break;
        case EKind::Keyboard:
            caps->dwDevType = DI8DEVTYPE_KEYBOARD;
            caps->dwButtons = 128;
            break;
        case EKind::Joystick:
            caps->dwFlags |= DIDC_POLLEDDEVICE;
            caps->dwDevType = m_info.devType;
            // The counts come from the open handle and are 0 when there is none.
            caps->dwAxes = static_cast<DWORD>(AxisCount());
            caps->dwButtons = static_cast<DWORD>(ButtonCount());
            caps->dwPOVs = static_cast<DWORD>(PovCount());
            break;
        }
        return DI_OK;
    }

    HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA cb, LPVOID ref, DWORD flags) override
    {
        if (!cb)
            return DIERR_INVALIDPARAM;
        for (const auto& o : Objects()) {
            // The low byte of dwType holds the object's kind, so a filter for buttons passes each
            // button whatever its instance number.
            DWORD type = DIDFT_GETTYPE(o.dwType);
            if (flags != DIDFT_ALL && !(type & flags & 0xFF))
                continue;
            if (cb(&o, ref) == DIENUM_STOP)
                break;
        }
        return DI_OK;
    }

    HRESULT GetProperty(REFGUID prop, LPDIPROPHEADER h) override
    {
        if (!h || h->dwHeaderSize != sizeof(DIPROPHEADER))
            return DIERR_INVALIDPARAM;
        // Properties are told apart by the address of the reference, not by the contents of the
        // GUID. The caller has to pass the DIPROP_ constant itself; a copy of it would not match.
        if (&prop == &DIPROP_RANGE) {
            // The size proves that the header is the start of a full DIPROPRANGE, which the cast
            // below relies on.
            if (h->dwSize != sizeof(DIPROPRANGE))
                return DIERR_INVALIDPARAM;
            int axis = FindAxis(*h);
            if (axis < 0)
                return m_kind == EKind::Joystick ? DIERR_OBJECTNOTFOUND : DIERR_UNSUPPORTED;
            auto* r = reinterpret_cast<DIPROPRANGE*>(h);
            r->lMin = m_axes[axis].lMin;
            r->lMax = m_axes[axis].lMax;
            return DI_OK;
        }
        return DIERR_UNSUPPORTED;
    }

    HRESULT SetProperty(REFGUID prop, LPCDIPROPHEADER h) override
    {
        if (!h || h->dwHeaderSize != sizeof(DIPROPHEADER))
            return DIERR_INVALIDPARAM;
        if (&prop == &DIPROP_RANGE) {
            if (h->dwSize != sizeof(DIPROPRANGE) || m_kind != EKind::Joystick)
                return h->dwSize != sizeof(DIPROPRANGE) ? DIERR_INVALIDPARAM : DIERR_UNSUPPORTED;
            const auto* r = reinterpret_cast<const DIPROPRANGE*>(h);
            // An empty or reversed range is refused, which keeps the span in Scale positive.
            if (r->lMin >= r->lMax)
                return DIERR_INVALIDPARAM;
            // Sets the range of all kMaxAxes entries, also those beyond what the pad has, so it
            // does not depend on AxisCount. The object field must be 0 because no single object is
            // meant.
            if (h->dwHow == DIPH_DEVICE) {
                if (h->dwObj != 0)
                    return DIERR_INVALIDPARAM;
                for (auto& a : m_axes)
                    a = SAxis{r->lMin, r->lMax};
                return DI_OK;
            }
            int axis = FindAxis(*h);
            if (axis < 0)
                return DIERR_OBJECTNOTFOUND;
            m_axes[axis] = SAxis{r->lMin, r->lMax};
            return DI_OK;
        }
        if (&prop == &DIPROP_BUFFERSIZE || &prop == &DIPROP_DEADZONE || &prop == &DIPROP_SATURATION) {
            if (h->dwSize != sizeof(DIPROPDWORD))
                return DIERR_INVALIDPARAM;
            return DI_OK;
        }
        return DIERR_UNSUPPORTED;
    }

    HRESULT Acquire() override
    {
        if (!m_pFormat)
            return DIERR_INVALIDPARAM;
        if ((m_dwCoop & DISCL_FOREGROUND) && GetActiveWindow() != m_hWnd)
            return DIERR_OTHERAPPHASPRIO;
        // A pad that was pulled is looked up and opened again here. This is the only way back
        // after DIERR_INPUTLOST, since the reading methods never open a device.
        if (m_kind == EKind::Joystick && !Attached() && !Open())
            return DIERR_INPUTLOST;
        // Tested after focus and presence, so a repeated Acquire still reports those errors and
        // answers DI_NOEFFECT only when the device is really usable.
        if (m_bAcquired)
            return DI_NOEFFECT;
        m_bAcquired = true;
        if (m_kind == EKind::Mouse) {
            // Movement and clicks count from now.
            VrnTakeMouseMotion(nullptr, nullptr, nullptr);
            VrnTakeMouseButtons(true);
        }
        return DI_OK;
    }

    HRESULT Unacquire() override
    {
        if (!m_bAcquired)
            return DI_NOEFFECT;
        // The SDL handle stays open, so the next Acquire needs no new lookup while the pad is
        // attached.
        m_bAcquired = false;
        return DI_OK;
    }

    HRESULT Poll() override
    {
        HRESULT hr = CheckAcquired();
        if (FAILED(hr))
            return hr;
        if (m_kind != EKind::Joystick)
            return DI_NOEFFECT;
        // SDL refreshes its view of the pads first; the attachment test after it then notices a
        // pad pulled since the last call.
        SDL_JoystickUpdate();
        if (!Attached()) {
            m_bAcquired = false;
            return DIERR_INPUTLOST;
        }
        return DI_OK;
    }

    HRESULT GetDeviceState(DWORD cb, LPVOID data) override
    {
        // SetDataFormat accepted only the exact structure size for this kind, so matching cb
        // against it makes each copy below fit the caller's buffer.
        if (!data || !m_pFormat || cb != m_pFormat->dwDataSize)
            return DIERR_INVALIDPARAM;
        // Events are pumped before the acquisition check, so a focus change still waiting in the
        // queue is noticed in this call and the state read below is current.
        VrnPumpPlatformEvents();
        HRESULT hr = CheckAcquired();
        if (FAILED(hr))
            return hr;
        switch (m_kind) {
        case EKind::Mouse: {
            DIMOUSESTATE s{};
            VrnTakeMouseMotion(&s.lX, &s.lY, &s.lZ);
            DWORD b = VrnTakeMouseButtons(false);
            // Bit i of b becomes 0x80 in byte i: b = 5 reports buttons 0 and 2 as down.
            for (int i = 0; i < 4; ++i)
                s.rgbButtons[i] = (b >> i) & 1 ? 0x80 : 0;
            std::memcpy(data, &s, sizeof(s));
            break;
        }
        case EKind::Keyboard:
            std::memcpy(data, VrnKeyStateByScanCode(), 256);
            break;
        case EKind::Joystick: {
            if (!Attached()) {
                m_bAcquired = false;
                return DIERR_INPUTLOST;
            }
            DIJOYSTATE s = ReadJoystick();
            std::memcpy(data, &s, sizeof(s));
            break;
        }
        }
        return DI_OK;
    }

    HRESULT SetDataFormat(LPCDIDATAFORMAT f) override
    {
        if (!f)
            return DIERR_INVALIDPARAM;
        if (m_bAcquired)
            return DIERR_ACQUIRED;
        DWORD want = m_kind == EKind::Mouse ? sizeof(DIMOUSESTATE) : m_kind == EKind::Keyboard ? 256 : sizeof(DIJOYSTATE);
        if (f->dwSize != sizeof(DIDATAFORMAT) || f->dwDataSize != want)
            return DIERR_INVALIDPARAM;
        // Only the pointer is kept, so the format must outlive the device or be replaced first.
        // The c_df constants above satisfy this.
        m_pFormat = f;
        return DI_OK;
    }

    HRESULT SetCooperativeLevel(HWND hwnd, DWORD flags) override
    {
        if (m_bAcquired)
            return DIERR_ACQUIRED;
        bool excl = flags & DISCL_EXCLUSIVE, nonexcl = flags & DISCL_NONEXCLUSIVE;
        bool fore = flags & DISCL_FOREGROUND, back = flags & DISCL_BACKGROUND;
        // Exactly one flag of each pair is required; equal values mean that both or neither were
        // given.
        if (excl == nonexcl || fore == back)
            return DIERR_INVALIDPARAM;
        // A window is needed only for foreground access, where Acquire and CheckAcquired compare
        // it with the active window.
        if (fore && !IsWindow(hwnd))
            return kInvalidHandle;
        if (m_kind == EKind::Keyboard && excl && back)
            return DIERR_UNSUPPORTED;
        m_hWnd = hwnd;
        m_dwCoop = flags;
        return DI_OK;
    }

    HRESULT GetDeviceInfo(LPDIDEVICEINSTANCEA d) override
    {
        if (!d || d->dwSize != sizeof(DIDEVICEINSTANCEA))
            return DIERR_INVALIDPARAM;
        *d = Describe();
        return DI_OK;
    }

    // Works without Open for mouse and keyboard, which EnumDevices uses. For a pad it reads
    // m_info, so Open must have succeeded once.
    DIDEVICEINSTANCEA Describe() const
    {
        DIDEVICEINSTANCEA d{};
        d.dwSize = sizeof(d);
        d.guidInstance = m_instance;
        switch (m_kind) {
        case EKind::Mouse:
            d.guidProduct = GUID_SysMouse;
            d.dwDevType = DI8DEVTYPE_MOUSE;
            Copy(d.tszInstanceName, "Mouse");
            Copy(d.tszProductName, "Mouse");
            break;
        case EKind::Keyboard:
            d.guidProduct = GUID_SysKeyboard;
            d.dwDevType = DI8DEVTYPE_KEYBOARD;
            Copy(d.tszInstanceName, "Keyboard");
            Copy(d.tszProductName, "Keyboard");
            break;
        case EKind::Joystick:
            d.guidProduct = m_info.product;
            d.dwDevType = m_info.devType;
            Copy(d.tszInstanceName, m_info.name);
            Copy(d.tszProductName, m_info.name);
            break;
        }
        return d;
    }

private:
    bool Attached() const
    {
        if (m_kind != EKind::Joystick)
            return true;
        return m_pJoy && SDL_JoystickGetAttached(m_pJoy);
    }

    void Close()
    {
        // Clearing the pointer makes a second Close harmless and turns Attached and the count
        // methods to their empty answers.
        if (m_pJoy)
            SDL_JoystickClose(m_pJoy);
        m_pJoy = nullptr;
    }

    // A foreground device loses its acquisition when the window loses the
    // focus; the caller sees that once as lost input.
    HRESULT CheckAcquired()
    {
        if (!m_bAcquired)
            return DIERR_NOTACQUIRED;
        if ((m_dwCoop & DISCL_FOREGROUND) && GetActiveWindow() != m_hWnd) {
            // Later reads get DIERR_NOTACQUIRED instead, until the caller acquires the device
            // again.
            m_bAcquired = false;
            return DIERR_INPUTLOST;
        }
        return DI_OK;
    }

    // SDL reports an error as a negative count, which the clamp turns into 0; the upper bound
    // keeps indices inside DIJOYSTATE and m_axes.
    int AxisCount() const { return m_pJoy ? std::clamp(SDL_JoystickNumAxes(m_pJoy), 0, kMaxAxes) : 0; }
    int ButtonCount() const { return m_pJoy ? std::clamp(SDL_JoystickNumButtons(m_pJoy), 0, kMaxButtons) : 0; }
    int PovCount() const { return m_pJoy ? std::clamp(SDL_JoystickNumHats(m_pJoy), 0, kMaxPovs) : 0; }

    // Builds the object list from the kind and, for pads, the open handle. Offsets are those of
    // the state structures: mouse axes at 0, 4 and 8 with buttons from 12; pad axes at 0 to 28,
    // hats from 32 and buttons from 48. They must agree with what GetDeviceState copies out.
    std::vector<DIDEVICEOBJECTINSTANCEA> Objects() const
    {
        std::vector<DIDEVICEOBJECTINSTANCEA> v;
        auto add = [&](const GUID& type, DWORD ofs, DWORD dwType, const char* name) {
            DIDEVICEOBJECTINSTANCEA o{};
            o.dwSize = sizeof(o);
            o.guidType = type;
            o.dwOfs = ofs;
            o.dwType = dwType;
            Copy(o.tszName, name);
            v.push_back(o);
        };
        static const char* const kAxisNames[kMaxAxes] = {"X Axis",     "Y Axis",     "Z Axis", "X Rotation",
                                                         "Y Rotation", "Z Rotation", "Slider", "Slider"};
        static const GUID* const kAxisTypes[kMaxAxes] = {&GUID_XAxis,  &GUID_YAxis,  &GUID_ZAxis,  &GUID_RxAxis,
                                                         &GUID_RyAxis, &GUID_RzAxis, &GUID_Slider, &GUID_Slider};
        char name[32];
        switch (m_kind) {
        case EKind::Mouse:
            for (int i = 0; i < 3; ++i)
                add(*kAxisTypes[i], static_cast<DWORD>(4 * i), DIDFT_RELAXIS | DIDFT_MAKEINSTANCE(i), kAxisNames[i]);
            for (int i = 0; i < 4; ++i) {
                std::snprintf(name, sizeof(name), "Button %d", i);
                add(GUID_Button, static_cast<DWORD>(12 + i), DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(i), name);
            }
            break;
        case EKind::Keyboard:
            // Starts at 1, so code 0 is not listed as a key. The offset is the index into the
            // 256-byte key state.
            for (int i = 1; i < 256; ++i) {
                std::snprintf(name, sizeof(name), "Key %02X", i);
                add(GUID_Key, static_cast<DWORD>(i), DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(i), name);
            }
            break;
        case EKind::Joystick:
            for (int i = 0; i < AxisCount(); ++i)
                add(*kAxisTypes[i], static_cast<DWORD>(4 * i), DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(i), kAxisNames[i]);
            for (int i = 0; i < PovCount(); ++i) {
                std::snprintf(name, sizeof(name), "Hat Switch %d", i);
                add(GUID_POV, static_cast<DWORD>(32 + 4 * i), DIDFT_POV | DIDFT_MAKEINSTANCE(i), name);
            }
            for (int i = 0; i < ButtonCount(); ++i) {
                std::snprintf(name, sizeof(name), "Button %d", i);
                add(GUID_Button, static_cast<DWORD>(48 + i), DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(i), name);
            }
            break;
        }
        return v;
    }

    // Returns the index into m_axes, or -1. By offset, 8 means axis 2, as each axis takes 4 bytes.
    // By id, the type bits must say axis as well, since button 2 and axis 2 share the instance
    // number. A pad without an open handle has no axes and yields -1.
    int FindAxis(const DIPROPHEADER& h) const
    {
        if (m_kind != EKind::Joystick)
            return -1;
        int n = AxisCount();
        for (int i = 0; i < n; ++i) {
            if (h.dwHow == DIPH_BYOFFSET && h.dwObj == static_cast<DWORD>(4 * i))
                return i;
            if (h.dwHow == DIPH_BYID && (h.dwObj & DIDFT_AXIS) && DIDFT_GETINSTANCE(h.dwObj) == i)
                return i;
        }
        return -1;
    }

    LONG Scale(int axis, Sint16 v) const
    {
        const SAxis& a = m_axes[axis];
        // 64-bit arithmetic, because the span can exceed a LONG and the product certainly can.
        // With a range of -1000 to 1000 the span is 2000: v = 0 gives (32768 * 2000 + 32767) /
        // 65535 = 1000, so the result is 0. The extremes -32768 and 32767 land exactly on lMin and
        // lMax.
        int64_t span = static_cast<int64_t>(a.lMax) - a.lMin;
        return static_cast<LONG>(a.lMin + ((static_cast<int64_t>(v) + 32768) * span + 32767) / 65535);
    }

    DIJOYSTATE ReadJoystick() const
    {
        DIJOYSTATE s{};
        // The order must stay that of kAxisNames and kAxisTypes in Objects, and of the offsets
        // FindAxis accepts.
        LONG* axes[kMaxAxes] = {&s.lX, &s.lY, &s.lZ, &s.lRx, &s.lRy, &s.lRz, &s.rglSlider[0], &s.rglSlider[1]};
        for (int i = 0; i < AxisCount(); ++i)
            *axes[i] = Scale(i, SDL_JoystickGetAxis(m_pJoy, i));
        for (int i = 0; i < kMaxPovs; ++i) {
            // All ones means centred. It is written for hats the pad lacks too, because 0 would
            // read as pushed up.
            s.rgdwPOV[i] = 0xFFFFFFFFu;
            if (i >= PovCount())
                continue;
            // Indexed by SDL's hat bits (up 1, right 2, down 4, left 8) and giving hundredths of a
            // degree clockwise from up. Up and right make 3, which gives 4500. Opposite directions
            // together, such as 5, and the centre give -1 and leave the hat centred.
            static const int kDir[16] = {-1, 0, 9000, 4500, 18000, -1, 13500, -1,
                                         27000, 31500, -1, -1, 22500, -1, -1, -1};
            int d = kDir[SDL_JoystickGetHat(m_pJoy, i) & 15];
            if (d >= 0)
                s.rgdwPOV[i] = static_cast<DWORD>(d);
        }
        for (int i = 0; i < ButtonCount(); ++i)
            s.rgbButtons[i] = SDL_JoystickGetButton(m_pJoy, i) ? 0x80 : 0;
        return s;
    }

    // Starts at 1: whoever creates the object owns that reference.
    std::atomic<ULONG> m_refs{1};
    EKind m_kind;
    GUID m_instance;
    SPad m_info{};
    SDL_Joystick* m_pJoy = nullptr;
    LPCDIDATAFORMAT m_pFormat = nullptr;
    HWND m_hWnd = nullptr;
    // With this default a device can be acquired without SetCooperativeLevel, and no focus test
    // applies because the foreground flag is absent.
    DWORD m_dwCoop = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
    bool m_bAcquired = false;
    SAxis m_axes[kMaxAxes];
};

bool ClassMatches(DWORD devType, DWORD want)
{
    // Only the type byte is compared, without the subtype. The wanted value may be a device class
    // or a single device type; the default branch handles the latter.
    BYTE type = GET_DIDEVICE_TYPE(devType);
    switch (want) {
    case DI8DEVCLASS_ALL:
        return true;
    case DI8DEVCLASS_POINTER:
        return type == DI8DEVTYPE_MOUSE;
    case DI8DEVCLASS_KEYBOARD:
        return type == DI8DEVTYPE_KEYBOARD;
    case DI8DEVCLASS_GAMECTRL:
        return type == DI8DEVTYPE_JOYSTICK || type == DI8DEVTYPE_GAMEPAD;
    // The devices listed here are mouse, keyboard and game controllers, and none of them falls
    // into this class.
    case DI8DEVCLASS_DEVICE:
        return false;
    default:
        return type == want;
    }
}

// Holds nothing but its reference count. Devices keep no pointer back to it, so they stay usable
// after it is released.
class CDirectInput8 final : public IDirectInput8A {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IDirectInput8A) {
            AddRef();
            *ppv = this;
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        ULONG r = --m_refs;
        if (r == 0)
            delete this;
        return r;
    }

    HRESULT CreateDevice(REFGUID guid, LPDIRECTINPUTDEVICE8A* out, LPUNKNOWN outer) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (outer)
            return DIERR_NOINTERFACE;
        // Comes before a device is built, so a registered error is returned whether or not the
        // device exists.
        if (HRESULT hr = InjectedFailure(guid); FAILED(hr))
            return hr;
        CDevice* d = nullptr;
        if (guid == GUID_SysMouse)
            d = new CDevice(EKind::Mouse, GUID_SysMouse);
        else if (guid == GUID_SysKeyboard)
            d = new CDevice(EKind::Keyboard, GUID_SysKeyboard);
        else {
            // Any GUID other than the two system ones is taken as a pad's instance GUID; Open then
            // decides whether such a pad is attached.
            d = new CDevice(EKind::Joystick, guid);
            if (!d->Open()) {
                // Drops the creating reference, which deletes the device.
                d->Release();
                return DIERR_DEVICENOTREG;
            }
        }
        *out = d;
        return DI_OK;
    }

    HRESULT EnumDevices(DWORD devType, LPDIENUMDEVICESCALLBACKA cb, LPVOID ref, DWORD flags) override
    {
        if (!cb)
            return DIERR_INVALIDPARAM;
        // The whole list is built before the first callback, in the order mouse, keyboard, pads,
        // so whatever a callback does cannot disturb the loop. The entries die with this call; a
        // callback must copy what it wants to keep.
        std::vector<DIDEVICEINSTANCEA> list;
        for (const GUID* g : {&GUID_SysMouse, &GUID_SysKeyboard}) {
            // A temporary on the stack, so Release must not be called on it. It never opens an SDL
            // handle and so needs no Close.
            CDevice tmp(*g == GUID_SysMouse ? EKind::Mouse : EKind::Keyboard, *g);
            list.push_back(tmp.Describe());
        }
        for (const auto& p : ListPads()) {
            DIDEVICEINSTANCEA d{};
            d.dwSize = sizeof(d);
            d.guidInstance = p.instance;
            d.guidProduct = p.product;
            d.dwDevType = p.devType;
            Copy(d.tszInstanceName, p.name);
            Copy(d.tszProductName, p.name);
            list.push_back(d);
        }
        (void)flags; // only attached devices exist here
        for (const auto& d : list) {
            if (!ClassMatches(d.dwDevType, devType))
                continue;
            if (cb(&d, ref) == DIENUM_STOP)
                break;
        }
        return DI_OK;
    }

    HRESULT GetDeviceStatus(REFGUID guid) override
    {
        if (guid == GUID_SysMouse || guid == GUID_SysKeyboard)
            return DI_OK;
        for (const auto& p : ListPads())
            if (p.instance == guid)
                return DI_OK;
        // DI_NOEFFECT is a success code, so FAILED does not detect a missing device; the caller
        // has to compare with DI_OK.
        return DI_NOEFFECT;
    }

private:
    std::atomic<ULONG> m_refs{1};
};

// Limits the message about missing controller support to one, however often DirectInput8Create is
// called.
bool g_bJoystickWarned = false;

} // namespace

void VrnDirectInputFailCreate(HRESULT hr) { g_hrFailCreate = hr; }

void VrnDirectInputFailDevice(const GUID& guid, HRESULT hr)
{
    // The old entry goes first, so the new error replaces it. Passing a success code therefore
    // just removes the error.
    g_deviceFailures.erase(std::remove_if(g_deviceFailures.begin(), g_deviceFailures.end(),
                                          [&](const auto& f) { return f.first == guid; }),
                           g_deviceFailures.end());
    if (FAILED(hr))
        g_deviceFailures.emplace_back(guid, hr);
}

HRESULT DirectInput8Create(HINSTANCE, DWORD version, REFIID riid, LPVOID* out, LPUNKNOWN outer)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (FAILED(g_hrFailCreate)) {
        // Copied before the reset, so this call fails and the next one proceeds normally.
        HRESULT hr = g_hrFailCreate;
        g_hrFailCreate = S_OK;
        return hr;
    }
    if (version < DIRECTINPUT_VERSION)
        return DIERR_OLDDIRECTINPUTVERSION;
    if (version > DIRECTINPUT_VERSION)
        return DIERR_BETADIRECTINPUTVERSION;
    if (outer)
        return DIERR_NOINTERFACE;
    if (riid != IID_IDirectInput8A)
        return DIERR_NOINTERFACE;
    // Events are essential, so a failure here ends the call, whereas missing controller support
    // further down is only logged and leaves mouse and keyboard working.
    if (!SDL_WasInit(SDL_INIT_EVENTS) && SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "vrn: cannot start input events: %s\n", SDL_GetError());
        return DIERR_GENERIC;
    }
    VrnSetEventPump(VrnPumpPlatformEvents);
    if (!SDL_WasInit(SDL_INIT_JOYSTICK)) {
        // The pad is opened exclusive and background: it keeps reporting
        // while another window has the focus.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        // Tried again on each later call while the subsystem is not running; only the message is
        // held back by the flag.
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0 && !g_bJoystickWarned) {
            g_bJoystickWarned = true;
            std::fprintf(stderr, "vrn: game controllers are not available: %s\n", SDL_GetError());
        }
    }
    *out = static_cast<IDirectInput8A*>(new CDirectInput8());
    return DI_OK;
}
