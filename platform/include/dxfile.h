// DirectX file (".x") interface: templates, enumeration of data objects, their
// names, types, data, children and references. Text, binary and
// deflate-compressed files are read.
#pragma once

#include "win_types.h"

// Declares a COM-style interface for reading DirectX ".x" files, with the GUIDs and error codes
// that go with it. DirectXFileCreate gives the root object, which takes template definitions and
// opens a source as an enumerator. The enumerator hands out data objects, and each of these gives
// its bytes through GetData and its children through GetNextObject, so a caller walks the file as
// a tree. Register the templates a file relies on before enumerating it, because data is laid out
// by its template. Objects are reference counted through IUnknown, so each pointer received is
// released by its receiver.
struct IDirectXFile;
struct IDirectXFileEnumObject;
struct IDirectXFileObject;
struct IDirectXFileData;
struct IDirectXFileDataReference;
struct IDirectXFileBinary;
typedef IDirectXFile* LPDIRECTXFILE;
typedef IDirectXFileEnumObject* LPDIRECTXFILEENUMOBJECT;
typedef IDirectXFileObject* LPDIRECTXFILEOBJECT;
typedef IDirectXFileData* LPDIRECTXFILEDATA;
typedef IDirectXFileDataReference* LPDIRECTXFILEDATAREFERENCE;
typedef IDirectXFileBinary* LPDIRECTXFILEBINARY;

typedef DWORD DXFILELOADOPTIONS;
// This value is zero, so a bitwise test cannot detect it; compare for equality, or treat it as the
// case where no other source flag is set.
#define DXFILELOAD_FROMFILE 0x00L
#define DXFILELOAD_FROMRESOURCE 0x01L
#define DXFILELOAD_FROMMEMORY 0x02L
#define DXFILELOAD_FROMSTREAM 0x04L
#define DXFILELOAD_FROMURL 0x08L

// Source descriptor for DXFILELOAD_FROMMEMORY: pvSource then points to this struct, not to the
// file's bytes themselves.
struct DXFILELOADMEMORY {
    LPVOID lpMemory;
    DWORD dSize;
};

// Severity 1 sets the top bit, so FAILED is true for each code built here. For example, 850 is
// 0x352, which with facility 0x876 gives 0x88760352.
#define DXFILE_HRESULT(code) MAKE_HRESULT(1, 0x876, code)
#define DXFILEERR_BADOBJECT DXFILE_HRESULT(850)
#define DXFILEERR_BADVALUE DXFILE_HRESULT(851)
#define DXFILEERR_BADTYPE DXFILE_HRESULT(852)
#define DXFILEERR_BADSTREAMHANDLE DXFILE_HRESULT(853)
#define DXFILEERR_BADALLOC DXFILE_HRESULT(854)
#define DXFILEERR_NOTFOUND DXFILE_HRESULT(855)
#define DXFILEERR_NOTDONEYET DXFILE_HRESULT(856)
#define DXFILEERR_FILENOTFOUND DXFILE_HRESULT(857)
#define DXFILEERR_RESOURCENOTFOUND DXFILE_HRESULT(858)
#define DXFILEERR_URLNOTFOUND DXFILE_HRESULT(859)
#define DXFILEERR_BADRESOURCE DXFILE_HRESULT(860)
#define DXFILEERR_BADFILETYPE DXFILE_HRESULT(861)
#define DXFILEERR_BADFILEVERSION DXFILE_HRESULT(862)
#define DXFILEERR_BADFILEFLOATSIZE DXFILE_HRESULT(863)
#define DXFILEERR_BADFILECOMPRESSIONTYPE DXFILE_HRESULT(864)
#define DXFILEERR_BADFILE DXFILE_HRESULT(865)
#define DXFILEERR_PARSEERROR DXFILE_HRESULT(866)
#define DXFILEERR_NOTEMPLATE DXFILE_HRESULT(867)
#define DXFILEERR_BADARRAYSIZE DXFILE_HRESULT(868)
#define DXFILEERR_BADDATAREFERENCE DXFILE_HRESULT(869)
#define DXFILEERR_INTERNALERROR DXFILE_HRESULT(870)
// Also the normal end of a listing, although it is a failure code. A loop that must tell the end
// from a broken file has to compare with this value instead of testing FAILED alone.
#define DXFILEERR_NOMOREOBJECTS DXFILE_HRESULT(871)
#define DXFILEERR_BADINTRINSICS DXFILE_HRESULT(872)
#define DXFILEERR_NOMORESTREAMHANDLES DXFILE_HRESULT(873)
#define DXFILEERR_NOMOREDATA DXFILE_HRESULT(874)
#define DXFILEERR_BADCACHEFILE DXFILE_HRESULT(875)
#define DXFILEERR_NOINTERNET DXFILE_HRESULT(876)

