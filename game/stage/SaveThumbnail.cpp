/*
 * Builds the save thumbnail from the game manager's field image, stretched over the whole
 * thumbnail, and otherwise uses the base class's screen-area capture.
 */
#include "game/stage/SaveThumbnail.h"

#include "game/stage/GameManager.h"
#include "image/ImageMemory.h"

namespace ro2 {

nuvo::image::ImagePtr Ro2ContextSummarizerThumbnail::captureImage()
{
    nuvo::image::ImagePtr picture;
    if (gameManager_)
        picture = gameManager_->captureFieldImage();
    // An empty picture or thumbnail size falls back to the base capture rather than stretching.
    if (!picture || picture->width <= 0 || picture->height <= 0 || getWidth() <= 0 || getHeight() <= 0)
        return ContextSummarizerThumbnail::captureImage();
    auto thumbnail = nuvo::image::createImageBRGB(getWidth(), getHeight());
    thumbnail->stretchDraw(picture.get(), 0, 0, getWidth(), getHeight(), 0, 0, picture->width, picture->height,
                           255);
    return thumbnail;
}

} // namespace ro2
