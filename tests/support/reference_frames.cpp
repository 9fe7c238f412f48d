/*
 * Turns rendered pictures into small box-averaged RGB frames and compares them with PPM reference
 * files. boxAverage shrinks a picture or a region of it, writePpm and readPpm store and load
 * frames, and shareAlike counts the pixels that match within a tolerance. matchesReference chains
 * these steps. It averages the picture, then either rewrites the reference when the rewrite
 * variable is "1" or reads the reference and succeeds when the matching share is high enough,
 * saving the seen frame on failure.
 */
#include "tests/support/reference_frames.h"

#include <cstdlib>
#include <fstream>

namespace testsupport {

BoxFrame boxAverage(const nuvo::image::Image& image, int width, int height)
{
    return boxAverage(image, PictureRegion{0, 0, image.width, image.height}, width, height);
}

BoxFrame boxAverage(const nuvo::image::Image& image, const PictureRegion& region, int width, int height)
{
    BoxFrame out;
    out.width = width;
    out.height = height;
    out.rgb.assign(size_t(width) * size_t(height) * 3, 0);
    // Box sizes are rounded down and leftover right and bottom pixels are ignored: 800 x 600 into
    // 200 x 150 gives 4 x 4 boxes. A region outside the picture, or one smaller than a pixel per
    // box, returns a black frame of the requested size.
    const int bw = region.width / width, bh = region.height / height;
    if (bw < 1 || bh < 1 || region.x < 0 || region.y < 0 || region.x + region.width > image.width ||
        region.y + region.height > image.height)
        return out;
    for (int by = 0; by < height; ++by)
        for (int bx = 0; bx < width; ++bx) {
            uint32_t sum[3] = {0, 0, 0};
            for (int y = 0; y < bh; ++y)
                for (int x = 0; x < bw; ++x) {
                    // getPixel gives ARGB; alpha is dropped and the channels are stored as R, G,
                    // B.
                    const uint32_t argb = image.getPixel(region.x + bx * bw + x, region.y + by * bh + y);
                    sum[0] += (argb >> 16) & 0xFF;
                    sum[1] += (argb >> 8) & 0xFF;
                    sum[2] += argb & 0xFF;
                }
            uint8_t* p = out.rgb.data() + (size_t(by) * size_t(width) + size_t(bx)) * 3;
            // Rounded mean: for a 4 x 4 box n is 16, so a sum of 2040 gives (2040 + 8) / 16 = 128.
            const uint32_t n = uint32_t(bw * bh);
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t((sum[c] + n / 2) / n);
        }
    return out;
}

bool writePpm(const std::filesystem::path& path, const BoxFrame& frame)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "P6\n" << frame.width << " " << frame.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(frame.rgb.data()), std::streamsize(frame.rgb.size()));
    // True only if the stream stayed good through both the header and the pixel bytes.
    return bool(out);
}

bool readPpm(const std::filesystem::path& path, BoxFrame& frame, int width, int height)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    // frame.width and frame.height are overwritten even when the check then fails.
    if (!(in >> magic >> frame.width >> frame.height >> maxValue) || magic != "P6" || maxValue != 255 ||
        frame.width != width || frame.height != height)
        return false;
    // Consumes the single whitespace byte after the maximum value; without this the binary data
    // would be read one byte off.
    in.get();
    frame.rgb.resize(size_t(frame.width) * size_t(frame.height) * 3);
    in.read(reinterpret_cast<char*>(frame.rgb.data()), std::streamsize(frame.rgb.size()));
    // Also false when the file holds fewer pixel bytes than the size requires.
    return bool(in);
}

double shareAlike(const BoxFrame& a, const BoxFrame& b, int tolerance)
{
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size() || a.rgb.empty())
        return 0.0;
    size_t alike = 0;
    // Counts whole pixels, not channels. With 200 x 150 frames, the default share of 0.99 needs
    // 29700 of the 30000 pixels.
    for (size_t i = 0; i + 2 < a.rgb.size(); i += 3) {
        bool close = true;
        for (size_t c = 0; c < 3; ++c)
            close = close && std::abs(int(a.rgb[i + c]) - int(b.rgb[i + c])) <= tolerance;
        alike += close ? 1 : 0;
    }
    return double(alike) / double(a.rgb.size() / 3);
}

::testing::AssertionResult matchesReference(const nuvo::image::Image& picture,
                                            const std::filesystem::path& reference, const char* rewriteVariable)
{
    return matchesReference(picture, PictureRegion{0, 0, picture.width, picture.height}, reference, rewriteVariable);
}

::testing::AssertionResult matchesReference(const nuvo::image::Image& picture, const PictureRegion& region,
                                            const std::filesystem::path& reference, const char* rewriteVariable,
                                            double requiredShare)
{
    const BoxFrame captured = boxAverage(picture, region, kReferenceWidth, kReferenceHeight);
    const char* rewrite = std::getenv(rewriteVariable);
    // Any other value, or an unset variable, compares against the stored reference instead.
    if (rewrite != nullptr && std::string(rewrite) == "1") {
        // The reference is written from the averaged frame. The full-size copy beside it uses
        // boxes of one pixel each, and its write result is not checked.
        if (!writePpm(reference, captured))
            return ::testing::AssertionFailure() << "cannot write " << reference;
        // The picture at full size beside the seen frames, for the review.
        writePpm(std::filesystem::temp_directory_path() / (reference.stem().string() + ".full.ppm"),
                 boxAverage(picture, picture.width, picture.height));
        // A rewrite always succeeds, whatever the picture shows.
        return ::testing::AssertionSuccess();
    }
    BoxFrame expected;
    // The stored reference must have the default size of 200 x 150.
    if (!readPpm(reference, expected))
        return ::testing::AssertionFailure() << "no reference " << reference << " (run the test with "
                                             << rewriteVariable << "=1 and review the new reference)";
    const double share = shareAlike(captured, expected);
    if (share >= requiredShare)
        return ::testing::AssertionSuccess();
    const std::filesystem::path seen =
        std::filesystem::temp_directory_path() / (reference.stem().string() + ".seen.ppm");
    writePpm(seen, captured);
    return ::testing::AssertionFailure() << "only " << share * 100.0 << " % of the pixels match " << reference
                                         << "; the frame seen is " << seen
                                         << " (after a deliberate change of what the frame shows, run the test with "
                                         << rewriteVariable << "=1 and review the new reference)";
}

} // namespace testsupport
