// Packing many small images into a few shared square pages, each image with a
// transparent margin of one pixel, and the record of where each id landed.
#pragma once

#include "image/ImageBARGB.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace nuvo::d3d {

class RenderDevice;
class Texture;

struct PackedRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    int32_t right() const { return x + width; }
    int32_t bottom() const { return y + height; }
    bool isEmpty() const { return width <= 0 || height <= 0; }
    // r lies inside this rectangle (edges may touch).
    bool contains(const PackedRect& r) const
    {
        return r.x >= x && r.y >= y && r.right() <= right() && r.bottom() <= bottom();
    }
    friend bool operator==(const PackedRect&, const PackedRect&) = default;
};

// Maximal-rectangles packer with first fit.
class RectPacker {
public:
    RectPacker(int32_t width, int32_t height);

    // The placed rectangle at the top-left of the first free rectangle that
    // holds it; empty when none does or a size is not positive.
    PackedRect insert(int32_t width, int32_t height);
    const std::vector<PackedRect>& getUsed() const { return used_; }
    const std::vector<PackedRect>& getFree() const { return free_; }

private:
    const PackedRect* findFreeRect(int32_t width, int32_t height) const;
    void splitFreeRects(const PackedRect& placed);
    void addFreeRect(const PackedRect& rect);

    std::vector<PackedRect> used_;
    std::vector<PackedRect> free_;
    int32_t width_;
    int32_t height_;
};

struct SubimageInfo {
    int32_t width = 0;
    int32_t height = 0;
    int32_t originX = 0;
    int32_t originY = 0;
    std::shared_ptr<Texture> texture;
    float u = 0.0f;
    float v = 0.0f;
    float uWidth = 0.0f;
    float vHeight = 0.0f;
};

class SubimageBuilder {
public:
    class SubimageTexture {
    public:
        SubimageTexture(int32_t width, int32_t height);
        // The image's rectangle inside the page and whether it was placed.
        std::pair<PackedRect, bool> addImage(const image::Image& image);
        // A dirty page: its texture made from the page image on the first
        // upload, refilled from it later; the page stays dirty when that fails.
        void upload(RenderDevice& device);

        bool isDirty() const { return dirty_; }
        void setDirty(bool dirty) { dirty_ = dirty; }
        const boost::shared_ptr<image::ImageBARGB>& getImage() const { return image_; }
        const std::shared_ptr<Texture>& getTexture() const { return texture_; }
        void setTexture(std::shared_ptr<Texture> texture) { texture_ = std::move(texture); }

    private:
        bool dirty_ = false;
        RectPacker packer_;
        boost::shared_ptr<image::ImageBARGB> image_;
        std::shared_ptr<Texture> texture_;
    };

    struct Entry {
        int32_t id;
        std::shared_ptr<SubimageTexture> page;
        PackedRect rect;
        int32_t originX;
        int32_t originY;
    };

    SubimageBuilder();
    ~SubimageBuilder();

    // Negative ids are ignored.
    void reserveId(int32_t id);
    void markId(int32_t id);
    bool isMarked(int32_t id) const;
    void reserveEntries(size_t count) { entries_.reserve(count); }
    // Places the image on the first page with room, or on a new page; an
    // image that no page can hold, a null image and a negative id record nothing.
    void addImage(const image::Image* image, int32_t id);
    void uploadPages(RenderDevice& device);
    // Writes the record of every id added since the last resolve, then starts
    // the ids again.
    void resolveSubimages(std::vector<SubimageInfo>& out);

    const std::vector<std::shared_ptr<SubimageTexture>>& getPages() const { return pages_; }
    uint32_t getIdCount() const { return idCount_; }

private:
    std::shared_ptr<SubimageTexture> newPage(int32_t width, int32_t height);

    std::vector<std::shared_ptr<SubimageTexture>> pages_;
    std::vector<Entry> entries_;
    uint32_t idCount_ = 0;
    std::vector<bool> idSet_;
};

} // namespace nuvo::d3d
