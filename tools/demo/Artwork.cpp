/*
 * Draws the demo's pictures on a Canvas and synthesizes its sounds into Pcm buffers. Each picture
 * starts with a whole-canvas paint and then layers discs, rings, rounded boxes and
 * distance-function shapes, so later calls cover earlier ones. Most sounds are sums of decaying
 * harmonic tones added by addTone into float samples. The voice instead runs a pulse train through
 * two resonators. The tool-tip functions share toolTipLeft, so the bubble, its tail and the offset
 * given to callers agree on one position, and waveBytes turns any Pcm into 16-bit wave file bytes.
 */
#include "tools/demo/Artwork.h"

#include "compat/win32/codepage.h"
#include "image/ImageMemory.h"
#include "image/TextRasterizer.h"
#include "tools/writers/sound_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace demo {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

float smooth(float e0, float e1, float x)
{
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// A vertical gradient through three colours.
Colour skyAt(float t, const Colour& top, const Colour& middle, const Colour& bottom)
{
    // The first half of t blends top into middle and the second half blends middle into bottom.
    // For example, t = 0.75 gives mix(middle, bottom, 0.5).
    return t < 0.5f ? mix(top, middle, t * 2.0f) : mix(middle, bottom, (t - 0.5f) * 2.0f);
}

// Symbols drawn in a box of size s at (x, y): 0 a disk with an arrow in
// (save), 1 an arrow out (load), 2 a circular arrow (auto), 3 double chevrons
// (skip).
void symbol(Canvas& c, int kind, float x, float y, float s, const Colour& ink)
{
    const float cx = x + s / 2, cy = y + s / 2;
    switch (kind) {
    case 0:
    case 1: {
        // The disk body fills the middle 70% of the box, and a pale band sits along its top.
        c.roundBox(x + s * 0.15f, y + s * 0.15f, s * 0.7f, s * 0.7f, s * 0.08f, ink);
        c.roundBox(x + s * 0.3f, y + s * 0.15f, s * 0.4f, s * 0.25f, s * 0.03f, rgb(0xFFFFFF, 0.85f));
        // dir flips the triangle's local y, so one distance function points down for save and up
        // for load.
        const float dir = kind == 0 ? 1.0f : -1.0f;
        c.shape(x, y, x + s, y + s,
                [=](float px, float py) {
                    // A triangle pointing down (save) or up (load) in the lower half.
                    const float ty = (py - (cy + s * 0.18f)) * dir;
                    // The half-width shrinks by 0.9 per unit of ty, which makes a wedge, and the
                    // second term caps ty at ±0.16s. The max of the two keeps only their
                    // intersection, a triangle whose tip lies toward +ty.
                    return std::max(std::fabs(px - cx) - (s * 0.16f - ty * 0.9f), std::fabs(ty) - s * 0.16f);
                },
                [=](float, float) { return rgb(0xFFFFFF, 0.9f); });
        break;
    }
    case 2:
        // The auto symbol is a ring with a disc placed on its right-hand edge at cx + 0.3s.
        c.ring(cx, cy, s * 0.3f, s * 0.1f, ink);
        c.disc(cx + s * 0.3f, cy, s * 0.12f, ink);
        break;
    default:
        // Two chevrons 0.3s apart. Each is a wedge whose half-height shrinks as px moves right of
        // ox, and ox - px cuts off its left side, so it points right.
        for (int k = 0; k < 2; ++k) {
            const float ox = x + s * (0.2f + 0.3f * float(k));
            c.shape(ox, y, ox + s * 0.35f, y + s,
                    [=](float px, float py) {
                        return std::max(std::fabs(py - cy) - (s * 0.3f - (px - ox)), ox - px);
                    },
                    [=](float, float) { return ink; });
        }
        break;
    }
}

// Adds to, rather than replaces, interleaved stereo samples. Harmonic h is weighted by 1/h², the
// attack lasts 10 ms, the release falls linearly to zero over the last 50 ms, and exp(-decay t)
// shapes the rest. The buffer must be non-empty, because positions are taken modulo its frame
// count.
void addTone(Pcm& pcm, double start, double length, double hz, double amplitude, double decay, double pan,
             int harmonics)
{
    const uint32_t rate = pcm.rate;
    const size_t total = pcm.frames();
    // Seconds become frames by truncation: at 22050 Hz, a start of 0.5 s is frame 11025.
    const size_t first = size_t(start * rate);
    const size_t count = size_t(length * rate);
    for (size_t i = 0; i < count; ++i) {
        // Wrap around the end, so that a note that outlasts the loop sounds
        // at its start: the loop has no seam.
        const size_t at = (first + i) % total;
        const double t = double(i) / rate;
        const double attack = std::min(1.0, t / 0.01);
        // release is 1 while at least 50 ms remain and nears 0 at the note's last frame.
        const double release = std::min(1.0, (length - t) / 0.05);
        double v = 0;
        for (int h = 1; h <= harmonics; ++h)
            v += std::sin(2.0 * std::numbers::pi * hz * h * t) / (h * h);
        v *= amplitude * attack * std::max(0.0, release) * std::exp(-decay * t);
        // The index at * 2 expects two channels. Left is scaled by 1 - pan and right by 1 + pan,
        // so pan 0.3 gives 0.7 and 1.3, and pan 0 writes the same value to both.
        pcm.samples[at * 2] += float(v * (1.0 - pan));
        pcm.samples[at * 2 + 1] += float(v * (1.0 + pan));
    }
}

// The usual MIDI mapping: note 69 is 440 Hz and 12 notes double it, so 81 gives 880 Hz and 60
// about 261.6 Hz.
double noteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

} // namespace

