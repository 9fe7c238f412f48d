/*
 * Records frames into an AVI file through the Video for Windows AVIFile calls. create() starts the
 * AVIFile library, builds the writer and checks the size, and then Impl::open sets up everything
 * else. open() allocates a zero-filled 24-bit frame buffer wrapped by an image, asks the user for
 * a compressor, and opens the file, the stream and the compressed stream in that order. Any
 * failure goes through Impl::report, which shows a message box and marks the writer failed;
 * writeFrame then writes nothing. The destructor releases whatever was opened and balances the
 * AVIFileInit from create(). A static initializer installs create() as the field's movie writer
 * creator before the program entry.
 */
#include "game/stage/AviWriter.h"

#include "compat/vfw/vfw.h"
#include "compat/win32/messagebox.h"
#include "platform/core/MainWindowHandle.h"
#include "platform/util/MessageCatalog.h"

#include <cstring>

namespace ro2 {

// Holds all writer state. The stream and file pointers stay null until their open step succeeds,
// and the destructor relies on that.
struct AviWriter::Impl {
    bool failed = false;
    HWND ownerWindow = nullptr;
    boost::shared_ptr<nuvo::image::ImageBRGB> frameImage;
    std::unique_ptr<uint8_t[]> frameBuffer;
    int frameBufferSize = 0;
    PAVIFILE file = nullptr;
    PAVISTREAM stream = nullptr;
    PAVISTREAM compressedStream = nullptr;
    int32_t nextFrameIndex = 0;

    // Shows a modal box owned by the main window, then latches failed; nothing clears it, so every
    // later writeFrame returns false.
    void report(const char* text)
    {
        MessageBoxA(ownerWindow, nuvo::util::translate(text), nuvo::util::translate("Error Report"), MB_OK);
        failed = true;
    }

