// Turns the object literals of a style sheet into style objects: layouts,
// shapes, views, text renderers and insets. Each creator reads its
// properties with typed readers; a value of another type counts as absent
// and the default applies.
#pragma once

#include "ui/wssl/Parser.h"
#include "ui/wui/LayoutProperty.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace nuvo::wui {

// Maps an image name of a style sheet to an image id; -1 when unknown.
class StringImageIdTranslator {
public:
    virtual ~StringImageIdTranslator();
    virtual int32_t translate(const std::string& name) = 0;
};

class StyleSheetObjectFactory : public wssl::ParserObjectFactory {
public:
    using Creator = std::function<bool(StyleSheetObjectFactory&, const StylePropertyMap&, StyleValue&)>;

    StyleSheetObjectFactory();
    // Image names of the sheet are turned into ids through the translator.
    explicit StyleSheetObjectFactory(StringImageIdTranslator* translator);
    bool create(const std::string& typeName, const StylePropertyMap& properties, StyleValue& value) override;

    // Typed readers; each gives the fallback when the value is absent or of another kind.
    static int32_t readInteger(const StylePropertyMap& p, const std::string& name, int32_t fallback);
    static bool readFlag(const StylePropertyMap& p, const std::string& name, bool fallback);
    static int32_t readLength(const StylePropertyMap& p, const std::string& name, int32_t fallback);
    static uint32_t readColor(const StylePropertyMap& p, const std::string& name, uint32_t fallback);
    static std::string readText(const StylePropertyMap& p, const std::string& name, const std::string& fallback);
    // -1 when absent, not accepted, or a name without a translator.
    int32_t readImage(const StylePropertyMap& p, const std::string& name) const;
    static Insets readInsets(const StylePropertyMap& p, const std::string& name, const Insets& fallback);

    std::map<std::string, Creator> creators;
    StringImageIdTranslator* imageIdTranslator = nullptr;
};

} // namespace nuvo::wui