struct IDirectXFile : IUnknown {
    // dwLoadOptions decides how pvSource is read, such as a file name for DXFILELOAD_FROMFILE, so
    // the two arguments must agree; the void pointer lets a mismatch compile.
    virtual HRESULT CreateEnumObject(LPVOID pvSource, DXFILELOADOPTIONS dwLoadOptions,
                                     LPDIRECTXFILEENUMOBJECT* ppEnumObj) = 0;
    virtual HRESULT CreateSaveObject(LPCSTR szFileName, DWORD dwFileFormat, void** ppSaveObj) = 0;
    // Template definitions in any of the file forms (with the "xof " header).
    virtual HRESULT RegisterTemplates(LPVOID pvData, DWORD cbSize) = 0;
};

struct IDirectXFileEnumObject : IUnknown {
    // Steps through the top-level objects only; nested ones are reached from their parent with
    // GetNextObject.
    virtual HRESULT GetNextDataObject(LPDIRECTXFILEDATA* ppDataObj) = 0;
    virtual HRESULT GetDataObjectById(REFGUID rguid, LPDIRECTXFILEDATA* ppDataObj) = 0;
    virtual HRESULT GetDataObjectByName(LPCSTR szName, LPDIRECTXFILEDATA* ppDataObj) = 0;
};

// Common base of data objects, references and binary objects. A child arrives as this type, and
// QueryInterface with the identifiers below tells which kind it is.
struct IDirectXFileObject : IUnknown {
    // The name with its NUL; *pdwBufLen is the room on entry, the length
    // needed (with the NUL) on return. A null buffer only asks the length.
    virtual HRESULT GetName(LPSTR pstrNameBuf, LPDWORD pdwBufLen) = 0;
    // Identifies this one object, unlike GetType, which gives the template shared by all objects
    // of the same kind.
    virtual HRESULT GetId(GUID* pGuid) = 0;
};

struct IDirectXFileData : IDirectXFileObject {
    // The object's data laid out packed by its template (FLOAT as 4 bytes,
    // strings as pointers to NUL-terminated text owned by the object).
    // szMember names one top-level member, null the whole data.
    virtual HRESULT GetData(LPCSTR szMember, DWORD* pcbSize, void** ppvData) = 0;
    // Hands back a pointer to a GUID instead of filling one in. Compare the GUID's value with the
    // TID constants, not the address.
    virtual HRESULT GetType(const GUID** ppguid) = 0;
    // Children in file order: data objects and references; then
    // DXFILEERR_NOMOREOBJECTS.
    virtual HRESULT GetNextObject(LPDIRECTXFILEOBJECT* ppChildObj) = 0;
    virtual HRESULT AddDataObject(LPDIRECTXFILEDATA pDataObj) = 0;
    virtual HRESULT AddDataReference(LPCSTR szRef, const GUID* pguidRef) = 0;
    virtual HRESULT AddBinaryObject(LPCSTR szName, const GUID* pguid, LPCSTR szMimeType, LPVOID pvData,
                                    DWORD cbSize) = 0;
};

