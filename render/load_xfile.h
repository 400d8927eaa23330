// Loading a model by name: from a data archive ("._X3" entry), from a loose
// ".x3", or by converting the loose source ".x" when it or one of its side
// files is newer (the fresh ".x3" is saved beside it).
#pragma once

#include "render/obj_file.h"

constexpr DWORD XFILE_ARCHIVE_LIMIT = 0xA00000;  // largest "._X3" entry
constexpr DWORD XFILE_LOOSE_LIMIT = 0x1000000;   // loose ".x3" files must be smaller

// nArchive -1 reads loose files. bDivide and bResampleKeys matter only when
// a source is converted. False (with a log line, *ppOut none) on failure.
bool LoadXFile(const char* pszPath, CObjFile** ppOut, bool bDivide, bool bKeepHitFaces, bool bResampleKeys,
               short nArchive);

// Which loose file LoadXFile reads: true for the ".x3" (it exists and no
// existing ".x", ".col" or ".sfc" is newer).
bool IsModelFileCurrent(const char* pszBase);
