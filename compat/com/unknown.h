// Interface identifiers and the base of every reference-counted object of the
// Direct3D-, DirectSound- and DirectShow-style modules.
#pragma once

#include "compat/win32/types.h"

#include <atomic>
#include <cstring>

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16, "GUID is part of stored and exchanged data");

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }
#define IsEqualIID(a, b) IsEqualGUID((a), (b))
#define IsEqualCLSID(a, b) IsEqualGUID((a), (b))

#ifndef STDMETHODCALLTYPE
#define STDMETHODCALLTYPE
#endif

// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

protected:
    ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;

namespace compat::com {

// The reference count of an object handed out through an interface: starts at
// one, thread-safe, deletes the object when the last reference goes. The
// object's class derives from its interfaces and from this, and forwards
// AddRef and Release here.
class RefCount {
public:
    RefCount() = default;
    RefCount(const RefCount&) = delete;
    RefCount& operator=(const RefCount&) = delete;
    virtual ~RefCount() = default;

    ULONG addRef() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG release()
    {
        ULONG left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete this;
        return left;
    }
    ULONG refCount() const { return count_.load(std::memory_order_acquire); }

private:
    std::atomic<ULONG> count_{1};
};

} // namespace compat::com
