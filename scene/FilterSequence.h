// The ordered chain of filters of one image-based layer. It numbers its
// filters by id, orders them by a key, maps a range of layer channels onto each
// filter's parameters, and filters the layer's image lazily: apply prepares an
// output of the right extent, renderArea computes the pixels of an area just
// before it is drawn and keeps them until the next apply.
#pragma once

#include "image/ImageBARGB.h"
#include "scene/ImageFilter.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <utility>
#include <vector>

namespace nuvo::io {
class InputStream;
class OutputStream;
} // namespace nuvo::io

namespace qel {
class ZetReader;
}

namespace qel::imagefilter {

class FilterSequence {
public:
    struct Entry {
        int32_t id;
        int32_t order;
        FilterPtr filter;
        // The filter owns the channels [firstChannel, firstChannel + parameter count).
        int32_t firstChannel;
    };

    // Nothing for an empty filter; otherwise replaces every entry of the id and
    // inserts the new one after all entries of smaller or equal order.
    void add(const FilterPtr& filter, int32_t id, int32_t order, int32_t firstChannel);
    void remove(int32_t id);
    void clear();
    bool hasFilter(int32_t id) const;
    // The largest id plus 1 (wrapping); 0 when empty.
    int32_t nextId() const;
    // The largest first channel + parameter count, at least 100.
    int32_t nextFreeChannel() const;
    // Parameter index of the first entry of the id; whether the id exists.
    bool setParamById(int32_t id, int32_t index, int32_t value);
    // The parameter of the first entry whose channels hold the channel;
    // whether there is one.
    bool setParamByChannel(uint32_t channel, int32_t value);
    // (value, found); value 0 when not found.
    std::pair<int32_t, bool> getParamByChannel(uint32_t channel) const;
    const LayerChannelInfo* getParamInfoByChannel(uint32_t channel) const;

    // Prepares the output for a new input (or new filters) and returns it: the
    // input itself when no filter has work, a covering filter's image, or a
    // work image of the filtered extent whose pixels renderArea computes. An
    // output over the size limit of the layer images is empty.
    nuvo::image::ImagePtr apply(const nuvo::image::ImagePtr& input);
    // Computes the pixels of the area (image coordinates) that are not yet valid.
    void renderArea(int32_t x, int32_t y, int32_t width, int32_t height);

    const std::vector<Entry>& getEntries() const { return entries_; }
    bool isChanged() const { return changed_; }
    void setChanged(bool changed) { changed_ = changed; }
    const nuvo::image::ImagePtr& getOutput() const { return output_; }
    // The area of the work image already computed (image coordinates).
    const Extent& getValidExtent() const { return valid_; }

private:
    const Entry* findByChannel(uint32_t channel) const;
    // Computes one area (image coordinates, inside the work image).
    void computeArea(const Extent& area);

    std::vector<Entry> entries_;
    // The extent of each entry's whole input as apply worked it out.
    std::vector<Extent> inputExtents_;
    bool changed_ = false;
    nuvo::image::ImagePtr lastInput_;
    boost::shared_ptr<nuvo::image::ImageBARGB> work_;
    Extent valid_;
    nuvo::image::ImagePtr output_;
};

using FilterSequencePtr = boost::shared_ptr<FilterSequence>;

// The record: count, then per entry id, order, first channel, type name,
// parameter count and each parameter as a kind byte and a number or, for
// resource parameters, the resource's name.
void saveFilterSequence(nuvo::io::OutputStream& out, const FilterSequence& sequence, const ZetReader* zetReader);
// A new sequence; null when a type name is unknown. A short record or an
// unknown resource name throws IOFormatException.
FilterSequencePtr loadFilterSequence(ZetReader* zetReader, nuvo::io::InputStream& in);

} // namespace qel::imagefilter
