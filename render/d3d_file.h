// Mesh importer: reads a source mesh (".x", text, binary or compressed) with
// its side files (".col" vertex colours, ".sfc"/".mat" material overrides),
// optionally cuts large static meshes into grid pieces and writes the
// program's model image, which becomes the CObjFile and the saved ".x3".
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

#include "d3dx8mesh.h"
#include "render/obj_file.h"

constexpr DWORD D3DFILE_IMAGE_LIMIT = 0x1900000; // largest model image written
constexpr float D3DFILE_DIVIDE_CELL = 6.0f;     // grid cell of the subdivision
constexpr DWORD D3DFILE_COL_BUFFER = 0x80000;   // largest ".col" read
constexpr size_t D3DFILE_FRAME_NAME_SIZE = 512;
constexpr size_t D3DFILE_OLD_MATERIAL_SIZE = 428;
constexpr BYTE D3DFILE_FLAG_SKINNED = 0x2;
constexpr BYTE D3DFILE_FLAG_DIVIDED = 0x4;
// The subdivision refuses grids with more cells than this and keeps the
// mesh whole instead.
constexpr size_t D3DFILE_MAX_CELLS = 1u << 16;

class CD3DFileFrame;

// One mesh of the importer: the converted D3DX mesh in system memory with
// its subsets, and for a skinned source its bones.
class CD3DFile_Mesh {
public:
    CD3DFile_Mesh();
    virtual ~CD3DFile_Mesh();
    CD3DFile_Mesh(const CD3DFile_Mesh&) = delete;
    CD3DFile_Mesh& operator=(const CD3DFile_Mesh&) = delete;

    bool IsSkinned() const { return m_pSkin != nullptr; }
    DWORD VertexSize() const { return IsSkinned() ? OBJ_VERTEX_SIZE_SKINNED : OBJ_VERTEX_SIZE_STATIC; }
    DWORD Fvf() const { return IsSkinned() ? OBJ_FVF_SKINNED : OBJ_FVF_STATIC; }
    // The mesh's box as bounds (centre midpoint, radius half the diagonal).
    void ComputeBounds();

    char m_szName[OBJ_MESH_NAME_SIZE] = {};
    ID3DXMesh* m_pMesh = nullptr;
    CD3DFileFrame* m_pFrame = nullptr;
    DWORD m_dwMaterialCount = 0;
    std::vector<SObjSubset> m_Subsets;
    std::vector<D3DXATTRIBUTERANGE> m_AttribTable;
    SObjBounds m_Bounds = {};
    ID3DXSkinMesh* m_pSkin = nullptr;
    DWORD m_dwInfluences = 1;
    std::vector<D3DXBONECOMBINATION> m_BoneCombinations;
    std::vector<std::vector<char>> m_BoneNames;
    std::vector<D3DXMATRIX> m_BoneOffsets;
    std::vector<const D3DXMATRIX*> m_BoneMatrices;
    std::vector<DWORD> m_Adjacency;
    DWORD m_dwPaletteSize = 0;
};

// One frame of the source tree. Children are kept with the newest first, so
// they end up in the reverse of their order in the ".x".
class CD3DFileFrame {
public:
    CD3DFileFrame();
    virtual ~CD3DFileFrame();
    CD3DFileFrame(const CD3DFileFrame&) = delete;
    CD3DFileFrame& operator=(const CD3DFileFrame&) = delete;

    // Depth-first from this frame (itself first), names compared without
    // regard to ASCII case.
    CD3DFileFrame* FindFrame(const char* pszName);

    char m_szName[D3DFILE_FRAME_NAME_SIZE] = {};
    D3DXMATRIX m_Matrix;
    std::unique_ptr<CD3DFile_Mesh> m_pMesh;
    std::deque<std::unique_ptr<CD3DFileFrame>> m_Children; // list order
    SAnimTrack m_Track;
    D3DXMATRIX m_BoneMatrix;
    std::vector<SObjMaterial> m_Materials; // one per subset of the mesh
};

class CD3DFile : public CD3DFileFrame {
public:
    CD3DFile();
    ~CD3DFile() override;

    // Reads the source and its side files: 0 on success, a failure code
    // (with a log line) otherwise.
    HRESULT Create(IDirect3DDevice8* pDevice, const char* pszPath);
    // Writes the model image, builds the model from it and saves the image
    // to pszSavePath; none (nothing saved) when the image cannot be made or
    // is refused.
    CObjFile* Convert(IDirect3DDevice8* pDevice, const char* pszSavePath, bool bDivide);
    // The image Convert builds, without making the model or saving it.
    bool WriteImage(std::vector<BYTE>* pImage, bool bDivide);
    // Static mesh cut into grid pieces (named "CD3DFile_Mesh"); false when
    // a piece cannot be made.
    bool DivideMesh(CD3DFileFrame* pFrame, std::vector<std::unique_ptr<CD3DFile_Mesh>>* pPieces);

    void SetResampleKeys(bool bResample) { m_bResample = bResample; }
    const char* GetPath() const { return m_szPath; }

    char m_szPath[MAX_PATH] = {};
    SObjBounds m_TreeBounds = {};
    BYTE m_byFlags = 0;
    BYTE m_byVersion = OBJ_FILE_VERSION;

private:
    bool LoadObject(IDirect3DDevice8* pDevice, CD3DFileFrame* pFrame, IDirectXFileData* pData, int nDepth);
    bool LoadMesh(IDirect3DDevice8* pDevice, CD3DFileFrame* pFrame, IDirectXFileData* pData);
    bool LoadAnimationSet(IDirectXFileData* pData);
    bool BindBones();
    void ApplyVertexColors();
    void ComputeTreeBounds();

    bool m_bResample = false;
    IDirect3DDevice8* m_pDevice = nullptr;
};

// ".col": per-vertex colours of one mesh; ignored unless the count is the
// mesh's vertex count. True when the colours were applied.
bool SetVetexColor(CD3DFile_Mesh* pMesh, const char* pszXPath);
// The same from the file's bytes.
bool ApplyVertexColorFile(CD3DFile_Mesh* pMesh, const BYTE* pData, size_t nSize);
// ".sfc" (or the older ".mat"): replacement materials for every subset of
// the tree in depth-first order. Returns the number of materials replaced.
int LoadMaterialInfo(CD3DFile* pFile);
// The same from the file's bytes; bOldLayout for a ".mat" file.
int ApplyMaterialFile(CD3DFile* pFile, const BYTE* pData, size_t nSize, bool bOldLayout, const char* pszName);
// A material made from one 428-byte record of the older layout.
void ReadOldMaterial(const BYTE* p, SObjMaterial* pMat);
// The texture name a source material gets: file name cut to 8 characters
// plus its extension.
void MakeTextureName(const char* pszSource, char (&szOut)[16]);