// Stands in the child list for an object defined elsewhere. A walker that handles only
// IDirectXFileData children misses whatever is shared this way, so call Resolve to get the target.
struct IDirectXFileDataReference : IDirectXFileObject {
    virtual HRESULT Resolve(LPDIRECTXFILEDATA* ppDataObj) = 0;
};

struct IDirectXFileBinary : IDirectXFileObject {
    virtual HRESULT GetSize(DWORD* pcbSize) = 0;
    virtual HRESULT GetMimeType(LPCSTR* pszMimeType) = 0;
    virtual HRESULT Read(LPVOID pvData, DWORD cbSize, LPDWORD pcbRead) = 0;
};

HRESULT DirectXFileCreate(LPDIRECTXFILE* lplpDirectXFile);

// Interface identifiers.
inline constexpr GUID IID_IDirectXFile = {0x3d82ab40, 0x62da, 0x11cf, {0xab, 0x39, 0x00, 0x20, 0xaf, 0x71, 0xe4, 0x33}};
// The interface identifiers differ only in their first field, which runs from 0x3d82ab40 to
// 0x3d82ab46.
inline constexpr GUID IID_IDirectXFileEnumObject = {0x3d82ab41, 0x62da, 0x11cf, {0xab, 0x39, 0x00, 0x20, 0xaf, 0x71, 0xe4, 0x33}};
inline constexpr GUID IID_IDirectXFileSaveObject = {0x3d82ab42, 0x62da, 0x11cf, {0xab, 0x39, 0x00, 0x20, 0xaf, 0x71, 0xe4, 0x33}};
inline constexpr GUID IID_IDirectXFileObject = {0x3d82ab43, 0x62da, 0x11cf, {0xab, 0x39, 0x00, 0x20, 0xaf, 0x71, 0xe4, 0x33}};
inline constexpr GUID IID_IDirectXFileData = {0x3d82ab44, 0x62da, 0x11cf, {0xab, 0x39, 0x00, 0x20, 0xaf, 0x71, 0xe4, 0x33}};
inline constexpr GUID IID_IDirectXFileDataReference = {0x3d82ab45, 0x62da, 0x11cf, {0xab, 0x39, 0x00, 0x20, 0xaf, 0x71, 0xe4, 0x33}};
inline constexpr GUID IID_IDirectXFileBinary = {0x3d82ab46, 0x62da, 0x11cf, {0xab, 0x39, 0x00, 0x20, 0xaf, 0x71, 0xe4, 0x33}};

// Some template GUIDs made here equal interface identifiers above: TID_D3DRMMesh and
// IID_IDirectXFileData are both 0x3d82ab44 with the same remaining fields. Keep the two uses
// apart, since the value alone does not tell a template from an interface.
#define VRN_XTID_A(name, d1, d2) \
    inline constexpr GUID name = {d1, d2, 0x11cf, {0xab, 0x39, 0x00, 0x20, 0xaf, 0x71, 0xe4, 0x33}}
// Same scheme with another fixed tail: 0xf6f23f43 and 0x7686 give
// f6f23f43-7686-11cf-8f52-0040333594a3.
#define VRN_XTID_B(name, d1, d2) \
    inline constexpr GUID name = {d1, d2, 0x11cf, {0x8f, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xa3}}

