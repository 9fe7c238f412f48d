// The message text area: 256 cp932 characters with a shadow appended, laid
// out and drawn with the glyph cache warm, against a plain FreeType render of
// the same glyphs (shadow and body) into an image of that size; and one reveal
// step of such a page.
#include "compat/testing/fonts.h"
#include "tests/support/cp932_text.h"
#include "tests/support/text_area_rig.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <string>
#include <vector>

namespace {

// UTF-8 source text that both page builders repeat to 256 characters.
const char kText[] = "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所で"
                     "ニャーニャー泣いていた事だけは記憶している。吾輩はここで始めて人間というものを見た。";

// 256 characters of the text above, repeated.
std::vector<uint32_t> unicodePage()
{
    std::vector<uint32_t> out;
    const std::string s = kText;
    for (size_t i = 0; i < s.size();) {
        const auto c = uint8_t(s[i]);
        // The sequence length from the lead byte: below 0x80 one byte, below 0xE0 two, below 0xF0
        // three, otherwise four.
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // Keeps the payload bits of the lead byte: for n = 3 the mask is 0x3F >> 2 = 0x0F.
        uint32_t cp = n == 1 ? c : c & (0x3F >> (n - 1));
        for (int k = 1; k < n; ++k)
            cp = cp << 6 | (uint8_t(s[i + size_t(k)]) & 0x3F);
        out.push_back(cp);
        i += size_t(n);
    }
    std::vector<uint32_t> page;
    // Cycles through the decoded characters: page[i] is out[i % out.size()].
    while (page.size() < 256)
        page.push_back(out[page.size() % out.size()]);
    return page;
}

std::string cp932Page()
{
    std::string page;
    const std::string all = testsupport::toCp932(kText);
    std::vector<std::string> chars;
    for (size_t i = 0; i < all.size(); ++i) {
        // In cp932 bytes 0x81 to 0x9F and 0xE0 upward start two-byte characters; any other byte is
        // a character of its own.
        const bool lead = (uint8_t(all[i]) >= 0x81 && uint8_t(all[i]) <= 0x9F) || uint8_t(all[i]) >= 0xE0;
        chars.push_back(all.substr(i, lead ? 2 : 1));
        if (lead)
            ++i;
    }
    // The count is in characters, so the page holds 256 characters whatever its byte length.
    for (size_t n = 0; n < 256; ++n)
        page += chars[n % chars.size()];
    return page;
}

// A decoration drawn 2 pixels right and down in 0xFF000000, mirrored in the FreeType benchmark by
// its first pass at +2, +2 in colour 0.
qel::textarealayer::CharAtr shadow()
{
    qel::textarealayer::CharAtr a;
    a.decorColor = 0xFF000000;
    a.decorShift[0] = 2;
    a.decorShift[1] = 2;
    return a;
}

void BM_TextAreaPage(benchmark::State& state)
{
    compat::testing::useFontConfigFile(RO2_TEST_FONTS_CONF);
    testsupport::TextAreaRig rig;
    auto& layer = rig.layer();
    // History is off so that appending the page in every iteration does not grow it.
    layer.recordHistory = false;
    layer.setTextRect(0, 0, 640, 240);
    layer.setCharAtr(shadow());
    const std::string page = cp932Page();
    layer.appendString(page);
    // One untimed layout and draw fills the glyph cache before timing.
    layer.showAll();
    for (auto _ : state) {
        layer.clearText();
        layer.appendString(page);
        layer.showAll();
        benchmark::ClobberMemory();
    }
    // The rendered image's pixel count, reported as a plain value, not a rate.
    state.counters["image"] = double(layer.getRenderedImage()->width) * layer.getRenderedImage()->height;
}

// The same glyphs through FreeType alone, each rendered and filled twice
// (shadow, body) into an 8-bit coverage image of the text area's size.
void BM_PlainFreeTypePage(benchmark::State& state)
{
    FT_Library library;
    FT_Face face;
    // The font path is fixed; without that file the benchmark is skipped.
    if (FT_Init_FreeType(&library) != 0 ||
        FT_New_Face(library, "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", 0, &face) != 0) {
        state.SkipWithError("IPA Gothic not found");
        return;
    }
    FT_Set_Pixel_Sizes(face, 0, 16);
    const std::vector<uint32_t> page = unicodePage();
    const int width = 640, height = 240;
    std::vector<uint8_t> image(size_t(width) * height * 4);
    for (auto _ : state) {
        std::memset(image.data(), 0, image.size());
        // The first baseline is at y = 14 and each wrap moves it down 18 pixels.
        int x = 0, y = 14;
        for (uint32_t cp : page) {
            if (FT_Load_Char(face, cp, FT_LOAD_RENDER) != 0)
                continue;
            const FT_GlyphSlot g = face->glyph;
            // advance.x is in 26.6 fixed point, so shifting by 6 gives whole pixels.
            const int advance = int(g->advance.x >> 6);
            // Wraps before the glyph would cross the right edge of the 640-pixel image.
            if (x + advance > width) {
                x = 0;
                y += 18;
            }
            for (int pass = 0; pass < 2; ++pass) {
                // Pass 0 is the shadow, offset by 2, 2 and black; pass 1 is the body at the
                // glyph's own place in white.
                const int ox = x + g->bitmap_left + (pass ? 0 : 2), oy = y - g->bitmap_top + (pass ? 0 : 2);
                const uint32_t colour = pass ? 0xFFFFFFu : 0;
                for (int r = 0; r < int(g->bitmap.rows); ++r) {
                    const int py = oy + r;
                    // Rows and columns outside the image are clipped pixel by pixel.
                    if (py < 0 || py >= height)
                        continue;
                    for (int c = 0; c < int(g->bitmap.width); ++c) {
                        const int px = ox + c;
                        if (px < 0 || px >= width)
                            continue;
                        const uint32_t a = g->bitmap.buffer[r * g->bitmap.pitch + c];
                        uint8_t* p = &image[(size_t(py) * width + size_t(px)) * 4];
                        for (int k = 0; k < 3; ++k) {
                            const uint32_t s = (colour >> (8 * k)) & 0xFF;
                            // Source-over per channel: with s = 255, a = 128 and p = 0 the result
                            // is 32640 / 255 = 128.
                            p[k] = uint8_t((s * a + p[k] * (255 - a)) / 255);
                        }
                        // Coverage accumulates: a plus the old value scaled by what the new glyph
                        // leaves uncovered.
                        p[3] = uint8_t(a + p[3] * (255 - a) / 255);
                    }
                }
            }
            x += advance;
        }
        benchmark::ClobberMemory();
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

// One reveal step (a character shown, its bounds redrawn).
void BM_TextAreaRevealStep(benchmark::State& state)
{
    compat::testing::useFontConfigFile(RO2_TEST_FONTS_CONF);
    testsupport::TextAreaRig rig;
    auto& layer = rig.layer();
    layer.recordHistory = false;
    layer.setTextRect(0, 0, 640, 240);
    layer.setCharAtr(shadow());
    const std::string page = cp932Page();
    layer.appendString(page);
    layer.update();
    for (auto _ : state) {
        // Near the end of the page the text is rebuilt with timing paused, so only reveal steps
        // are measured.
        if (layer.getShownCount() + 1 >= layer.getInlines().size()) {
            state.PauseTiming();
            layer.clearText();
            layer.appendString(page);
            layer.update();
            state.ResumeTiming();
        }
        // The first iteration after a rebuild starts the reveal; later ones advance it by one
        // step.
        if (!layer.isRevealing())
            layer.startReveal();
        else
            layer.revealStep();
    }
}

BENCHMARK(BM_TextAreaPage);
BENCHMARK(BM_PlainFreeTypePage);
BENCHMARK(BM_TextAreaRevealStep);

} // namespace
