// The screen transition player: it keeps the picture of a component before a
// change, the picture after it and the picture shown meanwhile, and draws a
// transition effect between them step by step from a timer task. One
// effector serves the graph area and the screen area; at most one of them
// owns it at a time. Main thread only.
#pragma once

#include "image/Image.h"
#include "platform/core/TimerTask.h"

#include <cstdint>
#include <functional>

namespace nuvo::imagecompo {
class Component;
}

namespace qel {

class ImageEffector : public nuvo::core::TimerTask {
public:
    enum State : int32_t { kIdle = 0, kRunning = 1, kPaused = 2 };

    // The three pictures have the given size (the screen's).
    ImageEffector(int32_t width, int32_t height);
    ~ImageEffector() override;

    void run() override;

    // The owner: null when the effector is free.
    nuvo::imagecompo::Component* getComponent() const { return component_; }
    // Takes the effector for the component when it is free; true when the
    // component owns it afterwards.
    bool acquire(nuvo::imagecompo::Component* owner);
    // Unfreezes and gives the effector up, when owner owns it.
    void release(nuvo::imagecompo::Component* owner);

    // Paints the owner and its subtree into the old or new picture.
    bool captureBefore() { return captureComponent(*beforeImage_, beforeReady_); }
    bool captureAfter() { return captureComponent(*afterImage_, afterReady_); }
    void clearBeforeToBlack();
    void showBefore();
    void freeze();
    void unfreeze();
    void setRuleImage(const nuvo::image::ImagePtr& image, int32_t softness);

    // Steps of a kind: -1 for time-based kinds (one step per millisecond).
    int32_t getFixedStepCount(int32_t kind) const;
    void startSteps(int32_t kind, int32_t timedSteps);
    void begin(int32_t kind, int32_t durationMs);
    // Draws step index (-1: the next one); true when the effect has ended.
    bool step(int32_t index);
    void stop();
    void finish();
    void pause();
    void resume();
    // Draws the frame composed at paint time into the owner's paint target.
    void paint(nuvo::image::Image& target);
    // What an owner's own drawing does while it owns the effector: true when
    // it drew the effect's picture (or a capture runs and the owner must draw
    // its normal content, false).
    bool paintOwner(nuvo::image::Image& target);

    // Called once when the running effect finishes; cleared then.
    void setOnFinished(std::function<void()> callback) { onFinished_ = std::move(callback); }

    bool isFrozen() const { return frozen_; }
    bool isCapturing() const { return capturing_; }
    bool isPaintTime() const { return paintTime_; }
    bool isActive() const { return active_; }
    bool isBeforeReady() const { return beforeReady_; }
    bool isAfterReady() const { return afterReady_; }
    int32_t getState() const { return state_; }
    int32_t getKind() const { return kind_; }
    int32_t getStepCount() const { return stepCount_; }
    int32_t getCurrentStep() const { return currentStep_; }
    int32_t getPreviousStep() const { return previousStep_; }
    int32_t getIntervalMs() const { return intervalMs_; }
    int32_t getElapsedMs() const { return elapsedMs_; }
    bool isStepBased() const { return stepBased_; }
    int32_t getWidth() const { return width_; }
    int32_t getHeight() const { return height_; }
    const nuvo::image::ImagePtr& getBeforeImage() const { return beforeImage_; }
    const nuvo::image::ImagePtr& getAfterImage() const { return afterImage_; }
    const nuvo::image::ImagePtr& getDisplayImage() const { return displayImage_; }
    const nuvo::image::ImagePtr& getRuleMask() const { return ruleMask_; }

private:
    bool captureComponent(nuvo::image::Image& image, bool& ready);
    void drawFrame();
    void invalidateOwner();
    void invalidateOwner(int32_t x, int32_t y, int32_t w, int32_t h);
    // afterImage (x, y, w, h) from (sx, sy) onto the display picture.
    void drawNew(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy);
    void drawNew(int32_t x, int32_t y, int32_t w, int32_t h) { drawNew(x, y, w, h, x, y); }
    void drawOld(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy);
    void drawBlack();
    void stretchFrom(const nuvo::image::Image* src, int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx,
                     int32_t sy, int32_t sw, int32_t sh);
    // A row of a shaking kind: moved by d, from the old or new picture.
    void drawShiftedRow(bool fromNew, int32_t y, int32_t d);
    void drawSpiralTile(int32_t s);
    void drawStripes(int32_t x, int32_t dx, bool columns);

    nuvo::imagecompo::Component* component_ = nullptr;
    nuvo::image::ImagePtr beforeImage_, afterImage_, displayImage_;
    bool frozen_ = false;
    bool beforeReady_ = false;
    bool afterReady_ = false;
    bool capturing_ = false;
    bool savedOpaque_ = false;
    bool savedChildrenVisible_ = true;
    bool paintTime_ = false;
    bool active_ = false;
    int32_t kind_ = -1;
    int32_t stepCount_ = 0;
    int32_t currentStep_ = 0;
    int32_t previousStep_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    nuvo::image::ImagePtr ruleImage_;
    int32_t softness_ = 0;
    nuvo::image::ImagePtr ruleMask_;
    int32_t state_ = kIdle;
    bool stepBased_ = true;
    int32_t intervalMs_ = 0;
    int32_t elapsedMs_ = 0;
    std::function<void()> onFinished_;
};

} // namespace qel