Canvas titleBackground()
{
    Canvas c(kScreenWidth, kScreenHeight);
    const Colour top = rgb(0x0B1030), middle = rgb(0x2B2A6B), bottom = rgb(0x6B3F7A);
    // paint replaces every pixel, so it must come first; everything after blends over it.
    c.paint([&](float, float y) { return skyAt(y / kScreenHeight, top, middle, bottom); });
    // Rings of light.
    for (int i = 0; i < 6; ++i)
        c.ring(400.0f, 250.0f, 120.0f + 46.0f * float(i), 3.0f, rgb(0xFFE8C0, 0.22f - 0.03f * float(i)));
    // Stars on a fixed grid.
    for (int i = 0; i < 60; ++i) {
        // Multiplying the index by 137 and by 89, modulo the width and 300, scatters the stars
        // without randomness, so every run draws the same sky. For example, i = 1 lands at (137,
        // 89).
        const float x = float((i * 137) % 800), y = float((i * 89) % 300);
        c.disc(x + 3.5f, y + 3.5f, 1.2f + float(i % 3) * 0.5f, rgb(0xFFFFFF, 0.8f));
    }
    // Hills.
    c.shape(0, 420, 800, 600, [](float x, float y) { return (470.0f + 30.0f * std::sin(x / 90.0f)) - y; },
            [](float, float y) { return mix(rgb(0x24183E), rgb(0x120C22), (y - 420.0f) / 180.0f); });
    return c;
}

Canvas roomBackground()
{
    Canvas c(kScreenWidth, kScreenHeight);
    // Below y 430 is a floor gradient. Above it, the wall alternates two tones in 40-pixel stripes
    // and darkens toward the floor.
    c.paint([](float x, float y) {
        if (y > 430.0f)
            return mix(rgb(0x8A5A3C), rgb(0x5E3A26), (y - 430.0f) / 170.0f); // floor
        const bool stripe = int(x / 40.0f) % 2 == 0;
        return mix(stripe ? rgb(0xE9D8B8) : rgb(0xE2CFAC), rgb(0xC9B08A), y / 430.0f); // wall
    });
    // A window with the sky in it.
    c.roundBox(470, 80, 250, 220, 6, rgb(0x6B4A30));
    // The box distance is centred at (595, 190) with half-sizes 113 and 98, which is exactly the
    // 482..708 by 92..288 span inside the frame drawn before it.
    c.shape(482, 92, 708, 288, [](float x, float y) { return std::max(std::fabs(x - 595) - 113, std::fabs(y - 190) - 98); },
            [](float, float y) { return mix(rgb(0x7EC8F0), rgb(0xD8F0FF), (y - 92.0f) / 196.0f); });
    // The two bars are drawn after the glass so they split it into four panes.
    c.roundBox(591, 92, 8, 196, 2, rgb(0x6B4A30));
    c.roundBox(482, 186, 226, 8, 2, rgb(0x6B4A30));
    // A shelf and a lamp.
    c.roundBox(60, 200, 220, 14, 3, rgb(0x7A5236));
    // Odd books sit 10 pixels lower and are 10 shorter, so every bottom meets the shelf at y 200
    // (150 + 50 or 160 + 40).
    for (int i = 0; i < 5; ++i)
        c.roundBox(75.0f + 38.0f * float(i), 150.0f + float(i % 2) * 10.0f, 26, 50.0f - float(i % 2) * 10.0f, 3,
                   rgb(i % 2 ? 0x3F6E8C : 0xA4493D));
    // The glow is drawn before the post so the post covers it.
    c.disc(170, 330, 60, rgb(0xFFF2C0, 0.35f));
    c.roundBox(160, 330, 20, 100, 4, rgb(0x4A4A4A));
    return c;
}

