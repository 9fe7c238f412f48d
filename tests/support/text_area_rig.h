// The text areas' neighbours for tests: a scenario with test images, the
// camera manager, the user message speed, the history buffer, the virtual
// font table, a layer manager holding the default text area as global layer
// -2, and a manual clock that drives the timer tasks and the message pump.
#pragma once

#include "player/VirtualFontNameTable.h"
#include "scene/Camera3D.h"
#include "scene/LayerManager.h"
#include "text/TextAreaLayer.h"
#include "text/TextHistoryBuffer.h"
#include "text/UserMessageSpeed.h"
#include "tests/support/ScriptRig.h"
#include "tests/support/ZetBuilder.h"

#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class TextAreaRig {
public:
    // Image resources of the rig's scenario, by index.
    enum Image : int32_t {
        kBackground = 0, // 120 x 80, opaque blue, origin (10, 5)
        kIcon = 1,       // 20 x 24, opaque green
        kFrame0 = 2,     // 2-10: the nine frame parts, 8 x 8 each, colours 0xFF000010 * (part + 1)
        kMissing = 11,   // names a file that gives no image
    };

    TextAreaRig();
    ~TextAreaRig();

    // The scenario's builder (so tests can add to it for a rig of their own).
    static ZetBuilder builder();

    qel::textarealayer::TextAreaLayer& layer() { return *layer_; }
    const boost::shared_ptr<qel::textarealayer::TextAreaLayer>& layerPtr() const { return layer_; }
    boost::shared_ptr<qel::textarealayer::TextAreaLayer> makeLayer();

    // Moves the manual clock by ms, one millisecond at a time, running due
    // timer tasks and posted messages at each step.
    void advance(uint32_t ms);
    void tick();
    void pump();

    std::unique_ptr<ScriptRig> script;
    std::unique_ptr<qel::Camera3DManager> cameras;
    boost::shared_ptr<qel::UserMessageSpeed> speed;
    boost::shared_ptr<qel::TextHistoryBuffer> history;
    boost::shared_ptr<qel::VirtualFontNameTable> fonts;
    boost::shared_ptr<qel::LayerManager> layers;
    boost::shared_ptr<qel::textarealayer::TextAreaLayerType> type;

private:
    boost::shared_ptr<qel::textarealayer::TextAreaLayer> layer_;
};

// Counts the end events a text area posts.
class TextAreaEventLog : public qel::textarealayer::TextAreaLayerListener {
public:
    void onTextAreaLayerEvent(const qel::textarealayer::TextAreaLayerEvent& event) override
    {
        events.push_back(event);
    }
    std::vector<qel::textarealayer::TextAreaLayerEvent> events;
};

} // namespace testsupport
