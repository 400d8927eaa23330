// An owning pointer to an interface (Release() instead of delete), and the
// reference count our own interface implementations share.
#pragma once

#include <atomic>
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

// Implements AddRef/Release of interface I; the object deletes itself when
// the last reference goes. Starts with one reference, held by its creator.
template <class I>
class ComObject : public I {
public:
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        const ULONG n = --refs_;
        if (n == 0)
            delete this;
        return n;
    }

protected:
    std::atomic<ULONG> refs_{1};
};
