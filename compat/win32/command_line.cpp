/*
 * Builds one command-line string from argv, skipping argument 0. Each UTF-8 argument is converted
 * to the ANSI code page, then quoted so that a parser which treats backslashes as literal except
 * before a quote splits the string back into the same words.
 */
#include "compat/win32/codepage.h"
#include "compat/win32/entry.h"
#include "compat/win32/lossy_text.h"

#include <cstdio>

namespace compat {

void appendQuotedArgument(std::string& commandLine, const std::string& word)
{
    if (!commandLine.empty())
        commandLine += ' ';
    // Empty words need quotes so they survive as "". Trail bytes of double-byte characters are
    // skipped, so they are never tested as a space, tab or quote.
    bool needsQuotes = word.empty();
    for (size_t i = 0; i < word.size() && !needsQuotes; ++i) {
        unsigned char c = static_cast<unsigned char>(word[i]);
        if (IsDBCSLeadByte(c))
            ++i;
        else if (c == ' ' || c == '\t' || c == '"')
            needsQuotes = true;
    }
    if (!needsQuotes) {
        commandLine += word;
        return;
    }
    commandLine += '"';
    size_t backslashes = 0;
    for (size_t i = 0; i < word.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(word[i]);
        if (IsDBCSLeadByte(c) && i + 1 < word.size()) {
            commandLine.append(backslashes, '\\');
            backslashes = 0;
            commandLine += word[i];
            commandLine += word[++i];
            continue;
        }
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Backslashes before a quote are doubled, and the quote escaped.
            commandLine.append(backslashes * 2 + 1, '\\');
            commandLine += '"';
        } else {
            commandLine.append(backslashes, '\\');
            commandLine += static_cast<char>(c);
        }
        backslashes = 0;
    }
    // Backslashes before the closing quote are doubled.
    commandLine.append(backslashes * 2, '\\');
    commandLine += '"';
}

std::string commandLineFromArgv(int argc, char** argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        bool exact = true;
        // Characters with no ANSI counterpart become '?' rather than dropping the argument; the
        // warning gives the argument's argv index.
        std::string word = utf8ToAnsiLossy(argv[i], &exact);
        if (!exact)
            std::fprintf(stderr, "argument %d has characters outside code page %u; they became '?'\n", i,
                         GetACP());
        appendQuotedArgument(line, word);
    }
    return line;
}

} // namespace compat
