/*
 * Emulates the registry calls over two text settings files: the user's file under the XDG config
 * home, which HKEY_CURRENT_USER reads and writes, and the first ro2/registry.ini found among the
 * XDG config folders, which HKEY_LOCAL_MACHINE only reads. Every call takes registryLock, brings
 * its root's cached hive up to date through refresh, works on that hive, and passes collected
 * reports to deliver after the lock is let go. A change made through a predefined root is
 * committed at once; one made through an open handle waits in that handle's changes until
 * RegCloseKey. commit reads the user file again under a cross-process lock, applies the changes to
 * one key and replaces the whole file through a temporary file and a rename.
 */
#include "compat/win32/registry.h"

#include "compat/testing/registry.h"
#include "compat/win32/codepage.h"
#include "compat/win32/debug.h"
#include "compat/win32/error.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// ---- strings of the program: double-byte aware walking and folding ----

size_t charLength(std::string_view s, size_t i)
{
    // A lead byte in the last position counts as one byte, so walking never steps past the end: in
    // a two-byte string with a lead byte at index 1, 1 + 1 is not below 2 and 1 is answered.
    if (IsDBCSLeadByte(static_cast<BYTE>(s[i])) && i + 1 < s.size())
        return 2;
    return 1;
}

// ASCII letters of single-byte characters in lower case; trail bytes kept.
std::string fold(std::string_view s)
{
    std::string out(s);
    // Steps by whole characters, so a trail byte that falls in 'A'..'Z' travels with its lead byte
    // and stays as it is; only single-byte letters fold.
    for (size_t i = 0; i < out.size();) {
        size_t n = charLength(out, i);
        if (n == 1 && out[i] >= 'A' && out[i] <= 'Z')
            out[i] = static_cast<char>(out[i] - 'A' + 'a');
        i += n;
    }
    return out;
}

// Components separated by single-byte backslashes; empty components dropped.
std::string normalizePath(std::string_view s)
{
    std::string out;
    std::string part;
    auto flush = [&] {
        if (part.empty())
            return;
        if (!out.empty())
            out += '\\';
        out += part;
        part.clear();
    };
    for (size_t i = 0; i < s.size();) {
        size_t n = charLength(s, i);
        if (n == 1 && s[i] == '\\')
            flush();
        else
            part.append(s.substr(i, n));
        i += n;
    }
    flush();
    return out;
}

std::string joinKeyPath(const std::string& parent, LPCSTR subKey)
{
    std::string sub = normalizePath(subKey ? subKey : "");
    if (parent.empty())
        return sub;
    if (sub.empty())
        return parent;
    return parent + '\\' + sub;
}

// ---- the settings file text ----

constexpr size_t kMaxSettingsFileSize = 16u << 20;
// Counts the terminating null: a text value may have at most 1048575 characters, both when read
// from the file and when set by RegSetValueExA.
constexpr DWORD kMaxValueSize = 1u << 20;
// Per file read: with 20 broken lines, 16 are reported one by one and one more report says that 4
// more lines are skipped.
constexpr size_t kMaxReportedLines = 16;

const char kHex[] = "0123456789abcdef";

