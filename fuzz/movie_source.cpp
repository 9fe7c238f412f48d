// Movie files as the movie layer opens them: the first byte chooses the
// way in (the file source by name, or the stream source over a range of
// the file, as for a movie inside an archive) and the extension that picks
// the graph; the rest is the file. The graph ends in the memory renderer
// (and the sound renderer for MPEG sound) and runs without a clock, so every
// sample is rendered as soon as it is decoded: each input plays to its end,
// fails to open, or is stopped after a bounded wait for its end.
#include "compat/dshow/dshow.h"
#include "compat/testing/headless.h"
#include "compat/testing/movie.h"
#include "media/movie/MemoryVideoGraph.h"
#include "platform/core/Message.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// How long an input may take to end after it runs; a finding of the
// fuzzer's time limit when a graph never ends.
constexpr auto kEndWait = std::chrono::seconds(10);

const char* const kExtensions[] = {"mpg", "avi", "mov", "wav", "mpa", "mpv", "dat", "MPG"};

// The folder of the input files; it lives until the process ends.
const std::string& folder()
{
    static const std::string* path = [] {
        compat::testing::enableHeadless();
        compat::testing::setMovieGraphWithoutClock(true);
        char name[] = "/tmp/ro2-fuzz-movie-XXXXXX";
        if (!mkdtemp(name))
            std::abort();
        auto* made = new std::string(name);
        std::atexit([] {
            for (const char* extension : kExtensions)
                std::remove((folder() + "/input." + extension).c_str());
            rmdir(folder().c_str());
        });
        return made;
    }();
    return *path;
}

void drainMessages()
{
    while (nuvo::core::getMessageQueue()->dispatchOne()) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t choice = data[0];
    const char* extension = kExtensions[(choice >> 1) & 7];
    const std::string path = folder() + "/input." + extension;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    // A few bytes of something else before the movie in the archive case.
    const bool ranged = (choice & 1) != 0;
    const size_t lead = ranged ? 3 : 0;
    if (lead)
        std::fwrite("hob", 1, lead, f);
    if (size > 1 && std::fwrite(data + 1, 1, size - 1, f) != size - 1)
        std::abort();
    std::fclose(f);

    {
        nuvo::movie::MemoryVideoGraph graph;
        const bool opened = ranged ? graph.openFileRange(path.c_str(), lead, size - 1, extension)
                                   : graph.openFile(path.c_str());
        if (opened && SUCCEEDED(graph.control()->Run())) {
            const auto deadline = std::chrono::steady_clock::now() + kEndWait;
            for (;;) {
                LONG code = 0;
                LONG_PTR p1 = 0, p2 = 0;
                if (SUCCEEDED(graph.events()->GetEvent(&code, &p1, &p2, 20))) {
                    graph.events()->FreeEventParams(code, p1, p2);
                    if (code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT)
                        break;
                }
                // The current frame, as the layer takes it.
                graph.getCurrentFrame();
                if (std::chrono::steady_clock::now() > deadline)
                    break;
            }
            graph.control()->Stop();
        }
        graph.close();
    }
    drainMessages();
    return 0;
}
