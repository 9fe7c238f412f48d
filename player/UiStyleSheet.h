// The engine's user-interface start-up: the basic key actions, the image
// loader that takes the style sheet's images from the scenario's resources,
// and the wssl style sheet, from a file given on the command line or else the
// one built into the program. Main thread only.
#pragma once

#include "ui/wui/Shape.h"
#include "ui/wui/StyleSheetObjectFactory.h"

#include <cstdint>
#include <string>

namespace nuvo::io {
class InputStream;
}

namespace qel {

class ZetReader;

// Image id n is the image of scenario resource n, through the engine's image cache.
class WuiZetImageLoader : public nuvo::wui::ImageLoader {
public:
    explicit WuiZetImageLoader(ZetReader* zetReader) : zetReader_(zetReader) {}
    nuvo::image::ImagePtr load(int32_t imageId) override;

private:
    ZetReader* zetReader_;
};

// An image name of the sheet is the index of the scenario resource of that
// name; -1 for an empty name or one the scenario lacks (reported at level 3).
class WuiZetStringImageIdTranslator : public nuvo::wui::StringImageIdTranslator {
public:
    explicit WuiZetStringImageIdTranslator(ZetReader* zetReader) : zetReader_(zetReader) {}
    int32_t translate(const std::string& name) override;

private:
    ZetReader* zetReader_;
};

// Caption of every box the loading shows.
inline constexpr const char* kStyleSheetErrorCaption = "Failed to read the WyndelUI Style Sheet.";
// The built-in sheet: resource name and type.
inline constexpr const char* kDefaultStyleSheetName = "ID_WSSL_DEFAULT_STYLE";
inline constexpr const char* kDefaultStyleSheetType = "WSSL";

// Registers the basic key actions, installs a WuiZetImageLoader and loads the
// sheet at path (when not empty), else the built-in one. Each failure is
// shown in a message box owned by the main window. True when a sheet was
// loaded.
bool loadUiStyleSheet(ZetReader* zetReader, const std::string& path);

// Clears the process-wide rule store and parses the stream into it; a parse
// error is shown in a box. True on success.
bool parseUiStyleSheet(ZetReader* zetReader, nuvo::io::InputStream& source);

} // namespace qel
