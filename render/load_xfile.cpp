#include "render/load_xfile.h"

#include <memory>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/debug_log.h"
#include "core/file.h"
#include "core/path_name.h"
#include "win_file.h"
#include "core/work_memory.h"
#include "render/d3d_file.h"
#include "render/device_manager.h"

namespace {

// Size of a loose file, -1 when it cannot be opened.
long long LooseSize(const char* pszPath)
{
    CFile f;
    if (!f.OpenRead(pszPath))
        return -1;
    DWORD dwHigh = 0;
    const DWORD dwLow = GetFileSize(f.GetHandle(), &dwHigh);
    if (dwLow == INVALID_FILE_SIZE)
        return -1;
    return (static_cast<long long>(dwHigh) << 32) | dwLow;
}

bool LoadFromArchive(const char* pszPath, CObjFile** ppOut, bool bKeepHitFaces, short nArchive)
{
    const std::string strName = PathStem(pszPath) + "._X3";
    // The entry goes below the compressed read area of the shared buffer,
    // so texture loads during the build cannot overwrite it.
    std::vector<BYTE> own;
    BYTE* pBuffer = g_pBuffWork;
    if (!pBuffer) {
        own.resize(XFILE_ARCHIVE_LIMIT);
        pBuffer = own.data();
    }
    const DWORD dwSize = LoadDataNameBZ(pBuffer, nArchive, strName.c_str(), XFILE_ARCHIVE_LIMIT);
    if (dwSize == 0) {
        DebugPrintf("LoadXFile [%s] is Failed!.\n", strName.c_str());
        return false;
    }
    auto pModel = std::make_unique<CObjFile>();
    bool bOk;
    {
        // Its textures come from the same archive.
        CModelArchiveScope scope(nArchive);
        bOk = pModel->Create(g_pd3dDevice, pBuffer, dwSize, strName.c_str(), bKeepHitFaces);
    }
    if (!bOk) {
        DebugPrintf("LoadXFile() [%s] load is failed.\n", strName.c_str());
        return false;
    }
    DebugPrintf("LoadXFile() [%s] is readed.\n", strName.c_str());
    *ppOut = pModel.release();
    return true;
}

} // namespace

bool IsModelFileCurrent(const char* pszBase)
{
    const std::string base = pszBase;
    const int64_t tModel = GetFileTimeByName((base + ".x3").c_str());
    if (tModel == -1)
        return false;
    for (const char* pszExt : {".x", ".col", ".sfc"})
        if (GetFileTimeByName((base + pszExt).c_str()) > tModel)
            return false;
    return true;
}

bool LoadXFile(const char* pszPath, CObjFile** ppOut, bool bDivide, bool bKeepHitFaces, bool bResampleKeys,
               short nArchive)
{
    *ppOut = nullptr;
    if (!pszPath)
        return false;
    if (nArchive != -1)
        return LoadFromArchive(pszPath, ppOut, bKeepHitFaces, nArchive);

    const std::string base = PathWithoutExtension(pszPath);
    const std::string strX = base + ".x";
    const std::string strX3 = base + ".x3";
    if (IsModelFileCurrent(base.c_str())) {
        const long long nSize = LooseSize(strX3.c_str());
        if (nSize >= XFILE_LOOSE_LIMIT) {
            DebugPrintf("Error : Memory is not enough to load x2 file\n");
            return false;
        }
        // A buffer of its own: texture loads while the model is built use
        // the shared one.
        std::vector<BYTE> image(static_cast<size_t>(nSize > 0 ? nSize : 0));
        const int n = nSize > 0 ? LoadFile(image.data(), strX3.c_str(), static_cast<DWORD>(image.size())) : -1;
        if (n > 0) {
            DebugPrintf("LoadXFile() [%s] is readed.\n", strX3.c_str());
            auto pModel = std::make_unique<CObjFile>();
            if (pModel->Create(g_pd3dDevice, image.data(), static_cast<size_t>(n), strX.c_str(), bKeepHitFaces)) {
                *ppOut = pModel.release();
                return true;
            }
        }
        // A model file that cannot be read is made again from its source.
    }

    // A new model file takes the spelling the source has on disk.
    std::string strSave = strX3;
    if (GetFileTimeByName(strX.c_str()) != -1 && GetFileTimeByName(strX3.c_str()) == -1)
        strSave = VrnToWindowsPath(VrnResolvePath(strX.c_str())) + "3";
    DebugPrintf("LoadXFile() [%s] is creating.\n", strSave.c_str());
    auto pImporter = std::make_unique<CD3DFile>();
    if (FAILED(pImporter->Create(g_pd3dDevice, strX.c_str()))) {
        DebugPrintf("LoadXFile() [%s] load is failed.\n", strX.c_str());
        return false;
    }
    pImporter->SetResampleKeys(bResampleKeys);
    *ppOut = pImporter->Convert(g_pd3dDevice, strSave.c_str(), bDivide);
    return *ppOut != nullptr;
}
