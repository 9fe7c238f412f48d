// The demo's pictures, sounds and movie sources, all made by code: scene
// backgrounds, a character and a foreground, the rule gradient, the message
// frame, wait-mark frames, button states and tool tips, one picture for every
// image the built-in style sheet names, synthesized music, voice and effects,
// and the frames and sound track of the short movie.
#pragma once

#include "tools/demo/Canvas.h"

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;

Canvas titleBackground();
Canvas roomBackground();
Canvas skyBackground();
Canvas titleEmblem();
Canvas character();
Canvas foreground();
// A bird in flight and a glint of the sun on the sea, small layers of the sky scene.
Canvas bird();
Canvas glint();
// The rule of the rule transition: a diagonal sweep broken into soft bands.
Canvas ruleGradient();
Canvas messageFrame();
// Frame i of n of the animated wait mark.
Canvas waitMark(int i, int n);
// A message-frame button: kind 0 quick save, 1 quick load, 2 auto-click,
// 3 skip; state 0 normal, 1 down, 2 hovered, 3 down and hovered, 4 disabled.
Canvas frameButton(int kind, int state);
// The message-frame buttons: the first one's left edge, the step to the next,
// their top and their size (the scenario places them so).
constexpr int kFrameButtonX = 576;
constexpr int kFrameButtonStep = 44;
constexpr int kFrameButtonY = 428;
constexpr int kFrameButtonSize = 40;
// A button's tool tip: a bubble of words above the button, its tail pointing
// at the button's middle, kept inside the message frame on the right.
constexpr int kToolTipWidth = 200;
constexpr int kToolTipHeight = 38;
constexpr int kToolTipRight = 778;
// The words of a button kind's tool tip (UTF-8): what it does, in Japanese and English.
const char* toolTipWords(int kind);
// Where the tool tip of button kind k goes, from the button's top-left corner.
int toolTipOffsetX(int kind);
int toolTipOffsetY();
// The tool tip of a button kind: the bubble with its words, drawn with the
// program's text rasterizer in the face "sans-serif".
Canvas toolTip(int kind);
// The picture for one name of the style sheet's image list.
Canvas styleImage(const std::string& name);

// Interleaved 16-bit samples.
struct Pcm {
    uint16_t channels = 2;
    uint32_t rate = 22050;
    std::vector<float> samples; // -1..1, interleaved
    uint32_t frames() const { return uint32_t(samples.size() / channels); }
};

// A seamless loop of a few bars: pad chords, a bass line and a plucked melody.
Pcm music();
// A short vowel-like phrase from a glottal pulse through moving formants.
Pcm voice();
// A soft click for buttons.
Pcm clickEffect();

constexpr int kMovieWidth = 320;
constexpr int kMovieHeight = 240;
constexpr int kMovieFramesPerSecond = 25;
constexpr int kMovieFrames = 75;
Canvas movieFrame(int n);
// The movie's sound track, as long as its frames.
Pcm movieSound();

// A RIFF wave file of 16-bit samples.
std::string waveBytes(const Pcm& pcm);

} // namespace demo
