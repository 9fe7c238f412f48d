// The input as a wssl style sheet, parsed into a fresh rule store with the
// widget factory, image names from a small table and synthetic images. A
// failure must carry one of the reader's messages and a position of at least
// line 1, column 1. Every shape made is then acquired, painted into a small
// image, hit-tested and released.
#include "compat/testing/fonts.h"
#include "image/ImageMemory.h"
#include "platform/io/MemoryInputStream.h"
#include "ui/wssl/Parser.h"
#include "ui/wui/Shape.h"
#include "ui/wui/StyleSheetObjectFactory.h"

#include <boost/make_shared.hpp>

#include <cstdint>
#include <string>

namespace {

// Names "img0" .. "img9" are images 0 .. 9.
class NameTable : public nuvo::wui::StringImageIdTranslator {
public:
    int32_t translate(const std::string& name) override
    {
        if (name.size() == 4 && name.compare(0, 3, "img") == 0 && name[3] >= '0' && name[3] <= '9')
            return name[3] - '0';
        return -1;
    }
};

// Image n is (n + 1) × (n % 3) pixels, half transparent; ids from 10 up have no image.
class SyntheticImages : public nuvo::wui::ImageLoader {
public:
    nuvo::image::ImagePtr load(int32_t id) override
    {
        if (id < 0 || id >= 10)
            return {};
        auto img = nuvo::image::createImageBARGB(id + 1, id % 3, false);
        for (int y = 0; y < img->height; ++y)
            for (int x = 0; x < img->width; ++x)
                img->getPixelAddress(x, y)[3] = static_cast<uint8_t>((x + y) % 2 ? 255 : 0);
        return img;
    }
};

void exerciseShapes(const nuvo::wui::StyleSheet& sheet)
{
    auto target = nuvo::image::createImageBARGB(32, 32, true);
    for (const auto& rule : sheet.getRules()) {
        for (const auto& [name, value] : rule.properties) {
            auto shape = nuvo::wui::styleValueOr<boost::shared_ptr<nuvo::wui::Shape>>(value, {});
            if (!shape)
                continue;
            shape->acquire();
            shape->paint(*target, nuvo::math::Rect(-3, -3, 40, 30), 200);
            shape->hitTest(5, 5, nuvo::math::Rect(0, 0, 20, 20));
            shape->getMinWidth();
            shape->getInsets();
            shape->release();
        }
    }
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool endsWith(const std::string& s, const char* suffix)
{
    const std::string t(suffix);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

bool isKnownMessage(const std::string& m)
{
    return m == "syntax error." || m == "Unsupported selector '+' detected." || m == "Duplicate ID selector." ||
           m == "Duplicate class selector." ||
           (startsWith(m, "Duplicate constant symbol '") && endsWith(m, "'.")) ||
           (startsWith(m, "Undefined constant symbol '") && endsWith(m, "'.")) ||
           (startsWith(m, "Cannot convert '") && endsWith(m, "' to hexadecimal number.")) ||
           (startsWith(m, "Cannot create a type '") &&
            endsWith(m, "' object. Undefined type name or invalid creation properties."));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool loaderSet = [] {
        // Text renderer literals load fonts: use the tests' own configuration.
        compat::testing::useFontConfigFile(RO2_TEST_FONTS_CONF);
        nuvo::wui::setImageLoader(boost::make_shared<SyntheticImages>());
        return true;
    }();
    (void)loaderSet;
    nuvo::wui::StyleSheet sheet;
    NameTable names;
    nuvo::wui::StyleSheetObjectFactory factory;
    factory.imageIdTranslator = &names;
    nuvo::io::MemoryInputStream in(data, size);
    nuvo::wui::wssl::ParseError error;
    if (!nuvo::wui::wssl::parseStyleSheet(sheet, in, &error, factory)) {
        if (!isKnownMessage(error.message) || error.line < 1 || error.column < 1)
            __builtin_trap();
    }
    exerciseShapes(sheet);
    return 0;
}