// Standard retained-mode templates.
VRN_XTID_A(TID_D3DRMInfo, 0x3d82ab43, 0x62da);
VRN_XTID_A(TID_D3DRMMesh, 0x3d82ab44, 0x62da);
VRN_XTID_A(TID_D3DRMFrame, 0x3d82ab46, 0x62da);
VRN_XTID_A(TID_D3DRMMaterial, 0x3d82ab4d, 0x62da);
VRN_XTID_A(TID_D3DRMAnimation, 0x3d82ab4f, 0x62da);
VRN_XTID_A(TID_D3DRMAnimationSet, 0x3d82ab50, 0x62da);
VRN_XTID_A(TID_D3DRMVector, 0x3d82ab5e, 0x62da);
VRN_XTID_A(TID_D3DRMMeshFace, 0x3d82ab5f, 0x62da);
VRN_XTID_B(TID_D3DRMColorRGBA, 0x35ff44e0, 0x6c7c);
VRN_XTID_B(TID_D3DRMMaterialArray, 0x35ff44e1, 0x6c7c);
VRN_XTID_B(TID_D3DRMMeshTextureCoords, 0xf6f23f40, 0x7686);
VRN_XTID_B(TID_D3DRMFrameTransformMatrix, 0xf6f23f41, 0x7686);
VRN_XTID_B(TID_D3DRMMeshMaterialList, 0xf6f23f42, 0x7686);
VRN_XTID_B(TID_D3DRMMeshNormals, 0xf6f23f43, 0x7686);
VRN_XTID_B(TID_D3DRMCoords2d, 0xf6f23f44, 0x7686);
VRN_XTID_B(TID_D3DRMMatrix4x4, 0xf6f23f45, 0x7686);
VRN_XTID_B(TID_D3DRMAnimationKey, 0x10dd46a8, 0x775b);
VRN_XTID_B(TID_D3DRMFloatKeys, 0x10dd46a9, 0x775b);
VRN_XTID_B(TID_D3DRMColorRGB, 0xd3e16e81, 0x7835);
VRN_XTID_B(TID_D3DRMTextureFilename, 0xa42790e1, 0x7810);
VRN_XTID_B(TID_D3DRMIndexedColor, 0x1630b820, 0x7842);
VRN_XTID_B(TID_D3DRMMeshVertexColors, 0x1630b821, 0x7842);
VRN_XTID_B(TID_D3DRMMaterialWrap, 0x4885ae60, 0x78e8);
VRN_XTID_B(TID_D3DRMBoolean2d, 0x4885ae63, 0x78e8);
VRN_XTID_B(TID_D3DRMTimedFloatKeys, 0xf406b180, 0x7b3b);
VRN_XTID_B(TID_D3DRMAnimationOptions, 0xe2bf56c0, 0x840f);
// Written out in full because the third field is 0x11d0 and the tail differs, so neither macro
// fits.
inline constexpr GUID TID_D3DRMBoolean = {0x537da6a0, 0xca37, 0x11d0, {0x94, 0x1c, 0x00, 0x80, 0xc8, 0x0c, 0xfa, 0x7b}};
inline constexpr GUID TID_D3DRMMeshFaceWraps = {0xed1ec5c0, 0xc0a8, 0x11d0, {0x94, 0x1c, 0x00, 0x80, 0xc8, 0x0c, 0xfa, 0x7b}};
// Skinning templates.
inline constexpr GUID DXFILEOBJ_XSkinMeshHeader = {0x3cf169ce, 0xff7c, 0x44ab, {0x93, 0xc0, 0xf7, 0x8f, 0x62, 0xd1, 0x72, 0xe2}};
inline constexpr GUID DXFILEOBJ_VertexDuplicationIndices = {0xb8d65549, 0xd7c9, 0x4995, {0x89, 0xcf, 0x53, 0xa9, 0xa8, 0xb0, 0x31, 0xe3}};
inline constexpr GUID DXFILEOBJ_SkinWeights = {0x6f0d123b, 0xbad2, 0x4167, {0xa0, 0xd0, 0x80, 0x22, 0x4f, 0x25, 0xfa, 0xbb}};
#undef VRN_XTID_A
#undef VRN_XTID_B

// Text of the standard retained-mode and skinning templates, for
// RegisterTemplates (size without the trailing NUL).
extern const char D3DRM_XTEMPLATES[];
// Pass this as cbSize: the array above is declared without a bound, so sizeof cannot be applied to
// it here.
extern const DWORD D3DRM_XTEMPLATE_BYTES;
