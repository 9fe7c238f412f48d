// The system filters, on FFmpeg.
#include "compat/dshow/baseclasses.h"

namespace compat::dshow {

void registerFilterClasses() {}

} // namespace compat::dshow
