// Test hooks of compat's GDI fonts.
#pragma once

#include <string>

namespace compat::testing {

// Points fontconfig at a configuration file (FONTCONFIG_FILE) and drops the
// configuration loaded so far; the next font request loads the new one.
void useFontConfigFile(const std::string& path);

// While set, CreateFontA fails as it does when no font is usable.
void setCreateFontFails(bool fails);

class ScopedCreateFontFailure {
public:
    ScopedCreateFontFailure() { setCreateFontFails(true); }
    ~ScopedCreateFontFailure() { setCreateFontFails(false); }
    ScopedCreateFontFailure(const ScopedCreateFontFailure&) = delete;
    ScopedCreateFontFailure& operator=(const ScopedCreateFontFailure&) = delete;
};

} // namespace compat::testing