Canvas skyBackground()
{
    Canvas c(kScreenWidth, kScreenHeight);
    c.paint([](float, float y) { return skyAt(y / kScreenHeight, rgb(0x1F4E9A), rgb(0xF0A060), rgb(0xF7D9A0)); });
    // The sun is drawn first, then a wider, faint halo at alpha 0.25 over it.
    c.disc(560, 330, 70, rgb(0xFFF0C8));
    c.disc(560, 330, 110, rgb(0xFFE0A0, 0.25f));
    // Clouds of overlapping discs.
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 5; ++i)
            c.disc(120.0f + 250.0f * float(k) + 28.0f * float(i), 120.0f + 60.0f * float(k % 2) - float(i % 2) * 14.0f,
                   30.0f, mix(rgb(0xFFFFFF), rgb(0xF2D8C8), float(i) / 8.0f));
    // The sea.
    c.shape(0, 380, 800, 600, [](float, float y) { return 400.0f - y; },
            [](float x, float y) {
                const float wave = 0.05f * std::sin(x / 23.0f + y / 7.0f);
                // The shape's edge is y 400. The depth ramp runs 0..1 over the 200 rows below it,
                // and the ±0.05 ripple is clamped by mix.
                return mix(rgb(0x2A6C9C), rgb(0x123A5C), (y - 400.0f) / 200.0f + wave);
            });
    return c;
}

Canvas titleEmblem()
{
    Canvas c(240, 240);
    c.ring(120, 120, 96, 6, rgb(0xFFE8C0, 0.9f));
    c.ring(120, 120, 80, 2, rgb(0xFFE8C0, 0.6f));
    for (int i = 0; i < 8; ++i) {
        // Eight beads at steps of π/4, that is 45 degrees, on the outer ring's radius of 96.
        const float a = kPi * float(i) / 4.0f;
        c.disc(120.0f + 96.0f * std::cos(a), 120.0f + 96.0f * std::sin(a), 8, rgb(0xFFD080));
    }
    return c;
}

Canvas character()
{
    Canvas c(300, 520);
    const Colour hair = rgb(0x3A2A4A), skin = rgb(0xF4D6C0), dress = rgb(0x3C6FB0), trim = rgb(0xF0F0FF);
    // Body: a rounded trapezoid with its hem.
    c.shape(40, 170, 260, 520,
            [](float x, float y) {
                // The half-width grows by a quarter pixel per row: 50 at y 170 and 50 + 345 * 0.25
                // ≈ 136 at y 515. The second term clips the body to rows 190..515.
                const float half = 50.0f + (y - 170.0f) * 0.25f;
                return std::max(std::fabs(x - 150.0f) - half, std::max(190.0f - y, y - 515.0f));
            },
            [&](float, float y) { return mix(dress, rgb(0x274B7C), (y - 190.0f) / 330.0f); });
    // The trim band sits across the top of the body, below the neck.
    c.roundBox(95, 180, 110, 26, 10, trim);
    // Arms.
    c.roundBox(52, 200, 34, 190, 16, dress);
    c.roundBox(214, 200, 34, 190, 16, dress);
    c.disc(69, 395, 17, skin);
    c.disc(231, 395, 17, skin);
    // Neck, hair behind, face, hair in front.
    c.roundBox(132, 150, 36, 40, 10, skin);
    // Hair goes down before the face disc so the face covers it. The fringe comes after so it
    // covers the forehead.
    c.disc(150, 100, 78, hair);
    c.roundBox(72, 100, 156, 160, 40, hair);
    c.disc(150, 110, 62, skin);
    // The fringe is the part of a circle of radius 66 about the face centre that lies above y 78,
    // within the 80..220 by 40..100 box.
    c.shape(80, 40, 220, 100,
            [](float x, float y) { return std::max(std::hypot(x - 150.0f, y - 110.0f) - 66.0f, y - 78.0f); },
            [&](float, float) { return hair; });
    // Eyes and mouth.
    c.disc(126, 118, 7, rgb(0x2A2040));
    c.disc(174, 118, 7, rgb(0x2A2040));
    // Each highlight sits up and to the right of its pupil.
    c.disc(128, 115, 2.5f, rgb(0xFFFFFF));
    c.disc(176, 115, 2.5f, rgb(0xFFFFFF));
    c.ring(150, 138, 12, 2.5f, rgb(0xB05050));
    c.roundBox(134, 120, 32, 18, 0, skin); // the upper half of the ring hidden: a smile
    return c;
}

