/*
 * Translates a message, formats it into a 1024-byte buffer that cuts off longer text, and reports
 * it at level 3.
 */
#include "render3d/D3DReport.h"

#include "platform/util/MessageCatalog.h"
#include "platform/util/Report.h"

#include <cstdarg>
#include <cstdio>

namespace nuvo::d3d {

void reportD3D(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), util::translate(format), args);
    va_end(args);
    // Through "%s", percent signs in the formatted text stay literal.
    util::report(3, "%s", text);
}

void reportD3DText(const char* text) { util::report(3, "%s", util::translate(text)); }

} // namespace nuvo::d3d
