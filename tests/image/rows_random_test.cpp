// Random images (odd widths, padded and bottom-up pitches, origins, narrowed
// clips) against the reference formulas, on both rows; the whole buffer,
// padding and guards included, must equal the reference.
#include "image/ImageBI.h"
#include "image/ImageMemory.h"
#include "tests/support/image_kit.h"
#include "tests/support/image_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace nuvo::image;
using testsupport::Raster;
using testsupport::randomInt;
namespace ref = testsupport::ref;

namespace {

// Geometry and inputs of one call. dx, dy is the destination position, sx, sy the source position
// and w, h the size. opacity and colour feed only the operations that take them.
struct Params {
    int dx, dy, sx, sy, w, h;
    int opacity;
    uint32_t colour;
};

using Call = std::function<void(Image&, const Image*, const Params&)>;
// Reference: applies the operation to the copy; mmx tells which row.
using Reference = std::function<void(Raster&, const Raster&, const Params&, bool)>;

// One operation under test. call runs the real method on the image. reference applies the expected
// per-pixel rule to the raster copy. dstFormat and srcFormat choose the random shapes.
struct OpCase {
    std::string name;
    int dstFormat;
    int srcFormat; // 0 with indexed for the palette draw; -2 for an ImageBS mask
    bool indexed;
    Call call;
    Reference reference;
};

// Sets alpha (byte 3 for ARGB, byte 0 for the byte format) to exactly 0 or 255 on about half of
// the pixels. This makes the transparent and opaque shortcuts run often, which random bytes alone
// would rarely do.
void randomiseAlpha(Raster& r, std::mt19937& rng)
{
    if (r.format != kFormatArgb && r.format != kFormatByte) {
        return;
    }
    const int channel = r.format == kFormatArgb ? 3 : 0;
    for (int y = 0; y < r.image->height; ++y) {
        for (int x = 0; x < r.image->width; ++x) {
            const int pick = randomInt(rng, 0, 3);
            if (pick < 2) {
                r.at(x, y)[channel] = pick == 0 ? 0 : 255;
            }
        }
    }
}

int pickOpacity(std::mt19937& rng)
{
    // Half the time an edge value is chosen, including out-of-range -1, 256 and 300. Otherwise a
    // uniform value in 0..255.
    static const int values[] = {-1, 0, 1, 2, 100, 128, 200, 254, 255, 256, 300};
    return randomInt(rng, 0, 1) ? values[randomInt(rng, 0, 10)] : randomInt(rng, 0, 255);
}

// Blit references.
Reference blitRef(std::function<void(uint8_t*, const uint8_t*, const Params&, bool)> px)
{
    // Wraps a per-pixel rule into ref::blit, which decides the covered pixel pairs. Params and the
    // row flag are forwarded to the rule.
    return [px](Raster& d, const Raster& s, const Params& p, bool mmx) {
        ref::blit(d, s, p.dx, p.dy, p.sx, p.sy, p.w, p.h, [&](uint8_t* dp, const uint8_t* sp) { px(dp, sp, p, mmx); });
    };
}

Reference fillRef(std::function<void(uint8_t*, const Params&)> px)
{
    // Fill rules read neither a source nor the row flag.
    return [px](Raster& d, const Raster&, const Params& p, bool) {
        ref::fill(d, p.dx, p.dy, p.w, p.h, [&](uint8_t* dp) { px(dp, p); });
    };
}

void copy3(uint8_t* d, const uint8_t* s)
{
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
}

// Alpha 0 leaves the pixel as it is and 255 copies it. Any other alpha blends each of the three
// channels with ref::blend256.
void alphaCompositeRgb(uint8_t* d, const uint8_t* s, int a)
{
    if (a == 0) {
        return;
    }
    if (a == 255) {
        copy3(d, s);
        return;
    }
    for (int k = 0; k < 3; ++k) {
        d[k] = static_cast<uint8_t>(ref::blend256(d[k], s[k], a));
    }
}

uint8_t colourByte(uint32_t c, int k)
{
    // Byte k of the colour counted from the low end: for 0x80112233, k = 0 gives 0x33 and k = 3
    // gives 0x80.
    return static_cast<uint8_t>(c >> (8 * k));
}

std::vector<OpCase> operations()
{
    std::vector<OpCase> ops;
    // Classifies opacity as 2 (full) for 255 and above, 0 (nothing drawn) for 0 and below, and 1
    // (partial) otherwise. For example, 300 gives 2, -1 gives 0 and 128 gives 1.
    auto opacityGate = [](const Params& p) { return p.opacity > 254 ? 2 : p.opacity < 1 ? 0 : 1; };

    // RGB destination.
    ops.push_back({"rgb draw palette", 8, 0, true,
                   [](Image& d, const Image* s, const Params& p) { d.draw(s, p.dx, p.dy, p.sx, p.sy, p.w, p.h); },
                   [](Raster& d, const Raster& s, const Params& p, bool) {
                       // The source is indexed here, so it is read as ImageBI. Each source byte
                       // selects a palette entry, whose three low bytes are written.
                       const auto* bi = static_cast<const ImageBI*>(s.image.get());
                       ref::blit(d, s, p.dx, p.dy, p.sx, p.sy, p.w, p.h, [&](uint8_t* dp, const uint8_t* sp) {
                           const uint32_t c = bi->palette[*sp];
                           for (int k = 0; k < 3; ++k) {
                               dp[k] = colourByte(c, k);
                           }
                       });
                   }});
    ops.push_back({"rgb draw rgb", 8, 8, false,
                   [](Image& d, const Image* s, const Params& p) { d.draw(s, p.dx, p.dy, p.sx, p.sy, p.w, p.h); },
                   blitRef([](uint8_t* d, const uint8_t* s, const Params&, bool) { copy3(d, s); })});
    ops.push_back({"rgb draw argb", 8, 9, false,
                   [](Image& d, const Image* s, const Params& p) { d.draw(s, p.dx, p.dy, p.sx, p.sy, p.w, p.h); },
                   blitRef([](uint8_t* d, const uint8_t* s, const Params&, bool) { alphaCompositeRgb(d, s, s[3]); })});
    // On an RGB destination, copy, copyColor and copyOpaque all copy three bytes from either
    // source format, so ARGB source alpha is ignored.
    for (int sf : {8, 9}) {
        for (const char* which : {"copy", "copyColor", "copyOpaque"}) {
            const std::string name = which;
            ops.push_back({"rgb " + name + " " + std::to_string(sf), 8, sf, false,
                           [name](Image& d, const Image* s, const Params& p) {
                               if (name == "copy") {
                                   d.copy(s, p.dx, p.dy, p.sx, p.sy, p.w, p.h);
                               } else if (name == "copyColor") {
                                   d.copyColor(s, p.dx, p.dy, p.sx, p.sy, p.w, p.h);
                               } else {
                                   d.copyOpaque(s, p.dx, p.dy, p.sx, p.sy, p.w, p.h);
                               }
                           },
                           blitRef([](uint8_t* d, const uint8_t* s, const Params&, bool) { copy3(d, s); })});
        }
    }
    ops.push_back({"rgb drawWithOpacity rgb", 8, 8, false,
                   [](Image& d, const Image* s, const Params& p) {
                       d.drawWithOpacity(s, p.dx, p.dy, p.sx, p.sy, p.w, p.h, p.opacity);
                   },
                   blitRef([opacityGate](uint8_t* d, const uint8_t* s, const Params& p, bool) {
                       // Partial opacity blends every channel by opacity itself; full opacity
                       // copies the source.
                       const int g = opacityGate(p);
                       for (int k = 0; k < 3 && g != 0; ++k) {
                           d[k] = g == 2 ? s[k] : static_cast<uint8_t>(ref::blend256(d[k], s[k], p.opacity));
                       }
                   })});
    ops.push_back({"rgb drawWithOpacity argb", 8, 9, false,
                   [](Image& d, const Image* s, const Params& p) {
                       d.drawWithOpacity(s, p.dx, p.dy, p.sx, p.sy, p.w, p.h, p.opacity);
                   },
                   blitRef([opacityGate](uint8_t* d, const uint8_t* s, const Params& p, bool) {
                       const int g = opacityGate(p);
                       if (g == 2) {
                           alphaCompositeRgb(d, s, s[3]);
                       } else if (g == 1 && s[3] != 0) {
                           // Partial opacity multiplies source alpha by opacity over 256. For
                           // example, alpha 200 at opacity 128 gives 100. Pixels with source alpha
                           // 0 are left alone.
                           const int a = ref::floorDiv(p.opacity * s[3], 256);
                           for (int k = 0; k < 3; ++k) {
                               d[k] = static_cast<uint8_t>(ref::blend256(d[k], s[k], a));
                           }
                       }
                   })});
    ops.push_back({"rgb drawAdd", 8, 8, false,
                   [](Image& d, const Image* s, const Params& p) { d.drawAdd(s, p.dx, p.dy, p.sx, p.sy, p.w, p.h); },
                   blitRef([](uint8_t* d, const uint8_t* s, const Params&, bool) {
                       for (int k = 0; k < 3; ++k) {
                           // Saturating add: 200 + 100 stores 255.
                           d[k] = static_cast<uint8_t>(std::min(255, d[k] + s[k]));
                       }
                   })});
    ops.push_back({"rgb drawAddWithOpacity", 8, 8, false,
                   [](Image& d, const Image* s, const Params& p) {
                       d.drawAddWithOpacity(s, p.dx, p.dy, p.sx, p.sy, p.w, p.h, p.opacity);
                   },
                   blitRef([opacityGate](uint8_t* d, const uint8_t* s, const Params& p, bool) {
                       const int g = opacityGate(p);
                       for (int k = 0; k < 3 && g != 0; ++k) {
                           // Partial opacity scales the source first: 100 at opacity 128 adds 50.
                           const int add = g == 2 ? s[k] : ref::floorDiv(s[k] * p.opacity, 256);
                           d[k] = static_cast<uint8_t>(std::min(255, d[k] + add));
                       }
                   })});
    ops.push_back({"rgb fillMask", 8, -2, false,
                   [](Image& d, const Image* m, const Params& p) {
                       d.fillMask(p.dx, p.dy, p.sx, p.sy, p.w, p.h, p.colour, m);
                   },
                   blitRef([](uint8_t* d, const uint8_t* m, const Params& p, bool) {
                       for (int k = 0; k < 3; ++k) {
                           // The mask byte acts as alpha. 255 writes the colour exactly; any other
                           // value blends.
                           d[k] = *m == 255 ? colourByte(p.colour, k)
                                            : static_cast<uint8_t>(ref::blend256(d[k], colourByte(p.colour, k), *m));
                       }
                   })});
    ops.push_back({"rgb fillMaskWithOpacity", 8, -2, false,
                   [](Image& d, const Image* m, const Params& p) {
                       d.fillMaskWithOpacity(p.dx, p.dy, p.sx, p.sy, p.w, p.h, p.colour, p.opacity, m);
                   },
                   blitRef([](uint8_t* d, const uint8_t* m, const Params& p, bool) {
                       // Opacity is reduced to its low byte, not clamped: 256 gives 0 and draws
                       // nothing, 300 gives 44, and -1 gives 255.
                       const int op = p.opacity & 0xFF;
                       for (int k = 0; k < 3 && op != 0; ++k) {
                           const int c = colourByte(p.colour, k);
                           if (op == 255) {
                               d[k] = *m == 255 ? c : static_cast<uint8_t>(ref::blend256(d[k], c, *m));
                           } else {
                               // Below full opacity, a fully set mask uses opacity directly, while
                               // other mask values are scaled by opacity over 256.
                               const int a = *m == 255 ? op : ref::floorDiv(*m * op, 256);
                               d[k] = static_cast<uint8_t>(ref::blend256(d[k], c, a));
                           }
                       }
                   })});
    ops.push_back({"rgb fillRect", 8, 8, false,
                   [](Image& d, const Image*, const Params& p) { d.fillRect(p.dx, p.dy, p.w, p.h, p.colour, p.opacity); },
                   fillRef([](uint8_t* d, const Params& p) {
                       // The same low-byte rule as the mask fill: 0 draws nothing and 255 writes
                       // the colour.
                       const int op = p.opacity & 0xFF;
                       for (int k = 0; k < 3 && op != 0; ++k) {
                           d[k] = op == 255 ? colourByte(p.colour, k)
                                            : static_cast<uint8_t>(ref::blend256(d[k], colourByte(p.colour, k), op));
                       }
                   })});
    ops.push_back({"rgb fillRectReplace", 8, 8, false,
                   [](Image& d, const Image*, const Params& p) { d.fillRectReplace(p.dx, p.dy, p.w, p.h, p.colour); },
                   fillRef([](uint8_t* d, const Params& p) {
                       for (int k = 0; k < 3; ++k) {
                           // Writes the three low colour bytes whatever the opacity.
                           d[k] = colourByte(p.colour, k);
                       }
                   })});

    // ARGB destination.
    auto argbDraw = [](uint8_t* d, const uint8_t* s, bool mmx) {
        // The plain row always composites exactly. The MMX row copies opaque pixels, skips
        // transparent ones and uses the fast composite in between. The reference must therefore
        // follow the row being tested.
        if (!mmx) {
            ref::compositeExact(d, s, s[3]);
        } else if (s[3] == 255) {
            std::copy(s, s + 4, d);
        } else if (s[3] != 0) {
            ref::compositeFast(d, s, s[3]);
        }
    };
    ops.push_back({"argb draw rgb", 9, 8, false,
                   [](Image& d, const Image* s, const Params& p) { d.draw(s, p.dx, p.dy, p.sx, p.sy, p.w, p.h); },
                   blitRef([](uint8_t* d, const uint8_t* s, const Params&, bool) {
                       // An RGB source drawn onto ARGB becomes fully opaque.
                       copy3(d, s);
                       d[3] = 255;
                   })});
    ops.push_back({"argb draw argb", 9, 9, false,
                   [](Image& d, const Image* s, const Params& p) { d.draw(s, p.dx, p.dy, p.sx, p.sy, p.w, p.h); },
                   blitRef([argbDraw](uint8_t* d, const uint8_t* s, const Params&, bool mmx) { argbDraw(d, s, mmx); })});
    ops.push_back({"argb drawWithOpacity rgb", 9, 8, false,
                   [](Image& d, const Image* s, const Params& p) {
                       d.drawWithOpacity(s, p.dx, p.dy, p.sx, p.sy, p.w, p.h, p.opacity);
                   },
                   blitRef([opacityGate](uint8_t* d, const uint8_t* s, const Params& p, bool mmx) {
                       const int g = opacityGate(p);
                       if (g == 2) {
                           copy3(d, s);
                           d[3] = 255;
                       } else if (g == 1) {
                           // Partial opacity composites with opacity as the alpha, exactly or fast
                           // according to the row.
                           mmx ? ref::compositeFast(d, s, p.opacity) : ref::compositeExact(d, s, p.opacity);
                       }
                   })});
    ops.push_back({"argb drawWithOpacity argb", 9, 9, false,
                   [](Image& d, const Image* s, const Params& p) {
                       d.drawWithOpacity(s, p.dx, p.dy, p.sx, p.sy, p.w, p.h, p.opacity);
                   },
                   blitRef([opacityGate, argbDraw](uint8_t* d, const uint8_t* s, const Params& p, bool mmx) {
                       const int g = opacityGate(p);
                       if (g == 2) {
                           argbDraw(d, s, mmx);
                       } else if (g == 1) {
                           if (!mmx) {
                               // The plain row divides by 255 and the MMX row by 256, so alpha 255
                               // at opacity 128 gives 128 on one row and 127 on the other.
                               ref::compositeExact(d, s, ref::floorDiv(s[3] * p.opacity, 255));
                           } else if (s[3] != 0) {
                               ref::compositeFast(d, s, ref::floorDiv(s[3] * p.opacity, 256));
                           }
                       }
                   })});
    for (int sf : {8, 9}) {
        ops.push_back({"argb copy " + std::to_string(sf), 9, sf, false,
                       [](Image& d, const Image* s, const Params& p) { d.copy(s, p.dx, p.dy, p.sx, p.sy, p.w, p.h); },
                       blitRef([sf](uint8_t* d, const uint8_t* s, const Params&, bool) {
                           // copy carries the source alpha only from an ARGB source. From RGB, the
                           // destination alpha byte is kept.
                           copy3(d, s);
                           if (sf == 9) {
                               d[3] = s[3];
                           }
                       })});
        ops.push_back({"argb copyColor " + std::to_string(sf), 9, sf, false,
                       [](Image& d, const Image* s, const Params& p) {
                           d.copyColor(s, p.dx, p.dy, p.sx, p.sy, p.w, p.h);
                       },
                       blitRef([](uint8_t* d, const uint8_t* s, const Params&, bool) { copy3(d, s); })});
        ops.push_back({"argb copyOpaque " + std::to_string(sf), 9, sf, false,
                       [](Image& d, const Image* s, const Params& p) {
                           d.copyOpaque(s, p.dx, p.dy, p.sx, p.sy, p.w, p.h);
                       },
                       blitRef([sf](uint8_t* d, const uint8_t* s, const Params&, bool) {
                           copy3(d, s);
                           // copyOpaque takes alpha from an ARGB source and sets 255 for an RGB
                           // one.
                           d[3] = sf == 9 ? s[3] : 255;
                       })});
        ops.push_back({"argb copyWithAlpha " + std::to_string(sf), 9, sf, false,
                       [](Image& d, const Image* s, const Params& p) {
                           d.copyWithAlpha(s, p.dx, p.dy, p.sx, p.sy, p.w, p.h, p.opacity);
                       },
                       [sf](Raster& d, const Raster& s, const Params& p, bool) {
                           // Unlike the fills, opacity is clamped here, so 300 acts as 255 and -1
                           // as 0.
                           const int alpha = std::clamp(p.opacity, 0, 255);
                           if (alpha == 0) {
                               // Opacity 0 clears every byte of the covered destination pixels
                               // without reading the source.
                               ref::fill(d, p.dx, p.dy, p.w, p.h, [](uint8_t* dp) { std::fill(dp, dp + 4, 0); });
                               return;
                           }
                           ref::blit(d, s, p.dx, p.dy, p.sx, p.sy, p.w, p.h, [&](uint8_t* dp, const uint8_t* sp) {
                               copy3(dp, sp);
                               // From RGB, alpha becomes the opacity. From ARGB, it is source
                               // alpha times opacity over 255, floored: 200 at 128 gives 100.
                               dp[3] = static_cast<uint8_t>(sf == 8 ? alpha : ref::floorDiv(sp[3] * alpha, 255));
                           });
                       }});
    }
    ops.push_back({"argb fillMask", 9, -2, false,
                   [](Image& d, const Image* m, const Params& p) {
                       d.fillMask(p.dx, p.dy, p.sx, p.sy, p.w, p.h, p.colour, m);
                   },
                   blitRef([](uint8_t* d, const uint8_t* m, const Params& p, bool) {
                       const uint8_t c[3] = {colourByte(p.colour, 0), colourByte(p.colour, 1), colourByte(p.colour, 2)};
                       // Both rows composite exactly, with the mask byte as alpha.
                       ref::compositeExact(d, c, *m);
                   })});
    ops.push_back({"argb fillMaskWithOpacity", 9, -2, false,
                   [](Image& d, const Image* m, const Params& p) {
                       d.fillMaskWithOpacity(p.dx, p.dy, p.sx, p.sy, p.w, p.h, p.colour, p.opacity, m);
                   },
                   blitRef([](uint8_t* d, const uint8_t* m, const Params& p, bool) {
                       const int op = p.opacity & 0xFF;
                       const uint8_t c[3] = {colourByte(p.colour, 0), colourByte(p.colour, 1), colourByte(p.colour, 2)};
                       if (op != 0) {
                           // Low-byte opacity times mask over 255 gives the alpha; opacity 0 draws
                           // nothing.
                           ref::compositeExact(d, c, ref::floorDiv(op * *m, 255));
                       }
                   })});
    ops.push_back({"argb fillRect", 9, 9, false,
                   [](Image& d, const Image*, const Params& p) { d.fillRect(p.dx, p.dy, p.w, p.h, p.colour, p.opacity); },
                   fillRef([](uint8_t* d, const Params& p) {
                       const int op = p.opacity & 0xFF;
                       const uint8_t c[3] = {colourByte(p.colour, 0), colourByte(p.colour, 1), colourByte(p.colour, 2)};
                       if (op == 255) {
                           copy3(d, c);
                           // Full opacity writes the colour and sets alpha to 255.
                           d[3] = 255;
                       } else if (op != 0) {
                           ref::compositeExact(d, c, op);
                       }
                   })});
    ops.push_back({"argb fillRectOpaque", 9, 9, false,
                   [](Image& d, const Image*, const Params& p) { d.fillRectOpaque(p.dx, p.dy, p.w, p.h, p.colour); },
                   fillRef([](uint8_t* d, const Params& p) {
                       for (int k = 0; k < 3; ++k) {
                           d[k] = colourByte(p.colour, k);
                       }
                       // Alpha is forced to 255; the colour's top byte is not used.
                       d[3] = 255;
                   })});
    ops.push_back({"argb fillRectReplace", 9, 9, false,
                   [](Image& d, const Image*, const Params& p) { d.fillRectReplace(p.dx, p.dy, p.w, p.h, p.colour); },
                   fillRef([](uint8_t* d, const Params& p) {
                       // All four colour bytes are written, the top byte going to alpha.
                       for (int k = 0; k < 4; ++k) {
                           d[k] = colourByte(p.colour, k);
                       }
                   })});
    ops.push_back({"bs copy", 0, 0, false,
                   [](Image& d, const Image* s, const Params& p) { d.copy(s, p.dx, p.dy, p.sx, p.sy, p.w, p.h); },
                   blitRef([](uint8_t* d, const uint8_t* s, const Params&, bool) { *d = *s; })});
    return ops;
}

TEST(RowsRandom, EveryRowMatchesItsReferenceAndWritesNothingOutside)
{
    testsupport::forEachRowLevel([&](nuvo::image::RowLevel) {
        // Reseeded for each row level, so every level sees the same sequence of shapes and
        // parameters.
        std::mt19937 rng(12345);
        const std::vector<OpCase> ops = operations();
        for (const OpCase& op : ops) {
            for (int iter = 0; iter < 60; ++iter) {
                auto dspec = testsupport::randomShape(op.dstFormat, rng);
                // A mask source (-2) is built as a format 0 image. indexed marks the palette
                // source.
                auto sspec = testsupport::randomShape(op.srcFormat == -2 ? 0 : op.srcFormat, rng);
                sspec.indexed = op.indexed;
                Raster dst = testsupport::makeRaster(dspec, rng);
                Raster src = testsupport::makeRaster(sspec, rng);
                randomiseAlpha(dst, rng);
                randomiseAlpha(src, rng);
                // One iteration in three narrows the clip, starting up to 3 pixels before the
                // image and reaching up to 4 beyond it.
                if (randomInt(rng, 0, 2) == 0) {
                    // A narrowed clip; sometimes reaching past the image.
                    dst.image->clipRect = nuvo::math::Rect(randomInt(rng, -3, dspec.width), randomInt(rng, -3, dspec.height),
                                                           randomInt(rng, 0, dspec.width + 4),
                                                           randomInt(rng, 0, dspec.height + 4));
                }
                // One iteration in five crops the destination before the call.
                if (randomInt(rng, 0, 4) == 0) {
                    // A cropped destination.
                    dst.image->crop(nuvo::math::Rect(randomInt(rng, 0, 3), randomInt(rng, 0, 3), randomInt(rng, 1, 30),
                                                     randomInt(rng, 1, 30)));
                }
                // Positions run -12..30 and sizes -6..30, so rectangles can start off the image,
                // overrun it or be empty.
                Params p{randomInt(rng, -12, 30), randomInt(rng, -12, 30), randomInt(rng, -12, 30),
                         randomInt(rng, -12, 30), randomInt(rng, -6, 30),  randomInt(rng, -6, 30),
                         pickOpacity(rng),        static_cast<uint32_t>(rng())};
                // Both rows start from identical copies of dst, so neither run sees the other's
                // writes.
                for (bool mmx : {false, true}) {
                    testsupport::RowSwitch rows(mmx);
                    Raster actual = testsupport::copyRaster(dst);
                    Raster expected = testsupport::copyRaster(dst);
                    op.call(*actual.image, src.image.get(), p);
                    op.reference(expected, src, p, mmx);
                    // The whole memory block is compared, so any write outside the covered pixels,
                    // into padding or guards, fails here.
                    ASSERT_EQ(actual.memory, expected.memory)
                        << op.name << (mmx ? " MMX row" : " plain row") << " iteration " << iter << " rect " << p.dx << ","
                        << p.dy << " " << p.sx << "," << p.sy << " " << p.w << "x" << p.h << " opacity " << p.opacity;
                }
            }
        }
    });
}

} // namespace