Canvas foreground()
{
    Canvas c(kScreenWidth, kScreenHeight);
    // Leaves framing the bottom corners, and a soft vignette.
    c.paint([](float x, float y) {
        // dx and dy put the screen edges at ±1. Darkening starts at distance 0.7 and reaches alpha
        // 0.6 at 1.4, so the corners (√2 ≈ 1.41) are darkest and the centre stays clear.
        const float dx = (x - 400.0f) / 400.0f, dy = (y - 300.0f) / 300.0f;
        const float v = smooth(0.7f, 1.4f, std::sqrt(dx * dx + dy * dy));
        return Colour{0.05f, 0.02f, 0.08f, v * 0.6f};
    });
    for (int i = 0; i < 9; ++i) {
        const float a = 0.4f + 0.18f * float(i);
        // Nine leaves lie on an arc of radius 70 about (40, 600), at 0.4..1.84 radians, each a
        // pixel smaller than the last. The right-hand copy mirrors x about 800 and reverses the
        // colour ramp.
        const float lx = 40.0f + 70.0f * std::cos(a), ly = 600.0f - 70.0f * std::sin(a);
        c.disc(lx, ly, 34.0f - float(i), mix(rgb(0x2E6B3A), rgb(0x5FA05A), float(i) / 8.0f));
        c.disc(800.0f - lx, ly, 34.0f - float(i), mix(rgb(0x2E6B3A), rgb(0x5FA05A), float(8 - i) / 8.0f));
    }
    return c;
}

Canvas bird()
{
    Canvas c(48, 24);
    // Two wings of small discs along a shallow V, darker at the body.
    for (int t = 0; t <= 20; ++t) {
        const float u = float(t) / 20.0f;
        // The sine lifts mid-wing by up to 8 and -4u raises the tip. So y is 14 at the body, 4 at
        // u = 0.5 and 10 at the tip, with each side running 20 pixels out from x 24.
        const float y = 14.0f - 8.0f * std::sin(kPi * u) - 4.0f * u;
        const Colour ink = mix(rgb(0x2A2030), rgb(0x5A4A60), u);
        c.disc(24.0f - float(t), y, 1.8f - 0.5f * u, ink);
        c.disc(24.0f + float(t), y, 1.8f - 0.5f * u, ink);
    }
    return c;
}

Canvas glint()
{
    Canvas c(32, 16);
    c.disc(16, 8, 7, rgb(0xFFF4D0, 0.25f));
    c.roundBox(4, 7, 24, 2, 1, rgb(0xFFFFFF, 0.7f));
    c.disc(16, 8, 2.5f, rgb(0xFFFFFF, 0.9f));
    return c;
}

Canvas ruleGradient()
{
    Canvas c(kScreenWidth, kScreenHeight);
    c.paint([](float x, float y) {
        // t runs from 0 at the top-left to 1 at the bottom-right, because the largest x + 0.6y is
        // 800 + 360 = 1160. Bands of ±0.08 along x - y ripple it before the clamp.
        const float t = (x + y * 0.6f) / (800.0f + 600.0f * 0.6f);
        const float bands = 0.08f * std::sin((x - y) / 18.0f);
        const float v = std::clamp(t + bands, 0.0f, 1.0f);
        return Colour{v, v, v, 1.0f};
    });
    return c;
}

Canvas messageFrame()
{
    Canvas c(760, 170);
    // A translucent panel with a tint inset 3 pixels, a small ring at top-left and a thin rule at
    // y 32.
    c.roundBox(0, 0, 760, 170, 14, rgb(0x101830, 0.78f));
    c.roundBox(3, 3, 754, 164, 12, rgb(0x2A3A70, 0.35f));
    c.ring(20, 20, 6, 1.5f, rgb(0xFFE8C0, 0.7f));
    c.roundBox(14, 32, 732, 2, 1, rgb(0xFFE8C0, 0.35f));
    return c;
}

