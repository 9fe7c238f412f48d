/*
 * Keeps what the program's entry passed in a function-local record built on first use, so it can
 * be read from any static setup. initAppPlatform fills the record and splits the command line into
 * the words App's argument getters read. It also builds the shared AppWin32 early. The program's
 * path and folder come from GetModuleFileNameA.
 */
#include "platform/core/AppStartup.h"

#include "compat/windows.h"
#include "platform/core/App.h"
#include "platform/io/Path.h"

#include <utility>

namespace nuvo::core {
namespace {

struct StartupData {
    int showState = 0;
    HINSTANCE instance = nullptr;
    const char* commandLine = "";
    std::vector<std::string> args;
};

StartupData& startup()
{
    static StartupData data;
    return data;
}

} // namespace

void initAppPlatform(int showState, const char* commandLine, HINSTANCE instance)
{
    StartupData& s = startup();
    s.showState = showState;
    s.instance = instance;
    // Null is stored as "", so getAppCommandLine never returns null.
    s.commandLine = commandLine != nullptr ? commandLine : "";
    setAppArgs(splitCommandLine(s.commandLine));
    // Called only to construct the shared AppWin32 now rather than at the first App.
    getAppWin32();
}

int getAppShowState() { return startup().showState; }

HINSTANCE getAppInstance() { return startup().instance; }

const char* getAppCommandLine() { return startup().commandLine; }

void setAppArgs(std::vector<std::string> args) { startup().args = std::move(args); }

const std::vector<std::string>& getAppArgs() { return startup().args; }

std::vector<std::string> splitCommandLine(const char* commandLine)
{
    std::vector<std::string> words;
    if (commandLine == nullptr)
        return words;
    std::string word;
    size_t backslashes = 0;
    bool quoted = false;
    bool trail = false;
    // Starts at 1, as if a blank preceded the line, so leading blanks push no empty word. Only the
    // first blank of a run ends a word.
    int separatorRun = 1;
    for (const char* p = commandLine; *p != '\0'; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        bool separatorOutsideQuotes = false;
        // The byte after a DBCS lead byte is copied as is, even when it equals a backslash, quote
        // or blank.
        if (trail) {
            word.append(backslashes, '\\');
            backslashes = 0;
            word += static_cast<char>(c);
        } else if (c == '\\') {
            // Backslashes are counted, not copied, until the next byte shows what they mean.
            ++backslashes;
        } else if (c == '"') {
            // Before a quote, each pair of backslashes gives one backslash. An even count lets the
            // quote toggle quoting; an odd count makes it literal, so a\\\"b gives a\"b.
            word.append(backslashes / 2, '\\');
            if (backslashes % 2 == 0)
                quoted = !quoted;
            else
                word += '"';
            backslashes = 0;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            separatorOutsideQuotes = true;
            if (separatorRun == 0) {
                // Backslashes before a blank are literal.
                word.append(backslashes, '\\');
                words.push_back(std::move(word));
                word.clear();
            }
            backslashes = 0;
            ++separatorRun;
        } else {
            word.append(backslashes, '\\');
            word += static_cast<char>(c);
            backslashes = 0;
        }
        if (!separatorOutsideQuotes)
            separatorRun = 0;
        // A lead byte sets the flag for exactly one following byte, which then clears it.
        trail = trail ? false : IsDBCSLeadByte(c) != FALSE;
    }
    word.append(backslashes, '\\');
    // An unclosed quote at the end keeps its word even when it is empty.
    if (!word.empty() || quoted)
        words.push_back(std::move(word));
    return words;
}

std::string getModuleFileName()
{
    std::vector<char> buffer(kModuleFileNameBufferSize);
    DWORD n = GetModuleFileNameA(nullptr, buffer.data(), kModuleFileNameBufferSize);
    // n equal to the buffer size means the path was truncated, so it counts as a failure.
    if (n == 0 || n >= kModuleFileNameBufferSize)
        return {};
    return std::string(buffer.data(), n);
}

std::string getModuleDirectory() { return io::getDirectory(getModuleFileName()); }

} // namespace nuvo::core
