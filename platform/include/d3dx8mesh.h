// D3DX mesh subset: meshes and skinned meshes kept in system memory, loaded
// from DirectX file data objects.
#pragma once

#include "d3d8.h"
#include "d3dx8math.h"
#include "d3dx8shader.h"
#include "dxfile.h"

#define D3DXMESH_32BIT 0x001u
#define D3DXMESH_DONOTCLIP 0x002u
#define D3DXMESH_POINTS 0x004u
#define D3DXMESH_RTPATCHES 0x008u
#define D3DXMESH_VB_SYSTEMMEM 0x010u
#define D3DXMESH_VB_MANAGED 0x020u
#define D3DXMESH_VB_WRITEONLY 0x040u
#define D3DXMESH_VB_DYNAMIC 0x080u
#define D3DXMESH_IB_SYSTEMMEM 0x100u
#define D3DXMESH_IB_MANAGED 0x200u
#define D3DXMESH_IB_WRITEONLY 0x400u
#define D3DXMESH_IB_DYNAMIC 0x800u
#define D3DXMESH_VB_SHARE 0x1000u
#define D3DXMESH_USEHWONLY 0x2000u
#define D3DXMESH_NPATCHES 0x4000u
#define D3DXMESH_SYSTEMMEM 0x110u
#define D3DXMESH_MANAGED 0x220u
#define D3DXMESH_WRITEONLY 0x440u
#define D3DXMESH_DYNAMIC 0x880u

#define D3DXMESHOPT_COMPACT 0x01000000u
#define D3DXMESHOPT_ATTRSORT 0x02000000u
#define D3DXMESHOPT_VERTEXCACHE 0x04000000u
#define D3DXMESHOPT_STRIPREORDER 0x08000000u
#define D3DXMESHOPT_IGNOREVERTS 0x10000000u
#define D3DXMESHOPT_SHAREVB 0x00001000u

#define UNUSED32 0xffffffffu

struct D3DXATTRIBUTERANGE {
    DWORD AttribId;
    DWORD FaceStart;
    DWORD FaceCount;
    DWORD VertexStart;
    DWORD VertexCount;
};

struct D3DXMATERIAL {
    D3DMATERIAL8 MatD3D;
    LPSTR pTextureFilename;
};

struct D3DXBONECOMBINATION {
    DWORD AttribId;
    DWORD FaceStart;
    DWORD FaceCount;
    DWORD VertexStart;
    DWORD VertexCount;
    DWORD* BoneId; // palette entries, UINT_MAX when unused
};

struct ID3DXMesh;
typedef ID3DXMesh* LPD3DXMESH;

struct ID3DXBaseMesh : IUnknown {
    virtual DWORD GetNumFaces() = 0;
    virtual DWORD GetNumVertices() = 0;
    virtual DWORD GetFVF() = 0;
    virtual DWORD GetOptions() = 0;
    virtual HRESULT GetDevice(IDirect3DDevice8** ppDevice) = 0;
    virtual HRESULT CloneMeshFVF(DWORD Options, DWORD FVF, IDirect3DDevice8* pDevice, LPD3DXMESH* ppCloneMesh) = 0;
    // The data lives in system memory: locks hand out pointers into it.
    virtual HRESULT LockVertexBuffer(DWORD Flags, BYTE** ppData) = 0;
    virtual HRESULT UnlockVertexBuffer() = 0;
    virtual HRESULT LockIndexBuffer(DWORD Flags, BYTE** ppData) = 0;
    virtual HRESULT UnlockIndexBuffer() = 0;
    // With a null table only the count is returned.
    virtual HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* pAttribTable, DWORD* pAttribTableSize) = 0;
};
typedef ID3DXBaseMesh* LPD3DXBASEMESH;

struct ID3DXMesh : ID3DXBaseMesh {
    virtual HRESULT LockAttributeBuffer(DWORD Flags, DWORD** ppData) = 0;
    virtual HRESULT UnlockAttributeBuffer() = 0;
    // Three entries per face: the face across each edge, or UNUSED32.
    virtual HRESULT GenerateAdjacency(FLOAT Epsilon, DWORD* pAdjacency) = 0;
    virtual HRESULT OptimizeInplace(DWORD Flags, const DWORD* pAdjacencyIn, DWORD* pAdjacencyOut,
                                    DWORD* pFaceRemap, LPD3DXBUFFER* ppVertexRemap) = 0;
};

