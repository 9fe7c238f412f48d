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
#include "script/ContextManager.h"
#include "tests/support/DecoderRig.h"
#include "tests/support/ScriptAssembler.h"
#include "tests/support/ScriptRig.h"
#include "text/TextAreaLayerCmdExecutor.h"
#include "text/TextAreaLayerSelector.h"
#include "text/TextWaitMark.h"
#include "tests/support/ZetBuilder.h"

#include <boost/make_shared.hpp>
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
        kMark0 = 12,     // 12-15: wait-mark frames, 10 x 12, origin (2, 3), colour 0xFF800000 + frame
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

// A context manager that counts its snapshots and can be told to fail them.
class CountingContextManager : public qel::ContextManager {
public:
    void takeSnapshot() override;
    int snapshots = 0;
    bool fail = false;
};

// The Decoder with the text areas: the rig's scenario with the given code,
// the layer manager holding the default text area as global layer -2 and a
// plain component as global layer -1, the selector, the wait-mark manager,
// and the text executor as the Decoder's text and text-command executor, on
// the manual clock. The game context holds the layer manager,
// the default text area, the selector and the Decoder.
class TextScriptRig {
public:
    explicit TextScriptRig(const ScriptAssembler& code);
    // Over a scenario of the caller's (TextAreaRig::builder() with additions),
    // with the caller's component as global layer -1 when one is given.
    TextScriptRig(ZetBuilder scenario, const ScriptAssembler& code,
                  boost::shared_ptr<nuvo::imagecompo::Component> rootLayer);
    ~TextScriptRig();

    qel::textarealayer::TextAreaLayer& layer() { return *layer_; }
    const boost::shared_ptr<qel::textarealayer::TextAreaLayer>& layerPtr() const { return layer_; }
    boost::shared_ptr<qel::textarealayer::TextAreaLayer> textArea(int32_t id) const;
    // A new text area of the rig's neighbours, in no layer manager.
    boost::shared_ptr<qel::textarealayer::TextAreaLayer> makeTextArea();
    // The text of a layer's characters as cp932 bytes (other inlines left out).
    static std::string text(const qel::textarealayer::TextAreaLayer& layer);

    bool start() { return decoder->decoder->start(0); }
    // Runs due timer tasks and messages at the current time until nothing is due.
    void settle() { decoder->runUntilIdle(); }
    // Moves the clock by ms, one millisecond at a time, settling at each.
    void advance(uint32_t ms);
    qel::DecoderState state() const { return decoder->decoder->getState(); }

    std::unique_ptr<DecoderRig> decoder;
    std::unique_ptr<qel::Camera3DManager> cameras;
    boost::shared_ptr<qel::UserMessageSpeed> speed;
    boost::shared_ptr<qel::TextHistoryBuffer> history;
    boost::shared_ptr<qel::VirtualFontNameTable> fonts;
    boost::shared_ptr<qel::LayerManager> layers;
    boost::shared_ptr<qel::textarealayer::TextAreaLayerType> type;
    std::unique_ptr<qel::TextAreaLayerSelector> selector;
    CountingContextManager contexts;
    std::unique_ptr<qel::TextAreaLayerCmdExecutor> executor;
    std::unique_ptr<qel::TextWaitMarkManager> waitMarks;
    // Global layer -1, the parent of new text areas.
    boost::shared_ptr<nuvo::imagecompo::Component> root = boost::make_shared<nuvo::imagecompo::Component>();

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
