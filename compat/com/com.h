// COM initialisation of the calling thread and object creation by class id.
#pragma once

#include "compat/com/unknown.h"
#include "compat/win32/types.h"

#include <new>

#define CLSCTX_INPROC_SERVER 0x1u
#define CLSCTX_INPROC_HANDLER 0x2u
#define CLSCTX_LOCAL_SERVER 0x4u
#define CLSCTX_REMOTE_SERVER 0x10u
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

#define CLASS_E_NOAGGREGATION (static_cast<HRESULT>(0x80040110u))
#define REGDB_E_CLASSNOTREG (static_cast<HRESULT>(0x80040154u))

// S_OK on a thread's first successful call, S_FALSE after that.
HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();

// Creates an object of a class that a compat module registered and returns
// the asked interface with one reference in *object. Every class is
// in-process: a context without CLSCTX_INPROC_SERVER, or an unknown class,
// gives REGDB_E_CLASSNOTREG; an outer object (aggregation) gives
// CLASS_E_NOAGGREGATION; an interface the object lacks gives E_NOINTERFACE.
// Every failure leaves *object null.
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID riid, LPVOID* object);

namespace compat::com {

// Makes a new object of a class and asks it for an interface: S_OK with one
// reference in *object, or a failure with *object null.
using ClassFactory = HRESULT (*)(REFIID riid, void** object);

// Enters a class in the registry (a later entry of the same class replaces
// the earlier one). The modules' classes are entered before the first
// CoCreateInstance (see builtin_classes.cpp); tests may add their own.
void registerClass(REFCLSID clsid, ClassFactory factory);
void unregisterClass(REFCLSID clsid);

// Creates an object for a factory and returns the interface asked: the
// common tail of every factory (the object's creation reference is dropped).
template <class Object>
HRESULT createAndQuery(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    auto* made = new (std::nothrow) Object();
    if (made == nullptr)
        return E_OUTOFMEMORY;
    HRESULT hr = made->QueryInterface(riid, object);
    made->Release();
    return hr;
}

} // namespace compat::com
