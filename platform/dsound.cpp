// DirectSound objects on our own mixer. One mutex per device guards every
// buffer's playing state; the mixer (the SDL audio thread, or the caller of
// VrnDirectSoundRender offline) takes it for each period it mixes. Sample
// memory is written by the game between Lock and Unlock without the mutex,
// as with DirectSound: the game writes only behind the play cursor. Lock and
// Unlock take the mutex for a moment each, which orders those writes after
// the mixer's last reading of the bytes and before its next: a block written
// from another thread is played whole, never torn or stale.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "dsound.h"
#include "dsound_mixer.h"

// QueryInterface compares these ids field by field, so the values have to stay those of the
// standard DirectSound headers. The four interface ids differ in their first field alone.
const GUID IID_IDirectSound = {0x279AFA83, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const GUID IID_IDirectSoundBuffer = {0x279AFA85, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const GUID IID_IDirectSound3DListener = {0x279AFA84, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const GUID IID_IDirectSound3DBuffer = {0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const GUID DS3DALG_DEFAULT = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const GUID DS3DALG_NO_VIRTUALIZATION = {0xC241333F, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};
const GUID DS3DALG_HRTF_FULL = {0xC2413340, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};
const GUID DS3DALG_HRTF_LIGHT = {0xC2413342, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};

namespace {

const GUID kIID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

constexpr DWORD kDeviceRate = 44100;
// Frames the mixer takes per period; it is also how far the write cursor
// runs ahead of the play cursor (the data the next period may read).
constexpr DWORD kMixPeriod = 512;
// Speed of sound in metres per second, for Doppler.
constexpr float kSpeedOfSound = 343.3f;
// Level difference between the ears for a source fully to one side, in
// hundredths of a decibel.
constexpr float kPan3DRange = 2000.0f;

// DirectSoundCreate reads this once for each device it makes. Changing it later leaves existing
// devices as they are, because each core keeps its own bOffline.
std::atomic<bool> g_bOffline{false};

class CSoundBuffer;

// Everything the mixer needs; shared by the device object and its buffers,
// so a buffer released after the device stays valid (and silent).
struct SDeviceCore {
    // Guards the buffer list, the listener, the master volume and the play state of every buffer
    // on this device. It is not recursive, so code that runs with it held (Commit, MixLocked,
    // CursorsLocked, the duplicating constructor) must not lock it again.
    std::mutex mutex;
    // Pointers without ownership. A buffer adds itself on construction and removes itself in its
    // destructor, both under the mutex, so the mixer finds no dead entry here.
    std::vector<CSoundBuffer*> buffers;
    SDL_AudioDeviceID device = 0;
    // Starts true and turns false once an SDL device is open. VrnDirectSoundRender refuses a core
    // where it is false, so a device is mixed either by SDL's thread or by the caller, not by
    // both.
    bool bOffline = true;
    DWORD dwRate = kDeviceRate;
    // The primary buffer's volume, in hundredths of a decibel. Mix applies it to the finished sum
    // rather than to single voices.
    LONG lMasterVolume = 0;
    DS3DLISTENER listener{};
    // Collects deferred listener changes until Commit. It holds meaningful data only while
    // bListenerPending is set; otherwise CListenerView::Change refreshes it from listener first.
    DS3DLISTENER pendingListener{};
    bool bListenerPending = false;
    // Interleaved left and right sums for one period, kept between calls so that the audio thread
    // allocates on its first period only.
    std::vector<float> acc;

    SDeviceCore()
    {
        listener.dwSize = sizeof(DS3DLISTENER);
        // Facing +z with +y up gives top x front = (1, 0, 0), so +x is the listener's right until
        // the game sets another orientation.
        listener.vOrientFront = {0, 0, 1};
        listener.vOrientTop = {0, 1, 0};
        listener.flDistanceFactor = DS3D_DEFAULTDISTANCEFACTOR;
        listener.flRolloffFactor = DS3D_DEFAULTROLLOFFFACTOR;
        listener.flDopplerFactor = DS3D_DEFAULTDOPPLERFACTOR;
        pendingListener = listener;
    }

    void Mix(int16_t* pOut, DWORD dwFrames);
    void Commit();
};

// Plain vector helpers for the 3-D model in ComputeGains. Cross(a, b) is a x b, and its argument
// order decides which side counts as right there.
float Dot(const D3DVECTOR& a, const D3DVECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3DVECTOR Sub(const D3DVECTOR& a, const D3DVECTOR& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3DVECTOR Cross(const D3DVECTOR& a, const D3DVECTOR& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Length(const D3DVECTOR& a) { return std::sqrt(Dot(a, a)); }

// Accepts 8 or 16 bit PCM, mono or stereo, within the DirectSound rate limits. Code further on
// divides by nBlockAlign without checking it, and relies on this test having made it at least 1.
bool ValidFormat(const WAVEFORMATEX* f)
{
    if (!f || f->wFormatTag != WAVE_FORMAT_PCM)
        return false;
    if (f->nChannels < 1 || f->nChannels > 2 || (f->wBitsPerSample != 8 && f->wBitsPerSample != 16))
        return false;
    // The frame size must agree with the other fields: stereo at 16 bits needs 2 * 16 / 8 = 4.
    if (f->nBlockAlign != f->nChannels * f->wBitsPerSample / 8)
        return false;
    return f->nSamplesPerSec >= DSBFREQUENCY_MIN && f->nSamplesPerSec <= DSBFREQUENCY_MAX;
}

class CSoundBuffer;

// The 3-D interface of a secondary buffer. It lives inside its CSoundBuffer as a member and has no
// reference count of its own: AddRef and Release go to the owner, so holding either interface
// keeps both alive. The method bodies come after CSoundBuffer because they need its full
// definition.
class C3DBufferView final : public IDirectSound3DBuffer {
public:
    explicit C3DBufferView(CSoundBuffer* pOwner) : m_pOwner(pOwner) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetAllParameters(LPDS3DBUFFER p) override;
    HRESULT GetPosition(LPD3DVECTOR p) override;
    HRESULT GetMinDistance(float* p) override;
    HRESULT GetMaxDistance(float* p) override;
    HRESULT GetMode(LPDWORD p) override;
    HRESULT SetAllParameters(LPCDS3DBUFFER p, DWORD dwApply) override;
    HRESULT SetConeAngles(DWORD dwInside, DWORD dwOutside, DWORD dwApply) override;
    HRESULT SetConeOrientation(float x, float y, float z, DWORD dwApply) override;
    HRESULT SetConeOutsideVolume(LONG lVolume, DWORD dwApply) override;
    HRESULT SetMaxDistance(float fl, DWORD dwApply) override;
    HRESULT SetMinDistance(float fl, DWORD dwApply) override;
    HRESULT SetMode(DWORD dwMode, DWORD dwApply) override;
    HRESULT SetPosition(float x, float y, float z, DWORD dwApply) override;
    HRESULT SetVelocity(float x, float y, float z, DWORD dwApply) override;

private:
    // Shared path of the setters: f edits the pending copy, and dwApply decides whether that copy
    // takes effect now or waits for Commit.
    template <class F> HRESULT Change(DWORD dwApply, F&& f);
    CSoundBuffer* m_pOwner;
};

// The listener interface, handed out by the primary buffer and counted through it. The values it
// edits are in SDeviceCore, not in the buffer, so every voice of the device is placed against the
// same listener.
class CListenerView final : public IDirectSound3DListener {
public:
    explicit CListenerView(CSoundBuffer* pOwner) : m_pOwner(pOwner) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetAllParameters(LPDS3DLISTENER p) override;
    HRESULT SetAllParameters(LPCDS3DLISTENER p, DWORD dwApply) override;
    HRESULT SetDistanceFactor(float fl, DWORD dwApply) override;
    HRESULT SetDopplerFactor(float fl, DWORD dwApply) override;
    HRESULT SetOrientation(float xF, float yF, float zF, float xT, float yT, float zT, DWORD dwApply) override;
    HRESULT SetPosition(float x, float y, float z, DWORD dwApply) override;
    HRESULT SetRolloffFactor(float fl, DWORD dwApply) override;
    HRESULT SetVelocity(float x, float y, float z, DWORD dwApply) override;
    HRESULT CommitDeferredSettings() override;

private:
    template <class F> HRESULT Change(DWORD dwApply, F&& f);
    CSoundBuffer* m_pOwner;
};

// One sound buffer, primary or secondary. A secondary one owns a share of its sample memory, a
// fixed-point play position and its 3-D settings; the primary one has no sample memory and serves
// for master volume, format and listener. Game calls change the state under the core mutex, and
// the mixer calls MixLocked once per period, which turns that state into gains and a step and
// moves the position on.
class CSoundBuffer final : public IDirectSoundBuffer {
public:
    CSoundBuffer(std::shared_ptr<SDeviceCore> core, const DSBUFFERDESC& desc, bool bPrimary)
        : m_core(std::move(core)), m_dwFlags(desc.dwFlags), m_bPrimary(bPrimary), m_3d(this), m_listener(this)
    {
        if (bPrimary) {
            m_format = {WAVE_FORMAT_PCM, 2, 22050, 22050 * 2, 2, 8, 0};
        } else {
            // The first 16 bytes are the PCM fields up to cbSize. A caller may pass a structure
            // that ends there, so cbSize is set here instead of being read.
            std::memcpy(&m_format, desc.lpwfxFormat, 16);
            m_format.cbSize = 0;
            m_dwBytes = desc.dwBufferBytes;
            // Silence is 0x80 for unsigned 8 bit samples and 0 for signed 16 bit ones, so a buffer
            // played before it is filled makes no sound.
            m_data = std::make_shared<std::vector<uint8_t>>(m_dwBytes, uint8_t(m_format.wBitsPerSample == 8 ? 0x80 : 0));
            m_params.dwSize = sizeof(DS3DBUFFER);
            m_params.dwInsideConeAngle = DS3D_DEFAULTCONEANGLE;
            m_params.dwOutsideConeAngle = DS3D_DEFAULTCONEANGLE;
            m_params.vConeOrientation = {0, 0, 1};
            m_params.lConeOutsideVolume = DS3D_DEFAULTCONEOUTSIDEVOLUME;
            m_params.flMinDistance = DS3D_DEFAULTMINDISTANCE;
            m_params.flMaxDistance = DS3D_DEFAULTMAXDISTANCE;
            m_params.dwMode = DS3DMODE_NORMAL;
            m_pending = m_params;
        }
        // Registration comes last: once the pointer is in the list the audio thread may use the
        // buffer. If the sample allocation above throws, nothing has been registered yet.
        std::lock_guard<std::mutex> lk(m_core->mutex);
        m_core->buffers.push_back(this);
    }

    // A duplicate: same data and parameters, its own cursor, stopped.
    CSoundBuffer(const CSoundBuffer& o)
        : m_core(o.m_core), m_dwFlags(o.m_dwFlags), m_bPrimary(false), m_3d(this), m_listener(this)
    {
        m_format = o.m_format;
        m_dwBytes = o.m_dwBytes;
        m_data = o.m_data;
        m_lVolume = o.m_lVolume;
        m_lPan = o.m_lPan;
        m_dwFrequency = o.m_dwFrequency;
        m_params = o.m_params;
        m_pending = o.m_pending;
        // No lock here, as DuplicateSoundBuffer already holds the mutex. The two views were built
        // with this object's own address, which is why a plain member-by-member copy would not do.
        m_core->buffers.push_back(this);
    }

    ~CSoundBuffer() override
    {
        // Waits for a period being mixed to finish before the buffer leaves the list. The lock
        // ends with this body, before m_core is destroyed, so the mutex is free again even when
        // this is the last reference to the core.
        std::lock_guard<std::mutex> lk(m_core->mutex);
        auto& v = m_core->buffers;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        // The views are offered by role: 3-D settings from a secondary buffer, the listener from
        // the primary one, and both only if the buffer was created with DSBCAPS_CTRL3D. For an id
        // that is refused, *ppv stays null and no reference is added.
        if (riid == IID_IDirectSoundBuffer || riid == kIID_IUnknown) {
            *ppv = static_cast<IDirectSoundBuffer*>(this);
        } else if (riid == IID_IDirectSound3DBuffer && !m_bPrimary && (m_dwFlags & DSBCAPS_CTRL3D)) {
            *ppv = static_cast<IDirectSound3DBuffer*>(&m_3d);
        } else if (riid == IID_IDirectSound3DListener && m_bPrimary && (m_dwFlags & DSBCAPS_CTRL3D)) {
            *ppv = static_cast<IDirectSound3DListener*>(&m_listener);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // The count is kept in a local because m_refs is gone after the delete.
        ULONG n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }

    HRESULT GetCaps(LPDSBCAPS p) override
    {
        if (!p || p->dwSize < sizeof(DSBCAPS))
            return DSERR_INVALIDPARAM;
        p->dwFlags = m_dwFlags | DSBCAPS_LOCSOFTWARE;
        p->dwBufferBytes = m_dwBytes;
        p->dwUnlockTransferRate = 0;
        p->dwPlayCpuOverhead = 0;
        return DS_OK;
    }

    HRESULT GetCurrentPosition(LPDWORD pPlay, LPDWORD pWrite) override
    {
        std::lock_guard<std::mutex> lk(m_core->mutex);
        DWORD dwPlay = 0, dwWrite = 0;
        // The primary buffer has zero bytes, and CursorsLocked takes a remainder by the size, so
        // the primary one reports 0 for both cursors without calling it.
        if (!m_bPrimary)
            CursorsLocked(dwPlay, dwWrite);
        if (pPlay)
            *pPlay = dwPlay;
        if (pWrite)
            *pWrite = dwWrite;
        return DS_OK;
    }

    HRESULT GetFormat(LPWAVEFORMATEX p, DWORD dwSize, LPDWORD pWritten) override
    {
        // A null p asks for the size needed, returned through pWritten. With a p, a short dwSize
        // gets a truncated copy instead of an error.
        if (!p) {
            if (!pWritten)
                return DSERR_INVALIDPARAM;
            *pWritten = sizeof(WAVEFORMATEX);
            return DS_OK;
        }
        const DWORD n = std::min<DWORD>(dwSize, sizeof(WAVEFORMATEX));
        std::memcpy(p, &m_format, n);
        if (pWritten)
            *pWritten = n;
        return DS_OK;
    }

    HRESULT GetVolume(LPLONG p) override
    {
        if (!p)
            return DSERR_INVALIDPARAM;
        // A control has to be requested in the creation flags; without its flag both the getter
        // and the setter refuse. Pan and frequency follow the same rule.
        if (!(m_dwFlags & DSBCAPS_CTRLVOLUME))
            return DSERR_CONTROLUNAVAIL;
        std::lock_guard<std::mutex> lk(m_core->mutex);
        *p = m_bPrimary ? m_core->lMasterVolume : m_lVolume;
        return DS_OK;
    }
    HRESULT GetPan(LPLONG p) override
    {
        if (!p)
            return DSERR_INVALIDPARAM;
        if (!(m_dwFlags & DSBCAPS_CTRLPAN))
            return DSERR_CONTROLUNAVAIL;
        std::lock_guard<std::mutex> lk(m_core->mutex);
        *p = m_lPan;
        return DS_OK;
    }
    HRESULT GetFrequency(LPDWORD p) override
    {
        if (!p)
            return DSERR_INVALIDPARAM;
        if (!(m_dwFlags & DSBCAPS_CTRLFREQUENCY) || m_bPrimary)
            return DSERR_CONTROLUNAVAIL;
        std::lock_guard<std::mutex> lk(m_core->mutex);
        *p = m_dwFrequency ? m_dwFrequency : m_format.nSamplesPerSec;
        return DS_OK;
    }
    HRESULT GetStatus(LPDWORD p) override
    {
        if (!p)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lk(m_core->mutex);
        DWORD s = DSBSTATUS_LOCSOFTWARE;
        if (m_bLost)
            s |= DSBSTATUS_BUFFERLOST;
        // Looping is reported together with playing only, so a stopped buffer shows neither bit
        // even if m_bLooping is still set from its last Play.
        if (m_bPlaying)
            s |= DSBSTATUS_PLAYING | (m_bLooping ? DSBSTATUS_LOOPING : 0);
        *p = s;
        return DS_OK;
    }

    // Gives the caller direct pointers into sample memory. A range that runs past the end comes
    // back as two pieces: in a 1000 byte buffer, offset 900 with 200 bytes gives 100 bytes at 900
    // and 100 bytes at 0. The outputs are cleared first, so a failed call leaves null pointers and
    // zero counts.
    HRESULT Lock(DWORD dwOffset, DWORD dwBytes, LPVOID* pp1, LPDWORD pn1, LPVOID* pp2, LPDWORD pn2,
                 DWORD dwFlags) override
    {
        if (pp1)
            *pp1 = nullptr;
        if (pn1)
            *pn1 = 0;
        if (pp2)
            *pp2 = nullptr;
        if (pn2)
            *pn2 = 0;
        if (m_bPrimary)
            return DSERR_PRIOLEVELNEEDED;
        if (!pp1 || !pn1)
            return DSERR_INVALIDPARAM;
        // Taken before the caller writes: the mixer's reads of these bytes
        // so far come before the writes.
        std::lock_guard<std::mutex> lk(m_core->mutex);
        if (m_bLost)
            return DSERR_BUFFERLOST;
        // Replaces the caller's offset with the current write cursor. The cursor is read under the
        // same lock, so the mixer cannot move it before the range is worked out.
        if (dwFlags & DSBLOCK_FROMWRITECURSOR) {
            DWORD dwPlay = 0;
            CursorsLocked(dwPlay, dwOffset);
        }
        if (dwFlags & DSBLOCK_ENTIREBUFFER)
            dwBytes = m_dwBytes;
        // These limits allow one wrap at most, so two pieces cover any accepted range.
        if (dwOffset >= m_dwBytes || dwBytes == 0 || dwBytes > m_dwBytes)
            return DSERR_INVALIDPARAM;
        uint8_t* base = m_data->data();
        const DWORD n1 = std::min(dwBytes, m_dwBytes - dwOffset);
        *pp1 = base + dwOffset;
        *pn1 = n1;
        // A caller that passes no second pointer or count gets just the piece up to the end of the
        // buffer; *pn1 tells it how much that is.
        if (n1 < dwBytes && pp2 && pn2) {
            *pp2 = base;
            *pn2 = dwBytes - n1;
        }
        return DS_OK;
    }

    HRESULT Unlock(LPVOID p1, DWORD n1, LPVOID p2, DWORD n2) override
    {
        if (m_bPrimary)
            return DSERR_PRIOLEVELNEEDED;
        // Checks that a piece lies within sample memory; a null pointer passes only with a count
        // of 0. The count is compared with the bytes left after q, which avoids forming an address
        // beyond the buffer. No lock is needed, since m_data is not resized after construction.
        auto inside = [&](LPVOID p, DWORD n) {
            if (!p)
                return n == 0;
            const uint8_t* b = m_data->data();
            const uint8_t* q = static_cast<const uint8_t*>(p);
            return q >= b && q <= b + m_dwBytes && n <= size_t(b + m_dwBytes - q);
        };
        if (!inside(p1, n1) || !inside(p2, n2))
            return DSERR_INVALIDPARAM;
        // Taken after the caller wrote: the mixer's next period sees the bytes.
        std::lock_guard<std::mutex> lk(m_core->mutex);
        return DS_OK;
    }

    // Starts from the present position, so Play after Stop resumes; a restart needs
    // SetCurrentPosition(0). On a buffer already playing it changes only the loop flag. The
    // primary buffer accepts looping play only, and its flag affects status alone, since MixLocked
    // skips it.
    HRESULT Play(DWORD, DWORD dwPriority, DWORD dwFlags) override
    {
        std::lock_guard<std::mutex> lk(m_core->mutex);
        if (m_bPrimary) {
            if (!(dwFlags & DSBPLAY_LOOPING))
                return DSERR_INVALIDPARAM;
            m_bPlaying = true;
            m_bLooping = true;
            return DS_OK;
        }
        if (m_bLost)
            return DSERR_BUFFERLOST;
        if (dwPriority != 0)
            return DSERR_INVALIDCALL; // only buffers with deferred location take a priority
        m_bPlaying = true;
        m_bLooping = (dwFlags & DSBPLAY_LOOPING) != 0;
        return DS_OK;
    }

    HRESULT SetCurrentPosition(DWORD dwPos) override
    {
        if (m_bPrimary)
            return DSERR_INVALIDCALL;
        if (dwPos >= m_dwBytes)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lk(m_core->mutex);
        // Rounds down to a whole frame and clears the fraction. With 4 byte frames, offset 10
        // becomes frame 2, which is byte 8.
        m_qwPos = uint64_t(dwPos / m_format.nBlockAlign) << vrn::dsmix::kFracBits;
        return DS_OK;
    }

    HRESULT SetFormat(LPCWAVEFORMATEX p) override
    {
        if (!m_bPrimary)
            return DSERR_INVALIDCALL;
        // The level is the one passed to SetCooperativeLevel, which the device copies into the
        // primary buffer. Below DSSCL_PRIORITY the format cannot be changed.
        if (m_dwLevel < DSSCL_PRIORITY)
            return DSERR_PRIOLEVELNEEDED;
        if (!ValidFormat(p))
            return DSERR_BADFORMAT;
        // Stored for GetFormat. The mixer does not read it: output stays at the core's dwRate as
        // 16 bit stereo.
        std::memcpy(&m_format, p, 16);
        m_format.cbSize = 0;
        return DS_OK;
    }

    HRESULT SetVolume(LONG l) override
    {
        if (!(m_dwFlags & DSBCAPS_CTRLVOLUME))
            return DSERR_CONTROLUNAVAIL;
        // The primary buffer's volume goes to the core as master volume, a secondary buffer's to
        // its own field. The range ends at DSBVOLUME_MAX, so volume can attenuate but not amplify.
        if (l < DSBVOLUME_MIN || l > DSBVOLUME_MAX)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lk(m_core->mutex);
        (m_bPrimary ? m_core->lMasterVolume : m_lVolume) = l;
        return DS_OK;
    }
    HRESULT SetPan(LONG l) override
    {
        if (!(m_dwFlags & DSBCAPS_CTRLPAN))
            return DSERR_CONTROLUNAVAIL;
        if (l < DSBPAN_LEFT || l > DSBPAN_RIGHT)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lk(m_core->mutex);
        m_lPan = l;
        return DS_OK;
    }
    HRESULT SetFrequency(DWORD dw) override
    {
        if (!(m_dwFlags & DSBCAPS_CTRLFREQUENCY) || m_bPrimary)
            return DSERR_CONTROLUNAVAIL;
        // DSBFREQUENCY_ORIGINAL is let through outside the range. It is stored as it is, and
        // StepLocked and GetFrequency take a stored 0 to mean the format's own rate.
        if (dw != DSBFREQUENCY_ORIGINAL && (dw < DSBFREQUENCY_MIN || dw > DSBFREQUENCY_MAX))
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lk(m_core->mutex);
        m_dwFrequency = dw;
        return DS_OK;
    }
    HRESULT Stop() override
    {
        std::lock_guard<std::mutex> lk(m_core->mutex);
        // The position is kept, so a later Play continues from here. Because the mutex is held, no
        // further period mixes this buffer once Stop has returned.
        m_bPlaying = false;
        return DS_OK;
    }
    HRESULT Restore() override
    {
        std::lock_guard<std::mutex> lk(m_core->mutex);
        if (m_bLost) {
            // Lost contents come back as silence, so the game has to write its samples again. The
            // buffer also stays stopped until the next Play.
            std::fill(m_data->begin(), m_data->end(), uint8_t(m_format.wBitsPerSample == 8 ? 0x80 : 0));
            m_bLost = false;
        }
        return DS_OK;
    }

    // ---- mixer side (core mutex held) ----
    void CursorsLocked(DWORD& dwPlay, DWORD& dwWrite) const
    {
        // Turns the frame position into a byte offset at the start of a frame. Secondary buffers
        // only: the remainder needs m_dwBytes to be nonzero, which CreateSoundBuffer ensures by
        // demanding at least one frame.
        dwPlay = DWORD(m_qwPos >> vrn::dsmix::kFracBits) * m_format.nBlockAlign % m_dwBytes;
        dwWrite = dwPlay;
        if (m_bPlaying) {
            // Source frames that one period consumes, rounded up. At 22050 Hz on a 44100 Hz device
            // the step is half a frame, so 512 output frames need 256 source frames, or 1024 bytes
            // in 16 bit stereo. While stopped, both cursors are equal.
            const uint64_t qwLead = (StepLocked() * kMixPeriod + vrn::dsmix::kOne - 1) >> vrn::dsmix::kFracBits;
            dwWrite = DWORD((dwPlay + qwLead * m_format.nBlockAlign) % m_dwBytes);
        }
    }
    // Source frames to advance per output frame, in fixed point with kFracBits of fraction. 22050
    // Hz played at 44100 Hz gives kOne / 2. The rate is clamped after Doppler, so an extreme shift
    // cannot leave the DirectSound limits.
    uint64_t StepLocked(float fDoppler = 1.0f) const
    {
        double f = m_dwFrequency ? m_dwFrequency : m_format.nSamplesPerSec;
        f *= fDoppler;
        f = std::clamp(f, double(DSBFREQUENCY_MIN), double(DSBFREQUENCY_MAX));
        return uint64_t(std::llround(f * double(vrn::dsmix::kOne) / double(m_core->dwRate)));
    }

    // Gains and Doppler for this period from volume, pan and the 3-D model.
    void ComputeGains(float& fL, float& fR, float& fDoppler, bool& bMono) const
    {
        fDoppler = 1.0f;
        bMono = false;
        float fVolDb = float(m_lVolume);
        float fPan = float(m_lPan);
        // A 3-D voice is mixed as mono and panned by its direction, replacing the pan set by the
        // game. In DS3DMODE_DISABLE the buffer plays as an ordinary 2-D one with its own volume
        // and pan.
        if ((m_dwFlags & DSBCAPS_CTRL3D) && m_params.dwMode != DS3DMODE_DISABLE) {
            bMono = true;
            fPan = 0;
            const DS3DLISTENER& L = m_core->listener;
            const bool bHead = m_params.dwMode == DS3DMODE_HEADRELATIVE;
            // Offset of the source from the listener, in the world (or head) frame.
            const D3DVECTOR rel = bHead ? m_params.vPosition : Sub(m_params.vPosition, L.vPosition);
            const float d = Length(rel);
            // Distances are kept above zero and fMax at or above fMin. The divisions below need
            // the first, and std::clamp requires the second.
            const float fMin = std::max(m_params.flMinDistance, 1e-6f);
            const float fMax = std::max(m_params.flMaxDistance, fMin);
            // Beyond the maximum distance this flag silences the voice; without it the level
            // merely stops falling, because the distance is clamped. Zero gains make MixLocked
            // skip ahead, so the sound is at the right place when it comes back into range.
            if ((m_dwFlags & DSBCAPS_MUTE3DATMAXDISTANCE) && d > fMax) {
                fL = fR = 0;
                return;
            }
            const float dc = std::clamp(d, fMin, fMax);
            // Inverse distance law: full level up to fMin, then falling. With fMin 1, distance 2
            // and rolloff 1, g is 0.5, and 2000 * log10(0.5) adds about -602, that is -6 dB. The
            // floor of 1e-5 keeps the logarithm finite and equals -10000.
            const float g = fMin / (fMin + L.flRolloffFactor * (dc - fMin));
            fVolDb += 2000.0f * std::log10(std::max(g, 1e-5f));
            // Sound cone: the direction from the source to the listener
            // against the cone's orientation.
            if (m_params.dwInsideConeAngle < 360 || m_params.dwOutsideConeAngle < 360) {
                const float lo = Length(m_params.vConeOrientation);
                // With the source at the listener, or a zero orientation, there is no angle to
                // measure, so the cone is ignored.
                if (d > 0 && lo > 0) {
                    float c = -Dot(rel, m_params.vConeOrientation) / (d * lo);
                    const float a = std::acos(std::clamp(c, -1.0f, 1.0f)) * 360.0f / 3.14159265f; // full angle
                    // Cone angles span the whole cone, so the angle off the axis is doubled before
                    // comparing. At 45 degrees off axis a is 90; with cones of 60 and 120, t is
                    // (90 - 60) / 60 = 0.5, and an outside volume of -1000 lowers the voice by
                    // 500. An outside angle smaller than the inside one is raised to it.
                    const float in = float(m_params.dwInsideConeAngle), out = float(std::max(m_params.dwOutsideConeAngle, m_params.dwInsideConeAngle));
                    float t = a <= in ? 0.0f : a >= out ? 1.0f : (a - in) / std::max(out - in, 1e-6f);
                    fVolDb += t * float(m_params.lConeOutsideVolume);
                }
            }
            // A source exactly at the listener has no direction: it stays centred and unshifted,
            // and the divisions by d are avoided.
            if (d > 0) {
                // Left-handed: right = top x front.
                D3DVECTOR right = bHead ? D3DVECTOR{1, 0, 0} : Cross(L.vOrientTop, L.vOrientFront);
                const float lr = Length(right);
                if (lr > 0) {
                    // Sine of the angle towards the right ear: 1 fully right, 0 ahead or behind,
                    // -1 fully left. Dividing by both lengths means the orientation vectors need
                    // not be unit length.
                    const float s = Dot(rel, right) / (d * lr);
                    fPan = std::clamp(s, -1.0f, 1.0f) * kPan3DRange;
                }
                // Doppler: speeds along the line between listener and source.
                const D3DVECTOR vL = bHead ? D3DVECTOR{0, 0, 0} : L.vVelocity;
                // The division by d completes the projection onto the line between the two;
                // flDistanceFactor turns the game's units into metres so that the speeds compare
                // with kSpeedOfSound.
                const float k = L.flDopplerFactor * L.flDistanceFactor / d;
                const float vListener = Dot(vL, rel) * k;               // towards the source
                const float vSource = -Dot(m_params.vVelocity, rel) * k; // towards the listener
                if (vListener != 0 || vSource != 0) {
                    // Both terms are held at a tenth of the speed of sound or more, so speeds near
                    // or above it cannot give a zero or negative ratio. A source approaching at
                    // 34.33 m/s gives 343.3 / 308.97, a pitch about 1.11 times higher. The result
                    // is limited to two octaves either way.
                    const float num = std::max(kSpeedOfSound + vListener, kSpeedOfSound * 0.1f);
                    const float den = std::max(kSpeedOfSound - vSource, kSpeedOfSound * 0.1f);
                    fDoppler = std::clamp(num / den, 0.25f, 4.0f);
                }
            }
        }
        // The sum is raised to DSBVOLUME_MIN before rounding, and VrnVolumeToGain maps that value
        // to exactly 0.
        const float g = VrnVolumeToGain(LONG(std::lround(std::max(fVolDb, float(DSBVOLUME_MIN)))));
        // Pan lowers the far ear and leaves the near one at full level. A pan of 2000 gives the
        // left ear -2000, a gain of 0.1, and the right ear 1.
        fL = g * VrnVolumeToGain(LONG(std::lround(std::min(0.0f, -fPan))));
        fR = g * VrnVolumeToGain(LONG(std::lround(std::min(0.0f, fPan))));
    }

    // Adds this voice to the period's sums and moves its position on. Mix calls it with the mutex
    // held. Gains and step are worked out once here and hold for the whole period, so changes by
    // the game are heard from the next one.
    void MixLocked(float* pAcc, DWORD dwFrames)
    {
        if (!m_bPlaying || m_bPrimary || m_bLost)
            return;
        float fL, fR, fDoppler;
        bool bMono;
        ComputeGains(fL, fR, fDoppler, bMono);
        const uint64_t qwStep = StepLocked(fDoppler);
        // The frame count drops an incomplete frame at the end: 10 bytes of 4 byte frames make 2
        // frames.
        vrn::dsmix::VoiceSource src{m_data->data(), m_dwBytes / m_format.nBlockAlign, m_format.nChannels,
                                    m_format.wBitsPerSample};
        uint32_t n;
        // An inaudible voice still has to move on, so that its cursors keep running and a one-shot
        // buffer ends on time.
        if (fL == 0 && fR == 0)
            n = vrn::dsmix::SkipVoice(src, m_qwPos, qwStep, m_bLooping, dwFrames);
        else
            n = vrn::dsmix::MixVoice(src, m_qwPos, qwStep, m_bLooping, bMono, fL, fR, pAcc, dwFrames);
        // The second test catches a one-shot that ends exactly on the period boundary. 512 frames
        // at a step of one fill the period, so n is not short, yet nothing is left; without the
        // test the buffer would report playing for one more period.
        if (n < dwFrames || (!m_bLooping && (m_qwPos >> vrn::dsmix::kFracBits) >= src.dwFrames)) {
            // A one-shot buffer ran off its end: it stops with its cursor back at the start.
            m_bPlaying = false;
            m_qwPos = 0;
        }
    }

    // Shared ownership keeps the mutex and the list valid for a buffer that outlives its device.
    std::shared_ptr<SDeviceCore> m_core;
    std::atomic<ULONG> m_refs{1};
    DWORD m_dwFlags;
    bool m_bPrimary;
    DWORD m_dwLevel = DSSCL_NORMAL;
    WAVEFORMATEX m_format{};
    DWORD m_dwBytes = 0;
    // Shared with duplicates, so samples written through one are heard in the others. The vector
    // keeps its size, so pointers given out by Lock stay valid while a buffer using it exists.
    // Null in the primary buffer.
    std::shared_ptr<std::vector<uint8_t>> m_data;
    LONG m_lVolume = 0;
    LONG m_lPan = 0;
    // 0 means the rate in m_format; see StepLocked.
    DWORD m_dwFrequency = 0;
    // Play position in source frames, not bytes, with kFracBits of fraction. Keeping the fraction
    // between periods lets a resampled voice continue without a jump.
    uint64_t m_qwPos = 0;
    bool m_bPlaying = false;
    bool m_bLooping = false;
    bool m_bLost = false;
    DS3DBUFFER m_params{};
    // Deferred 3-D changes waiting for Commit, valid while m_bPending is set.
    DS3DBUFFER m_pending{};
    bool m_bPending = false;
    C3DBufferView m_3d;
    CListenerView m_listener;
};

// ---- 3-D buffer view ----
HRESULT C3DBufferView::QueryInterface(REFIID riid, void** ppv) { return m_pOwner->QueryInterface(riid, ppv); }
ULONG C3DBufferView::AddRef() { return m_pOwner->AddRef(); }
// May destroy the owner, and this view with it, so nothing may touch the view after the call.
ULONG C3DBufferView::Release() { return m_pOwner->Release(); }

// Deferred changes pile up in the pending copy: a deferred SetPosition followed by a deferred
// SetVelocity leaves both there, and Commit applies them together. An immediate change copies the
// whole pending block, so it brings earlier deferred changes into effect as well.
template <class F> HRESULT C3DBufferView::Change(DWORD dwApply, F&& f)
{
    std::lock_guard<std::mutex> lk(m_pOwner->m_core->mutex);
    // With nothing waiting, the pending copy may be out of date and is refreshed first; otherwise
    // applying it would undo newer settings.
    if (!m_pOwner->m_bPending)
        m_pOwner->m_pending = m_pOwner->m_params;
    f(m_pOwner->m_pending);
    if (dwApply == DS3D_IMMEDIATE) {
        m_pOwner->m_params = m_pOwner->m_pending;
        m_pOwner->m_bPending = false;
    } else {
        m_pOwner->m_bPending = true;
    }
    return DS_OK;
}

// The getters of this view return the settings in effect; a deferred change does not show until it
// is applied.
HRESULT C3DBufferView::GetAllParameters(LPDS3DBUFFER p)
{
    if (!p || p->dwSize < sizeof(DS3DBUFFER))
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lk(m_pOwner->m_core->mutex);
    *p = m_pOwner->m_params;
    return DS_OK;
}
HRESULT C3DBufferView::GetPosition(LPD3DVECTOR p)
{
    if (!p)
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lk(m_pOwner->m_core->mutex);
    *p = m_pOwner->m_params.vPosition;
    return DS_OK;
}
HRESULT C3DBufferView::GetMinDistance(float* p)
{
    if (!p)
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lk(m_pOwner->m_core->mutex);
    *p = m_pOwner->m_params.flMinDistance;
    return DS_OK;
}
HRESULT C3DBufferView::GetMaxDistance(float* p)
{
    if (!p)
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lk(m_pOwner->m_core->mutex);
    *p = m_pOwner->m_params.flMaxDistance;
    return DS_OK;
}
HRESULT C3DBufferView::GetMode(LPDWORD p)
{
    if (!p)
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lk(m_pOwner->m_core->mutex);
    *p = m_pOwner->m_params.dwMode;
    return DS_OK;
}
HRESULT C3DBufferView::SetAllParameters(LPCDS3DBUFFER p, DWORD dwApply)
{
    if (!p || p->dwSize < sizeof(DS3DBUFFER) || p->dwMode > DS3DMODE_DISABLE || p->flMinDistance <= 0 ||
        p->flMaxDistance <= 0 || p->dwInsideConeAngle > 360 || p->dwOutsideConeAngle > 360)
        return DSERR_INVALIDPARAM;
    // The caller's dwSize may be larger than the structure known here, so the stored one is set to
    // our own size.
    return Change(dwApply, [&](DS3DBUFFER& b) { b = *p; b.dwSize = sizeof(DS3DBUFFER); });
}
HRESULT C3DBufferView::SetConeAngles(DWORD dwInside, DWORD dwOutside, DWORD dwApply)
{
    if (dwInside > 360 || dwOutside > 360)
        return DSERR_INVALIDPARAM;
    return Change(dwApply, [&](DS3DBUFFER& b) { b.dwInsideConeAngle = dwInside; b.dwOutsideConeAngle = dwOutside; });
}
HRESULT C3DBufferView::SetConeOrientation(float x, float y, float z, DWORD dwApply)
{
    return Change(dwApply, [&](DS3DBUFFER& b) { b.vConeOrientation = {x, y, z}; });
}
HRESULT C3DBufferView::SetConeOutsideVolume(LONG l, DWORD dwApply)
{
    if (l < DSBVOLUME_MIN || l > DSBVOLUME_MAX)
        return DSERR_INVALIDPARAM;
    return Change(dwApply, [&](DS3DBUFFER& b) { b.lConeOutsideVolume = l; });
}
HRESULT C3DBufferView::SetMaxDistance(float fl, DWORD dwApply)
{
    // Written as a negated comparison so that a NaN, which compares false, is refused along with
    // zero and negative values.
    if (!(fl > 0))
        return DSERR_INVALIDPARAM;
    return Change(dwApply, [&](DS3DBUFFER& b) { b.flMaxDistance = fl; });
}
HRESULT C3DBufferView::SetMinDistance(float fl, DWORD dwApply)
{
    if (!(fl > 0))
        return DSERR_INVALIDPARAM;
    return Change(dwApply, [&](DS3DBUFFER& b) { b.flMinDistance = fl; });
}
HRESULT C3DBufferView::SetMode(DWORD dwMode, DWORD dwApply)
{
    if (dwMode > DS3DMODE_DISABLE)
        return DSERR_INVALIDPARAM;
    return Change(dwApply, [&](DS3DBUFFER& b) { b.dwMode = dwMode; });
}
HRESULT C3DBufferView::SetPosition(float x, float y, float z, DWORD dwApply)
{
    return Change(dwApply, [&](DS3DBUFFER& b) { b.vPosition = {x, y, z}; });
}
HRESULT C3DBufferView::SetVelocity(float x, float y, float z, DWORD dwApply)
{
    return Change(dwApply, [&](DS3DBUFFER& b) { b.vVelocity = {x, y, z}; });
}

// ---- listener view ----
HRESULT CListenerView::QueryInterface(REFIID riid, void** ppv) { return m_pOwner->QueryInterface(riid, ppv); }
ULONG CListenerView::AddRef() { return m_pOwner->AddRef(); }
ULONG CListenerView::Release() { return m_pOwner->Release(); }

// Works like the buffer view's Change, but on the listener in the core, so deferred listener edits
// are held per device.
template <class F> HRESULT CListenerView::Change(DWORD dwApply, F&& f)
{
    SDeviceCore& core = *m_pOwner->m_core;
    std::lock_guard<std::mutex> lk(core.mutex);
    if (!core.bListenerPending)
        core.pendingListener = core.listener;
    f(core.pendingListener);
    if (dwApply == DS3D_IMMEDIATE) {
        core.listener = core.pendingListener;
        core.bListenerPending = false;
    } else {
        core.bListenerPending = true;
    }
    return DS_OK;
}

HRESULT CListenerView::GetAllParameters(LPDS3DLISTENER p)
{
    if (!p || p->dwSize < sizeof(DS3DLISTENER))
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lk(m_pOwner->m_core->mutex);
    *p = m_pOwner->m_core->listener;
    return DS_OK;
}
HRESULT CListenerView::SetAllParameters(LPCDS3DLISTENER p, DWORD dwApply)
{
    if (!p || p->dwSize < sizeof(DS3DLISTENER) || p->flRolloffFactor < DS3D_MINROLLOFFFACTOR ||
        p->flRolloffFactor > DS3D_MAXROLLOFFFACTOR || p->flDopplerFactor < DS3D_MINDOPPLERFACTOR ||
        p->flDopplerFactor > DS3D_MAXDOPPLERFACTOR || !(p->flDistanceFactor > 0))
        return DSERR_INVALIDPARAM;
    return Change(dwApply, [&](DS3DLISTENER& l) { l = *p; l.dwSize = sizeof(DS3DLISTENER); });
}
HRESULT CListenerView::SetDistanceFactor(float fl, DWORD dwApply)
{
    if (!(fl > 0))
        return DSERR_INVALIDPARAM;
    return Change(dwApply, [&](DS3DLISTENER& l) { l.flDistanceFactor = fl; });
}
HRESULT CListenerView::SetDopplerFactor(float fl, DWORD dwApply)
{
    // The negated range test refuses a NaN too.
    if (!(fl >= DS3D_MINDOPPLERFACTOR && fl <= DS3D_MAXDOPPLERFACTOR))
        return DSERR_INVALIDPARAM;
    return Change(dwApply, [&](DS3DLISTENER& l) { l.flDopplerFactor = fl; });
}
HRESULT CListenerView::SetOrientation(float xF, float yF, float zF, float xT, float yT, float zT, DWORD dwApply)
{
    return Change(dwApply, [&](DS3DLISTENER& l) {
        l.vOrientFront = {xF, yF, zF};
        l.vOrientTop = {xT, yT, zT};
    });
}
HRESULT CListenerView::SetPosition(float x, float y, float z, DWORD dwApply)
{
    return Change(dwApply, [&](DS3DLISTENER& l) { l.vPosition = {x, y, z}; });
}
HRESULT CListenerView::SetRolloffFactor(float fl, DWORD dwApply)
{
    if (!(fl >= DS3D_MINROLLOFFFACTOR && fl <= DS3D_MAXROLLOFFFACTOR))
        return DSERR_INVALIDPARAM;
    return Change(dwApply, [&](DS3DLISTENER& l) { l.flRolloffFactor = fl; });
}
HRESULT CListenerView::SetVelocity(float x, float y, float z, DWORD dwApply)
{
    return Change(dwApply, [&](DS3DLISTENER& l) { l.vVelocity = {x, y, z}; });
}
// Applies the deferred settings of the listener and of every buffer on the device under one lock.
// The mixer sees the old scene or the new one, not a mixture.
HRESULT CListenerView::CommitDeferredSettings()
{
    std::lock_guard<std::mutex> lk(m_pOwner->m_core->mutex);
    m_pOwner->m_core->Commit();
    return DS_OK;
}

// The caller holds the mutex. Entries without pending changes are skipped, since their pending
// copy may be older than the settings in use.
void SDeviceCore::Commit()
{
    if (bListenerPending) {
        listener = pendingListener;
        bListenerPending = false;
    }
    for (CSoundBuffer* b : buffers) {
        if (b->m_bPending) {
            b->m_params = b->m_pending;
            b->m_bPending = false;
        }
    }
}

// Renders any number of frames as interleaved 16 bit stereo, in periods of up to kMixPeriod: 1200
// frames become 512, 512 and 176. Each period clears the sums, lets every buffer add itself, then
// stores the result with the master volume. pOut needs room for two samples per frame.
void SDeviceCore::Mix(int16_t* pOut, DWORD dwFrames)
{
    while (dwFrames > 0) {
        // One period at a time: a lock or a cursor query waits for one
        // period's mixing at most, however much is rendered in one call.
        std::lock_guard<std::mutex> lk(mutex);
        if (acc.size() < 2 * kMixPeriod)
            acc.resize(2 * kMixPeriod);
        const DWORD n = std::min(dwFrames, kMixPeriod);
        std::fill(acc.begin(), acc.begin() + 2 * n, 0.0f);
        // The list must not change during this walk, which is why buffers join and leave it under
        // the mutex. A voice that ends marks itself stopped and stays listed until it is released.
        for (CSoundBuffer* b : buffers)
            b->MixLocked(acc.data(), n);
        vrn::dsmix::StoreS16(acc.data(), pOut, n, VrnVolumeToGain(lMasterVolume));
        pOut += 2 * n;
        dwFrames -= n;
    }
}

void SDLCALL AudioCallback(void* user, Uint8* stream, int len)
{
    // SDL gives the length in bytes; a frame is two 16 bit samples, 4 bytes, so 2048 bytes are 512
    // frames.
    static_cast<SDeviceCore*>(user)->Mix(reinterpret_cast<int16_t*>(stream), DWORD(len) / 4);
}

// The device object. It creates buffers on a shared core, holds one reference to the primary
// buffer and owns the SDL device. Releasing it ends playback, while buffers the game still holds
// keep the core alive.
class CDirectSound final : public IDirectSound {
public:
    explicit CDirectSound(std::shared_ptr<SDeviceCore> core) : m_core(std::move(core)) {}
    ~CDirectSound() override
    {
        // The device is closed first, because its callback uses a raw pointer to the core;
        // SDL_CloseAudioDevice returns with the callback no longer running. The mutex must not be
        // held here, since a callback waiting for it could not finish.
        if (m_core->device) {
            SDL_CloseAudioDevice(m_core->device);
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            m_core->device = 0;
        }
        if (m_pPrimary)
            m_pPrimary->Release();
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IDirectSound && riid != kIID_IUnknown)
            return E_NOINTERFACE;
        *ppv = static_cast<IDirectSound*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        ULONG n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }

    HRESULT CreateSoundBuffer(LPCDSBUFFERDESC d, LPDIRECTSOUNDBUFFER* pp, LPUNKNOWN pOuter) override
    {
        if (!pp)
            return DSERR_INVALIDPARAM;
        *pp = nullptr;
        if (pOuter)
            return static_cast<HRESULT>(0x80040110u); // no aggregation
        // The trailing GUID of the descriptor is optional, so a structure that ends before it is
        // accepted.
        if (!d || d->dwSize < sizeof(DSBUFFERDESC) - sizeof(GUID))
            return DSERR_INVALIDPARAM;
        if (d->dwFlags & DSBCAPS_PRIMARYBUFFER) {
            if (d->dwBufferBytes != 0 || d->lpwfxFormat || (d->dwFlags & (DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY)))
                return DSERR_INVALIDPARAM;
            // One primary buffer per device; asking again gives the same one.
            if (!m_pPrimary) {
                // The device keeps the first reference until its destructor, and the AddRef below
                // gives the caller its own. The flags of the first request stay in force: later
                // requests return the existing buffer unchanged.
                m_pPrimary = new CSoundBuffer(m_core, *d, true);
                m_pPrimary->m_dwLevel = m_dwLevel;
            }
            m_pPrimary->AddRef();
            *pp = m_pPrimary;
            return DS_OK;
        }
        // One whole frame is the least a buffer may hold, whatever DSBSIZE_MIN allows; the cursor
        // arithmetic depends on a nonzero size.
        if (!ValidFormat(d->lpwfxFormat) || d->dwBufferBytes < DSBSIZE_MIN || d->dwBufferBytes > DSBSIZE_MAX ||
            d->dwBufferBytes < d->lpwfxFormat->nBlockAlign)
            return DSERR_INVALIDPARAM;
        // The position sets the pan of a 3-D voice, so the two controls exclude each other.
        if ((d->dwFlags & DSBCAPS_CTRL3D) && (d->dwFlags & DSBCAPS_CTRLPAN))
            return DSERR_INVALIDPARAM;
        if ((d->dwFlags & DSBCAPS_LOCHARDWARE) && (d->dwFlags & DSBCAPS_LOCSOFTWARE))
            return DSERR_INVALIDPARAM;
        try {
            *pp = new CSoundBuffer(m_core, *d, false);
        } catch (const std::bad_alloc&) {
            return DSERR_OUTOFMEMORY;
        }
        return DS_OK;
    }

    HRESULT DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER pOrig, LPDIRECTSOUNDBUFFER* pp) override
    {
        if (!pp)
            return DSERR_INVALIDPARAM;
        *pp = nullptr;
        // The cast yields null for a null pointer or a foreign implementation. Comparing cores
        // then turns away buffers of another device, whose state a different mutex guards.
        auto* o = dynamic_cast<CSoundBuffer*>(pOrig);
        if (!o || o->m_core != m_core)
            return DSERR_INVALIDPARAM;
        if (o->m_bPrimary)
            return DSERR_INVALIDCALL;
        // Held over the whole copy: the settings are taken from one moment, and the constructor
        // adds the new buffer to the list the mixer walks.
        std::lock_guard<std::mutex> lk(m_core->mutex);
        *pp = new CSoundBuffer(*o);
        return DS_OK;
    }

    HRESULT SetCooperativeLevel(HWND, DWORD dwLevel) override
    {
        if (dwLevel < DSSCL_NORMAL || dwLevel > DSSCL_WRITEPRIMARY)
            return DSERR_INVALIDPARAM;
        m_dwLevel = dwLevel;
        // Keeps an existing primary buffer in step, as its SetFormat checks its own copy of the
        // level. One created later takes the level in CreateSoundBuffer.
        if (m_pPrimary)
            m_pPrimary->m_dwLevel = dwLevel;
        return DS_OK;
    }

    std::shared_ptr<SDeviceCore> m_core;
    std::atomic<ULONG> m_refs{1};
    DWORD m_dwLevel = 0;
    CSoundBuffer* m_pPrimary = nullptr;
};

} // namespace

// Hundredths of a decibel to a linear factor: -600 gives about 0.5 and -2000 gives 0.1. The
// minimum maps to an exact 0 instead of the 0.00001 the formula would give, which lets MixLocked
// take its silent path. Positive values are held at 1.
float VrnVolumeToGain(LONG lVolume)
{
    if (lVolume <= DSBVOLUME_MIN)
        return 0.0f;
    if (lVolume >= 0)
        return 1.0f;
    return std::pow(10.0f, float(lVolume) / 2000.0f);
}

void VrnDirectSoundSetOffline(bool bOffline) { g_bOffline.store(bOffline); }

HRESULT DirectSoundCreate(const GUID* pcGuidDevice, LPDIRECTSOUND* ppDS, LPUNKNOWN pUnkOuter)
{
    if (!ppDS)
        return DSERR_INVALIDPARAM;
    *ppDS = nullptr;
    if (pUnkOuter)
        return static_cast<HRESULT>(0x80040110u);
    if (pcGuidDevice && !(*pcGuidDevice == DS3DALG_DEFAULT))
        return DSERR_NODRIVER;
    // The core exists before the SDL device, since the callback receives its address. On an error
    // return it is freed with this local.
    auto core = std::make_shared<SDeviceCore>();
    if (!g_bOffline.load()) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            std::fprintf(stderr, "sound: no audio system: %s\n", SDL_GetError());
            return DSERR_NODRIVER;
        }
        SDL_AudioSpec want{}, have{};
        want.freq = int(kDeviceRate);
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = uint16_t(kMixPeriod);
        want.callback = AudioCallback;
        want.userdata = core.get();
        // With 0 for allowed changes, SDL converts to the hardware itself and the callback gets
        // exactly the format asked for, which the division by 4 in AudioCallback and the fixed
        // dwRate rely on.
        core->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (core->device == 0) {
            std::fprintf(stderr, "sound: no audio device: %s\n", SDL_GetError());
            // Balances the SDL_InitSubSystem above; the destructor does the same for a device that
            // did open.
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return DSERR_NODRIVER;
        }
        core->bOffline = false;
        // SDL opens a device paused, so the callback starts only here, when the core is fully set
        // up. Moving the shared pointer afterwards leaves the core at the same address, and the
        // callback's pointer stays good.
        SDL_PauseAudioDevice(core->device, 0);
    }
    *ppDS = new CDirectSound(std::move(core));
    return DS_OK;
}

// Mixes offline, at the pace of the caller: play cursors advance by exactly the frames requested.
// It refuses a device driven by SDL, where a second mixer would take periods away from the audio
// thread.
HRESULT VrnDirectSoundRender(LPDIRECTSOUND pDS, SHORT* pOut, DWORD dwFrames)
{
    auto* ds = dynamic_cast<CDirectSound*>(pDS);
    if (!ds || !pOut || !ds->m_core->bOffline)
        return DSERR_INVALIDCALL;
    ds->m_core->Mix(pOut, dwFrames);
    return DS_OK;
}

DWORD VrnDirectSoundDeviceRate(LPDIRECTSOUND pDS)
{
    auto* ds = dynamic_cast<CDirectSound*>(pDS);
    return ds ? ds->m_core->dwRate : 0;
}

// Puts every secondary buffer into the lost state, as if the device had been taken away. Lock and
// Play then return DSERR_BUFFERLOST until Restore is called on that buffer; the play position is
// left alone.
void VrnDirectSoundLoseBuffers(LPDIRECTSOUND pDS)
{
    auto* ds = dynamic_cast<CDirectSound*>(pDS);
    if (!ds)
        return;
    std::lock_guard<std::mutex> lk(ds->m_core->mutex);
    for (CSoundBuffer* b : ds->m_core->buffers) {
        if (!b->m_bPrimary) {
            b->m_bLost = true;
            b->m_bPlaying = false;
        }
    }
}