struct ID3DXSkinMesh : IUnknown {
    virtual DWORD GetNumFaces() = 0;
    virtual DWORD GetNumVertices() = 0;
    virtual DWORD GetFVF() = 0;
    virtual DWORD GetOptions() = 0;
    virtual DWORD GetNumBones() = 0;
    virtual HRESULT GetDevice(IDirect3DDevice8** ppDevice) = 0;
    virtual HRESULT GetOriginalMesh(LPD3DXMESH* ppMesh) = 0;
    virtual HRESULT GetMaxVertexInfluences(DWORD* maxVertexInfluences) = 0;
    virtual HRESULT GetMaxFaceInfluences(DWORD* maxFaceInfluences) = 0;
    virtual DWORD GetNumBoneInfluences(DWORD bone) = 0;
    virtual HRESULT GetBoneInfluence(DWORD bone, DWORD* vertices, FLOAT* weights) = 0;
    virtual HRESULT LockVertexBuffer(DWORD Flags, BYTE** ppData) = 0;
    virtual HRESULT UnlockVertexBuffer() = 0;
    virtual HRESULT LockIndexBuffer(DWORD Flags, BYTE** ppData) = 0;
    virtual HRESULT UnlockIndexBuffer() = 0;
    virtual HRESULT LockAttributeBuffer(DWORD Flags, DWORD** ppData) = 0;
    virtual HRESULT UnlockAttributeBuffer() = 0;
    // Faces grouped by material and by the bones they use (at most
    // paletteSize each); vertices get their weights and UBYTE4 palette
    // indices (last blend value).
    virtual HRESULT ConvertToIndexedBlendedMesh(DWORD Options, const DWORD* pAdjacencyIn, DWORD paletteSize,
                                                DWORD* pAdjacencyOut, DWORD* pFaceRemap,
                                                LPD3DXBUFFER* ppVertexRemap, DWORD* pMaxVertexInfl,
                                                DWORD* pNumBoneCombinations,
                                                LPD3DXBUFFER* ppBoneCombinationTable, LPD3DXMESH* ppMesh) = 0;
};
typedef ID3DXSkinMesh* LPD3DXSKINMESH;

// Bytes of one vertex of the format, 0 for a format this layer does not know.
UINT D3DXGetFVFVertexSize(DWORD FVF);

HRESULT D3DXCreateMeshFVF(DWORD NumFaces, DWORD NumVertices, DWORD Options, DWORD FVF,
                          IDirect3DDevice8* pDevice, LPD3DXMESH* ppMesh);

// Reads a Mesh data object (with its normals, texture coordinates, vertex
// colours, material list and skin weights). ppMaterials holds pMatOut
// D3DXMATERIALs; ppBoneNames an array of char*; ppBoneTransforms the bone
// offset matrices.
HRESULT D3DXLoadSkinMeshFromXof(LPDIRECTXFILEDATA pXofMesh, DWORD Options, IDirect3DDevice8* pDevice,
                                LPD3DXBUFFER* ppAdjacency, LPD3DXBUFFER* ppMaterials,
                                LPD3DXBUFFER* ppBoneNames, LPD3DXBUFFER* ppBoneTransforms, DWORD* pMatOut,
                                LPD3DXSKINMESH* ppMesh);
HRESULT D3DXLoadMeshFromXof(LPDIRECTXFILEDATA pXofMesh, DWORD Options, IDirect3DDevice8* pDevice,
                            LPD3DXBUFFER* ppAdjacency, LPD3DXBUFFER* ppMaterials, DWORD* pNumMaterials,
                            LPD3DXMESH* ppMesh);

// Every mesh of an ".x" file (a Windows or Linux path) as one mesh, each
// placed by the frames around it; the materials of all meshes follow one
// another and the attribute ids with them. Vertex formats are joined
// (position, normal, colour, one texture coordinate pair).
HRESULT D3DXLoadMeshFromX(LPCSTR pFilename, DWORD Options, IDirect3DDevice8* pDevice, LPD3DXBUFFER* ppAdjacency,
                          LPD3DXBUFFER* ppMaterials, DWORD* pNumMaterials, LPD3DXMESH* ppMesh);

// Area-weighted vertex normals from the faces (clockwise front faces).
HRESULT D3DXComputeNormals(LPD3DXBASEMESH pMesh, const DWORD* pAdjacency);
HRESULT D3DXComputeBoundingBox(const D3DXVECTOR3* pFirstPosition, DWORD NumVertices, DWORD dwStride,
                               D3DXVECTOR3* pMin, D3DXVECTOR3* pMax);
