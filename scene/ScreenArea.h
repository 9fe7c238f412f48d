// The root of the scene: a component covering the screen that paints the
// background, can blank the whole scene with a plain colour and fades between
// the colour and the scene through the transition effector; and the commands
// 144 (fade in from a colour) and 145 (fade out to a colour).
#pragma once

#include "scene/ImageEffector.h"
#include "scene/TransitionCmdExecutor.h"
#include "script/ContextHolder.h"
#include "script/ExecSpeed.h"
#include "ui/compo/InputableComponent.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace qel {

class ScreenArea : public nuvo::imagecompo::InputableComponent, public ContextHolder {
public:
    ScreenArea(boost::shared_ptr<ImageEffector> effector, int32_t width, int32_t height);
    ~ScreenArea() override;

    void drawSelf(nuvo::image::Image& target) override;

    // Ends any running transition, then fades from the colour to the scene
    // (fromColour) or from the scene to the colour over the duration. Nothing
    // when another component keeps the effector.
    void fadeScreen(uint32_t colour, bool fromColour, int32_t durationMs);
    bool ownsEffector() const { return effector_ && effector_->getComponent() == this; }
    const boost::shared_ptr<ImageEffector>& getEffector() const { return effector_; }

    bool isBlanked() const { return blanked_; }
    uint32_t getBlankColour() const { return blankColour_; }

    bool resetContext() override;
    // Untagged: blanked (u8), colour (u32).
    void saveContext(nuvo::io::OutputStream& out) override;
    bool loadContext(nuvo::io::InputStream& in) override;

private:
    boost::shared_ptr<ImageEffector> effector_;
    bool blanked_ = false;
    uint32_t blankColour_ = 0;
};

class ScreenCmdExecutor : public TransitionCmdExecutorImpl<ScreenCmdExecutor> {
public:
    ScreenCmdExecutor(boost::shared_ptr<ScreenArea> screenArea, boost::shared_ptr<ExecSpeed> execSpeed);

    static const CommandTableEntry<ScreenCmdExecutor>* commandTable();

    void fadeIn();
    void fadeOut();

protected:
    boost::shared_ptr<ImageEffector> ownedEffector() const override;

private:
    void fade(bool fromColour);

    boost::shared_ptr<ScreenArea> screenArea_;
    boost::shared_ptr<ExecSpeed> execSpeed_;
};

} // namespace qel
