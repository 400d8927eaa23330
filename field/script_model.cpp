/*
 * Drives two scripted models through free functions that take a slot number and forward to the
 * object in that slot. A request with a duration stores start, target and length in milliseconds;
 * with zero milliseconds it takes effect at once. Update moves colour, position, scale and frame
 * towards their targets and poses the model, so it has to run before Draw for a new place or frame
 * to show. The file name outlives a released model, so a release followed by a rebuild restores it
 * in the same state.
 */
#include "field/script_model.h"

#include <cstring>

#include "core/app_state.h"
#include "core/math_util.h"
#include "field/field_frame_color.h"
#include "render/device_manager.h"
#include "render/load_xfile.h"
#include "render/obj_file.h"
#include "render/state_cache.h"

CScriptXFile g_ScriptXFile[SCRIPT_XFILE_COUNT];

namespace {

// Splits a D3DCOLOR into A, R, G, B order: 0x80FF4020 gives 80, FF, 40, 20 in hex.
void ColorBytes(BYTE* out, DWORD c)
{
    out[0] = static_cast<BYTE>(c >> 24);
    out[1] = static_cast<BYTE>(c >> 16);
    out[2] = static_cast<BYTE>(c >> 8);
    out[3] = static_cast<BYTE>(c);
}

// One timed change: false once the value sits on its target.
bool Step(float* pElapsed, float fTime, float fDelta, float* pk)
{
    *pElapsed += fDelta;
    *pk = fTime > 0 ? *pElapsed / fTime : 2.0f;
    // A ratio of exactly 1 still counts as running and the caller interpolates with it. 250 ms
    // into a 1000 ms change gives 0.25; a length of 0 gives 2, so the caller goes straight to the
    // target.
    return *pk <= 1.0f;
}

CScriptXFile* Object(int n) { return n == 0 || n == 1 ? &g_ScriptXFile[n] : nullptr; }

} // namespace

CScriptXFile::CScriptXFile()
{
    D3DXMatrixIdentity(&m_World);
    D3DXMatrixIdentity(&m_Rotation);
}

CScriptXFile::~CScriptXFile() { ReleaseModel(); }

void CScriptXFile::Reset()
{
    m_dAnimTime = m_dAnimTarget = 0;
    D3DXMatrixIdentity(&m_World);
    D3DXMatrixRotationYawPitchRoll(&m_Rotation, 0, 0, 0);
    m_vScale = m_vScaleTarget = D3DXVECTOR3(1, 1, 1);
    // Reads the translation just cleared above, so the target is the origin and no move is left
    // pending.
    m_vMoveTarget = Position();
    std::memset(m_Color, 255, 4);
    std::memset(m_FadeStart, 255, 4);
    std::memset(m_FadeTarget, 255, 4);
    m_fFadeElapsed = m_fFadeTime = 0;
    m_byAnimRate = 30;
    ReleaseModel();
}

bool CScriptXFile::Load(const char* pszPath, bool bReset)
{
    // The old model goes first, so it is gone even when the new load fails. With bReset false,
    // placement, colour and frame survive.
    ReleaseModel();
    if (bReset)
        Reset();
    m_strFile = pszPath ? pszPath : "";
    if (m_strFile.empty())
        return false;
    return LoadXFile(m_strFile.c_str(), &m_pModel, false, false, false,
                     g_bUseArchive ? SCRIPT_XFILE_ARCHIVE : -1);
}

bool CScriptXFile::Rebuild()
{
    if (m_strFile.empty())
        return false;
    // A copy keeps the argument separate from m_strFile, which Load assigns from it.
    const std::string file = m_strFile;
    return Load(file.c_str(), false);
}

void CScriptXFile::ReleaseModel()
{
    delete m_pModel;
    m_pModel = nullptr;
}

void CScriptXFile::Close()
{
    m_strFile.clear();
    ReleaseModel();
}

void CScriptXFile::MoveTo(float x, float y, float z, DWORD dwMs)
{
    if (dwMs) {
        // Starting from the current position lets a new move take over a running one without a
        // jump.
        m_vMoveStart = Position();
        m_vMoveTarget = D3DXVECTOR3(x, y, z);
        m_fMoveTime = static_cast<float>(dwMs);
        m_fMoveElapsed = 0;
    } else {
        D3DXMatrixTranslation(&m_World, x, y, z);
        // The target has to follow, or Update would see a difference and carry the model back to
        // the old one.
        m_vMoveTarget = D3DXVECTOR3(x, y, z);
    }
}