Canvas waitMark(int i, int n)
{
    Canvas c(24, 24);
    // Frame i of n gets phase 2πi/n, so the mark bobs 3 pixels and its alpha pulses between 0.4
    // and 1.0 over one cycle. For n 8 and i 2 the phase is π/2, giving dy 3 and alpha 0.7. n must
    // not be zero.
    const float phase = 2.0f * kPi * float(i) / float(n);
    const float dy = 3.0f * std::sin(phase);
    c.shape(0, 0, 24, 24,
            [=](float x, float y) {
                const float ty = y - (10.0f + dy);
                // The same wedge-and-cap triangle as in symbol, pointing down.
                return std::max(std::fabs(x - 12.0f) - (7.0f - ty * 0.9f), std::fabs(ty) - 6.0f);
            },
            [=](float, float) { return rgb(0xFFE8C0, 0.7f + 0.3f * std::cos(phase)); });
    return c;
}

Canvas frameButton(int kind, int state)
{
    Canvas c(40, 40);
    // State 3 sets both flags, so it gets the pressed face, lightened.
    const bool down = state == 1 || state == 3;
    const bool hovered = state == 2 || state == 3;
    Colour face = down ? rgb(0x603000) : rgb(0x2A3A70);
    if (hovered)
        face = mix(face, rgb(0xFFFFFF), 0.25f);
    // Disabled replaces the face outright; the ring and symbol are dimmed below as well.
    if (state == 4)
        face = rgb(0x555555, 0.6f);
    c.roundBox(1, 1, 38, 38, 8, face);
    c.ring(20, 20, 17.5f, 1.5f, rgb(0xFFE8C0, state == 4 ? 0.3f : 0.8f));
    // A 24-pixel symbol box inset 8 pixels is centred in the 40-pixel button.
    symbol(c, kind, 8, 8, 24, rgb(0xFFE8C0, state == 4 ? 0.4f : 1.0f));
    return c;
}

const char* toolTipWords(int kind)
{
    static const char* const words[4] = {"クイックセーブ Quick save", "クイックロード Quick load",
                                         "オートモード Auto mode", "既読スキップ Skip read text"};
    // Kinds outside 0..3 get empty text.
    return kind >= 0 && kind < 4 ? words[kind] : "";
}

namespace {

// The bubble's left edge on the screen for button kind k: centred over the
// button, but not past the frame's right end.
int toolTipLeft(int kind)
{
    const int centre = kFrameButtonX + kFrameButtonStep * kind + kFrameButtonSize / 2;
    // Kind 3 centres at 576 + 132 + 20 = 728, and 728 - 100 = 628 exceeds 778 - 200 = 578, so it
    // is held at 578. Kind 0 centres at 596 and starts at 496.
    return std::min(centre - kToolTipWidth / 2, kToolTipRight - kToolTipWidth);
}

} // namespace

// The offset is relative to the button's left edge: for kind 3, 578 - 708 = -130.
int toolTipOffsetX(int kind) { return toolTipLeft(kind) - (kFrameButtonX + kFrameButtonStep * kind); }

// The bubble sits wholly above the button with a 2-pixel gap: -38 - 2 = -40.
int toolTipOffsetY() { return -kToolTipHeight - 2; }

Canvas toolTip(int kind)
{
    constexpr int kTail = 8;
    // The box is 30 pixels tall, which leaves the lower 8 rows for the tail.
    constexpr int kBox = kToolTipHeight - kTail;
    const Colour paper = rgb(0xFFF8E0, 0.95f);
    const Colour ink = rgb(0x440E62);
    Canvas c(kToolTipWidth, kToolTipHeight);
    c.roundBox(0, 0, kToolTipWidth, kBox, 8, paper);
    // The tail points at the middle of the button below.
    const float tail = float(kFrameButtonX + kFrameButtonStep * kind + kFrameButtonSize / 2 - toolTipLeft(kind));
    // The tail's half-width equals its distance from the bottom row, so its tip is at y 38. It
    // starts 2 rows inside the box so the two overlap.
    c.shape(tail - 8, float(kBox - 2), tail + 8, float(kToolTipHeight),
            [=](float x, float y) { return std::max(std::fabs(x - tail) - (float(kToolTipHeight) - y), float(kBox - 2) - y); },
            [=](float, float) { return paper; });

    // The words, centred in the bubble, drawn as the program draws text.
    std::string text;
    // The UTF-8 words are converted to code page 932 for the rasterizer. If the conversion or the
    // font setup fails, the bubble is returned without words.
    if (!compat::utf8ToCodePage(932, toolTipWords(kind), text))
        return c;
    nuvo::image::TextRasterizer words;
    if (!words.setFont("sans-serif", 14, 0, 400, false, false, false))
        return c;
    // Only the mask's alpha is read below; the visible colour comes from ink.
    words.setBodyColor(0xFF000000u);
    const nuvo::math::Rect bounds = words.measurePaintBounds(text.c_str(), 0, 0);
    auto mask = nuvo::image::createImageBARGB(kToolTipWidth, kBox, true);
    const int x = (kToolTipWidth - bounds.width) / 2 - bounds.x;
    // Centring uses the painted bounds minus their origin, so ink that starts off the pen position
    // is still centred. A width of 120 at x 2 gives (200 - 120) / 2 - 2 = 38.
    const int y = (kBox - bounds.height) / 2 - bounds.y;
    words.drawText(*mask, x, y, text.c_str(), 0, 0);
    // Each alpha byte becomes the ink's coverage, so antialiased glyph edges blend into the paper.
    for (int j = 0; j < kBox; ++j)
        for (int i = 0; i < kToolTipWidth; ++i)
            if (const int a = mask->getAlpha(i, j); a > 0)
                c.blend(i, j, ink, float(a) / 255.0f);
    return c;
}

