// A scenario on the text rig with the frame hider, its commands 80-82 and the
// "HideFrames" player command over a widget screen, plus three frame layers
// (ids 10, 11, 12) of plain visible components.
#pragma once

#include "player/FrameHider.h"
#include "player/SimpleUserCmds.h"
#include "tests/support/text_area_rig.h"
#include "tests/ui/wui_widget_kit.h"

#include <boost/make_shared.hpp>

#include <memory>
#include <vector>

namespace playertest {

// Results a command reports to its sender.
class SenderLog : public qel::UserCmdSender {
public:
    void onUserCmdFinished(qel::UserCmd*, bool result) override { results.push_back(result); }
    std::vector<bool> results;
};

class FrameHiderScene : public wuitest::WidgetScreenTest {
protected:
    ~FrameHiderScene() override
    {
        executor.reset();
        hideFrames.reset();
        rig.reset();
    }

    // The scenario with the frame commands, the blocking stub 900 and frame layers 10-12.
    void build(const testsupport::ScriptAssembler& code, bool messageVisible = true)
    {
        rig = std::make_unique<testsupport::TextScriptRig>(code);
        rig->decoder->decoder->addExecutor(&blocker);
        hideFrames = boost::make_shared<qel::UserCmdHideFrames>(hider, &root, &rig->decoder->pauseState,
                                                                 messageVisible);
        executor = std::make_unique<qel::FrameHiderCmdExecutor>(hider, hideFrames, rig->decoder->execSpeed.get(),
                                                                rig->layers);
        rig->decoder->decoder->addExecutor(executor.get());
        for (int32_t id : {10, 11, 12}) {
            auto c = boost::make_shared<nuvo::imagecompo::Component>();
            c->setRect(nuvo::math::Rect(0, 0, 40, 20));
            c->visible = true;
            frames.push_back(c);
            rig->layers->addLocalLayer(id, boost::make_shared<qel::ManagedGlobalLayer>(c));
        }
    }

    nuvo::imagecompo::Component* frame(int32_t id) const { return frames.at(static_cast<size_t>(id - 10)).get(); }
    // Visibility of frames 10, 11 and 12.
    std::vector<bool> shown() const
    {
        std::vector<bool> v;
        for (const auto& c : frames)
            v.push_back(c->isVisible());
        return v;
    }
    void start()
    {
        ASSERT_TRUE(rig->start());
        rig->settle();
    }
    void next()
    {
        blocker.finish();
        rig->settle();
    }

    // Declared first: the rig's decoder may still name it while the rig goes.
    testsupport::StubExecutor blocker {{900}, true};
    std::unique_ptr<testsupport::TextScriptRig> rig;
    boost::shared_ptr<qel::QelFrameHider> hider = boost::make_shared<qel::QelFrameHider>();
    boost::shared_ptr<qel::UserCmdHideFrames> hideFrames;
    std::unique_ptr<qel::FrameHiderCmdExecutor> executor;
    std::vector<boost::shared_ptr<nuvo::imagecompo::Component>> frames;
    SenderLog sender;
};

} // namespace playertest
