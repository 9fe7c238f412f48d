// Test hooks of the movie writer (compat/vfw).
#pragma once

#include "compat/vfw/vfw.h"

#include <string>
#include <vector>

namespace compat::testing {

// Calls that can be made to fail once.
enum class VfwCall { FileOpen, CreateStream, MakeCompressedStream, SetFormat, StreamWrite };

// The next call of that kind fails with AVIERR_ERROR as a real failure would:
// it creates nothing, and a failed write leaves the stream failed.
void failVfwCallOnce(VfwCall call);
void clearVfwFailures();

// The next headless ICCompressorChoose answers with this handler (first in,
// first out); 0 answers cancel. With nothing queued it cancels.
void queueCompressorChoice(DWORD handler);
void clearCompressorChoices();

// What the compressor choice shows on a desktop (UTF-8): its title, its
// question and its buttons (uncompressed, Motion JPEG, FFV1, cancel).
struct CompressorChoiceTexts {
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
};
CompressorChoiceTexts compressorChoiceTexts();

struct CompressorChooseRecord {
    HWND owner;
    UINT flags;
    bool chosen;
    DWORD handler; // 0 when cancelled
};

// The choices asked since the last call, oldest first; clears the record.
std::vector<CompressorChooseRecord> takeCompressorChooseCalls();

} // namespace compat::testing