Canvas styleImage(const std::string& name)
{
    auto endsWith = [&](const std::string& s) {
        return name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
    };
    auto has = [&](const std::string& s) { return name.find(s) != std::string::npos; };
    // The family picks the colours, the state the shade.
    Colour base = rgb(0x2A3A70, 0.9f), edge = rgb(0xFFE8C0, 0.8f);
    if (has("BODY"))
        base = rgb(0x1A2448, 0.85f);
    if (has("CAPTION"))
        base = rgb(0xC8B8E8), edge = rgb(0x440E62);
    if (has("GROUP"))
        base = rgb(0x303C68, 0.6f), edge = rgb(0xFFE8C0, 0.4f);
    if (has("MAINMENU_FRAME"))
        base = rgb(0x101830, 0.9f);
    if (has("PUSHBUTTON") || has("MAINMENU_BUTTON"))
        base = rgb(0xB8A8D8), edge = rgb(0x440E62);
    if (has("_HOV") || has("_PREHOV"))
        base = mix(base, rgb(0xFFFFFF), 0.3f);
    if (has("_SEL"))
        base = mix(base, rgb(0xFF8800), 0.4f);
    if (has("_DIS"))
        base = rgb(0x777777, 0.6f), edge = rgb(0x999999, 0.6f);

    // Radio buttons and check boxes are whole 16-pixel pictures and return before any nine-part
    // cutting.
    if (has("RADIOBUTTON") || has("CHECKBOX")) {
        Canvas c(16, 16);
        const bool radio = has("RADIOBUTTON");
        if (radio)
            c.disc(8, 8, 7, rgb(0xF0F0FF, has("_DIS") ? 0.4f : 1.0f));
        else
            c.roundBox(1, 1, 14, 14, 2, rgb(0xF0F0FF, has("_DIS") ? 0.4f : 1.0f));
        if (radio)
            c.ring(8, 8, 6.5f, 1.2f, edge);
        if (has("_HOV") || has("_PREHOV"))
            c.disc(8, 8, 3, rgb(0xFF8800, 0.4f));
        if (has("_SEL"))
            radio ? c.disc(8, 8, 3.5f, rgb(0xFF8800)) : c.roundBox(4, 4, 8, 8, 1, rgb(0xFF8800));
        return c;
    }
    // Main-menu buttons get one whole bar, except for the name ending "_LT", which falls through
    // to the nine-part cut.
    if (has("MAINMENU_BUTTON_") && !endsWith("_LT")) {
        // Wide enough for the longest item in both languages.
        Canvas c(250, 24);
        c.roundBox(0, 0, 250, 24, 6, base);
        c.roundBox(6, 20, 238, 1.5f, 0.5f, edge);
        return c;
    }
    if (has("IM_CAPTION_") && !has("CAPTION_BG")) {
        // The window captions are words that the style sheet draws over this
        // band; it keeps its middle clear for them, a small dot at each end.
        Canvas c(200, 22);
        c.roundBox(0, 0, 200, 22, 6, base);
        c.disc(9, 11, 3, edge);
        c.disc(191, 11, 3, edge);
        return c;
    }
    // Nine-part pieces: 8 x 8 tiles cut from a rounded box of 24 x 24.
    static const std::array<const char*, 9> parts = {"_LT", "_CT", "_RT", "_LM", "_CM", "_RM", "_LB", "_CB", "_RB"};
    Canvas box(24, 24);
    box.roundBox(0, 0, 24, 24, 7, edge);
    // The base is inset 1.5 pixels inside the edge-coloured box, so the edge shows as a border.
    box.roundBox(1.5f, 1.5f, 21, 21, 6, base);
    for (size_t i = 0; i < parts.size(); ++i)
        if (endsWith(parts[i]))
            return box.crop(int(i % 3) * 8, int(i / 3) * 8, 8, 8);
    // A whole frame (a single-image form of a nine-part family).
    return box;
}

