/*
 * Holds one layer's filters in order of their order key and runs them on the layer image in two
 * steps. apply walks the entries forward, records each one's input extent and prepares the output.
 * That output is the input unchanged, the image of the last covering filter, or an empty work
 * image sized to the filtered extent. renderArea then fills parts of the work image on demand and
 * grows a single valid rectangle. For each part, computeArea works back from the last filter to
 * find what each stage needs, then runs the stages forward over just those areas. Layer channels
 * map onto filter parameters through each entry's channel range, and the sequence can be saved to
 * a record and loaded back.
 */
#include "scene/FilterSequence.h"

#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "scene/LayerImageLimits.h"
#include "script/ZetReader.h"

#include <boost/make_shared.hpp>

#include <algorithm>

namespace qel::imagefilter {

using nuvo::image::Image;
using nuvo::image::ImagePtr;

namespace {

// Image-coordinate rectangle of an extent that lies inside an image (so it fits 32 bits).
struct Box {
    int x, y, w, h;
};

Box boxOf(const Extent& e) { return {int(e.left()), int(e.top()), int(e.w), int(e.h)}; }

void clearArea(Image& image, const Extent& area)
{
    const Box b = boxOf(area);
    // Replaces the pixels with 0 instead of blending, so the area becomes transparent.
    image.fillRectReplace(b.x, b.y, b.w, b.h, 0);
}

} // namespace

void FilterSequence::add(const FilterPtr& filter, int32_t id, int32_t order, int32_t firstChannel)
{
    if (!filter)
        return;
    // Any entry with the same id is removed first, so the id appears once after add.
    std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
    // upper_bound places the new entry after every entry of equal order. With orders 1, 3, 3, 5, a
    // new 3 goes before the 5, so entries of equal order keep the order in which they were added.
    auto at = std::upper_bound(entries_.begin(), entries_.end(), order,
                               [](int32_t o, const Entry& e) { return o < e.order; });
    entries_.insert(at, Entry {id, order, filter, firstChannel});
    changed_ = true;
}

void FilterSequence::remove(int32_t id)
{
    // changed_ is set only when an entry was actually removed.
    if (std::erase_if(entries_, [id](const Entry& e) { return e.id == id; }) > 0)
        changed_ = true;
}

void FilterSequence::clear()
{
    // Clearing an empty sequence leaves changed_ as it is.
    if (!entries_.empty())
        changed_ = true;
    entries_.clear();
}

bool FilterSequence::hasFilter(int32_t id) const
{
    return std::any_of(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
}

int32_t FilterSequence::nextId() const
{
    if (entries_.empty())
        return 0;
    int32_t largest = entries_.front().id;
    for (const Entry& e : entries_)
        largest = std::max(largest, e.id);
    // The addition is done in uint32_t and wraps: a largest id of INT32_MAX gives INT32_MIN.
    // Negative ids are compared as signed values.
    return int32_t(uint32_t(largest) + 1u);
}

int32_t FilterSequence::nextFreeChannel() const
{
    int64_t next = 100;
    // The sum is taken in 64 bits and capped at INT32_MAX. Entries with channels 100..102 and
    // 200..201 give 202; an empty sequence gives 100.
    for (const Entry& e : entries_)
        next = std::max<int64_t>(next, int64_t(e.firstChannel) + e.filter->getParamCount());
    return int32_t(std::min<int64_t>(next, INT32_MAX));
}

bool FilterSequence::setParamById(int32_t id, int32_t index, int32_t value)
{
    for (Entry& e : entries_) {
        if (e.id == id) {
            // The id counts as found even when setParam reports no change; changed_ follows only
            // setParam's result.
            if (e.filter->setParam(index, value))
                changed_ = true;
            return true;
        }
    }
    return false;
}

const FilterSequence::Entry* FilterSequence::findByChannel(uint32_t channel) const
{
    for (const Entry& e : entries_) {
        // Compared in 64 bits, so neither a channel above INT32_MAX nor firstChannel plus the
        // count can wrap. When ranges overlap, the first entry in order wins.
        if (int64_t(channel) >= e.firstChannel && int64_t(channel) < int64_t(e.firstChannel) + e.filter->getParamCount())
            return &e;
    }
    return nullptr;
}

bool FilterSequence::setParamByChannel(uint32_t channel, int32_t value)
{
    const Entry* e = findByChannel(channel);
    if (!e)
        return false;
    // The parameter index is the offset into the range: with first channel 100, channel 102 sets
    // parameter 2.
    if (e->filter->setParam(int32_t(int64_t(channel) - e->firstChannel), value))
        changed_ = true;
    return true;
}

std::pair<int32_t, bool> FilterSequence::getParamByChannel(uint32_t channel) const
{
    const Entry* e = findByChannel(channel);
    if (!e)
        return {0, false};
    return {e->filter->getParam(int32_t(int64_t(channel) - e->firstChannel)), true};
}

const LayerChannelInfo* FilterSequence::getParamInfoByChannel(uint32_t channel) const
{
    const Entry* e = findByChannel(channel);
    return e ? e->filter->getParamInfo(int32_t(int64_t(channel) - e->firstChannel)) : nullptr;
}

ImagePtr FilterSequence::apply(const ImagePtr& input)
{
    ImagePtr current = input;
    Extent extent = extentOf(input.get());
    bool work = false;
    inputExtents_.clear();
    // Each entry's input extent is recorded before the entry is checked, no-ops included, so
    // inputExtents_ lines up with entries_ for computeArea.
    for (const Entry& e : entries_) {
        const Filter& f = *e.filter;
        inputExtents_.push_back(extent);
        if (f.isNoOp())
            continue;
        // A covering filter replaces everything before it: its image becomes the output and
        // earlier pending work is dropped. A later working filter turns work back on.
        if (f.isFullCover()) {
            current = f.getImage();
            extent = extentOf(current.get());
            work = false;
        } else {
            current.reset();
            // A working filter changes only the extent here; its pixels come later, from
            // renderArea.
            extent = f.getOutputRect(extent);
            work = true;
        }
    }
    // Nothing of the new output is computed yet.
    valid_ = {};
    // The old work image goes before a new one is made.
    output_.reset();
    work_.reset();
    lastInput_.reset();
    if (work) {
        // An empty extent or one over the size limit leaves nothing to draw.
        work_ = extent.empty() ? nullptr : createLayerImage(extent.w, extent.h, extent.x, extent.y);
        // The input is kept only when there is a work image to fill from it.
        lastInput_ = work_ ? input : nullptr;
        output_ = work_;
    } else {
        lastInput_.reset();
        work_.reset();
        output_ = current;
    }
    return output_;
}

void FilterSequence::renderArea(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Without a work image there is nothing to compute. That is the case with no working filter,
    // or with an empty or oversized extent.
    if (!work_)
        return;
    // The area is cut to the work image, and an area that is already valid costs nothing.
    const Extent area = intersect(extentOfArea(x, y, width, height), extentOf(work_.get()));
    if (area.empty() || contains(valid_, area))
        return;
    const Extent bounds = unite(area, valid_);
    if (valid_.empty()) {
        computeArea(bounds);
    } else {
        // The valid rectangle grows to the bounding box; only the bands
        // around it are computed, so each pixel is computed once.
        const int64_t left = bounds.left(), top = bounds.top();
        const int64_t right = left + bounds.w, bottom = top + bounds.h;
        const int64_t vl = valid_.left(), vt = valid_.top(), vr = vl + valid_.w, vb = vt + valid_.h;
        // Example: valid (10, 10, 20, 20) and area (25, 5, 20, 10) give bounds (10, 5, 35, 25).
        // Only the top band (10, 5, 35, 5) and the right band (30, 10, 15, 20) are computed. The
        // bottom and left bands have no height or width and are skipped. Pixels of the bounds
        // outside the area are computed too, so valid_ stays one rectangle.
        const Extent bands[4] = {extentOfArea(left, top, bounds.w, vt - top),
                                 extentOfArea(left, vb, bounds.w, bottom - vb),
                                 extentOfArea(left, vt, vl - left, valid_.h),
                                 extentOfArea(vr, vt, right - vr, valid_.h)};
        for (const Extent& band : bands) {
            if (!band.empty())
                computeArea(band);
        }
    }
    valid_ = bounds;
}

void FilterSequence::computeArea(const Extent& area)
{
    const size_t n = entries_.size();
    // needed[k]: what is needed of the output of the entry before the k-th
    // visited one; the walk goes back from the last entry.
    std::vector<Extent> needed {area};
    size_t start = 0;
    ImagePtr startImage = lastInput_;
    // The backward walk stops at a covering filter, whose image becomes the start. It also stops
    // at a filter whose output for the needed input is empty, which leaves no start image.
    // Otherwise it runs to the first entry and starts from the input kept by apply. No-op entries
    // pass the need on unchanged.
    for (size_t i = n; i-- > 0;) {
        const Filter& f = *entries_[i].filter;
        if (f.isNoOp()) {
            needed.push_back(needed.back());
            continue;
        }
        if (f.isFullCover()) {
            startImage = f.getImage();
            start = i + 1;
            break;
        }
        const Extent in = f.getInputRect(needed.back());
        if (f.getOutputRect(in).empty()) {
            startImage.reset();
            start = i + 1;
            break;
        }
        needed.push_back(in);
    }
    size_t end = n;
    // Trailing no-ops are dropped, so the last real stage writes straight into the work image.
    while (end > start && entries_[end - 1].filter->isNoOp())
        --end;

    if (start == end) {
        // Nothing to run: the starting image as it is, transparent where it
        // does not reach.
        if (!isDrawableSource(startImage.get()) || !contains(extentOf(startImage.get()), area))
            clearArea(*work_, area);
        if (isDrawableSource(startImage.get())) {
            const Box b = boxOf(area);
            nuvo::image::ClipRectSaver clip(*work_, b.x, b.y, b.w, b.h);
            const Image& s = *startImage;
            // The clip limits the copy to the area, so only those pixels of the work image change.
            work_->copyWithAlpha(&s, -s.originX, -s.originY, -s.originX, -s.originY, s.width, s.height, 255);
        }
        return;
    }

    ImagePtr running = startImage;
    for (size_t j = start; j < end; ++j) {
        // Each stage pops one need, mirroring the backward walk, which pushed one need per entry
        // from the end down to start. needed.back() is then what later stages need of this stage's
        // output.
        needed.pop_back();
        const Extent& wanted = needed.back();
        Filter& f = *entries_[j].filter;
        if (f.isNoOp())
            continue;
        if (f.isFullCover()) {
            running = f.getImage();
            continue;
        }
        // The stage's whole input; the running image may be cut to what is needed.
        const Extent whole = inputExtents_.size() == n ? inputExtents_[j] : extentOf(running.get());
        // The stage computes only the part of its output that is both needed and producible from
        // its whole input.
        const Extent target = intersect(f.getOutputRect(whole), wanted);
        if (j + 1 == end) {
            // The last stage writes straight into the work image; what it does
            // not reach stays transparent.
            if (!contains(target, area))
                clearArea(*work_, area);
            if (target.empty())
                return;
            const Box b = boxOf(target);
            nuvo::image::ClipRectSaver clip(*work_, b.x, b.y, b.w, b.h);
            // A failed stage leaves its target transparent.
            if (!f.applyPart(*work_, running.get(), whole))
                clearArea(*work_, target);
            return;
        }
        boost::shared_ptr<nuvo::image::ImageBARGB> stage;
        // An empty target or an image over the size limit yields no stage image. The next stage
        // then runs with no input.
        if (!target.empty())
            stage = createLayerImage(target.w, target.h, target.x, target.y);
        if (!stage) {
            running.reset();
            continue;
        }
        if (!f.applyPart(*stage, running.get(), whole))
            clearArea(*stage, target);
        running = stage;
    }
}

// --- Record ------------------------------------------------------------------

void saveFilterSequence(nuvo::io::OutputStream& out, const FilterSequence& sequence, const ZetReader* zetReader)
{
    const auto& entries = sequence.getEntries();
    // The count is written as int32 and read back as uint32.
    nuvo::io::writeInt32(out, int32_t(entries.size()));
    for (const FilterSequence::Entry& e : entries) {
        const Filter& f = *e.filter;
        nuvo::io::writeInt32(out, e.id);
        nuvo::io::writeInt32(out, e.order);
        nuvo::io::writeInt32(out, e.firstChannel);
        nuvo::io::writeString(out, f.getTypeName());
        const int32_t count = f.getParamCount();
        nuvo::io::writeInt32(out, count);
        for (int32_t i = 0; i < count; ++i) {
            const LayerChannelInfo* info = f.getParamInfo(i);
            // A parameter whose info has a nonzero kind is saved as a resource reference. Without
            // a ZetReader, an empty string is written in its place.
            const bool resource = info && info->kind != 0;
            out.writeByte(resource ? 1 : 0);
            if (!resource)
                nuvo::io::writeInt32(out, f.getParam(i));
            else if (zetReader)
                zetReader->writeResourceRef(out, f.getParam(i));
            else
                nuvo::io::writeString(out, std::string());
        }
    }
}

FilterSequencePtr loadFilterSequence(ZetReader* zetReader, nuvo::io::InputStream& in)
{
    auto sequence = boost::make_shared<FilterSequence>();
    // Entries and parameters are read one at a time: a count never reserves
    // memory, and a short record ends in IOFormatException.
    const uint32_t count = nuvo::io::readUInt32(in);
    for (uint32_t k = 0; k < count; ++k) {
        const int32_t id = nuvo::io::readInt32(in);
        const int32_t order = nuvo::io::readInt32(in);
        const int32_t firstChannel = nuvo::io::readInt32(in);
        const std::string name = nuvo::io::readString(in, kMaxSavedName);
        // An unknown type name ends the load with null and leaves the rest of the record unread.
        FilterPtr filter = createFilter(name, zetReader);
        if (!filter)
            return {};
        const uint32_t params = nuvo::io::readUInt32(in);
        for (uint32_t i = 0; i < params; ++i) {
            int32_t value;
            if (nuvo::io::readByteChecked(in) != 0) {
                if (zetReader) {
                    value = zetReader->readResourceRef(in);
                } else {
                    // Without a ZetReader only an empty name is accepted, and the parameter is set
                    // to -1.
                    if (!nuvo::io::readString(in, kMaxSavedName).empty())
                        throw nuvo::io::IOFormatException();
                    value = -1;
                }
            } else {
                value = nuvo::io::readInt32(in);
            }
            // Parameters past INT32_MAX are still read, so the stream stays in step, but they are
            // not set.
            if (i <= uint32_t(INT32_MAX))
                filter->setParam(int32_t(i), value);
        }
        // add sorts by order and replaces earlier entries of the same id, so a repeated id keeps
        // the last one. It also sets changed_ on the new sequence.
        sequence->add(filter, id, order, firstChannel);
    }
    return sequence;
}

} // namespace qel::imagefilter
