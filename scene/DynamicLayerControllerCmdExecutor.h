// Commands 224-230 over the layer animations: define, remove, start, chain,
// wait for (the one blocking command), stop and finish animations.
#pragma once

#include "scene/DynamicLayerController.h"
#include "script/CodeCmdExecutor.h"
#include "ui/animation/AnimationManager.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace qel {

class ExecSpeed;
class ZetReader;

class DynamicLayerControllerCmdExecutor : public CodeCmdExecutorImpl<DynamicLayerControllerCmdExecutor>,
                                          public nuvo::animation::AnimationListener {
public:
    // Key lists grown by a repeat stop before passing this many entries.
    static constexpr size_t kMaxRepeatedKeys = 65536;
    // Each easing coordinate list keeps at most this many entries.
    static constexpr size_t kMaxSegmentParams = 256;

    DynamicLayerControllerCmdExecutor(boost::shared_ptr<DynamicLayerController> controller,
                                      boost::shared_ptr<ExecSpeed> execSpeed, ZetReader* zetReader);
    ~DynamicLayerControllerCmdExecutor() override;

    static const CommandTableEntry<DynamicLayerControllerCmdExecutor>* commandTable();

    void pauseCommand() override {}
    void resumeCommand() override {}
    void feedCommand() override;
    void abortCommand() override;
    void saveRunningCommand(nuvo::io::OutputStream& out) override;
    void restoreRunningCommand(nuvo::io::InputStream& in, int32_t code, CodeReader& reader, Decoder& decoder,
                               bool paused) override;

    void onAnimationEvent(const nuvo::animation::AnimationEvent& event) override;

    void defineAnimation();
    void removeAnimations();
    void startAnimations();
    void chainAnimations();
    void waitAnimation();
    void stopAnimation();
    void finishAnimations();

    bool isWaiting() const { return waiting_; }

private:
    // Reads command 224 and defines its animation.
    void readDefinition();
    // Ends the command at once, jumps under fast-forward, or waits.
    void beginWait(int32_t id, int32_t count, bool skippable, int32_t skipTarget);
    void endWait(bool jump);

    boost::shared_ptr<DynamicLayerController> controller_;
    boost::shared_ptr<ExecSpeed> execSpeed_;
    ZetReader* zetReader_;
    bool waiting_ = false;
    int32_t waitId_ = 0;
    int32_t waitCount_ = 0;
    bool skippable_ = false;
    int32_t skipTarget_ = -1;
};

} // namespace qel
