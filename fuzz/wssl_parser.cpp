// The input as a wssl style sheet, parsed into a fresh rule store with a
// factory that accepts every object type. A failure must carry one of the
// reader's messages and a position of at least line 1, column 1.
#include "platform/io/MemoryInputStream.h"
#include "ui/wssl/Parser.h"

#include <boost/make_shared.hpp>

#include <cstdint>
#include <string>

namespace {

class AnyFactory : public nuvo::wui::wssl::ParserObjectFactory {
public:
    bool create(const std::string& type, const nuvo::wui::StylePropertyMap& properties,
                nuvo::wui::StyleValue& value) override
    {
        value = boost::make_shared<nuvo::wui::StylePropertyMap>(properties);
        return type != "Refused";
    }
};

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
    nuvo::wui::StyleSheet sheet;
    AnyFactory factory;
    nuvo::io::MemoryInputStream in(data, size);
    nuvo::wui::wssl::ParseError error;
    if (!nuvo::wui::wssl::parseStyleSheet(sheet, in, &error, factory)) {
        if (!isKnownMessage(error.message) || error.line < 1 || error.column < 1)
            __builtin_trap();
    }
    return 0;
}
