// An owning pointer to an interface: Release() instead of delete.
#pragma once

#include <memory>

#include "win_types.h"

struct ComReleaser {
    void operator()(IUnknown* p) const
    {
        if (p)
            p->Release();
    }
};
template <class T>
using ComPtr = std::unique_ptr<T, ComReleaser>;
