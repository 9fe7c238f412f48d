// The scenario's font mappings: "name:display text:flags:default face", the
// flags empty or the words "FIXED" and "VARIABLE" joined by "+".
#pragma once

#include "player/VirtualFontNameTable.h"
#include "script/ZetOption.h"

#include <string>
#include <vector>

namespace qel {

struct VirtualFontMapping {
    std::string name;
    std::string displayText;
    int32_t flags = 0;
    std::string defaultFace;
};

// False for a flags part the table does not know; missing parts read as empty.
// Multibyte text is read a character at a time, so a trail byte is never a separator.
bool parseVirtualFontMapping(const std::string& text, VirtualFontMapping& out);

// The valid mappings of the option tuple, in order; elements that are no
// strings and invalid mappings are skipped.
std::vector<VirtualFontMapping> readVirtualFontMappings(const ZetOptionTuplePtr& option);

// Adds each valid mapping of the option to the table, in order.
void fillVirtualFontNameTable(VirtualFontNameTable& table, const ZetOptionTuplePtr& option);

} // namespace qel
