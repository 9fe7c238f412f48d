// The parameter tags that set up a wait mark, shared by the commands of the
// click wait, the choice selection and auto-click: frames (a duration that
// applies to the images after it, and the images) and the placement (kind,
// position, anchor, alignment and offsets, stored together only when the kind
// is a valid one).
#pragma once

#include "script/CodeReader.h"
#include "text/TextWaitMark.h"

#include <cstdint>

namespace qel {

// Frame tags: `durationTag` sets the duration of the frames that follow,
// `imageTag` appends a frame.
struct WaitMarkFrameTags {
    static constexpr int32_t kDefaultDurationMs = 500;

    // True when the tag was one of the two (its value is then read).
    bool take(uint8_t tag, uint8_t durationTag, uint8_t imageTag, CodeReader& reader, TextWaitMarkParams& params)
    {
        if (tag == durationTag) {
            duration = reader.readInt();
            return true;
        }
        if (tag == imageTag) {
            const int32_t image = reader.readInt();
            params.frames.emplace_back(image, duration);
            return true;
        }
        return false;
    }

    int32_t duration = kDefaultDurationMs;
};

// Placement tags first .. first + 6: kind (0 fixed, 1 against the text), x, y,
// anchor (0..4), align (0..3), offset across the lines, offset along the line.
struct WaitMarkPlacementTags {
    bool take(uint8_t tag, uint8_t first, CodeReader& reader)
    {
        if (tag < first || tag > first + 6)
            return false;
        const int32_t value = reader.readInt();
        switch (tag - first) {
        case 0: kind = value; break;
        case 1: x = value; break;
        case 2: y = value; break;
        case 3:
            if (value >= 0 && value <= 4)
                anchor = value;
            break;
        case 4:
            if (value >= 0 && value <= 3)
                align = value;
            break;
        case 5: offsetY = value; break;
        case 6: offsetX = value; break;
        }
        return true;
    }

    // Stores the seven fields when the kind was 0 or 1; false otherwise.
    bool applyTo(TextWaitMarkParams& params) const
    {
        if (kind != 0 && kind != 1)
            return false;
        params.absolute = kind == 0;
        params.x = x;
        params.y = y;
        params.anchor = anchor;
        params.align = align;
        params.offsetY = offsetY;
        params.offsetX = offsetX;
        return true;
    }

    int32_t kind = -1;
    int32_t x = 0;
    int32_t y = 0;
    int32_t anchor = 2;
    int32_t align = 0;
    int32_t offsetY = 0;
    int32_t offsetX = 0;
};

// Reads the tagged parameters of a command up to the end tag, handing each
// tag to `take` (which reads its value and answers true) and evaluating the
// value of every tag it leaves.
template <class F>
void readTaggedParams(CodeReader& reader, F&& take)
{
    for (uint8_t tag; (tag = reader.readByte()) != 0xFF;) {
        if (!take(tag))
            reader.skipExpression();
    }
}

} // namespace qel
