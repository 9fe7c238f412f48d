/*
 * Splits mapping texts into their four colon-separated parts with a reader that steps over
 * double-byte characters whole. It then turns option tuples of such texts into mappings and into
 * name-table entries.
 */
#include "player/VirtualFontMapping.h"

#include "compat/win32/codepage.h"

#include <cstring>

namespace qel {
namespace {

// Reads up to the first character of the separator set; the position moves past it.
class TokenReader {
public:
    explicit TokenReader(const std::string& text) : text_(text) {}

    // ended is the separator that stopped the token, or NUL when the text ran out. A NUL byte in
    // the text is copied into the token and is never a separator.
    std::string next(const char* separators, char& ended)
    {
        ended = '\0';
        std::string token;
        while (pos_ < text_.size()) {
            const unsigned char c = static_cast<unsigned char>(text_[pos_]);
            // A lead byte with no byte after it is read as a single byte.
            if (IsDBCSLeadByte(c) && pos_ + 1 < text_.size()) {
                token.append(text_, pos_, 2);
                pos_ += 2;
                continue;
            }
            ++pos_;
            if (c != '\0' && std::strchr(separators, c)) {
                ended = static_cast<char>(c);
                return token;
            }
            token.push_back(static_cast<char>(c));
        }
        return token;
    }

private:
    // This holds a reference, so the text must outlive the reader.
    const std::string& text_;
    size_t pos_ = 0;
};

} // namespace

bool parseVirtualFontMapping(const std::string& text, VirtualFontMapping& out)
{
    TokenReader reader(text);
    char ended = '\0';
    // The output is reset first, so a false result leaves only the name and the display text set.
    out = VirtualFontMapping();
    out.name = reader.next(":", ended);
    out.displayText = reader.next(":", ended);
    int32_t flags = 0;
    do {
        std::string word = reader.next(":+", ended);
        if (word == "FIXED")
            flags |= VirtualFontNameTable::kFixedPitchOnly;
        else if (word == "VARIABLE")
            flags |= VirtualFontNameTable::kVariablePitchOnly;
        else if (!word.empty() || flags != 0)
            return false;
    } while (ended == '+');
    out.flags = flags;
    // Any text after a fourth colon is ignored.
    out.defaultFace = reader.next(":", ended);
    return true;
}

std::vector<VirtualFontMapping> readVirtualFontMappings(const ZetOptionTuplePtr& option)
{
    std::vector<VirtualFontMapping> out;
    if (!option)
        return out;
    for (const ZetOptionPtr& element : *option) {
        auto text = std::dynamic_pointer_cast<const ZetOptionString>(element);
        VirtualFontMapping mapping;
        if (text && parseVirtualFontMapping(text->getValue(), mapping))
            out.push_back(std::move(mapping));
    }
    return out;
}

void fillVirtualFontNameTable(VirtualFontNameTable& table, const ZetOptionTuplePtr& option)
{
    for (const VirtualFontMapping& m : readVirtualFontMappings(option))
        table.addMapping(m.name, m.displayText, m.flags, m.defaultFace);
}

} // namespace qel
