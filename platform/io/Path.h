// File names in the ANSI code page: splitting and joining (double-byte aware:
// a trail byte equal to a separator is never taken for one), testing,
// deleting and full paths. A separator is a backslash or a slash.
#pragma once

#include <string>
#include <string_view>

namespace nuvo::io {

// Index of the last separator, or -1.
int findLastSeparator(std::string_view path);

// The last character: its byte for a single-byte character, lead * 256 + trail
// for a double-byte one, lead * 256 for a lone lead byte at the end, 0 when empty.
int getLastPathCharacter(std::string_view path);

// Length of the folder part, its trailing separator included.
int getDirectoryLength(std::string_view path);
std::string getDirectory(std::string_view path);

// folder + name, with a backslash between them unless the folder ends in a
// separator or a colon; either alone when the other is empty.
std::string joinPath(std::string_view folder, std::string_view name);

// The path as the player reads it on this system: every separator a slash
// (a trail byte that equals a backslash stays as it is).
std::string toDisplayPath(std::string_view path);

// True unless the file is plainly absent (a locked or unreadable file exists).
bool fileExists(const std::string& path);
bool deleteFileOrDirectory(const std::string& path);

// The full path, or "" when it cannot be had. Paths are not limited to 260 bytes
// here: the buffer holds 4096.
std::string getFullPath(const std::string& path);
// The folder of the full path with its trailing separator ("" on failure).
std::string getFullPathDirectory(const std::string& path);

inline constexpr unsigned kFullPathBufferSize = 4096;

} // namespace nuvo::io
