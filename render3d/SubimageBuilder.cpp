/*
 * Packs many small images into shared square page images and records where each id landed, as page
 * texture plus normalized coordinates. RectPacker keeps a list of possibly overlapping free
 * rectangles per page and places each request first-fit. SubimageBuilder::addImage tries each page
 * in creation order and makes a new page when none has room. Each page marks itself dirty when it
 * changes, and uploadPages turns dirty pages into textures. resolveSubimages then writes one
 * SubimageInfo per id and forgets the ids, while the pages and their packed contents stay.
 * uploadPages has to run before resolveSubimages, because a page has no texture until its first
 * successful upload.
 */
#include "render3d/SubimageBuilder.h"

#include "image/ImageMemory.h"
#include "render3d/RenderDevice.h"

#include <algorithm>

namespace nuvo::d3d {

namespace {

bool overlaps(const PackedRect& a, const PackedRect& b)
{
    // The comparisons are strict, so rectangles that only share an edge do not overlap.
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

} // namespace

RectPacker::RectPacker(int32_t width, int32_t height) : free_{{0, 0, width, height}}, width_(width), height_(height)
{
}

const PackedRect* RectPacker::findFreeRect(int32_t width, int32_t height) const
{
    // The first fit in list order, not the best fit, so the order of free_ decides placement.
    for (const auto& f : free_)
        if (f.width >= width && f.height >= height)
            return &f;
    return nullptr;
}

PackedRect RectPacker::insert(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return {};
    const PackedRect* f = findFreeRect(width, height);
    if (!f)
        return {};
    const PackedRect placed{f->x, f->y, width, height};
    used_.push_back(placed);
    // Every free rectangle that the placed one cuts into is replaced, so no free rectangle
    // overlaps used space afterwards.
    splitFreeRects(placed);
    return placed;
}

void RectPacker::splitFreeRects(const PackedRect& placed)
{
    std::vector<PackedRect> added;
    std::vector<PackedRect> kept;
    for (const auto& f : free_) {
        if (!overlaps(f, placed)) {
            kept.push_back(f);
            continue;
        }
        // Up to four strips are cut from an overlapping free rectangle: left and right strips at
        // full height, top and bottom strips at full width, so the strips overlap one another. For
        // example, free {0,0,512,512} with {0,0,10,20} placed gives right {10,0,502,512} and
        // bottom {0,20,512,492}.
        if (f.x < placed.x)
            added.push_back({f.x, f.y, placed.x - f.x, f.height});
        if (placed.right() < f.right())
            added.push_back({placed.right(), f.y, f.right() - placed.right(), f.height});
        if (f.y < placed.y)
            added.push_back({f.x, f.y, f.width, placed.y - f.y});
        if (placed.bottom() < f.bottom())
            added.push_back({f.x, placed.bottom(), f.width, f.bottom() - placed.bottom()});
    }
    free_ = std::move(kept);
    // Drops every kept rectangle that another kept one contains. When an erased index lies before
    // i, i steps back so it still names the same rectangle.
    for (size_t i = 0; i < free_.size(); ++i) {
        for (size_t j = 0; j < free_.size();) {
            if (i != j && free_[i].contains(free_[j])) {
                free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(j));
                if (j < i)
                    --i;
            } else {
                ++j;
            }
        }
    }
    // A new strip is dropped when a rectangle already in the list contains it.
    for (const auto& r : added)
        addFreeRect(r);
}

void RectPacker::addFreeRect(const PackedRect& rect)
{
    for (const auto& f : free_)
        if (f.contains(rect))
            return;
    free_.push_back(rect);
}

SubimageBuilder::SubimageTexture::SubimageTexture(int32_t width, int32_t height)
    : packer_(width, height), image_(image::createImageBARGB(width, height, true))
{
}

std::pair<PackedRect, bool> SubimageBuilder::SubimageTexture::addImage(const image::Image& image)
{
    // An image larger than the page itself is refused before any packing is tried.
    if (image.width < 0 || image.height < 0 || image.width > image_->width || image.height > image_->height)
        return {{}, false};
    // Two extra pixels on each axis give a one-pixel margin on every side. For example, a 30x20
    // image placed at {0,0,32,22} is drawn at (1,1), and the returned rect is {1,1,30,20}, margin
    // excluded.
    const PackedRect r = packer_.insert(image.width + 2, image.height + 2);
    if (r.isEmpty())
        return {{}, false};
    dirty_ = true;
    image_->copyWithAlpha(&image, r.x + 1, r.y + 1, -image.originX, -image.originY, image.width, image.height, 255);
    return {{r.x + 1, r.y + 1, image.width, image.height}, true};
}

void SubimageBuilder::SubimageTexture::upload(RenderDevice& device)
{
    if (!dirty_)
        return;
    // dirty_ is cleared only after a texture was made or refilled, so a failed upload is tried
    // again on the next uploadPages.
    if (!texture_) {
        texture_ = device.createTextureFromImage(image_, 1);
        if (!texture_)
            return;
    } else if (!texture_->restoreContent()) {
        return;
    }
    dirty_ = false;
}

SubimageBuilder::SubimageBuilder() = default;
SubimageBuilder::~SubimageBuilder() = default;

void SubimageBuilder::reserveId(int32_t id)
{
    if (id < 0)
        return;
    // The id table and the count only ever grow up to the last resolve. For example, reserving id
    // 7 makes them at least 8 long.
    const size_t needed = static_cast<size_t>(id) + 1;
    if (idSet_.size() < needed)
        idSet_.resize(needed, false);
    if (idCount_ < needed)
        idCount_ = static_cast<uint32_t>(needed);
}

void SubimageBuilder::markId(int32_t id)
{
    if (id < 0)
        return;
    reserveId(id);
    idSet_[static_cast<size_t>(id)] = true;
}

bool SubimageBuilder::isMarked(int32_t id) const
{
    return id >= 0 && static_cast<size_t>(id) < idSet_.size() && idSet_[static_cast<size_t>(id)];
}

std::shared_ptr<SubimageBuilder::SubimageTexture> SubimageBuilder::newPage(int32_t width, int32_t height)
{
    int32_t side = 1;
    const int32_t wanted = std::max(width, height);
    // Finds the smallest power of two not below the larger side, stopping at 1024, then clamps the
    // result to 512..1024. For example, 302 gives 512, 602 gives 1024, and 12 grows to 512.
    while (side < wanted && side < 1024)
        side *= 2;
    side = std::clamp(side, 512, 1024);
    auto page = std::make_shared<SubimageTexture>(side, side);
    pages_.push_back(page);
    return page;
}

void SubimageBuilder::addImage(const image::Image* image, int32_t id)
{
    if (!image || id < 0)
        return;
    // Earlier pages are tried first, so gaps left on old pages are filled before a new page is
    // made.
    for (const auto& page : pages_) {
        if (auto [rect, placed] = page->addImage(*image); placed) {
            entries_.push_back({id, page, rect, image->originX, image->originY});
            markId(id);
            return;
        }
    }
    // An image wider or higher than the largest page would not fit one.
    if (int64_t{image->width} + 2 > 1024 || int64_t{image->height} + 2 > 1024)
        return;
    auto page = newPage(image->width + 2, image->height + 2);
    if (auto [rect, placed] = page->addImage(*image); placed) {
        entries_.push_back({id, page, rect, image->originX, image->originY});
        markId(id);
    }
}

void SubimageBuilder::uploadPages(RenderDevice& device)
{
    for (const auto& page : pages_)
        page->upload(device);
}

void SubimageBuilder::resolveSubimages(std::vector<SubimageInfo>& out)
{
    // out is grown to cover every id but never shrunk. Ids with no entry since the last resolve
    // keep whatever out already held.
    if (out.size() < idCount_)
        out.resize(idCount_);
    for (const auto& e : entries_) {
        if (static_cast<size_t>(e.id) >= out.size())
            continue;
        const auto& pageImage = *e.page->getImage();
        const float pw = static_cast<float>(pageImage.width);
        const float ph = static_cast<float>(pageImage.height);
        SubimageInfo& info = out[static_cast<size_t>(e.id)];
        info.width = e.rect.width;
        info.height = e.rect.height;
        info.originX = e.originX;
        info.originY = e.originY;
        // Texture pointer is read now, so it is null for a page that has not been uploaded
        // successfully yet.
        info.texture = e.page->getTexture();
        // Coordinates are normalized by the page size. For example, rect {1,1,30,20} on a 512 page
        // gives u = 1/512 ≈ 0.00195 and uWidth = 30/512 ≈ 0.0586.
        info.u = static_cast<float>(e.rect.x) / pw;
        info.v = static_cast<float>(e.rect.y) / ph;
        info.uWidth = static_cast<float>(e.rect.width) / pw;
        info.vHeight = static_cast<float>(e.rect.height) / ph;
    }
    // Only the entries and ids are forgotten. Pages keep their images and packers, so later images
    // pack around the earlier ones.
    entries_.clear();
    idCount_ = 0;
    idSet_.clear();
}

} // namespace nuvo::d3d
