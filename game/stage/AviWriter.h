// Records the field view's frames as an AVI movie through Video for Windows.
#pragma once

#include "field/FieldGameSide.h"
#include "image/ImageBRGB.h"

#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>

namespace ro2 {

class AviWriter : public lumo::FieldMovieWriter {
public:
    // Asks for the compressor and opens the movie. Always gives a writer; a
    // failure has been shown in a message box and leaves it failed.
    static std::shared_ptr<AviWriter> create(const std::string& path, int width, int height, int framesPerSecond);

    ~AviWriter() override;
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

    bool failed() const override;
    // The image over the frame buffer: draw a frame into it, top row first,
    // then write it.
    nuvo::image::ImagePtr getFrameImage() override;
    // Appends the frame buffer as the next frame (a key frame). False when
    // nothing was written.
    bool writeFrame() override;

    // The bytes of one frame row (3 bytes a pixel, padded to 4) and of the buffer.
    static int strideFor(int width);
    int getFrameBufferSize() const;

    // Registers create() as the field manager's movie writer creator. Runs
    // once before the program entry; calling it again does no harm.
    static void registerCreator();

    struct Impl;

private:
    explicit AviWriter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace ro2