Pcm music()
{
    // Eight bars of two seconds: C, A minor, F and G, twice.
    Pcm pcm;
    pcm.rate = 22050;
    const double bar = 2.0;
    const int bars = 8;
    // 16 s * 22050 * 2 channels = 705600 floats, exactly eight bars, so addTone's wraparound
    // closes the loop.
    pcm.samples.assign(size_t(bar * bars * pcm.rate) * 2, 0.0f);
    const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}}; // C Am F G
    const int bass[4] = {36, 33, 29, 31};
    const int melody[16] = {72, 76, 79, 76, 72, 74, 76, 72, 69, 72, 77, 76, 74, 71, 74, 79};
    for (int b = 0; b < bars; ++b) {
        // k repeats the four chords, so bars 4..7 replay bars 0..3.
        const int k = b % 4;
        for (int n = 0; n < 3; ++n)
            addTone(pcm, b * bar, bar, noteHz(chords[k][n]), 0.05, 0.3, (n - 1) * 0.3, 3);
        // The bass is played an octave (+12) above its stored number and lasts 90% of a bar.
        addTone(pcm, b * bar, bar * 0.9, noteHz(bass[k] + 12), 0.12, 0.8, 0.0, 2);
        for (int q = 0; q < 4; ++q) {
            // Sixteen quarter-bar notes span four bars and then repeat: bar 5, quarter 2 uses
            // index 22 % 16 = 6.
            const int m = melody[(b * 4 + q) % 16];
            // Each note lasts 0.5 * 0.95 = 0.475 s and decays fast (rate 4).
            addTone(pcm, b * bar + q * bar / 4, bar / 4 * 0.95, noteHz(m), 0.09, 4.0, 0.2, 4);
        }
    }
    return pcm;
}

Pcm voice()
{
    // A glottal pulse train at a gliding pitch through two formant
    // resonators whose centres move from vowel to vowel: "a-i-u-e-o".
    Pcm pcm;
    pcm.channels = 1;
    pcm.rate = 22050;
    const double length = 1.8;
    // 1.8 s * 22050 = 39690 mono samples.
    const size_t n = size_t(length * pcm.rate);
    pcm.samples.assign(n, 0.0f);
    const double f1[5] = {800, 300, 350, 500, 500};
    const double f2[5] = {1200, 2300, 1300, 1900, 900};
    double y1[2] = {0, 0}, y2[2] = {0, 0};
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / pcm.rate;
        // pos sweeps 0..5 over the phrase and is capped at 4 so the last vowel holds. v is the
        // segment 0..3, and w moves toward the next vowel only in the last 30% of each segment. At
        // t 0.5 s, pos ≈ 1.39, v is 1 and w is 0.
        const double pos = std::min(4.0, t / length * 5.0);
        const int v = std::min(3, int(pos));
        const double w = smooth(0.7f, 1.0f, float(pos - v));
        const double a1 = f1[v] + (f1[v + 1] - f1[v]) * w, a2 = f2[v] + (f2[v + 1] - f2[v]) * w;
        // The pitch wobbles ±30 Hz and falls 20 Hz per second from about 210 Hz.
        const double pitch = 210.0 + 30.0 * std::sin(t * 2.5) - 20.0 * t;
        phase += pitch / pcm.rate;
        // The pulse is high for the first tenth of each cycle and slightly negative for the rest,
        // so its mean is 0.1 - 0.9 * 0.11 ≈ 0.001.
        const double pulse = phase - std::floor(phase) < 0.1 ? 1.0 : -0.11;
        // A two-pole resonator: bw sets the pole radius r and f the angle. y holds the last two
        // outputs, so y1 and y2 must outlive each sample, which is why they are declared outside
        // the loop.
        auto resonate = [&](double f, double bw, double* y, double x) {
            const double r = std::exp(-std::numbers::pi * bw / pcm.rate);
            const double c = 2.0 * r * std::cos(2.0 * std::numbers::pi * f / pcm.rate);
            const double out = x * (1.0 - r) + c * y[0] - r * r * y[1];
            y[1] = y[0];
            y[0] = out;
            return out;
        };
        const double s = resonate(a1, 90, y1, pulse) + 0.6 * resonate(a2, 120, y2, pulse);
        // A fade-in over 80 ms and a fade-out over the last 250 ms. The reversed edges make the
        // second smooth fall from 1 at 1.55 s to 0 at 1.8 s.
        const double envelope = smooth(0.0f, 0.08f, float(t)) * smooth(float(length), float(length) - 0.25f, float(t));
        pcm.samples[i] = float(0.8 * s * envelope);
    }
    return pcm;
}

