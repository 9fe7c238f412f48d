/*
 * Converts UTF-8 to code page 932 through compat, and splits cp932 text into character codes.
 */
#include "tests/support/cp932_text.h"

#include "compat/windows.h"

namespace testsupport {

std::string toCp932(const std::string& utf8)
{
    std::string out;
    // A failed conversion yields an empty string, never partial output.
    if (!compat::utf8ToCodePage(932, utf8, out)) {
        out.clear();
    }
    return out;
}

std::vector<uint32_t> cp932Codes(const std::string& cp932)
{
    std::vector<uint32_t> codes;
    for (size_t i = 0; i < cp932.size(); ++i) {
        auto c = static_cast<unsigned char>(cp932[i]);
        // A lead byte at the very end stands alone. A lead 0x82 with trail 0xA0 gives 0x82A0.
        if (IsDBCSLeadByteEx(932, c) && i + 1 < cp932.size()) {
            codes.push_back((uint32_t(c) << 8) | static_cast<unsigned char>(cp932[++i]));
        } else {
            codes.push_back(c);
        }
    }
    return codes;
}

} // namespace testsupport