    void open(const std::string& path, int width, int height, int framesPerSecond);
};

namespace {

// Copies at most 63 characters and always terminates the string, because strncpy leaves no
// terminator when the source fills the count.
void copyName(char (&target)[64], const char* name)
{
    std::strncpy(target, name, sizeof(target) - 1);
    target[sizeof(target) - 1] = '\0';
}

} // namespace

// Three bytes a pixel, rounded up to a multiple of 4. For example, width 5 gives (15 + 3) & ~3 =
// 16, and width 184 gives 552.
int AviWriter::strideFor(int width) { return (width * 3 + 3) & ~3; }

void AviWriter::Impl::open(const std::string& path, int width, int height, int framesPerSecond)
{
    const int stride = strideFor(width);
    frameBufferSize = height * stride;
    // The trailing () zero-fills the buffer, so a frame written before anything is drawn is black.
    frameBuffer.reset(new uint8_t[static_cast<size_t>(frameBufferSize)]());
    // Rows bottom-up: the image's first row is the buffer's last.
    uint8_t* firstRow = frameBuffer.get() + static_cast<ptrdiff_t>(height - 1) * stride;
    // The negative stride makes row 0 of the image the last row in memory. This matches the
    // bottom-up DIB layout that the positive biHeight below declares.
    frameImage = boost::shared_ptr<nuvo::image::ImageBRGB>(
        new nuvo::image::ImageBRGB(nullptr, firstRow, width, height, 0, 0, -stride));

    BITMAPINFOHEADER bitmap{};
    bitmap.biSize = sizeof(BITMAPINFOHEADER);
    bitmap.biWidth = width;
    bitmap.biHeight = height;
    bitmap.biPlanes = 1;
    bitmap.biBitCount = 24;
    bitmap.biCompression = BI_RGB;
    bitmap.biSizeImage = static_cast<DWORD>(frameBufferSize);

    COMPVARS settings{};
    settings.cbSize = sizeof(COMPVARS);
    settings.dwFlags = ICMF_COMPVARS_VALID;
    settings.fccHandler = comptypeDIB;
    settings.lQ = ICQUALITY_DEFAULT;

    // Cancelling the dialog returns here with no file or stream opened, so writeFrame returns
    // false.
    if (!ICCompressorChoose(ownerWindow, ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE, &bitmap, nullptr, &settings,
                            nullptr)) {
        report("You did not choose the compression method. Cancel AVI output.");
        return;
    }

    AVISTREAMINFOA info{};
    info.fccType = streamtypeVIDEO;
    info.fccHandler = settings.fccHandler;
    info.dwScale = 1;
    info.dwRate = static_cast<DWORD>(framesPerSecond);
    // -1 asks the AVI stream for its default quality.
    info.dwQuality = static_cast<DWORD>(-1);
    info.rcFrame = {0, 0, width, height};
    copyName(info.szName, "Video #1");

    AVICOMPRESSOPTIONS options{};
    options.fccType = streamtypeVIDEO;
    options.fccHandler = settings.fccHandler;
    options.dwKeyFrameEvery = static_cast<DWORD>(settings.lKey);
    options.dwQuality = static_cast<DWORD>(settings.lQ);
    options.dwBytesPerSecond = static_cast<DWORD>(settings.lDataRate);
    // A data rate or key frame interval is enforced only when the dialog gave a positive value for
    // it.
    options.dwFlags = (settings.lDataRate > 0 ? AVICOMPRESSF_DATARATE : 0u) |
                      (settings.lKey > 0 ? AVICOMPRESSF_KEYFRAMES : 0u);
    options.lpParms = settings.lpState;
    options.cbParms = static_cast<DWORD>(settings.cbState);

    // Each step runs only when the one before it succeeded, and only the first failure is
    // reported. Handles from earlier steps stay set and are released by the destructor.
    if (AVIFileOpenA(&file, path.c_str(), OF_CREATE | OF_WRITE | OF_SHARE_DENY_NONE, nullptr) != AVIERR_OK)
        report("AVIFileOpen failed.");
    else if (AVIFileCreateStreamA(file, &stream, &info) != AVIERR_OK)
        report("AVICreateStream failed.");
    else if (AVIMakeCompressedStream(&compressedStream, stream, &options, nullptr) != AVIERR_OK)
        report("AVIMakeCompressedStream failed.");
    else if (AVIStreamSetFormat(compressedStream, 0, &bitmap, sizeof(bitmap)) != AVIERR_OK)
        report("AVIStreamSetFormat failed.");
    // Frees the compressor state the dialog allocated into settings. This happens on every path
    // that gets past the dialog, after options has been used to make the compressed stream.
    ICCompressorFree(&settings);
}

std::shared_ptr<AviWriter> AviWriter::create(const std::string& path, int width, int height, int framesPerSecond)
{
    auto impl = std::make_unique<Impl>();
    impl->ownerWindow = nuvo::core::getMainWindowHandle();
    // Called before any size check, so the AVIFileExit in the destructor is always balanced, even
    // for a writer that failed at once.
    AVIFileInit();
    std::shared_ptr<AviWriter> writer(new AviWriter(std::move(impl)));
    Impl& d = *writer->impl_;
    // The 16384 cap keeps height * stride within int: 16384 * 49152 = 805,306,368.
    if (width <= 0 || height <= 0 || framesPerSecond <= 0 || width > 16384 || height > 16384)
        d.report("AVIStreamSetFormat failed.");
    else
        d.open(path, width, height, framesPerSecond);
    return writer;
}

AviWriter::AviWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

AviWriter::~AviWriter()
{
    // The compressed stream is released before the stream it wraps, and both before the file.
    if (impl_->compressedStream != nullptr)
        AVIStreamRelease(impl_->compressedStream);
    if (impl_->stream != nullptr)
        AVIStreamRelease(impl_->stream);
    if (impl_->file != nullptr)
        AVIFileRelease(impl_->file);
    AVIFileExit();
    // The image is reset before the buffer because the image points into that buffer.
    impl_->frameImage.reset();
    impl_->frameBuffer.reset();
}

bool AviWriter::failed() const { return impl_->failed; }

nuvo::image::ImagePtr AviWriter::getFrameImage() { return impl_->frameImage; }

int AviWriter::getFrameBufferSize() const { return impl_->frameBufferSize; }

bool AviWriter::writeFrame()
{
    Impl& d = *impl_;
    if (d.failed || d.compressedStream == nullptr)
        return false;
    // The index advances before the write is attempted; after a failed write the writer is failed,
    // so no further index is used.
    const int32_t index = d.nextFrameIndex++;
    // Every frame is flagged as a key frame; the compressor's own key frame interval comes from
    // options.
    if (AVIStreamWrite(d.compressedStream, index, 1, d.frameBuffer.get(), d.frameBufferSize, AVIIF_KEYFRAME,
                       nullptr, nullptr) != AVIERR_OK) {
        d.report("AVIStreamWrite failed. Cannot write a picture frame.");
        return false;
    }
    return true;
}

void AviWriter::registerCreator()
{
    // Converts the shared_ptr<AviWriter> to the field's writer pointer type. A failed writer is
    // still returned, and callers test failed().
    lumo::setFieldMovieWriterCreator([](const std::string& path, int width, int height, int framesPerSecond) {
        return lumo::FieldMovieWriterPtr(create(path, width, height, framesPerSecond));
    });
}

namespace {

// A namespace-scope initializer, so registerCreator runs during static initialization of this
// file.
[[maybe_unused]] const bool registered = [] {
    AviWriter::registerCreator();
    return true;
}();

} // namespace

} // namespace ro2