void appendEscapedByte(std::string& out, unsigned char c)
{
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

// Characters that decode to C1 controls are written as \x bytes like the ASCII control characters,
// not as their UTF-8 form.
bool isControl(std::string_view utf8)
{
    // U+0080..U+009F in UTF-8: C2 80..C2 9F.
    return utf8.size() == 2 && static_cast<unsigned char>(utf8[0]) == 0xC2 &&
           static_cast<unsigned char>(utf8[1]) < 0xA0;
}

// Makes the file's text UTF-8 while keeping the program's code-page bytes exact. ASCII is copied,
// except that backslash, quote and control bytes get escapes (a newline becomes \x0a). Any other
// character is written as UTF-8 only if converting it back gives the same bytes. Otherwise it is
// written byte by byte as \xHH, which unescape turns back into the raw bytes.
std::string escape(std::string_view s)
{
    UINT cp = compat::ansiCodePage();
    std::string out;
    out.reserve(s.size() + 8);
    std::string utf8;
    std::string back;
    for (size_t i = 0; i < s.size();) {
        size_t n = charLength(s, i);
        std::string_view ch = s.substr(i, n);
        i += n;
        unsigned char c0 = static_cast<unsigned char>(ch[0]);
        if (n == 1 && c0 < 0x80) {
            if (c0 == '\\')
                out += "\\\\";
            else if (c0 == '"')
                out += "\\\"";
            else if (c0 < 0x20 || c0 == 0x7F)
                appendEscapedByte(out, c0);
            else
                out += static_cast<char>(c0);
            continue;
        }
        // The round trip rejects characters the code page cannot map back to the same bytes, so
        // reading the file returns exactly the bytes that were stored.
        if (compat::codePageToUtf8(cp, ch, utf8) && !utf8.empty() && !isControl(utf8) &&
            compat::utf8ToCodePage(cp, utf8, back) && back == ch) {
            out += utf8;
            continue;
        }
        for (char b : ch)
            appendEscapedByte(out, static_cast<unsigned char>(b));
    }
    return out;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads an escaped text from `pos` up to (not including) `end` or an unescaped
// quote when `quoted`; leaves `pos` on the character that ended it.
bool unescape(std::string_view line, size_t& pos, bool quoted, size_t end, std::string& out, std::string& why)
{
    // Non-ASCII bytes gather in run because one UTF-8 character spans several bytes. The run is
    // converted from UTF-8 to the code page only when an ASCII character, an escape, the closing
    // quote or the end interrupts it. Escaped bytes go to out unconverted, as they already are
    // code-page bytes.
    UINT cp = compat::ansiCodePage();
    out.clear();
    std::string run;
    std::string converted;
    auto flushRun = [&]() -> bool {
        if (run.empty())
            return true;
        if (!compat::utf8ToCodePage(cp, run, converted) || converted.empty()) {
            why = "text that is not valid UTF-8 or has no counterpart in the code page";
            return false;
        }
        out += converted;
        run.clear();
        return true;
    };
    while (pos < end) {
        char c = line[pos];
        if (quoted && c == '"')
            return flushRun();
        if (c != '\\') {
            unsigned char u = static_cast<unsigned char>(c);
            if (u < 0x80) {
                if (!flushRun())
                    return false;
                out += c;
            } else {
                run += c;
            }
            ++pos;
            continue;
        }
        if (!flushRun())
            return false;
        // The escape's second character must lie before end; for a section, end stops before the
        // closing bracket, so [A\] fails here.
        if (pos + 1 >= end) {
            why = "a backslash at the end";
            return false;
        }
        char e = line[pos + 1];
        if (e == '\\' || e == '"') {
            out += e;
            pos += 2;
        } else if (e == 'x') {
            // Each digit is checked against end before it is read, so \x4 at the end fails instead
            // of reading past it; \xe9 gives 14 * 16 + 9 = 233.
            int h = pos + 2 < end ? hexDigit(line[pos + 2]) : -1;
            int l = pos + 3 < end ? hexDigit(line[pos + 3]) : -1;
            if (h < 0 || l < 0) {
                why = "a \\x escape without two hex digits";
                return false;
            }
            out += static_cast<char>(h * 16 + l);
            pos += 4;
        } else {
            why = "an unknown escape";
            return false;
        }
    }
    // Reaching end while quoted means no closing quote was found; an unquoted read simply ends
    // there and flushes its last run.
    if (quoted) {
        why = "a missing closing quote";
        return false;
    }
    return flushRun();
}

// name keeps the spelling from the file or from the call that stored it. data holds raw bytes:
// four least-significant-first for REG_DWORD, and the text with its null for REG_SZ.
struct ParsedValue {
    std::string name;
    DWORD type = REG_NONE;
    std::string data;
};

// path keeps the spelling of the first section that named the key; later sections that fold to the
// same path add to its values.
struct ParsedKey {
    std::string path;
    std::map<std::string, ParsedValue> values; // by folded name
};

using Hive = std::map<std::string, ParsedKey>; // by folded path

bool onlySpace(std::string_view s)
{
    for (char c : s)
        if (c != ' ' && c != '\t')
            return false;
    return true;
}

// One value line: "name"=dword:HHHHHHHH or "name"="text".
bool parseValueLine(std::string_view line, ParsedValue& value, std::string& why)
{
    // The caller has seen the opening quote at index 0; unescape stops on the closing quote, which
    // pos then steps over.
    size_t pos = 1;
    if (!unescape(line, pos, true, line.size(), value.name, why))
        return false;
    ++pos; // closing quote
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
        ++pos;
    if (pos >= line.size() || line[pos] != '=') {
        why = "no '=' after the name";
        return false;
    }
    ++pos;
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
        ++pos;
    std::string_view rest = line.substr(pos);
    if (rest.size() >= 6 && fold(rest.substr(0, 6)) == "dword:") {
        std::string_view digits = rest.substr(6);
        size_t n = 0;
        uint32_t v = 0;
        // Example: dword:0000002a collects 42 and is stored as the bytes 2a 00 00 00. No digits,
        // nine or more digits, or anything but blanks after them refuse the line.
        while (n < digits.size() && hexDigit(digits[n]) >= 0) {
            v = v * 16 + static_cast<uint32_t>(hexDigit(digits[n]));
            ++n;
        }
        if (n == 0 || n > 8 || !onlySpace(digits.substr(n))) {
            why = "a dword that is not 1 to 8 hex digits";
            return false;
        }
        value.type = REG_DWORD;
        value.data.assign(4, '\0');
        for (int i = 0; i < 4; ++i)
            value.data[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
        return true;
    }
    if (!rest.empty() && rest[0] == '"') {
        size_t p = pos + 1;
        std::string text;
        if (!unescape(line, p, true, line.size(), text, why))
            return false;
        // unescape left p on the closing quote, so only blanks may follow it.
        if (!onlySpace(line.substr(p + 1))) {
            why = "characters after the closing quote";
            return false;
        }
        if (text.size() + 1 > kMaxValueSize) {
            why = "a text longer than a value may be";
            return false;
        }
        value.type = REG_SZ;
        value.data = text;
        value.data += '\0';
        return true;
    }
    why = "a value that is neither dword:... nor a quoted text";
    return false;
}

// Reads the settings text line by line. Blank lines and those starting with ';' or '#' are
// skipped, a [section] makes its key current, and a "name"= line sets a value of that key. Every
// other line is described in broken when one is given. Sections and names merge by folded
// spelling, so [Game] and [game] share one key, and a later value of the same name replaces an
// earlier one.
Hive parseHive(std::string_view text, std::vector<std::string>* broken)
{
    Hive hive;
    ParsedKey* current = nullptr;
    bool sectionBroken = false;
    size_t lineNo = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        start = nl == std::string_view::npos ? text.size() : nl + 1;
        ++lineNo;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (lineNo == 1 && line.substr(0, 3) == "\xEF\xBB\xBF")
            line.remove_prefix(3);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        std::string why;
        if (line[0] == '[') {
            std::string path;
            size_t pos = 1;
            if (line.back() != ']' || line.size() < 2) {
                why = "a section without its closing bracket";
            } else if (unescape(line, pos, false, line.size() - 1, path, why)) {
                path = normalizePath(path);
                // Indexing the hive creates the key even for an empty section, and keyExists then
                // counts it as present.
                ParsedKey& key = hive[fold(path)];
                if (key.path.empty())
                    key.path = path;
                current = &key;
                sectionBroken = false;
                continue;
            }
            // After a broken section no key is current, so its values are reported rather than
            // added to the section above it.
            current = nullptr;
            sectionBroken = true;
        } else if (line[0] == '"') {
            if (current == nullptr) {
                why = sectionBroken ? "a value of a section that could not be read" : "a value before any section";
            } else {
                ParsedValue value;
                if (parseValueLine(line, value, why)) {
                    current->values[fold(value.name)] = std::move(value);
                    continue;
                }
            }
        } else {
            why = "neither a section, a value nor a comment";
        }
        if (broken)
            broken->push_back("line " + std::to_string(lineNo) + ": " + why);
    }
    return hive;
}

// Files of format 2 and later name their format in their first line and end
// with the end line, so that a file cut short shows. Earlier files have
// neither and are read as they are.
constexpr std::string_view kFormatLine =
    "; Settings of ro2, format 2, one section per key. Written whole by the program.";
// Matching only the prefix makes any format number count, so a file of a later format is still
// checked for its end line.
constexpr std::string_view kFormatPrefix = "; Settings of ro2, format ";
constexpr std::string_view kEndLine = "; End of the settings of ro2.";

std::string_view trimmed(std::string_view line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    return line;
}

// A file that names a format but lacks its end line: written by this program
// and cut short (or changed by hand past recognition).
bool lacksEnd(std::string_view text)
{
    // Example: a file whose first line is the format line and whose last nonblank line is [Game]
    // lacks its end, and so does a file holding only the format line. A file whose first line is
    // anything else never does, whatever its end.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    size_t nl = text.find('\n');
    if (trimmed(text.substr(0, nl)).substr(0, kFormatPrefix.size()) != kFormatPrefix)
        return false;
    while (!text.empty()) {
        // Works back from the end: a trailing newline yields an empty last line, the text is cut
        // before that newline, and the next pass looks at the line before.
        size_t last = text.rfind('\n', text.size() - 1);
        std::string_view line = trimmed(last == std::string_view::npos ? text : text.substr(last + 1));
        if (!line.empty())
            return line != kEndLine;
        text = last == std::string_view::npos ? std::string_view() : text.substr(0, last);
    }
    return true;
}

// Writes the format line, then each key in order of folded path with its values in order of folded
// name and a blank line after each key, and the end line last, so that lacksEnd can tell a
// complete file. Any value that is not a four-byte REG_DWORD is written as quoted text with one
// trailing null removed.
std::string formatHive(const Hive& hive)
{
    std::string out(kFormatLine);
    out += '\n';
    for (auto& [folded, key] : hive) {
        out += '[';
        out += escape(key.path);
        out += "]\n";
        for (auto& [name, value] : key.values) {
            out += '"';
            out += escape(value.name);
            out += "\"=";
            if (value.type == REG_DWORD && value.data.size() == 4) {
                uint32_t v = 0;
                // Reassembles the little-endian bytes: 2a 00 00 00 gives 42, printed as
                // dword:0000002a.
                for (int i = 3; i >= 0; --i)
                    v = v << 8 | static_cast<unsigned char>(value.data[static_cast<size_t>(i)]);
                char buffer[16];
                std::snprintf(buffer, sizeof buffer, "dword:%08x", v);
                out += buffer;
            } else {
                std::string_view text = value.data;
                if (!text.empty() && text.back() == '\0')
                    text.remove_suffix(1);
                out += '"';
                out += escape(text);
                out += '"';
            }
            out += '\n';
        }
        out += '\n';
    }
    out += kEndLine;
    out += '\n';
    return out;
}

bool keyExists(const Hive& hive, const std::string& path)
{
    if (path.empty())
        return true;
    std::string f = fold(path);
    if (hive.count(f))
        return true;
    // A key whose path continues this one with a separator: the byte after it
    // must start a character (a lone lead byte at the end would take it as a trail).
    std::string prefix = f + '\\';
    // Example: with only the section software\game\video in the hive, software\game exists because
    // a path continues it after a backslash, while software\gam does not, since the prefix demands
    // the backslash.
    for (auto it = hive.lower_bound(prefix); it != hive.end() && it->first.compare(0, prefix.size(), prefix) == 0;
         ++it) {
        size_t i = 0;
        while (i < f.size())
            i += charLength(it->first, i);
        if (i == f.size())
            return true;
    }
    return false;
}

// ---- files ----

std::string homeFolder()
{
    // HOME counts only when it is an absolute path. Otherwise the user's password entry is used,
    // and as a last resort the root folder.
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    if (passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

std::string configHome()
{
    const char* v = std::getenv("XDG_CONFIG_HOME");
    if (v && v[0] == '/')
        return v;
    return homeFolder() + "/.config";
}

bool makeFolders(const std::string& path)
{
    std::string part;
    // Creates each prefix that ends before a slash, skipping a slash at index 0, then the whole
    // path: /home/u/.config/ro2 makes /home, /home/u, /home/u/.config and /home/u/.config/ro2. New
    // ones get mode 0700 and existing ones are accepted.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || (path[i] == '/' && i > 0)) {
            part = path.substr(0, i);
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return true;
    errno = ENOTDIR; // something else stands where the folder belongs
    return false;
}

// Compared whole to tell whether the file changed since it was read: a rename gives a new inode,
// an edit a new size or modification time. Two absent files compare equal.
struct FileIdentity {
    bool present = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtimeNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity identify(const std::string& path)
{
    FileIdentity id;
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return id;
    id.present = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return id;
}

// The whole file; an absent file reads as empty. False (with `error`) when it
// cannot be read or is larger than a settings file may be.
bool readWhole(const std::string& path, std::string& text, DWORD& error)
{
    // Reads until end of file, retrying reads that a signal interrupts; more than 16 MiB in all
    // fails with ERROR_INVALID_DATA before the excess is kept.
    text.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        error = compat::errorFromErrno(errno);
        return false;
    }
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = compat::errorFromErrno(errno);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        if (text.size() + static_cast<size_t>(n) > kMaxSettingsFileSize) {
            error = ERROR_INVALID_DATA;
            ::close(fd);
            return false;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

// The cause a test has writes fail with (ERROR_SUCCESS: none).
std::atomic<DWORD> forcedWriteError{ERROR_SUCCESS};

// Temporary files of a write are named "<file>.ro2-writing-XXXXXX.tmp", six
// random letters or digits in the middle: a name nobody gives a copy of his
// own, so that only these are taken for leftovers of a killed write.
constexpr std::string_view kTempInfix = ".ro2-writing-";
constexpr std::string_view kTempSuffix = ".tmp";
constexpr size_t kTempRandom = 6;

// Makes a new temporary file beside `path`; its descriptor (-1 with errno) and its name in `temp`.
int makeTempFile(const std::string& path, std::string& temp)
{
    // mkostemps replaces the six X's, keeps the four-byte .tmp suffix and creates the file
    // exclusively, so two writers never share a temporary file.
    temp = path;
    temp += kTempInfix;
    temp.append(kTempRandom, 'X');
    temp += kTempSuffix;
    return ::mkostemps(temp.data(), static_cast<int>(kTempSuffix.size()), O_CLOEXEC);
}

bool isTempFileName(std::string_view name, std::string_view fileName)
{
    // Demands the exact length, the file name, the infix, six letters or digits and the suffix, so
    // registry.ini.bak and other names beside the file never match.
    const size_t size = fileName.size() + kTempInfix.size() + kTempRandom + kTempSuffix.size();
    if (name.size() != size || name.substr(0, fileName.size()) != fileName)
        return false;
    name.remove_prefix(fileName.size());
    if (name.substr(0, kTempInfix.size()) != kTempInfix || name.substr(name.size() - kTempSuffix.size()) != kTempSuffix)
        return false;
    for (char c : name.substr(kTempInfix.size(), kTempRandom))
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// Writes text to a new temporary file, sets its mode to 0600, flushes it to disk and renames it
// over path, so readers see either the old file whole or the new one whole. On any failure the
// temporary file is unlinked and path stays as it was. On success the folder is synced so that the
// rename itself is kept.
DWORD writeWhole(const std::string& path, const std::string& text)
{
    size_t slash = path.rfind('/');
    std::string folder = path.substr(0, slash);
    std::string temp;
    int fd = makeTempFile(path, temp);
    if (fd < 0)
        return compat::errorFromErrno(errno);
    DWORD error = ERROR_SUCCESS;
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = compat::errorFromErrno(errno);
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (error == ERROR_SUCCESS && ::fchmod(fd, 0600) != 0)
        error = compat::errorFromErrno(errno);
    if (error == ERROR_SUCCESS && ::fsync(fd) != 0)
        error = compat::errorFromErrno(errno);
    if (::close(fd) != 0 && error == ERROR_SUCCESS)
        error = compat::errorFromErrno(errno);
    // A forced test error takes effect after the data is written but before the rename, so the
    // real file is left untouched just as after a real failure.
    if (error == ERROR_SUCCESS)
        error = forcedWriteError.load();
    if (error == ERROR_SUCCESS && ::rename(temp.c_str(), path.c_str()) != 0)
        error = compat::errorFromErrno(errno);
    if (error != ERROR_SUCCESS) {
        ::unlink(temp.c_str());
        return error;
    }
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return ERROR_SUCCESS;
}

// ---- the two hives as last read, and the open keys ----

enum Root { CurrentUser = 0, LocalMachine = 1 };

// path is the file read last (empty for the machine when none was found), identity its state then,
// and hive its parsed keys; loaded false means nothing was read yet.
struct Cache {
    std::string path;
    FileIdentity identity;
    bool loaded = false;
    Hive hive;
};

struct Change {
    bool deleted = false;
    ParsedValue value;
};

// A handle's key: its root and normalized path, the rights given when it was opened, and the
// values set or deleted through it, which are written only when the handle is closed.
struct OpenKey {
    Root root;
    std::string path;
    REGSAM access;
    std::map<std::string, Change> changes; // by folded name
};

// Guards the caches, the open keys and their handle counter, the reporter, the listener, the
// damaged-file namer and the once-per-run flags.
std::mutex registryLock;
Cache caches[2];
std::map<uintptr_t, OpenKey> openKeys;
// Handles run 0x1000, 0x1004, 0x1008 and so on, starting over at 0x1000 when they reach
// 0x80000000.
uintptr_t nextKey = 0x1000;
compat::RegistryReporter reporter;
compat::SettingsWriteListener writeListener;
// The outcome of the user file's write made by this thread's registry call,
// while a listener waits for it; told once the registry's lock is let go.
thread_local std::optional<DWORD> writeOutcome;
// Whether this run has removed leftover temporary files and reported a failed write.
bool leftoversRemoved = false;
bool writeFailureReported = false;

// The user's file has a fixed place whether or not it exists. The machine's is the first regular
// file ro2/registry.ini in a folder of XDG_CONFIG_DIRS, or of /etc/xdg when that is unset or
// empty. Relative entries are skipped, and with no file found the empty path reads as an absent
// file.
std::string settingsPath(Root root)
{
    if (root == CurrentUser)
        return configHome() + "/ro2/registry.ini";
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string list = dirs && dirs[0] ? dirs : "/etc/xdg";
    size_t start = 0;
    while (start <= list.size()) {
        size_t colon = list.find(':', start);
        std::string dir = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        start = colon == std::string::npos ? list.size() + 1 : colon + 1;
        if (dir.empty() || dir[0] != '/')
            continue;
        std::string path = dir + "/ro2/registry.ini";
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return path;
    }
    return {};
}

void collectReports(const std::string& path, const std::vector<std::string>& broken,
                    std::vector<std::string>& reports)
{
    for (size_t i = 0; i < broken.size() && i < kMaxReportedLines; ++i)
        reports.push_back("Settings file " + path + ", " + broken[i] + "; the line is skipped.");
    if (broken.size() > kMaxReportedLines)
        reports.push_back("Settings file " + path + ": " + std::to_string(broken.size() - kMaxReportedLines) +
                          " more lines are skipped.");
}

std::string describeError(DWORD error)
{
    switch (error) {
    case ERROR_DISK_FULL: return "the disk is full";
    case ERROR_FILE_TOO_LARGE: return "the file is larger than the system allows";
    case ERROR_ACCESS_DENIED: return "no permission";
    case ERROR_WRITE_PROTECT: return "the folder is read-only";
    case ERROR_PATH_NOT_FOUND: return "a folder of the path is missing, or a file stands in its place";
    default: return "error " + std::to_string(error);
    }
}

// For a file registry.ini, attempt 1 gives registry.ini.bak, attempt 2 registry.ini-2.bak and
// attempt 3 registry.ini-3.bak.
std::string defaultDamagedName(const std::string& path, int attempt)
{
    return attempt <= 1 ? path + ".bak" : path + "-" + std::to_string(attempt) + ".bak";
}

compat::DamagedSettingsNamer damagedNamer;
constexpr int kKeepAttempts = 100;

// Renames the file to `to` unless something is there already (EEXIST then).
int renameNoReplace(const std::string& from, const std::string& to)
{
    // RENAME_NOREPLACE fails with EEXIST when the target exists, so an earlier kept copy is never
    // overwritten.
    int result = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without the no-replace rename: a hard link fails just
        // as surely on an existing name.
        result = ::link(from.c_str(), to.c_str());
        if (result == 0)
            ::unlink(from.c_str());
    }
    return result;
}

// Keeps a damaged user file beside it under a name of its own, never over an
// earlier copy; called with the file's lock held. The report says where, or
// that it stays where it is.
void keepDamaged(const std::string& file, std::vector<std::string>& reports)
{
    std::string kept;
    int error = 0;
    // Stops at the first free name. A namer that answers an empty name or the file's own name
    // gives EINVAL, and any failure but EEXIST ends the search. After 100 taken names error is
    // still EEXIST, and the failure is reported.
    for (int attempt = 1; attempt <= kKeepAttempts; ++attempt) {
        kept = damagedNamer ? damagedNamer(file, attempt) : defaultDamagedName(file, attempt);
        if (kept.empty() || kept == file) {
            error = EINVAL;
            break;
        }
        if (renameNoReplace(file, kept) == 0) {
            error = 0;
            break;
        }
        error = errno;
        if (error != EEXIST)
            break;
    }
    if (error == 0) {
        const size_t slash = file.rfind('/');
        int dir = ::open(file.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        reports.push_back("Settings file " + file + " is damaged (its end is missing); it is kept as " + kept +
                          " and the settings start from their defaults.");
    } else {
        reports.push_back("Settings file " + file + " is damaged (its end is missing) and could not be kept (" +
                          describeError(compat::errorFromErrno(error)) + "); the settings start from their defaults.");
    }
}

// Takes the cross-process lock of the user's file; -1 when it cannot be had.
int lockUserFile(const std::string& file)
{
    // The lock lives on registry.ini.lock, a file of its own, because each write replaces
    // registry.ini by rename and a lock on it would stay with the replaced inode. flock blocks
    // until every other copy lets go, retrying when a signal interrupts it.
    int fd = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

void unlockUserFile(int fd)
{
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

// Temporary files of writes that a killed program left behind. Only the
// names this program gives them: any other file beside the settings may be
// the player's own copy.
void removeLeftovers(const std::string& file)
{
    const size_t slash = file.rfind('/');
    const std::string folder = file.substr(0, slash);
    const std::string fileName = file.substr(slash + 1);
    // Names are gathered first and unlinked only after the folder is closed, so the listing is not
    // read while entries disappear.
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> found;
    while (dirent* entry = ::readdir(dir)) {
        if (isTempFileName(entry->d_name, fileName))
            found.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    for (const std::string& name : found)
        ::unlink((folder + "/" + name).c_str());
}

// Brings a hive up to date with its file. Called with the lock held.
Cache& refresh(Root root, std::vector<std::string>& reports)
{
    // Answers the cached hive when the path and the file's identity are unchanged; otherwise reads
    // and parses the file again. An absent file gives an empty hive, and an unreadable one an
    // empty hive and a report. Broken lines are reported each time the file is read anew.
    Cache& c = caches[root];
    std::string path = settingsPath(root);
    FileIdentity id = identify(path);
    if (c.loaded && c.path == path && c.identity == id)
        return c;
    if (root == CurrentUser && !leftoversRemoved) {
        // Set before the attempt, so a lock that cannot be had is not tried again in this run.
        leftoversRemoved = true;
        // Once per run, under the file's lock: no write of another copy is
        // half done then.
        if (int lock = lockUserFile(path); lock >= 0) {
            removeLeftovers(path);
            unlockUserFile(lock);
        }
    }
    c.path = path;
    c.identity = id;
    c.loaded = true;
    c.hive.clear();
    if (!id.present)
        return c;
    std::string text;
    DWORD error = ERROR_SUCCESS;
    if (!readWhole(path, text, error)) {
        reports.push_back("Settings file " + path + " cannot be read (" + describeError(error) + ").");
        return c;
    }
    if (lacksEnd(text)) {
        // The machine file is only read here, so it is never moved aside; it is just ignored.
        if (root != CurrentUser) {
            reports.push_back("Settings file " + path + " is damaged (its end is missing) and is not used.");
            return c;
        }
        // Looked at again under the lock: another copy may have just replaced it.
        int lock = lockUserFile(path);
        if (lock >= 0 && readWhole(path, text, error) && lacksEnd(text)) {
            keepDamaged(path, reports);
            text.clear();
        }
        if (lock >= 0)
            unlockUserFile(lock);
        // Taken again after the file was moved aside or replaced, so the next refresh does not
        // read it once more. When the file could not be locked, the damaged text remains and the
        // hive stays empty.
        c.identity = identify(path);
        if (lacksEnd(text))
            return c;
    }
    std::vector<std::string> broken;
    c.hive = parseHive(text, &broken);
    collectReports(path, broken, reports);
    return c;
}

void deliver(const std::vector<std::string>& reports)
{
    // Taken and cleared first, so an outcome is told once and never carries into a later call on
    // this thread.
    const std::optional<DWORD> written = std::exchange(writeOutcome, std::nullopt);
    if (reports.empty() && !written)
        return;
    // The reporter and listener are copied under the lock and called after it is let go, so they
    // may call the registry again without blocking on the non-recursive registryLock.
    compat::RegistryReporter r;
    compat::SettingsWriteListener listener;
    {
        std::lock_guard<std::mutex> guard(registryLock);
        r = reporter;
        listener = writeListener;
    }
    for (auto& text : reports) {
        if (r) {
            r(text);
        } else {
            OutputDebugStringA((text + "\n").c_str());
        }
    }
    if (written && listener)
        listener(*written);
}

// Applies changes to the user's file under its lock: read again, change, write
// whole. Called with the process lock held.
DWORD commitChanges(const std::string& path, const std::map<std::string, Change>& changes,
                    std::vector<std::string>& reports)
{
    // Creates the folder first so that a first write can succeed; path here is the key's path, and
    // file the settings file.
    std::string folder = configHome() + "/ro2";
    if (!makeFolders(folder))
        return compat::errorFromErrno(errno);
    std::string file = folder + "/registry.ini";
    int lockFd = lockUserFile(file);
    if (lockFd < 0)
        return compat::errorFromErrno(errno);
    DWORD result = ERROR_SUCCESS;
    std::string text;
    // Broken lines of the file as last read have been reported already.
    const Cache& last = caches[CurrentUser];
    // The file is compared with its current state, so one changed since by another copy has its
    // broken lines reported now.
    bool seen = last.loaded && last.path == file && last.identity == identify(file);
    if (!readWhole(file, text, result)) {
        // An unreadable or oversized file is left alone rather than replaced.
        reports.push_back("Settings file " + file + " cannot be read (" + describeError(result) +
                          "); the settings are not written.");
    } else {
        // A file cut short is moved aside and the write starts from empty text, so the new file
        // holds only this key's changes.
        if (lacksEnd(text)) {
            keepDamaged(file, reports);
            text.clear();
        }
        std::vector<std::string> broken;
        Hive hive = parseHive(text, &broken);
        if (!seen)
            collectReports(file, broken, reports);
        // Creates the key when absent, so a commit with no changes, as RegCreateKeyExA makes,
        // writes an empty section for it.
        ParsedKey& key = hive[fold(path)];
        if (key.path.empty())
            key.path = path;
        // Only this key's changed values are applied to the freshly read hive, so values written
        // by other copies since the last read are kept.
        for (auto& [name, change] : changes) {
            if (change.deleted)
                key.values.erase(name);
            else
                key.values[name] = change.value;
        }
        result = writeWhole(file, formatHive(hive));
        // The cache takes the written hive only on success; after a failure it keeps the last
        // read, and the file itself is unchanged.
        if (result == ERROR_SUCCESS) {
            Cache& c = caches[CurrentUser];
            c.path = file;
            c.identity = identify(file);
            c.loaded = true;
            c.hive = std::move(hive);
        }
    }
    unlockUserFile(lockFd);
    return result;
}

DWORD commit(const std::string& path, const std::map<std::string, Change>& changes,
             std::vector<std::string>& reports)
{
    const DWORD result = commitChanges(path, changes, reports);
    // With a listener set, the outcome, success included, waits in writeOutcome for deliver, and
    // no report is added for a failure.
    if (writeListener) {
        // The listener tells the player, in his words.
        writeOutcome = result;
        return result;
    }
    if (result != ERROR_SUCCESS && !writeFailureReported) {
        writeFailureReported = true;
        reports.push_back("Settings file " + configHome() + "/ro2/registry.ini cannot be written (" +
                          describeError(result) + "); the settings changed in this session are not kept.");
    }
    return result;
}

LSTATUS answer(DWORD code)
{
    SetLastError(code);
    return static_cast<LSTATUS>(code);
}

bool predefinedRoot(HKEY key, Root& root)
{
    if (key == HKEY_CURRENT_USER) {
        root = CurrentUser;
        return true;
    }
    if (key == HKEY_LOCAL_MACHINE) {
        root = LocalMachine;
        return true;
    }
    return false;
}

// The key a handle names: a predefined root or an open key. Lock held.
bool describe(HKEY key, OpenKey& out, OpenKey*& open)
{
    // A predefined root gives the whole user tree with all rights, or the machine tree for reading
    // only. An open key also yields open, a pointer into openKeys that stays valid while the lock
    // is held and the entry is not erased.
    open = nullptr;
    Root root;
    if (predefinedRoot(key, root)) {
        out.root = root;
        out.path.clear();
        out.access = root == CurrentUser ? KEY_ALL_ACCESS : KEY_READ;
        return true;
    }
    auto it = openKeys.find(reinterpret_cast<uintptr_t>(key));
    if (it == openKeys.end())
        return false;
    open = &it->second;
    out.root = open->root;
    out.path = open->path;
    out.access = open->access;
    return true;
}

// Any of these rights in a request for a machine key refuses it, since the machine file is only
// read.
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | 0x00010000u /* DELETE */ |
                                0x00040000u /* WRITE_DAC */ | 0x00080000u /* WRITE_OWNER */;

HKEY newHandle(Root root, std::string path, REGSAM access)
{
    uintptr_t id = nextKey;
    nextKey += 4;
    if (nextKey >= 0x80000000u)
        nextKey = 0x1000;
    openKeys[id] = OpenKey{root, std::move(path), access, {}};
    return reinterpret_cast<HKEY>(id);
}

// The current value of a name through a key: its own change, else the hive.
const ParsedValue* lookupValue(const OpenKey& key, OpenKey* open, const std::string& foldedName,
                               std::vector<std::string>& reports)
{
    // Pending changes of this handle win over the hive; those of other open handles are not seen
    // until they are closed.
    if (open) {
        auto c = open->changes.find(foldedName);
        if (c != open->changes.end())
            return c->second.deleted ? nullptr : &c->second.value;
    }
    // Reading the hive may reload the file first and may add reports of a damaged or broken file.
    Cache& cache = refresh(key.root, reports);
    auto k = cache.hive.find(fold(key.path));
    if (k == cache.hive.end())
        return nullptr;
    auto v = k->second.values.find(foldedName);
    return v == k->second.values.end() ? nullptr : &v->second;
}

} // namespace

// Succeeds only for a key present in the file, either as a section of its own or as the start of a
// deeper section's path. options is not looked at. The rights asked for are kept on the handle and
// checked by later calls.
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result)
{
    if (result == nullptr)
        return answer(ERROR_INVALID_PARAMETER);
    *result = nullptr;
    std::vector<std::string> reports;
    DWORD code = ERROR_SUCCESS;
    {
        std::lock_guard<std::mutex> guard(registryLock);
        OpenKey parent{};
        OpenKey* open = nullptr;
        if (!describe(key, parent, open)) {
            code = ERROR_INVALID_HANDLE;
        } else if (parent.root == LocalMachine && (access & kWriteRights) != 0) {
            code = ERROR_ACCESS_DENIED;
        } else {
            std::string path = joinKeyPath(parent.path, subKey);
            Cache& cache = refresh(parent.root, reports);
            if (!keyExists(cache.hive, path))
                code = ERROR_FILE_NOT_FOUND;
            else
                *result = newHandle(parent.root, path, access);
        }
    }
    deliver(reports);
    return answer(code);
}

// A key missing from the file is written at once as an empty section, so it exists for later opens
// and for other copies; an existing key is opened without a write. Works for the user tree only;
// disposition is set only on success, and a failed write gives no handle.
LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM access, LPSECURITY_ATTRIBUTES,
                        PHKEY result, LPDWORD disposition)
{
    if (result == nullptr)
        return answer(ERROR_INVALID_PARAMETER);
    *result = nullptr;
    std::vector<std::string> reports;
    DWORD code = ERROR_SUCCESS;
    {
        std::lock_guard<std::mutex> guard(registryLock);
        OpenKey parent{};
        OpenKey* open = nullptr;
        if (!describe(key, parent, open)) {
            code = ERROR_INVALID_HANDLE;
        } else if (parent.root == LocalMachine) {
            code = ERROR_ACCESS_DENIED;
        } else {
            std::string path = joinKeyPath(parent.path, subKey);
            Cache& cache = refresh(parent.root, reports);
            DWORD how = REG_OPENED_EXISTING_KEY;
            if (!keyExists(cache.hive, path)) {
                how = REG_CREATED_NEW_KEY;
                code = commit(path, {}, reports);
            }
            if (code == ERROR_SUCCESS) {
                *result = newHandle(parent.root, path, access);
                if (disposition)
                    *disposition = how;
            }
        }
    }
    deliver(reports);
    return answer(code);
}

// A null valueName reads the value named by the empty string. Example: for the text abc, size is 4
// with the null. A null data answers that size, and a dataSize of 3 gets ERROR_MORE_DATA with 4
// written back; the type is given in both cases.
LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    if (data != nullptr && dataSize == nullptr)
        return answer(ERROR_INVALID_PARAMETER);
    std::vector<std::string> reports;
    DWORD code = ERROR_SUCCESS;
    {
        std::lock_guard<std::mutex> guard(registryLock);
        OpenKey k{};
        OpenKey* open = nullptr;
        if (!describe(key, k, open)) {
            code = ERROR_INVALID_HANDLE;
        } else if ((k.access & KEY_QUERY_VALUE) == 0) {
            code = ERROR_ACCESS_DENIED;
        } else if (const ParsedValue* v = lookupValue(k, open, fold(valueName ? valueName : ""), reports); !v) {
            code = ERROR_FILE_NOT_FOUND;
        } else {
            DWORD size = static_cast<DWORD>(v->data.size());
            if (type)
                *type = v->type;
            if (data != nullptr && *dataSize < size)
                code = ERROR_MORE_DATA;
            else if (data != nullptr)
                std::memcpy(data, v->data.data(), size);
            if (dataSize)
                *dataSize = size;
        }
    }
    deliver(reports);
    return answer(code);
}

// The data is checked and copied before the lock is taken. Only REG_DWORD of exactly four bytes
// and REG_SZ are accepted. A text without its null gets one, so abc of size 3 is stored as four
// bytes, and size 0 as a lone null.
LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize)
{
    if (data == nullptr && dataSize != 0)
        return answer(ERROR_INVALID_PARAMETER);
    ParsedValue value;
    value.name = valueName ? valueName : "";
    value.type = type;
    if (type == REG_DWORD) {
        if (dataSize != 4)
            return answer(ERROR_INVALID_PARAMETER);
        value.data.assign(reinterpret_cast<const char*>(data), 4);
    } else if (type == REG_SZ) {
        if (dataSize > kMaxValueSize)
            return answer(ERROR_INVALID_PARAMETER);
        value.data.assign(reinterpret_cast<const char*>(data), dataSize);
        if (value.data.empty() || value.data.back() != '\0')
            value.data += '\0';
    } else {
        return answer(ERROR_NOT_SUPPORTED);
    }
    std::vector<std::string> reports;
    DWORD code = ERROR_SUCCESS;
    {
        std::lock_guard<std::mutex> guard(registryLock);
        OpenKey k{};
        OpenKey* open = nullptr;
        if (!describe(key, k, open)) {
            code = ERROR_INVALID_HANDLE;
        } else if (k.root == LocalMachine || (k.access & KEY_SET_VALUE) == 0) {
            code = ERROR_ACCESS_DENIED;
        } else {
            std::string folded = fold(value.name);
            // A value keeps the spelling of its name as first stored.
            if (const ParsedValue* old = lookupValue(k, open, folded, reports))
                value.name = old->name;
            Change change{false, std::move(value)};
            // Through an open handle the value waits until RegCloseKey; through a predefined root
            // it is written to the file now.
            if (open) {
                open->changes[folded] = std::move(change);
            } else {
                std::map<std::string, Change> changes;
                changes[folded] = std::move(change);
                code = commit(k.path, changes, reports);
            }
        }
    }
    deliver(reports);
    return answer(code);
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName)
{
    std::vector<std::string> reports;
    DWORD code = ERROR_SUCCESS;
    {
        std::lock_guard<std::mutex> guard(registryLock);
        OpenKey k{};
        OpenKey* open = nullptr;
        std::string folded = fold(valueName ? valueName : "");
        if (!describe(key, k, open)) {
            code = ERROR_INVALID_HANDLE;
        } else if (k.root == LocalMachine || (k.access & KEY_SET_VALUE) == 0) {
            code = ERROR_ACCESS_DENIED;
        } else if (!lookupValue(k, open, folded, reports)) {
            code = ERROR_FILE_NOT_FOUND;
        } else if (open) {
            open->changes[folded] = Change{true, {}};
        } else {
            std::map<std::string, Change> changes;
            changes[folded] = Change{true, {}};
            code = commit(k.path, changes, reports);
        }
    }
    deliver(reports);
    return answer(code);
}

// valueNameSize counts characters with room for the null. Example: for a name Volume of 6
// characters, a size of 6 gets ERROR_MORE_DATA and 7 back, and a size of 7 gets the name and 6
// back. Too small a data buffer also gives ERROR_MORE_DATA, with nothing copied.
LSTATUS RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD valueNameSize, LPDWORD, LPDWORD type,
                      LPBYTE data, LPDWORD dataSize)
{
    if (valueName == nullptr || valueNameSize == nullptr || (data != nullptr && dataSize == nullptr))
        return answer(ERROR_INVALID_PARAMETER);
    std::vector<std::string> reports;
    DWORD code = ERROR_SUCCESS;
    {
        std::lock_guard<std::mutex> guard(registryLock);
        OpenKey k{};
        OpenKey* open = nullptr;
        if (!describe(key, k, open)) {
            code = ERROR_INVALID_HANDLE;
        } else if ((k.access & KEY_QUERY_VALUE) == 0) {
            code = ERROR_ACCESS_DENIED;
        } else {
            // The values as the handle sees them, by folded name: the file's,
            // with the handle's own changes on top.
            std::map<std::string, const ParsedValue*> seen;
            Cache& cache = refresh(k.root, reports);
            if (auto found = cache.hive.find(fold(k.path)); found != cache.hive.end())
                for (const auto& [folded, value] : found->second.values)
                    seen[folded] = &value;
            if (open) {
                for (const auto& [folded, change] : open->changes) {
                    if (change.deleted)
                        seen.erase(folded);
                    else
                        seen[folded] = &change.value;
                }
            }
            // Indexes run over the merged values in order of folded name, not the file's order, so
            // counting up from 0 reaches each value once while nothing changes between calls.
            if (index >= seen.size()) {
                code = ERROR_NO_MORE_ITEMS;
            } else {
                const ParsedValue& v = *std::next(seen.begin(), static_cast<std::ptrdiff_t>(index))->second;
                const DWORD nameLength = static_cast<DWORD>(v.name.size());
                const DWORD size = static_cast<DWORD>(v.data.size());
                if (*valueNameSize <= nameLength || (data != nullptr && *dataSize < size)) {
                    code = ERROR_MORE_DATA;
                } else {
                    std::memcpy(valueName, v.name.c_str(), nameLength + 1);
                    if (data != nullptr)
                        std::memcpy(data, v.data.data(), size);
                }
                *valueNameSize = code == ERROR_SUCCESS ? nameLength : nameLength + 1;
                if (type)
                    *type = v.type;
                if (dataSize)
                    *dataSize = size;
            }
        }
    }
    deliver(reports);
    return answer(code);
}

// Predefined roots succeed and need nothing. Closing an open key writes all its pending changes in
// one commit. The handle is gone afterwards even when the write fails, and that failure is the
// answer.
LSTATUS RegCloseKey(HKEY key)
{
    Root root;
    if (predefinedRoot(key, root))
        return answer(ERROR_SUCCESS);
    std::vector<std::string> reports;
    DWORD code = ERROR_SUCCESS;
    {
        std::lock_guard<std::mutex> guard(registryLock);
        auto it = openKeys.find(reinterpret_cast<uintptr_t>(key));
        if (it == openKeys.end()) {
            code = ERROR_INVALID_HANDLE;
        } else {
            OpenKey closing = std::move(it->second);
            openKeys.erase(it);
            if (!closing.changes.empty())
                code = commit(closing.path, closing.changes, reports);
        }
    }
    deliver(reports);
    return answer(code);
}

namespace compat {

// Answers the keys of a settings text in order of folded path; a text that names a format but
// lacks its end line gives no keys at all and one entry in broken.
std::vector<SettingsKey> parseSettingsFile(std::string_view text, std::vector<std::string>* broken)
{
    std::vector<SettingsKey> out;
    if (lacksEnd(text)) {
        if (broken)
            broken->push_back("the file names its format but its end line is missing");
        return out;
    }
    for (auto& [folded, key] : parseHive(text, broken)) {
        SettingsKey k;
        k.path = key.path;
        for (auto& [name, value] : key.values)
            k.values.push_back(SettingsValue{value.name, value.type, value.data});
        out.push_back(std::move(k));
    }
    return out;
}

std::string formatSettingsFile(const std::vector<SettingsKey>& keys)
{
    Hive hive;
    for (auto& k : keys) {
        // Keys and values that fold alike merge: the first spelling of a path is kept, and a later
        // value of the same folded name replaces an earlier one.
        std::string path = normalizePath(k.path);
        ParsedKey& key = hive[fold(path)];
        if (key.path.empty())
            key.path = path;
        for (auto& v : k.values)
            key.values[fold(v.name)] = ParsedValue{v.name, v.type, v.data};
    }
    return formatHive(hive);
}

void setRegistryReporter(RegistryReporter r)
{
    std::lock_guard<std::mutex> guard(registryLock);
    reporter = std::move(r);
}

void setSettingsWriteListener(SettingsWriteListener listener)
{
    std::lock_guard<std::mutex> guard(registryLock);
    writeListener = std::move(listener);
}

void setDamagedSettingsNamer(DamagedSettingsNamer namer)
{
    std::lock_guard<std::mutex> guard(registryLock);
    damagedNamer = std::move(namer);
}

// Checks that a file can be made beside the user's settings without touching registry.ini. It
// creates the folder, then creates and removes a temporary file, and finally answers a forced test
// error if one is set.
DWORD checkUserSettingsWritable()
{
    std::string folder = configHome() + "/ro2";
    if (!makeFolders(folder))
        return errorFromErrno(errno);
    std::string probe;
    int fd = makeTempFile(folder + "/registry.ini", probe);
    if (fd < 0)
        return errorFromErrno(errno);
    ::close(fd);
    ::unlink(probe.c_str());
    return forcedWriteError.load();
}

std::string userSettingsFilePath() { return settingsPath(CurrentUser); }
std::string machineSettingsFilePath() { return settingsPath(LocalMachine); }

} // namespace compat

namespace compat::testing {

void setSettingsWriteFails(bool fail) { forcedWriteError.store(fail ? ERROR_DISK_FULL : ERROR_SUCCESS); }

void setSettingsWriteError(uint32_t error) { forcedWriteError.store(error); }

// Both hives are read again on the next call, leftover temporary files are looked for again, and a
// failed write may be reported once more; open keys and their pending changes are kept.
void forgetSettings()
{
    std::lock_guard<std::mutex> guard(registryLock);
    for (Cache& c : caches)
        c = Cache{};
    leftoversRemoved = false;
    writeFailureReported = false;
}

} // namespace compat::testing
