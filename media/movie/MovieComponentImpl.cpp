/*
 * Turns the renderer's published frames into images that share the frame memory and hands them to
 * the owner through setFrameImage. Frame events arrive through the listener registration made in
 * the constructor. Each event looks up the graph's current frame and is dropped if a newer frame
 * has already replaced it. Transport calls go to the graph's control and seeking interfaces and
 * answer 0 or false when these are absent or fail.
 */
#include "media/movie/MovieComponentImpl.h"

#include "image/ImageBRGB.h"

namespace nuvo::movie {

namespace {

// The pixels belong to the frame buffer; the image holds the frame so that
// the renderer's pool cannot reuse the buffer while the image is in use.
class FrameImage : public nuvo::image::ImageBRGB {
public:
    explicit FrameImage(const MemoryVideoSamplePtr& frame)
        : ImageBRGB(nullptr, frame->firstRow, frame->width, frame->height, 0, 0, frame->rowStep, 3), frame_(frame)
    {
    }

private:
    MemoryVideoSamplePtr frame_;
};

} // namespace

boost::shared_ptr<nuvo::image::Image> MovieComponentImpl::imageOfFrame(const MemoryVideoSamplePtr& frame)
{
    // An empty or never-published frame yields an empty image pointer.
    if (!frame || frame->firstRow == nullptr || frame->width <= 0 || frame->height <= 0)
        return {};
    return boost::shared_ptr<nuvo::image::Image>(new FrameImage(frame));
}

MovieComponentImpl::MovieComponentImpl() : graph_(new MemoryVideoGraph) { graph_->addListener(this); }

MovieComponentImpl::~MovieComponentImpl()
{
    // The image and frame references are released before the graph is deleted.
    frameImage_.reset();
    frame_.reset();
    delete graph_;
}

bool MovieComponentImpl::openFile(const char* path)
{
    // Closing first withdraws the previous movie's image from the owner before the new file is
    // opened.
    close();
    return graph_->openFile(path);
}

bool MovieComponentImpl::openFileRange(const char* path, uint64_t offset, uint64_t size, const char* extension)
{
    close();
    return graph_->openFileRange(path, offset, size, extension);
}

void MovieComponentImpl::close()
{
    // The owner is told there is no image before this object drops its own references.
    setFrameImage({});
    frameImage_.reset();
    frame_.reset();
    graph_->close();
}

bool MovieComponentImpl::stop()
{
    HRESULT hr = S_OK;
    if (graph_->control() != nullptr)
        hr = graph_->control()->Stop();
    // The frame is cleared even if Stop fails; with no control the answer is true.
    graph_->clearFrame();
    return SUCCEEDED(hr);
}

int MovieComponentImpl::getState()
{
    if (graph_->control() == nullptr)
        return 0;
    OAFilterState state = State_Stopped;
    // GetState is allowed to wait without limit for a state change to finish.
    if (FAILED(graph_->control()->GetState(static_cast<LONG>(INFINITE), &state)))
        return 0;
    if (state == State_Paused)
        return 1;
    if (state == State_Running)
        return 2;
    return 0;
}

int MovieComponentImpl::getPosition()
{
    LONGLONG position = 0;
    if (graph_->seeking() == nullptr || FAILED(graph_->seeking()->GetCurrentPosition(&position)))
        return 0;
    return graph_->timeToMs(position);
}

int MovieComponentImpl::getStopPosition()
{
    LONGLONG position = 0;
    if (graph_->seeking() == nullptr || FAILED(graph_->seeking()->GetStopPosition(&position)))
        return 0;
    return graph_->timeToMs(position);
}

bool MovieComponentImpl::setPosition(int ms)
{
    if (graph_->seeking() == nullptr)
        return false;
    LONGLONG current = graph_->msToTime(ms);
    // Only the current position moves, snapped to a key frame; the stop position is left as it is.
    return SUCCEEDED(graph_->seeking()->SetPositions(
        &current, AM_SEEKING_AbsolutePositioning | AM_SEEKING_SeekToKeyFrame, nullptr, AM_SEEKING_NoPositioning));
}

bool MovieComponentImpl::setStopPosition(int ms)
{
    if (graph_->seeking() == nullptr)
        return false;
    LONGLONG stop = graph_->msToTime(ms);
    return SUCCEEDED(graph_->seeking()->SetPositions(nullptr, AM_SEEKING_NoPositioning, &stop,
                                                     AM_SEEKING_AbsolutePositioning | AM_SEEKING_SeekToKeyFrame));
}

void MovieComponentImpl::onMovieFrame(const MovieEvent& event)
{
    MemoryVideoSamplePtr frame = graph_->getCurrentFrame();
    // Frame events are posted, so one may arrive after a newer frame was published; only the event
    // naming the current frame number is shown. An empty current frame always passes, which clears
    // the image.
    if (frame && frame->frameNumber != event.frameNumber)
        return;
    boost::shared_ptr<nuvo::image::Image> image = imageOfFrame(frame);
    setFrameImage(image);
    frameImage_ = image;
    frame_ = frame;
}

} // namespace nuvo::movie
