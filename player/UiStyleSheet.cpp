/*
 * Loads the user-interface style sheet at start-up. loadUiStyleSheet first registers the basic key
 * actions and installs an image loader backed by the scenario. It then tries the wssl file at path
 * and falls back to the sheet embedded as a resource of the running module. Both sources go
 * through parseUiStyleSheet, which refills the process-wide sheet and shows any parse error with
 * its line and column. Image names in the sheet become scenario resource indices through
 * WuiZetStringImageIdTranslator, and WuiZetImageLoader later turns those indices back into images.
 */
#include "player/UiStyleSheet.h"

#include "compat/win32/messagebox.h"
#include "compat/win32/resource.h"
#include "platform/core/MainWindowHandle.h"
#include "platform/io/FileInputStream.h"
#include "platform/io/MemoryInputStream.h"
#include "platform/keys/KeyMap.h"
#include "platform/util/MessageCatalog.h"
#include "platform/util/Report.h"
#include "scene/ImageResource.h"
#include "script/ZetReader.h"
#include "ui/wssl/Parser.h"
#include "ui/wssl/StyleSheet.h"

#include <boost/make_shared.hpp>

#include <cstdio>
#include <vector>

namespace qel {

namespace {

void showStyleSheetError(const std::string& text)
{
    MessageBoxA(nuvo::core::getMainWindowHandle(), text.c_str(), kStyleSheetErrorCaption, MB_OK);
}

// Each Win32 step can fail, and any failure returns false so the caller moves on to its final
// error box. The locked resource memory stays valid while the module is loaded, so the stream can
// read it in place without a copy.
bool loadBuiltInStyleSheet(ZetReader* zetReader)
{
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(module, kDefaultStyleSheetName, kDefaultStyleSheetType);
    if (!found)
        return false;
    const DWORD size = SizeofResource(module, found);
    // An empty resource counts as missing rather than as an empty sheet.
    if (size == 0)
        return false;
    HGLOBAL loaded = LoadResource(module, found);
    if (!loaded)
        return false;
    const void* bytes = LockResource(loaded);
    if (!bytes)
        return false;
    nuvo::io::MemoryInputStream in(bytes, size);
    return parseUiStyleSheet(zetReader, in);
}

} // namespace

nuvo::image::ImagePtr WuiZetImageLoader::load(int32_t imageId)
{
    return loadImageResource(zetReader_, imageId);
}

int32_t WuiZetStringImageIdTranslator::translate(const std::string& name)
{
    // An empty name or a null reader gives -1 silently; only a name the scenario lacks is
    // reported.
    if (name.empty() || !zetReader_)
        return -1;
    const int32_t index = zetReader_->findResource(name);
    if (index < 0) {
        nuvo::util::report(
            3, nuvo::util::translate("The style sheet names the image '%s', which the scenario does not have."),
            name.c_str());
        return -1;
    }
    return index;
}

bool parseUiStyleSheet(ZetReader* zetReader, nuvo::io::InputStream& source)
{
    nuvo::wui::StyleSheet& sheet = nuvo::wui::getStyleSheet();
    // Clearing first means the built-in fallback always parses into an empty store, even after a
    // file parse failed halfway.
    sheet.clear();
    // The factory is given the translator's address, so both must live on the stack for the whole
    // parse.
    WuiZetStringImageIdTranslator translator(zetReader);
    nuvo::wui::StyleSheetObjectFactory factory(&translator);
    nuvo::wui::wssl::ParseError error;
    if (nuvo::wui::wssl::parseStyleSheet(sheet, source, &error, factory))
        return true;
    // The extra 96 bytes cover the fixed text (38 characters) and two ints of up to 11 characters
    // each, about 60 in all; snprintf truncates anything longer.
    std::vector<char> text(error.message.size() + 96);
    std::snprintf(text.data(), text.size(), "Wssl parse error.\n%s\nline   : %d\ncolumn : %d", error.message.c_str(),
                  error.line, error.column);
    showStyleSheetError(text.data());
    return false;
}

bool loadUiStyleSheet(ZetReader* zetReader, const std::string& path)
{
    // The key actions and the image loader are installed even when no sheet loads in the end.
    nuvo::wui::registerBasicKeyActions(nuvo::wui::getDefaultKeyMap());
    nuvo::wui::setImageLoader(boost::make_shared<WuiZetImageLoader>(zetReader));

    // An empty path goes straight to the built-in sheet. An unopenable file or a parse failure
    // each shows its own box and then also falls back, so the user can see two boxes.
    if (!path.empty()) {
        nuvo::io::FileInputStream in(path);
        if (!in.isOpen()) {
            showStyleSheetError("Cannot open the wssl file. '" + path + "'");
        } else if (parseUiStyleSheet(zetReader, in)) {
            return true;
        }
    }
    if (loadBuiltInStyleSheet(zetReader))
        return true;
    showStyleSheetError(nuvo::util::translate("Cannot load UI style sheet.\nVarious menus and windows will not work stable."));
    return false;
}

} // namespace qel
