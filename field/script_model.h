// Two model objects that battle action scripts load, place, turn, scale,
// fade and animate towards a target frame.
#pragma once

#include <string>

#include "d3dx8math.h"
#include "win_types.h"

class CObjFile;

constexpr int SCRIPT_XFILE_COUNT = 2;
// Archive number handed to LoadXFile while g_bUseArchive is set; otherwise -1 is passed.
constexpr int SCRIPT_XFILE_ARCHIVE = 51;

// Owns one model together with its placement, colour and animation state. The state is separate
// from the model, so it survives ReleaseModel and applies again after Rebuild.
class CScriptXFile {
public:
    CScriptXFile();
    ~CScriptXFile();
    // Two copies would delete the same model.
    CScriptXFile(const CScriptXFile&) = delete;
    CScriptXFile& operator=(const CScriptXFile&) = delete;

    // Destroys the model as well: a reset object draws nothing and leaks
    // nothing; the name is kept for a later rebuild.
    void Reset();
    bool Load(const char* pszPath, bool bReset);
    bool Rebuild();
    void ReleaseModel();
    void Close();
    void MoveTo(float x, float y, float z, DWORD dwMs);
    void SetRotation(float fYaw, float fPitch, float fRoll);
    void ScaleTo(float x, float y, float z, DWORD dwMs);
    void FadeTo(DWORD dwColor, DWORD dwMs);
    void PlayTo(double dFrame);
    void SetFrame(double dFrame);
    void SetFps(BYTE byRate) { m_byAnimRate = byRate; }
    void SetAnimTime(float fTime);
    bool IsPlaying(int nMode) const;
    void Update(float fDelta);
    void Draw();

    D3DXVECTOR3 Position() const { return D3DXVECTOR3(m_World._41, m_World._42, m_World._43); }

    CObjFile* m_pModel = nullptr;
    // Both count frames, not milliseconds. While they differ, Update moves the first towards the
    // second at m_byAnimRate.
    double m_dAnimTime = 0;
    double m_dAnimTarget = 0;
    // The methods here put just a translation in it; its fourth row is what Position returns.
    D3DXMATRIX m_World;
    // Kept apart from m_World because Update also hands it to the model on its own.
    D3DXMATRIX m_Rotation;
    BYTE m_Color[4] = {255, 255, 255, 255};  // A, R, G, B
    BYTE m_FadeStart[4] = {255, 255, 255, 255};
    BYTE m_FadeTarget[4] = {255, 255, 255, 255};
    D3DXVECTOR3 m_vMoveStart = {0, 0, 0};
    D3DXVECTOR3 m_vMoveTarget = {0, 0, 0};
    D3DXVECTOR3 m_vScale = {1, 1, 1};
    D3DXVECTOR3 m_vScaleStart = {1, 1, 1};
    D3DXVECTOR3 m_vScaleTarget = {1, 1, 1};
    // Milliseconds since the start of the change and its full length, one pair for each kind of
    // change so that they can overlap.
    float m_fFadeElapsed = 0, m_fFadeTime = 0;
    float m_fMoveElapsed = 0, m_fMoveTime = 0;
    float m_fScaleElapsed = 0, m_fScaleTime = 0;
    // Frames per second. At 0 the frame stands still, and IsPlaying(1) stays true if the target
    // was not reached.
    BYTE m_byAnimRate = 30;
    // Empty after Close, which makes Rebuild return false.
    std::string m_strFile;
};

extern CScriptXFile g_ScriptXFile[SCRIPT_XFILE_COUNT];

bool LoadScriptXFile(int n, const char* pszPath);
void PlayScriptXFileTo(int n, double dFrame);
void SetScriptXFileFrame(int n, double dFrame);
void FadeScriptXFile(int n, DWORD dwColor, DWORD dwMs);
void SetScriptXFileRotation(int n, float fYaw, float fPitch, float fRoll);
void MoveScriptXFile(int n, float x, float y, float z, DWORD dwMs);
void ScaleScriptXFile(int n, float x, float y, float z, DWORD dwMs);
void SetScriptXFileFps(int n, BYTE byRate);
void SetScriptXFileAnimTime(int n, float fTime);
bool IsScriptXFilePlaying(int n, int nMode);
CObjFile* GetScriptXFileModel(int n);
// -1 closes both.
void CloseScriptXFile(int n);
void ResetScriptXFiles();
void ReleaseScriptXFiles();
void RebuildScriptXFiles();
void UpdateScriptXFiles(float fDelta);
void DrawScriptXFiles();
