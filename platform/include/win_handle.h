// Kernel handles. Every handle the platform layer gives out (files,
// searches, and any later kind) points to an object derived from
// VrnKernelObject, so that one CloseHandle closes them all.
#pragma once

#include "win_types.h"

struct VrnKernelObject {
    virtual ~VrnKernelObject() = default;
};

// Deletes the object behind the handle; FALSE for a null or invalid handle.
BOOL CloseHandle(HANDLE hObject);
