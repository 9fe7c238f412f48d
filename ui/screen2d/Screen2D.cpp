/*
 * Keeps the listener list of a screen input, adding through appendUnique and removing through
 * eraseValue.
 */
#include "ui/screen2d/Screen2D.h"

#include "platform/util/Vectors.h"

namespace nuvo::screen2d {

void Screen2DInput::addListener(Screen2DInputListener* listener)
{
    nuvo::util::appendUnique(listeners, listener);
}

void Screen2DInput::removeListener(Screen2DInputListener* listener)
{
    nuvo::util::eraseValue(listeners, listener);
}

} // namespace nuvo::screen2d