void CScriptXFile::SetRotation(float fYaw, float fPitch, float fRoll)
{
    // Degrees to radians: 90 becomes about 1.5708.
    D3DXMatrixRotationYawPitchRoll(&m_Rotation, fYaw * 0.017453292f, fPitch * 0.017453292f, fRoll * 0.017453292f);
}

void CScriptXFile::ScaleTo(float x, float y, float z, DWORD dwMs)
{
    if (dwMs) {
        m_vScaleStart = m_vScale;
        m_vScaleTarget = D3DXVECTOR3(x, y, z);
        m_fScaleTime = static_cast<float>(dwMs);
        m_fScaleElapsed = 0;
    } else {
        m_vScale = m_vScaleTarget = D3DXVECTOR3(x, y, z);
    }
}

void CScriptXFile::FadeTo(DWORD dwColor, DWORD dwMs)
{
    if (dwMs) {
        std::memcpy(m_FadeStart, m_Color, 4);
        ColorBytes(m_FadeTarget, dwColor);
        m_fFadeTime = static_cast<float>(dwMs);
        m_fFadeElapsed = 0;
    } else {
        ColorBytes(m_Color, dwColor);
        std::memcpy(m_FadeTarget, m_Color, 4);
    }
}

void CScriptXFile::PlayTo(double dFrame)
{
    if (m_pModel)
        m_dAnimTarget = dFrame;
}

void CScriptXFile::SetFrame(double dFrame)
{
    if (m_pModel)
        m_dAnimTime = m_dAnimTarget = dFrame;
}

void CScriptXFile::SetAnimTime(float fTime)
{
    if (m_pModel)
        ResetXFrameAnime(&m_pModel->m_Root, fTime);
}

// Exact comparison of doubles works because Update assigns the target itself on arrival. A mode
// other than 1 answers false.
bool CScriptXFile::IsPlaying(int nMode) const { return nMode == 1 && m_dAnimTime != m_dAnimTarget; }

void CScriptXFile::Update(float fDelta)
{
    // Without a model the timers stand still, so a timed change resumes where it was after a
    // rebuild.
    if (!m_pModel)
        return;
    float k = 0;
    if (std::memcmp(m_Color, m_FadeTarget, 4) != 0) {
        if (Step(&m_fFadeElapsed, m_fFadeTime, fDelta, &k))
            LerpColorChannels(m_Color, m_FadeStart, m_FadeTarget, k);
        else
            std::memcpy(m_Color, m_FadeTarget, 4);
    }
    const D3DXVECTOR3 pos = Position();
    if (pos != m_vMoveTarget) {
        const D3DXVECTOR3 p =
            Step(&m_fMoveElapsed, m_fMoveTime, fDelta, &k) ? m_vMoveStart + (m_vMoveTarget - m_vMoveStart) * k
                                                          : m_vMoveTarget;
        m_World._41 = p.x;
        m_World._42 = p.y;
        m_World._43 = p.z;
    }
    if (m_vScale != m_vScaleTarget) {
        m_vScale = Step(&m_fScaleElapsed, m_fScaleTime, fDelta, &k)
                       ? m_vScaleStart + (m_vScaleTarget - m_vScaleStart) * k
                       : m_vScaleTarget;
    }
    if (m_dAnimTime != m_dAnimTarget) {
        // Milliseconds times frames per second: 20 ms at a rate of 30 advances 0.6 frames. Both
        // branches clamp, so the frame can run backwards as well but does not overshoot.
        const double d = static_cast<double>(fDelta) * m_byAnimRate * 0.001;
        if (m_dAnimTime < m_dAnimTarget)
            m_dAnimTime = m_dAnimTime + d >= m_dAnimTarget ? m_dAnimTarget : m_dAnimTime + d;
        else
            m_dAnimTime = m_dAnimTime - d <= m_dAnimTarget ? m_dAnimTarget : m_dAnimTime - d;
    }
    D3DXMATRIX s, m;
    D3DXMatrixScaling(&s, m_vScale.x, m_vScale.y, m_vScale.z);
    // Row vectors: the model is turned first, then scaled along the fixed axes, then moved.
    // Swapping turn and scale would change the shape of an unevenly scaled, turned model.
    D3DXMatrixMultiply(&m, &m_Rotation, &s);
    D3DXMatrixMultiply(&m, &m, &m_World);
    m_pModel->UpdateUVAnim(fDelta);
    m_pModel->UpdateAt(&m, &m_Rotation, static_cast<float>(m_dAnimTime));
}

