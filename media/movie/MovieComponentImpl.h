// The half of a movie-showing object that owns the playback graph: every new
// frame becomes a 24-bit image over the frame's own memory, handed to the owner.
#pragma once

#include "image/Image.h"
#include "media/movie/MemoryVideoGraph.h"

#include <boost/shared_ptr.hpp>

namespace nuvo::movie {

class MovieComponentImpl : public MovieListener {
public:
    MovieComponentImpl();
    ~MovieComponentImpl() override;
    MovieComponentImpl(const MovieComponentImpl&) = delete;
    MovieComponentImpl& operator=(const MovieComponentImpl&) = delete;

    void onMovieFrame(const MovieEvent& event) override;
    // The image of the current frame, or an empty pointer when there is none.
    virtual void setFrameImage(const boost::shared_ptr<nuvo::image::Image>& image) = 0;

    bool openFile(const char* path);
    bool openFileRange(const char* path, uint64_t offset, uint64_t size, const char* extension);
    void close();
    bool stop();
    // 0 stopped (also closed or unknown), 1 paused, 2 running.
    int getState();
    int getPosition();
    int getStopPosition();
    bool setPosition(int ms);
    bool setStopPosition(int ms);

    MemoryVideoGraph& graph() { return *graph_; }
    const boost::shared_ptr<nuvo::image::Image>& frameImage() const { return frameImage_; }

    // A 24-bit image over the frame's pixels that keeps the frame alive.
    static boost::shared_ptr<nuvo::image::Image> imageOfFrame(const MemoryVideoSamplePtr& frame);

private:
    MemoryVideoGraph* graph_;
    boost::shared_ptr<nuvo::image::Image> frameImage_;
    MemoryVideoSamplePtr frame_;
};

} // namespace nuvo::movie
