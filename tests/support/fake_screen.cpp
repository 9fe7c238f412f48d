/*
 * Backs the fake screen with an ARGB image, records each transfer, and drains the message pump for
 * tests.
 */
#include "tests/support/fake_screen.h"

#include "image/ImageMemory.h"
#include "platform/core/Message.h"

namespace testsupport {

FakeScreen::FakeScreen(int w, int h, bool withInput) : width(w), height(h), hasInput(withInput)
{
    // The image is at least 1 by 1, while getWidth and getHeight report the sizes as given.
    image = nuvo::image::createImageBARGB(w > 0 ? w : 1, h > 0 ? h : 1, true);
}

void FakeScreen::transfer()
{
    transfers.push_back(pending);
    pending.clear();
    fullRepaint = false;
}

int dispatchPostedMessages()
{
    int n = 0;
    auto* pump = nuvo::core::MessagePump::getInstance();
    // With no pump instance nothing is dispatched and 0 is returned.
    while (pump && pump->dispatchOne())
        ++n;
    return n;
}

} // namespace testsupport
