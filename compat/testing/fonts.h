// Test hooks of compat's GDI fonts.
#pragma once

#include "compat/win32/types.h"

#include <string>

namespace compat::testing {

// Points fontconfig at a configuration file (FONTCONFIG_FILE) and drops the
// configuration loaded so far; the next font request loads the new one.
void useFontConfigFile(const std::string& path);

// While set, CreateFontA fails as it does when no font is usable.
void setCreateFontFails(bool fails);

// The FreeType sizes the face behind a font holds now: the face's own, and
// one for each pixel height that fonts of the face use (shared by all the
// fonts of that height). -1 for a handle that is not a font.
int fontFaceSizeCount(HFONT font);

class ScopedCreateFontFailure {
public:
    ScopedCreateFontFailure() { setCreateFontFails(true); }
    ~ScopedCreateFontFailure() { setCreateFontFails(false); }
    ScopedCreateFontFailure(const ScopedCreateFontFailure&) = delete;
    ScopedCreateFontFailure& operator=(const ScopedCreateFontFailure&) = delete;
};

} // namespace compat::testing
