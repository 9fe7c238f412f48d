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

} // namespace compat::dshow