Pcm clickEffect()
{
    Pcm pcm;
    pcm.channels = 1;
    pcm.rate = 22050;
    // 80 ms at 1800 Hz; e^(-60t) falls to e^(-4.8), about 0.8%, by the end.
    const size_t n = size_t(0.08 * pcm.rate);
    pcm.samples.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / pcm.rate;
        pcm.samples[i] = float(0.5 * std::sin(2.0 * std::numbers::pi * 1800.0 * t) * std::exp(-t * 60.0));
    }
    return pcm;
}

Canvas movieFrame(int n)
{
    // t runs from 0 to 74/75 across the frames.
    const float t = float(n) / float(kMovieFrames);
    Canvas c(kMovieWidth, kMovieHeight);
    c.paint([&](float x, float y) {
        const float a = 0.5f + 0.5f * std::sin(x / 30.0f + t * 6.0f);
        const float b = 0.5f + 0.5f * std::cos(y / 25.0f - t * 4.0f);
        return mix(mix(rgb(0x101840), rgb(0x3A2A6B), a), rgb(0x6B3F7A), b * 0.5f);
    });
    // A ball that bounces across, and rings that open around it.
    const float bx = 40.0f + 240.0f * t;
    // |sin(3πt)| is 0 at t = 0, 1/3 and 2/3, where the ball sits at y 180; it peaks at y 60
    // between them.
    const float by = 180.0f - 120.0f * std::fabs(std::sin(t * kPi * 3.0f));
    for (int k = 0; k < 3; ++k)
        c.ring(bx, by, 10.0f + std::fmod(t * 300.0f + 20.0f * float(k), 60.0f), 2.0f, rgb(0xFFE8C0, 0.5f));
    c.disc(bx, by, 16, rgb(0xFFD080));
    c.roundBox(0, 200, 320, 40, 0, rgb(0x120C22, 0.8f));
    c.roundBox(10, 214, 300.0f * t, 10, 5, rgb(0xFFE8C0, 0.9f)); // progress bar
    return c;
}

Pcm movieSound()
{
    Pcm pcm;
    pcm.rate = 44100;
    // 75 / 25 = 3 s, which at 44100 Hz in stereo is 264600 floats.
    const double length = double(kMovieFrames) / kMovieFramesPerSecond;
    pcm.samples.assign(size_t(length * pcm.rate) * 2, 0.0f);
    // A bounce sound at each landing of the ball (three bounces), over a low hum.
    addTone(pcm, 0.0, length, noteHz(45), 0.05, 0.0, 0.0, 3);
    for (int k = 1; k <= 3; ++k)
        addTone(pcm, length * k / 3.0 - 0.01, 0.3, noteHz(84 - 5 * k), 0.25, 10.0, -0.5 + 0.5 * (k - 1), 2);
    return pcm;
}

std::string waveBytes(const Pcm& pcm)
{
    writers::WaveSpec wave;
    wave.channels = pcm.channels;
    wave.rate = pcm.rate;
    wave.bits = 16;
    wave.data.resize(pcm.samples.size() * 2);
    for (size_t i = 0; i < pcm.samples.size(); ++i) {
        // Clamping keeps sums beyond ±1 from overflowing 16 bits; -1 maps to -32767.
        const int v = int(std::lround(std::clamp(pcm.samples[i], -1.0f, 1.0f) * 32767.0f));
        // Low byte first; the mask takes two's-complement bytes of negative values.
        wave.data[i * 2] = char(v & 0xFF);
        wave.data[i * 2 + 1] = char((v >> 8) & 0xFF);
    }
    return writers::waveFile(wave);
}

} // namespace demo
