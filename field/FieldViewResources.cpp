// The field view's own resources: the theme's, the shared models and the
// rainbow texture found by name, the sprite archive, the gauges and the
// offscreen target.
#include "field/FieldView.h"

#include "image/IarReader.h"
#include "render3d/RenderDevice.h"
#include "render3d/ResourceLoading.h"

#include <algorithm>

namespace lumo {

namespace {

constexpr const char* kSpriteArchiveName = "img/actgame";
constexpr const char* kSpriteArchiveSuffix = ".iar";
// The display's sprites and the player's frames, loaded with the archive.
constexpr int kFirstSpriteIds = 230;

} // namespace

bool FieldView::loadResources(nuvo::d3d::RenderDevice& device)
{
    if (!theme_)
        setVisualTheme({});
    if (theme_ && !theme_->loadResources(device, *this))
        return false;

    nuvo::util::ContentContext* context = context_.get();
    exitDoor_ = nuvo::d3d::getModelFromContext(context, "mesh/exit_door");
    rainbowTexture_ = nuvo::d3d::getTextureFromContext(context, "texture/rainbow");
    sphere_ = nuvo::d3d::getModelFromContext(context, "mesh/sphere");
    cube_ = nuvo::d3d::getModelFromContext(context, "mesh/cube");

    openSpriteArchive();

    // A gauge whose resources do not load is not shown; the view goes on.
    playerGauge_ = createFieldGauge();
    topGauge_ = createFieldGauge();
    if (playerGauge_ && !playerGauge_->loadResources(device))
        playerGauge_.reset();
    if (topGauge_ && !topGauge_->loadResources(device))
        topGauge_.reset();
    placeGauges();

    offscreen_ = device.createRenderableTexture({static_cast<int32_t>(kScreenWidth), static_cast<int32_t>(kScreenHeight)},
                                                0, 1, nullptr);
    return true;
}

void FieldView::openSpriteArchive()
{
    sprites_.clear();
    spriteArchivePath_.clear();
    spriteArchiveCount_ = 0;
    if (!context_)
        return;
    // The search answers the bare name when no folder holds the file; the
    // count below then fails as for a damaged archive.
    spriteArchivePath_ = nuvo::util::findFileInLoadPath(kSpriteArchiveSuffix, kSpriteArchiveName, context_.get());
    if (spriteArchivePath_.empty())
        return;
    nuvo::image::ImageReadFailure failure;
    const int count = nuvo::image::countIarImageFile(spriteArchivePath_.c_str(), failure);
    if (count < 0) {
        nuvo::image::reportImageReadFailure(spriteArchivePath_, 0, std::string(), failure);
        spriteArchivePath_.clear();
        return;
    }
    // The table grows as ids are packed, so a damaged count that claims far
    // more images than the file holds costs nothing up front.
    spriteArchiveCount_ = count;
    sprites_.assign(static_cast<size_t>(std::min(count, kFirstSpriteIds)), SpriteEntry{});
    loadSpriteImages(0, 49);
    loadSpriteImages(50, kFirstSpriteIds - 1);
}

void FieldView::loadSpriteImages(int first, int last)
{
    if (last < first || spriteArchivePath_.empty())
        return;
    // Past the archive's last image nothing can be read, so no room is made
    // for those ids.
    last = std::min(last, spriteArchiveCount_ - 1);
    first = std::max(first, 0);
    if (last < first)
        return;
    packer_.reserveId(last);
    nuvo::image::ImageReadFailure failure;
    for (int id = first; id <= last; ++id) {
        if (getSprite(id) || packer_.isMarked(id))
            continue;
        const nuvo::image::ImagePtr image = nuvo::image::readIarImageFile(spriteArchivePath_.c_str(), id, failure);
        if (image)
            packer_.addImage(image.get(), id);
        else
            nuvo::image::reportImageReadFailure(spriteArchivePath_, id, std::string(), failure);
    }
}

} // namespace lumo
