// The "thumbnail" item of the game's save summaries. A running stage is drawn
// by the render device, not by the 2D component tree, so while a game scene
// exists the picture is the field view's, scaled to the thumbnail size (the
// 2D layers shown over the stage are not in it); otherwise it is the picture
// of the screen area, as the engine takes it.
#pragma once

#include "player/ContextSummarizerThumbnail.h"

#include <memory>

namespace ro2 {

class Ro2GameManager;

class Ro2ContextSummarizerThumbnail : public qel::ContextSummarizerThumbnail {
public:
    Ro2ContextSummarizerThumbnail(nuvo::imagecompo::Component* screenArea, int width, int height,
                                  std::shared_ptr<Ro2GameManager> gameManager)
        : ContextSummarizerThumbnail(screenArea, width, height), gameManager_(std::move(gameManager))
    {
    }

    nuvo::image::ImagePtr captureImage() override;

    const std::shared_ptr<Ro2GameManager>& getGameManager() const { return gameManager_; }

private:
    std::shared_ptr<Ro2GameManager> gameManager_;
};

} // namespace ro2
