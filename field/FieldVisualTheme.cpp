#include "field/FieldVisualTheme.h"

namespace lumo {

FieldVisualThemePtr createFieldVisualTheme(const std::string&) { return nullptr; }

} // namespace lumo
