// The filter graph manager's entry points inside compat.
#pragma once

#include "compat/dshow/dshow.h"

#include <string>
#include <vector>

namespace compat::dshow {

// A new filter graph manager asked for an interface (the class factory of CLSID_FilterGraph).
HRESULT createFilterGraph(REFIID riid, void** object);

// The names of a graph's filters (UTF-8), in the order they were added.
std::vector<std::string> graphFilterNames(IGraphBuilder* graph);

// Filters that follow the playback rate only within limits (the sound
// renderer, by its buffer frequency) answer this; the graph refuses a rate
// any of them refuses.
inline constexpr IID IID_IRateLimits = DSHOW_GUID(0x130);
struct IRateLimits : IUnknown {
    // S_OK when the rate can be followed, E_INVALIDARG otherwise.
    virtual HRESULT STDMETHODCALLTYPE CheckRate(double rate) = 0;
};

} // namespace compat::dshow
