// An audio player that keeps its sounds as plain records and logs every call,
// for the audio manager and command tests. A resource whose file name holds
// "loop" loops forever; one of kind other than "audio" cannot be opened.
#pragma once

#include "media/sound/AudioPlayer.h"
#include "script/ZetReader.h"

#include <string>
#include <vector>

namespace testsupport {

// Handles are indices into sounds and are never reused. A closed sound keeps its record with open
// set to false, so each later open gets a larger handle.
class FakeAudioPlayer : public qel::AudioPlayer {
public:
    // One record per successful open, kept after close so a test can still read its last state.
    struct Record {
        std::string file;
        bool open = true;
        bool loops = false;
        bool playing = false;
        int plays = 0;
        // Starting values that the getters return for a live handle until a setter changes them.
        int32_t volume = 10000;
        int32_t pan = 0;
        int32_t pitch = 0;
    };

    // Logs "check" even for a refused entry. On success it writes through loopsForever without a
    // null check, unlike open and play.
    bool checkSound(const qel::ZetResource* entry, bool* loopsForever) override
    {
        log.push_back("check");
        if (entry == nullptr || entry->type != "audio")
            return false;
        *loopsForever = entry->value.find("loop") != std::string::npos;
        return true;
    }
    // A null entry or a kind other than "audio" logs "open failed" and returns -1. Otherwise the
    // handle is the new record's index: the first open gives 0, the second 1, with a log line such
    // as "open 1 " followed by the file name.
    int32_t open(const qel::ZetResource* entry, bool* loopsForever) override
    {
        if (entry == nullptr || entry->type != "audio") {
            log.push_back("open failed");
            return -1;
        }
        Record r;
        r.file = entry->value;
        r.loops = entry->value.find("loop") != std::string::npos;
        if (loopsForever)
            *loopsForever = r.loops;
        sounds.push_back(r);
        const auto h = static_cast<int32_t>(sounds.size() - 1);
        log.push_back("open " + std::to_string(h) + " " + r.file);
        return h;
    }
    // Logged for any handle, even an unknown or already closed one; only a live record changes.
    void close(int32_t h) override
    {
        log.push_back("close " + std::to_string(h));
        if (Record* r = live(h)) {
            r->open = false;
            r->playing = false;
        }
    }
    // Each play on a live handle adds one to plays, even while the sound is already playing.
    // loopsForever may be null.
    void play(int32_t h, bool* loopsForever) override
    {
        log.push_back("play " + std::to_string(h));
        if (Record* r = live(h)) {
            r->playing = true;
            ++r->plays;
            if (loopsForever)
                *loopsForever = r->loops;
        }
    }
    void stop(int32_t h) override
    {
        log.push_back("stop " + std::to_string(h));
        if (Record* r = live(h))
            r->playing = false;
    }
    void setVolume(int32_t h, int32_t v) override
    {
        log.push_back("volume " + std::to_string(h) + " " + std::to_string(v));
        if (Record* r = live(h))
            r->volume = v;
    }
    // Getters log nothing and return 0 for a handle that is not live.
    int32_t getVolume(int32_t h) override { return live(h) ? live(h)->volume : 0; }
    void setPan(int32_t h, int32_t p) override
    {
        log.push_back("pan " + std::to_string(h) + " " + std::to_string(p));
        if (Record* r = live(h))
            r->pan = p;
    }
    int32_t getPan(int32_t h) override { return live(h) ? live(h)->pan : 0; }
    void setPitch(int32_t h, int32_t p) override
    {
        log.push_back("pitch " + std::to_string(h) + " " + std::to_string(p));
        if (Record* r = live(h))
            r->pitch = p;
    }
    int32_t getPitch(int32_t h) override { return live(h) ? live(h)->pitch : 0; }
    bool isPlaying(int32_t h) override { return live(h) && live(h)->playing; }
    // Fades are only logged: the manager's own timing is what the tests watch.
    void fadeVolume(int32_t h, int32_t v, int32_t ms) override
    {
        log.push_back("fade " + std::to_string(h) + " " + std::to_string(v) + " " + std::to_string(ms));
    }

    // Returns null for a negative, out-of-range or closed handle, so every setter and getter above
    // ignores such handles.
    Record* live(int32_t h)
    {
        if (h < 0 || static_cast<size_t>(h) >= sounds.size() || !sounds[static_cast<size_t>(h)].open)
            return nullptr;
        return &sounds[static_cast<size_t>(h)];
    }
    // Swapping leaves the log empty, so each take returns only the calls made since the previous
    // take.
    std::vector<std::string> takeLog()
    {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
    // Handles of the sounds still open, in order.
    std::vector<int32_t> openHandles() const
    {
        std::vector<int32_t> out;
        for (size_t i = 0; i < sounds.size(); ++i)
            if (sounds[i].open)
                out.push_back(static_cast<int32_t>(i));
        return out;
    }

    // Public, so tests can inspect the records directly.
    std::vector<Record> sounds;
    std::vector<std::string> log;
};

} // namespace testsupport
