// Movie events and the byte streams a movie graph can read a movie from.
#pragma once

#include "compat/windows.h"
#include "platform/core/Message.h"

#include <cstdint>

namespace nuvo::movie {

class MemoryVideoGraph;

struct MovieEvent {
    enum Kind { kEnded = 0, kFrame = 1 };
    MemoryVideoGraph* graph = nullptr;
    int32_t kind = kEnded;
    // kEnded: the graph's loop count when playback ended; kFrame: 0.
    int32_t loopsLeft = 0;
    // kFrame: the renderer's frame number that raised the event; kEnded: 0.
    int32_t frameNumber = 0;
};

// Receives a graph's events on the main thread, through posted messages.
class MovieListener : public nuvo::core::MessageListener {
public:
    ~MovieListener() override = default;
    // Playback ended or was aborted.
    virtual void onMovieEvent(const MovieEvent& event) {}
    // The graph's current frame changed.
    virtual void onMovieFrame(const MovieEvent& event) {}
};

using MovieEventMessage = nuvo::core::TemplateEventMessage<MovieListener, MovieEvent>;

// A byte stream; no operation throws, every failure is a false answer.
class InputStream {
public:
    virtual ~InputStream() = default;
    virtual bool seek(uint64_t position) = 0;
    // bytesRead may be null.
    virtual bool read(void* buffer, uint32_t size, uint32_t* bytesRead) = 0;
    // length may be null (then the answer only tells whether it is known).
    virtual bool getLength(uint64_t* length) = 0;
};

// The bytes [begin, end) of one file.
class InputStreamFileRanged : public InputStream {
public:
    InputStreamFileRanged(const char* path, uint64_t begin, uint64_t end);
    ~InputStreamFileRanged() override;
    InputStreamFileRanged(const InputStreamFileRanged&) = delete;
    InputStreamFileRanged& operator=(const InputStreamFileRanged&) = delete;

    bool seek(uint64_t position) override;
    bool read(void* buffer, uint32_t size, uint32_t* bytesRead) override;
    bool getLength(uint64_t* length) override;

    bool isOpen() const { return file_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    uint64_t begin_;
    uint64_t end_;
    uint64_t current_ = 0;
};

} // namespace nuvo::movie
