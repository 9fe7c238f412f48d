// What the field manager needs of the game built on the field library, which
// the library does not link: the player side (the player token and its input
// devices) and the movie writer. The game registers both once; without them
// the manager places no player, attaches no input and records no movie.
#pragma once

#include "field/FieldObject.h"
#include "image/Image.h"
#include "platform/math/Vector.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nuvo::imagecompo {
class Component;
}

namespace lumo {

// The player's input device while it is driven by keys.
class FieldLiveInput {
public:
    virtual ~FieldLiveInput() = default;
    // The help action pressed and released in the next frame.
    virtual void pressHelp() = 0;
    // The give-up action pressed.
    virtual void pressGiveUp() = 0;
};

using FieldLiveInputPtr = boost::shared_ptr<FieldLiveInput>;

class FieldPlayerSide {
public:
    virtual ~FieldPlayerSide() = default;
    // A new player object facing the direction; empty when none can be made.
    virtual FieldObjectPtr createPlayer(const nuvo::math::vecmath::Vector3& direction) = 0;
    // Gives the player an input device reading the component's keys; empty
    // when the player takes none.
    virtual FieldLiveInputPtr attachLiveInput(const FieldObjectPtr& player, nuvo::imagecompo::Component* component) = 0;
    // Gives the player a device replaying one input word per frame; false
    // when the player takes none.
    virtual bool attachReplayInput(const FieldObjectPtr& player, const std::vector<uint32_t>& words) = 0;
};

// Replaces the registered side; null removes it.
void setFieldPlayerSide(std::shared_ptr<FieldPlayerSide> side);
// Null when none is registered.
FieldPlayerSide* getFieldPlayerSide();

// A movie being written, one frame per call.
class FieldMovieWriter {
public:
    virtual ~FieldMovieWriter() = default;
    // The file could not be created or a write failed; the writer reported it.
    virtual bool failed() const = 0;
    // The image the next frame is taken from, of the movie's size.
    virtual nuvo::image::ImagePtr getFrameImage() = 0;
    // Appends the frame image as the next frame.
    virtual bool writeFrame() = 0;
};

using FieldMovieWriterPtr = std::shared_ptr<FieldMovieWriter>;
using FieldMovieWriterCreator =
    std::function<FieldMovieWriterPtr(const std::string& path, int width, int height, int framesPerSecond)>;

// Replaces the registered creator; an empty one removes it.
void setFieldMovieWriterCreator(FieldMovieWriterCreator creator);
// Empty without a creator.
FieldMovieWriterPtr createFieldMovieWriter(const std::string& path, int width, int height, int framesPerSecond);

} // namespace lumo