void CScriptXFile::Draw()
{
    if (!m_pModel || m_Color[0] == 0)
        return;
    m_pModel->SetMeshColor(m_Color[1] / 255.0f, m_Color[2] / 255.0f, m_Color[3] / 255.0f, m_Color[0] / 255.0f);
    m_pModel->Draw(g_pd3dDevice, false);
}

bool LoadScriptXFile(int n, const char* pszPath)
{
    CScriptXFile* p = Object(n);
    return p && p->Load(pszPath, true);
}

void PlayScriptXFileTo(int n, double dFrame)
{
    if (CScriptXFile* p = Object(n))
        p->PlayTo(dFrame);
}

void SetScriptXFileFrame(int n, double dFrame)
{
    if (CScriptXFile* p = Object(n))
        p->SetFrame(dFrame);
}

void FadeScriptXFile(int n, DWORD dwColor, DWORD dwMs)
{
    if (CScriptXFile* p = Object(n))
        p->FadeTo(dwColor, dwMs);
}

void SetScriptXFileRotation(int n, float fYaw, float fPitch, float fRoll)
{
    if (CScriptXFile* p = Object(n))
        p->SetRotation(fYaw, fPitch, fRoll);
}

void MoveScriptXFile(int n, float x, float y, float z, DWORD dwMs)
{
    if (CScriptXFile* p = Object(n))
        p->MoveTo(x, y, z, dwMs);
}

void ScaleScriptXFile(int n, float x, float y, float z, DWORD dwMs)
{
    if (CScriptXFile* p = Object(n))
        p->ScaleTo(x, y, z, dwMs);
}

void SetScriptXFileFps(int n, BYTE byRate)
{
    if (CScriptXFile* p = Object(n))
        p->SetFps(byRate);
}

void SetScriptXFileAnimTime(int n, float fTime)
{
    if (CScriptXFile* p = Object(n))
        p->SetAnimTime(fTime);
}

bool IsScriptXFilePlaying(int n, int nMode)
{
    const CScriptXFile* p = Object(n);
    return p && p->IsPlaying(nMode);
}

// The slot keeps ownership: the pointer dies with the next load, reset, release or close of that
// slot, so fetch it again after those.
CObjFile* GetScriptXFileModel(int n)
{
    const CScriptXFile* p = Object(n);
    return p ? p->m_pModel : nullptr;
}

void CloseScriptXFile(int n)
{
    if (n == -1) {
        for (CScriptXFile& o : g_ScriptXFile)
            o.Close();
    } else if (CScriptXFile* p = Object(n)) {
        p->Close();
    }
}

void ResetScriptXFiles()
{
    for (CScriptXFile& o : g_ScriptXFile)
        o.Reset();
}

void ReleaseScriptXFiles()
{
    for (CScriptXFile& o : g_ScriptXFile)
        o.ReleaseModel();
}

void RebuildScriptXFiles()
{
    for (CScriptXFile& o : g_ScriptXFile)
        o.Rebuild();
}

void UpdateScriptXFiles(float fDelta)
{
    for (CScriptXFile& o : g_ScriptXFile)
        o.Update(fDelta);
}

void DrawScriptXFiles()
{
    // Both settings are shared with other drawing, so they are saved here and put back once the
    // models are done.
    const DWORD dwRef = CacheGetRenderState(D3DRS_ALPHAREF);
    CacheSetRenderState(D3DRS_ALPHAREF, 8);
    const D3DXVECTOR4 saved = GetFieldSceneColor();
    SetFieldSceneColor(D3DXVECTOR4(1, 1, 1, 1));
    for (CScriptXFile& o : g_ScriptXFile)
        o.Draw();
    SetFieldSceneColor(saved);
    CacheSetRenderState(D3DRS_ALPHAREF, dwRef);
}
