#include "ui/wui/Layout.h"

namespace nuvo::wui {

Layout::~Layout() = default;

} // namespace nuvo::wui
