// The script's random numbers: an MT19937 engine whose state is kept in the
// doubled form (two blocks of 624 words and a position), saved with the game.
#pragma once

#include "script/ContextHolder.h"

#include <cstdint>

namespace qel {

class RandomGenerator : public ContextHolder {
public:
    static constexpr uint32_t kDefaultSeed = 4357;
    static constexpr uint32_t kStateWords = 1248;
    static constexpr uint32_t kRecordSize = kStateWords * 4 + 4;

    RandomGenerator();

    // The standard MT19937 seeding; the sequence starts again.
    void seed(uint32_t value);
    // A uniform integer in [min, max]; the bounds are swapped when max < min.
    int32_t draw(int32_t min, int32_t max);
    // The next tempered word of the sequence.
    uint32_t nextWord();

    bool resetContext() override;
    void saveContext(nuvo::io::OutputStream& out) override;
    // Exactly kRecordSize bytes (fewer throw IOFormatException); a position
    // above kStateWords loads false and changes nothing.
    bool loadContext(nuvo::io::InputStream& in) override;

    const uint32_t* getState() const { return words_; }
    uint32_t getPosition() const { return position_; }

private:
    uint32_t words_[kStateWords];
    uint32_t position_ = 0;
};

} // namespace qel
