// A screen for the component tree without a display: an ARGB image, a busy
// flag, a full-repaint flag and a record of the transfers and presents, with
// an input source whose pointer and keys the test sets.
#pragma once

#include "image/Image.h"
#include "platform/math/Rect.h"
#include "ui/screen2d/Screen2D.h"

#include <set>
#include <vector>

namespace testsupport {

class FakeScreenInput : public nuvo::screen2d::Screen2DInput {
public:
    nuvo::math::Point getPointerPosition() override { return pointer; }
    bool isKeyDown(int32_t keyCode) override { return keysDown.count(keyCode) != 0; }
    void requestPointerPosition(int32_t x, int32_t y) override { requested.emplace_back(x, y); }

    nuvo::math::Point pointer;
    std::set<int32_t> keysDown;
    std::vector<nuvo::math::Point> requested;
};

class FakeScreen : public nuvo::screen2d::Screen2D {
public:
    FakeScreen(int width, int height, bool withInput = true);

    nuvo::image::ImagePtr getImage() override { return image; }
    bool isBusy() override { return busy; }
    bool needsFullRepaint() override { return fullRepaint; }
    void addTransferRect(int32_t x, int32_t y, int32_t w, int32_t h) override { pending.emplace_back(x, y, w, h); }
    void clearTransferRects() override { pending.clear(); }
    // Records the added areas (empty: the whole image) and clears the full-repaint request.
    void transfer() override;
    void present() override { ++presents; }
    bool supportsTransferRects() override { return partialTransfers; }
    int32_t getWidth() override { return width; }
    int32_t getHeight() override { return height; }
    nuvo::screen2d::Screen2DInput* getInput() override { return hasInput ? &input : nullptr; }

    int width;
    int height;
    bool hasInput;
    bool busy = false;
    bool fullRepaint = false;
    bool partialTransfers = true;
    int presents = 0;
    nuvo::image::ImagePtr image;
    FakeScreenInput input;
    std::vector<nuvo::math::Rect> pending;
    // One entry per transfer: the areas copied, empty for the whole image.
    std::vector<std::vector<nuvo::math::Rect>> transfers;
};

// Dispatches every posted message; the number dispatched.
int dispatchPostedMessages();

} // namespace testsupport
