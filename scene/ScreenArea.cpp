/*
 * Implements the screen root and the fade commands. fadeScreen takes the effector, captures the
 * scene before and after switching between the children and a plain colour fill, and starts a
 * crossfade. drawSelf lets the effector paint while this area owns it; otherwise it fills with the
 * blank colour or with transparent black. blanked_ and blankColour_ form the state saved with the
 * script context. ScreenCmdExecutor reads the fade tags, runs fadeScreen and waits only while the
 * effector is busy.
 */
#include "scene/ScreenArea.h"

#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"

namespace qel {

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
constexpr int32_t kDefaultFadeMs = 1000;
constexpr int32_t kCrossfade = 4;

} // namespace

ScreenArea::ScreenArea(boost::shared_ptr<ImageEffector> effector, int32_t width, int32_t height)
    : effector_(std::move(effector))
{
    rect = nuvo::math::Rect(0, 0, width, height);
    visible = true;
    opaque = true;
    mouseEnabled = true;
    keyEnabled = true;
}

ScreenArea::~ScreenArea()
{
    // The effector is finished and released only when this area holds it.
    if (ownsEffector()) {
        effector_->finish();
        effector_->release(this);
    }
}

void ScreenArea::drawSelf(nuvo::image::Image& target)
{
    if (ownsEffector() && effector_->paintOwner(target))
        return;
    if (blanked_) {
        target.fillRectOpaque(rect.x, rect.y, rect.width, rect.height, blankColour_);
        return;
    }
    // The scene's empty parts are transparent black: what the render device
    // drew before the 2D screen (the field of the action game) shows there.
    target.fillRectReplace(rect.x, rect.y, rect.width, rect.height, 0);
}

void ScreenArea::fadeScreen(uint32_t colour, bool fromColour, int32_t durationMs)
{
    if (!effector_)
        return;
    effector_->finish();
    // If another component keeps the effector, acquire fails and no fade starts.
    if (!effector_->acquire(this))
        return;
    // Fading in, the before image is the colour and the after image is the scene; fading out, it
    // is the reverse. Each branch ends in the state the area keeps once the fade is done.
    if (fromColour) {
        setChildrenVisible(false);
        blanked_ = true;
        blankColour_ = colour;
        effector_->captureBefore();
        setChildrenVisible(true);
        blanked_ = false;
    } else {
        setChildrenVisible(true);
        blanked_ = false;
        effector_->captureBefore();
        setChildrenVisible(false);
        blanked_ = true;
        blankColour_ = colour;
    }
    // The after image is captured in the final state that the branch above left.
    effector_->captureAfter();
    effector_->showBefore();
    effector_->freeze();
    effector_->begin(kCrossfade, durationMs);
}

bool ScreenArea::resetContext()
{
    if (ownsEffector())
        effector_->finish();
    blanked_ = false;
    blankColour_ = 0;
    setChildrenVisible(true);
    return true;
}

void ScreenArea::saveContext(nuvo::io::OutputStream& out)
{
    out.writeByte(blanked_ ? 1 : 0);
    nuvo::io::writeInt32(out, int32_t(blankColour_));
}

bool ScreenArea::loadContext(nuvo::io::InputStream& in)
{
    // A fade still running would restore the children's old state when it ends.
    if (ownsEffector())
        effector_->finish();
    // Children are shown exactly when the area is not blanked, the same state fadeScreen leaves.
    blanked_ = nuvo::io::readByteChecked(in) != 0;
    blankColour_ = nuvo::io::readUInt32(in);
    setChildrenVisible(!blanked_);
    invalidate();
    return true;
}

// --- Commands ----------------------------------------------------------------

ScreenCmdExecutor::ScreenCmdExecutor(boost::shared_ptr<ScreenArea> screenArea, boost::shared_ptr<ExecSpeed> execSpeed)
    : screenArea_(std::move(screenArea)), execSpeed_(std::move(execSpeed))
{
}

boost::shared_ptr<ImageEffector> ScreenCmdExecutor::ownedEffector() const
{
    // An effector held by another component counts as none, so the transition base sees only this
    // area's fades.
    return screenArea_->ownsEffector() ? screenArea_->getEffector() : boost::shared_ptr<ImageEffector>();
}

const CommandTableEntry<ScreenCmdExecutor>* ScreenCmdExecutor::commandTable()
{
    using E = ScreenCmdExecutor;
    static const CommandTableEntry<E> table[] = {
        {144, 0, &E::fadeIn},
        {145, 0, &E::fadeOut},
        {0, 1, nullptr},
    };
    return table;
}

void ScreenCmdExecutor::fadeIn() { fade(true); }
void ScreenCmdExecutor::fadeOut() { fade(false); }

void ScreenCmdExecutor::fade(bool fromColour)
{
    // Without tags, a fade lasts 1000 ms and uses black.
    int32_t duration = kDefaultFadeMs;
    uint32_t colour = kBlack;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: duration = reader_->readInt(); break;
        case 1: {
            const int32_t selector = reader_->readInt();
            // Fading in, a negative selector is white; fading out, a non-negative one.
            colour = (fromColour ? selector < 0 : selector >= 0) ? kWhite : kBlack;
            break;
        }
        default: reader_->skipExpression(); break;
        }
    }
    // Any execution speed mode other than Off makes the fade instant.
    if (execSpeed_ && execSpeed_->getMode() != ExecSpeedMode::Off)
        duration = 0;
    screenArea_->fadeScreen(colour, fromColour, duration);
    // The command waits only when the fade runs on this area's effector and that effector is not
    // idle; otherwise it finishes at once.
    if (screenArea_->ownsEffector() && screenArea_->getEffector()->getState() != ImageEffector::kIdle) {
        waitForEnd();
        return;
    }
    finishCommand(true);
}

} // namespace qel
