// The classes compat's modules offer to CoCreateInstance. Each module has a
// function that enters its classes; this list calls them once, before the
// first creation (a static registrar inside the module could be dropped by
// the linker from the static library).
#include "compat/com/com.h"
#include "compat/dsound/dsound.h"

namespace compat::com {

void registerBuiltinClasses()
{
    compat::dsound::registerClasses();
}

} // namespace compat::com
