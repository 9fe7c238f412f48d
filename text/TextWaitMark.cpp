/*
 * Animates wait marks on text area layers and writes and reads their parameter record. A
 * TextWaitMark takes its frames through addFrame, which widens its rectangle to cover every frame
 * image. start shows it and schedules the timer when it has more than one frame. run then steps
 * the frame by time or by a progress source, and stop cancels the timer and detaches the mark.
 * TextWaitMarkManager::show drops the old marks, resolves the target layer ids, builds and places
 * one mark per text area layer, and only then starts them all.
 */
#include "text/TextWaitMark.h"

#include "platform/io/IOException.h"
#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "scene/ImageResource.h"
#include "script/ZetReader.h"
#include "text/TextAreaLayer.h"

#include <algorithm>
#include <cstdint>

namespace qel {

using nuvo::math::Rect;

namespace {

Rect imageRect(const nuvo::image::Image& image)
{
    // The rectangle is relative to the image origin: a 10x8 image with origin (5, 3) gives (-5,
    // -3, 10, 8), so the component's position is where the origin lands.
    return Rect(-image.originX, -image.originY, image.width, image.height);
}

bool readFlag(nuvo::io::InputStream& in) { return nuvo::io::readByteChecked(in) != 0; }

// Any short read of the record counts as a damaged record.
template <class F>
auto formatRead(F&& read)
{
    try {
        // An IOFormatException passes unchanged, and any other IOException, such as a short read,
        // becomes one, so callers catch a single type.
        return read();
    } catch (const nuvo::io::IOFormatException&) {
        throw;
    } catch (const nuvo::io::IOException&) {
        throw nuvo::io::IOFormatException();
    }
}

} // namespace

// --- The mark ---------------------------------------------------------------------

TextWaitMark::~TextWaitMark() { nuvo::core::cancelTimerTask(this); }

void TextWaitMark::addFrame(int32_t duration, const nuvo::image::ImagePtr& image)
{
    // A frame without an image is still kept, so it takes its turn and its duration in the cycle.
    frames_.emplace_back(image, duration);
    if (!image)
        return;
    const Rect r = imageRect(*image);
    Rect united = r;
    // The first image sets the rectangle alone; later images only widen it.
    if (!rect.isEmpty()) {
        united = rect;
        united.unite(r);
    }
    setRect(united);
}

void TextWaitMark::setProgressSource(const boost::shared_ptr<TextWaitMarkProgress>& progress)
{
    progress_ = progress;
    // Only a weak reference is held. If the source expires, progressDriven_ stays true and run
    // keeps the current frame.
    progressDriven_ = bool(progress);
}

void TextWaitMark::start()
{
    // A mark whose frames have no image has an empty rectangle and stays hidden, though its timer
    // may still run.
    setVisible(rect.width > 0 && rect.height > 0);
    frameIndex_ = 0;
    elapsed_ = 0;
    // A single frame never changes, so it needs no timer.
    if (frames_.size() > 1)
        nuvo::core::scheduleTimerTaskFixedDelay(this, kStepMs, kStepMs);
    invalidate();
}

void TextWaitMark::stop()
{
    nuvo::core::cancelTimerTask(this);
    setVisible(false);
    if (Component* p = getParent())
        p->removeChild(this);
}

void TextWaitMark::run()
{
    if (frames_.size() <= 1) {
        nuvo::core::cancelTimerTask(this);
        return;
    }
    const uint32_t count = uint32_t(frames_.size());
    if (progressDriven_) {
        const boost::shared_ptr<TextWaitMarkProgress> source = progress_.lock();
        if (!source)
            return;
        invalidate();
        const uint32_t progress = uint32_t(source->getProgress());
        // The frame is found by scaling progress to the frame count in 64 bits. With 4 frames,
        // 5000 gives 5000*4/10000 = 2, and 10000 gives 4, which is clamped to the last frame, 3.
        frameIndex_ = std::min<uint32_t>(uint32_t(uint64_t(progress) * count / 10000u), count - 1);
        return;
    }
    // A frame of no time, or of less, passes at each step; time that is
    // never taken off stops growing at the largest count.
    elapsed_ = int32_t(std::min<int64_t>(int64_t(elapsed_) + kStepMs, INT32_MAX));
    // An index past the end falls back to frame 0's duration, and a negative duration counts as 0.
    const int32_t duration = std::max(frames_[frameIndex_ < count ? frameIndex_ : 0].second, 0);
    if (elapsed_ >= duration) {
        invalidate();
        // Leftover time carries into the next frame. With a 50 ms frame, two 33 ms steps give 66,
        // which advances and leaves 16. Each step advances at most one frame.
        elapsed_ -= duration;
        frameIndex_ = frameIndex_ + 1 < count ? frameIndex_ + 1 : 0;
    }
}

void TextWaitMark::drawSelf(nuvo::image::Image& image)
{
    // Guards the case of no frames, where index 0 is already past the end.
    if (frameIndex_ >= frames_.size())
        return;
    const nuvo::image::ImagePtr& frame = frames_[frameIndex_].first;
    if (frame)
        image.draw(frame.get(), -frame->originX, -frame->originY, -frame->originX, -frame->originY, frame->width,
                   frame->height);
}

// --- The record ---------------------------------------------------------------------

void TextWaitMark::writeParams(nuvo::io::OutputStream& out, const TextWaitMarkParams& params, const ZetReader& zet)
{
    // The field order here must match readParams exactly, and the tag lets readParams reject any
    // other record.
    nuvo::io::writeInt32(out, int32_t(kTag));
    nuvo::io::writeBool(out, params.absolute);
    for (int32_t v : {params.x, params.y, params.anchor, params.align, params.offsetY, params.offsetX})
        nuvo::io::writeInt32(out, v);
    nuvo::io::writeInt32(out, int32_t(params.frames.size()));
    for (const auto& [id, duration] : params.frames) {
        zet.writeResourceRef(out, id);
        nuvo::io::writeInt32(out, duration);
    }
    nuvo::io::writeBool(out, params.allTextAreas);
    nuvo::io::writeBool(out, params.selectedTextArea);
    nuvo::io::writeInt32(out, int32_t(params.layerIds.size()));
    for (int32_t id : params.layerIds)
        nuvo::io::writeInt32(out, id);
    nuvo::io::writeBool(out, params.showProgress);
}

TextWaitMarkParams TextWaitMark::readParams(nuvo::io::InputStream& in, const ZetReader& zet)
{
    return formatRead([&] {
        // The tag is written as int32 and read as uint32; the bits are the same.
        if (nuvo::io::readUInt32(in) != kTag)
            throw nuvo::io::IOFormatException();
        TextWaitMarkParams p;
        p.absolute = readFlag(in);
        for (int32_t* v : {&p.x, &p.y, &p.anchor, &p.align, &p.offsetY, &p.offsetX})
            *v = nuvo::io::readInt32(in);
        // The counts come from the file: the lists grow element by element.
        const uint32_t frameCount = nuvo::io::readUInt32(in);
        // The counts are not capped: a damaged count reads until the stream runs short, and that
        // read then becomes an IOFormatException.
        for (uint32_t i = 0; i < frameCount; ++i) {
            const int32_t id = zet.readResourceRef(in);
            const int32_t duration = nuvo::io::readInt32(in);
            p.frames.emplace_back(id, duration);
        }
        p.allTextAreas = readFlag(in);
        p.selectedTextArea = readFlag(in);
        const uint32_t idCount = nuvo::io::readUInt32(in);
        for (uint32_t i = 0; i < idCount; ++i)
            p.layerIds.push_back(nuvo::io::readInt32(in));
        p.showProgress = readFlag(in);
        return p;
    });
}

// --- The manager ----------------------------------------------------------------------

TextWaitMarkManager::TextWaitMarkManager(ZetReader* zetReader, LayerManager* layerManager,
                                         TextAreaLayerSelector* selector)
    : zetReader_(zetReader), layerManager_(layerManager), selector_(selector)
{
}

TextWaitMarkManager::~TextWaitMarkManager() { hide(); }

void TextWaitMarkManager::show(const TextWaitMarkParams& params,
                               const boost::shared_ptr<TextWaitMarkProgress>& progress)
{
    // Each call replaces the previous marks, even when the new parameters yield none.
    hide();
    if (params.frames.empty() || !layerManager_)
        return;
    std::vector<int32_t> ids;
    if (params.allTextAreas) {
        // With allTextAreas set, selectedTextArea and layerIds are ignored.
        for (const auto& [id, info] : layerManager_->getLayers())
            if (info && info->layer &&
                std::string(info->layer->getTypeName()) == textarealayer::TextAreaLayer::kTypeName)
                ids.push_back(id);
    } else {
        if (params.selectedTextArea && selector_) {
            const auto [id, found] = selector_->getSelectedId();
            if (found)
                ids.push_back(id);
        }
        ids.insert(ids.end(), params.layerIds.begin(), params.layerIds.end());
    }
    // Sorting and removing duplicates keeps one mark per layer: selected layer 3 with layerIds {5,
    // 3} gives {3, 5}.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

    for (int32_t id : ids) {
        auto layer = boost::dynamic_pointer_cast<textarealayer::TextAreaLayer>(layerManager_->getLayer(id));
        // Ids that are missing or name a layer that is not a text area are skipped.
        if (!layer)
            continue;
        auto mark = boost::shared_ptr<TextWaitMark>(new TextWaitMark());
        for (const auto& [resource, duration] : params.frames)
            mark->addFrame(duration, loadImageResource(zetReader_, resource));
        // A progress source is used only when the parameters ask for it.
        if (progress && params.showProgress)
            mark->setProgressSource(progress);
        marks_.push_back(mark);
        const Rect& r = mark->getRect();
        // The position uses the size of the mark's rectangle, which covers all of its frames.
        const nuvo::math::Point at =
            layer->getWaitMarkPosition(params.absolute, params.x, params.y, params.anchor, params.align,
                                       params.offsetY, params.offsetX, r.width, r.height);
        mark->setPosition(at.x, at.y);
        layer->getComponent()->addChild(mark.get());
    }
    // Marks start only after all of them are built and attached.
    for (const auto& mark : marks_)
        mark->start();
    shown_ = true;
}

void TextWaitMarkManager::hide()
{
    // stop cancels each timer and detaches each mark before its shared pointer is dropped.
    shown_ = false;
    for (const auto& mark : marks_)
        mark->stop();
    marks_.clear();
}

} // namespace qel
