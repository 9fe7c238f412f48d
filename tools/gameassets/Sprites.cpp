// The sprite archive of the action game: screen digits and marks, the
// common effect sprites, the player's four direction blocks of 45 frames,
// the sprite enemies, props and Boss04. Characters have their hot spot at
// the bottom centre, effects at the centre.
#include "tools/gameassets/GameAssets.h"
#include "tools/gameassets/Picture.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace gameassets {

namespace {

// Ids run from 0 to 775 and are appended in order, so an entry's index in the archive is its id.
constexpr int kSpriteCount = 776;
constexpr float kPi = std::numbers::pi_v<float>;

uint32_t argb(int a, int r, int g, int b)
{
    // Each channel is masked to 8 bits before shifting, so an out-of-range value wraps instead of
    // spilling into the next channel: red 256 becomes 0.
    return uint32_t(a & 0xFF) << 24 | uint32_t(r & 0xFF) << 16 | uint32_t(g & 0xFF) << 8 | uint32_t(b & 0xFF);
}

uint32_t shade(uint32_t colour, float k)
{
    // Scales red, green and blue by k with truncation and a cap at 255, keeping alpha: 0x80 times
    // 1.15 gives 147.
    auto c = [&](int shift) { return std::min(255, int(float((colour >> shift) & 0xFF) * k)); };
    return argb(int(colour >> 24), c(16), c(8), c(0));
}

writers::IarEntry centred(const Picture& p) { return p.entry(p.width() / 2, p.height() / 2); }
// The hot spot is the bottom row's centre: a 40 x 64 picture gets (20, 63).
writers::IarEntry standing(const Picture& p) { return p.entry(p.width() / 2, p.height() - 1); }

// The screen's marks and digits are white: a dark outline keeps them
// readable over white clouds.
constexpr uint32_t kScreenOutline = 0xFF101018;

writers::IarEntry digitSprite(int value, uint32_t colour)
{
    // The 12 x 18 digit sits one pixel in from each edge, leaving room for the one-pixel outline
    // around it.
    Picture p(14, 20);
    p.digit(value, 1, 1, 12, 18, 2, colour);
    p.outline(kScreenOutline);
    return p.entry(0, 0);
}

// A figure seen from one of four sides: 0 right, 1 away, 2 left, 3 towards
// the camera. phase moves the legs and arms; closed eyes for sleep.
struct Figure {
    uint32_t body = 0xFF3050D0;
    uint32_t head = 0xFFFFD8B0;
    int width = 40, height = 64;
    bool wings = false;
    bool round = false; // a blob without legs
};

// mark only picks the belt's shade: mark 0 gives (40, 200, 0) and mark 1 gives (77, 177, 59).
Picture figure(const Figure& f, int direction, int phase, bool asleep, int mark)
{
    Picture p(f.width, f.height);
    const int w = f.width, h = f.height;
    const int cx = w / 2;
    // The walk cycle spans 8 phases: phase 2 gives swing 1 and bob 2, and phase 4 gives swing near
    // 0 and bob 0, so the body lifts twice per cycle.
    const float swing = std::sin(2 * kPi * float(phase) / 8.0f);
    const int bob = int(std::lround(2 * std::fabs(swing)));
    const uint32_t outline = 0xFF101018;
    if (f.round) {
        // Flyers keep room beside the body for their wings.
        const int r = std::min(f.wings ? w / 3 : w / 2, h / 2) - 2;
        // The outline-coloured disc goes first and the body disc two pixels smaller on top,
        // leaving a 2-pixel rim; torso and head use the same pattern.
        p.disc(cx, h - r - 1 - bob, r, outline);
        p.disc(cx, h - r - 1 - bob, r - 2, f.body);
    } else {
        // Legs.
        const int legTop = h * 2 / 3, step = int(std::lround(swing * float(w) / 8));
        p.thickLine(cx - w / 8, legTop, cx - w / 8 + step, h - 2, 4, outline);
        p.thickLine(cx + w / 8, legTop, cx + w / 8 - step, h - 2, 4, outline);
        // Body and arms.
        p.rect(cx - w / 4, h * 2 / 5 - bob, w / 2, h * 3 / 10, outline);
        p.rect(cx - w / 4 + 2, h * 2 / 5 + 2 - bob, w / 2 - 4, h * 3 / 10 - 4, f.body);
        // The arms swing opposite each other by up to h/10 rows.
        p.thickLine(cx - w / 4, h / 2 - bob, cx - w / 4 - w / 6, h / 2 + int(swing * float(h) / 10) - bob, 3, f.body);
        p.thickLine(cx + w / 4, h / 2 - bob, cx + w / 4 + w / 6, h / 2 - int(swing * float(h) / 10) - bob, 3, f.body);
        // Head.
        p.disc(cx, h / 4 - bob, w / 4 + 1, outline);
        p.disc(cx, h / 4 - bob, w / 4 - 1, f.head);
    }
    if (f.wings) {
        // Wings run from the body out to the picture's side edges, their tips rising and falling
        // with swing.
        const int wy = h / 3 + int(swing * float(h) / 8);
        p.thickLine(cx - w / 6, h / 2, 1, wy, 3, shade(f.body, 0.7f));
        p.thickLine(cx + w / 6, h / 2, w - 2, wy, 3, shade(f.body, 0.7f));
    }
    // Eyes: which side of the face they are on shows the direction.
    const int ey = (f.round ? h - (std::min(f.wings ? w / 3 : w / 2, h / 2) - 2) - 1 : h / 4) - bob;
    // w = 40 gives er 2, and w = 64 gives 4.
    const int er = std::max(2, w / 14);
    auto eye = [&](int x) {
        // Sleep shows a 2-row bar in place of an eye; an open eye is a white disc with a pupil of
        // radius at least 1.
        if (asleep)
            p.rect(x - er, ey, 2 * er + 1, 2, outline);
        else {
            p.disc(x, ey, er + 1, 0xFFFFFFFF);
            p.disc(x, ey, er - 1 > 0 ? er - 1 : 1, outline);
        }
    };
    // Direction 0 puts one eye right of centre, 2 one eye left and 3 both eyes; 1 and any other
    // value take the default.
    switch (direction) {
    case 0:
        eye(cx + w / 7);
        break;
    case 2:
        eye(cx - w / 7);
        break;
    case 3:
        eye(cx - w / 9);
        eye(cx + w / 9);
        break;
    default:
        // Seen from behind: a band across the back of the head instead.
        p.rect(cx - w / 6, ey - 2, w / 3, 3, shade(f.body, 0.6f));
        break;
    }
    // A belt whose shade differs from frame to frame.
    p.rect(cx - w / 6, h * 3 / 5 - bob, w / 3, 2, argb(255, 40 + (mark * 37) % 200, 200 - (mark * 23) % 150, (mark * 59) % 255));
    return p;
}

Picture puff(int size, float grow, uint32_t colour)
{
    Picture p(size, size);
    const int c = size / 2;
    // size 48 with grow 0.4 gives r = 8: five discs of radius 5 on a ring of radius 4, then a
    // brighter centre disc of radius 4.
    const int r = std::max(2, int(float(c - 2) * grow));
    for (int i = 0; i < 5; ++i) {
        const float a = 2 * kPi * float(i) / 5;
        p.disc(c + int(float(r) * 0.5f * std::cos(a)), c + int(float(r) * 0.5f * std::sin(a)), r / 2 + 1, colour);
    }
    p.disc(c, c, r / 2, shade(colour, 1.15f));
    return p;
}

Picture glow(int size, uint32_t colour)
{
    Picture p(size, size);
    const int c = size / 2;
    // Discs shrink from c - 1 by c/6 at a time, each later one drawn over the earlier with more
    // alpha: size 48 gives radii 23, 19, 15, 11, 7, 3 with alpha 60, 100, 140, 180, 220, 255.
    for (int r = c - 1, k = 0; r > 0; r -= std::max(1, c / 6), ++k)
        p.disc(c, c, r, (colour & 0x00FFFFFF) | uint32_t(std::min(255, 60 + k * 40)) << 24);
    return p;
}

Picture star(int size, uint32_t colour, float turn)
{
    Picture p(size, size);
    const int c = size / 2;
    for (int i = 0; i < 4; ++i) {
        // Four lines through the centre at 45-degree steps from turn, alternately 3 and 1 pixels
        // thick, make an eight-pointed star.
        const float a = turn + kPi / 4 * float(i);
        p.thickLine(c - int(float(c - 1) * std::cos(a)), c - int(float(c - 1) * std::sin(a)),
                    c + int(float(c - 1) * std::cos(a)), c + int(float(c - 1) * std::sin(a)), i % 2 ? 1 : 3, colour);
    }
    p.disc(c, c, size / 6, 0xFFFFFFFF);
    return p;
}

Picture sleepMark(bool big)
{
    const int s = big ? 32 : 24;
    Picture p(s, s);
    const uint32_t c = big ? 0xFFB0C8FF : 0xFFFFFFFF;
    // Top bar, diagonal and bottom bar form a Z.
    p.thickLine(4, 4, s - 5, 4, 3, c);
    p.thickLine(s - 5, 4, 4, s - 5, 3, c);
    p.thickLine(4, s - 5, s - 5, s - 5, 3, c);
    return p;
}

Picture warning(int frame)
{
    Picture p(48, 48);
    // The halo radius grows with frame, from 16 at frame 0 to 21 at frame 5.
    p.disc(24, 24, 16 + frame, argb(90, 255, 60, 0));
    // Row y of the triangle starts at 24 - y/2 and is y + 1 wide, so it widens downwards to 30
    // pixels.
    for (int y = 0; y < 30; ++y)
        p.rect(24 - y / 2, 8 + y, y + 1, 1, 0xFFFFC000);
    p.rect(22, 16, 4, 12, 0xFF201000);
    p.rect(22, 31, 4, 4, 0xFF201000);
    return p;
}

// The sprite enemies. Each range holds sleeping frames, waking-up frames and
// then four direction blocks of awake frames; Enemy02 and Enemy05 keep their
// sleeping and waking frames inside every block.
struct EnemySprites {
    // first..last is the whole inclusive id range; awakeFirst begins four direction blocks of
    // block frames each.
    int first, last;
    int sleepFirst, sleepLast, wakeFirst, wakeLast;
    int awakeFirst, block;
    Figure look;
};

Figure look(uint32_t body, uint32_t head, int w, int h, bool wings, bool round)
{
    Figure f;
    f.body = body;
    f.head = head;
    f.width = w;
    f.height = h;
    f.wings = wings;
    f.round = round;
    return f;
}

const std::vector<EnemySprites>& enemySprites()
{
    // Built once on first call. The ranges run back to back from 232 to 686, each ending where its
    // four blocks end: Enemy03's is 291 + 4 × 12 - 1 = 338.
    static const std::vector<EnemySprites> table = {
        {232, 249, 232, 232, 233, 233, 234, 4, look(0xFF40A040, 0xFF90E090, 40, 48, false, true)},   // Enemy01
        {250, 273, 254, 254, 255, 255, 250, 6, look(0xFF806020, 0xFFC0A060, 48, 40, false, true)},   // Enemy02
        {274, 338, 274, 277, 278, 290, 291, 12, look(0xFF8040C0, 0xFFE0C0FF, 40, 56, false, false)}, // Enemy03
        {339, 348, 339, 339, 340, 340, 341, 2, look(0xFFC04040, 0xFFFFB0B0, 40, 48, false, false)},  // Enemy04
        {349, 372, 353, 353, 354, 354, 349, 6, look(0xFF4080C0, 0xFFB0D0FF, 40, 40, true, true)},    // Enemy05
        {373, 382, 373, 373, 374, 374, 375, 2, look(0xFF606060, 0xFFB0B0B0, 48, 64, false, false)},  // Enemy06
        {383, 422, 383, 383, 384, 394, 395, 7, look(0xFFD08020, 0xFFFFD090, 40, 56, false, false)},  // Enemy07
        {423, 487, 423, 426, 427, 439, 440, 12, look(0xFF208080, 0xFF90E0E0, 40, 56, false, false)}, // Enemy08
        {488, 511, 488, 488, 489, 495, 496, 4, look(0xFF402040, 0xFFA080A0, 48, 36, true, true)},    // Enemy09
        {512, 542, 512, 517, 518, 526, 527, 4, look(0xFF303030, 0xFFFF4040, 40, 40, false, true)},   // Enemy10
        {543, 563, 543, 543, 544, 551, 552, 3, look(0xFF60A020, 0xFFD0FF90, 40, 48, false, true)},   // Enemy13
        {564, 581, 564, 564, 565, 565, 566, 4, look(0xFFA02060, 0xFFFF90C0, 40, 56, false, false)},  // Enemy14
        {582, 599, 582, 582, 583, 583, 584, 4, look(0xFF2040A0, 0xFF90A0FF, 40, 56, false, false)},  // Enemy15
        {600, 621, 600, 600, 601, 601, 602, 5, look(0xFF20A0A0, 0xFFB0FFFF, 64, 48, true, true)},    // Enemy16
        {622, 686, 622, 625, 626, 638, 639, 12, look(0xFFA0A020, 0xFFFFFF90, 40, 56, false, false)}, // Enemy17
    };
    return table;
}

writers::IarEntry enemySprite(const EnemySprites& e, int id)
{
    // Frames outside the blocks face the camera and use their offset from first as the walk phase.
    int direction = 3, phase = id - e.first;
    bool asleep = false;
    // Inside the blocks the offset gives direction and phase: Enemy03 id 300 is 9 past 291, so
    // direction 0, phase 9.
    if (id >= e.awakeFirst && id < e.awakeFirst + 4 * e.block) {
        direction = (id - e.awakeFirst) / e.block;
        const int k = (id - e.awakeFirst) % e.block;
        // Sleeping and waking frames kept inside the blocks (Enemy02, Enemy05).
        asleep = e.sleepFirst >= e.awakeFirst && k == e.sleepFirst - e.awakeFirst;
        phase = k;
    } else {
        asleep = id >= e.sleepFirst && id <= e.sleepLast;
    }
    // Passing id as mark gives each frame its own belt shade.
    return standing(figure(e.look, direction, phase, asleep, id));
}

writers::IarEntry spriteFor(int id)
{
    // Ids are matched in ascending groups and each branch returns, so the enemy table is reached
    // only for ids not taken above.
    if (id == 1) {
        Picture p(6, 20);
        p.rect(2, 5, 3, 3, 0xFFFFFFFF);
        p.rect(2, 13, 3, 3, 0xFFFFFFFF);
        p.outline(kScreenOutline);
        return p.entry(0, 0);
    }
    if (id == 2) {
        Picture p(6, 20);
        p.rect(2, 16, 3, 3, 0xFFFFFFFF);
        p.outline(kScreenOutline);
        return p.entry(0, 0);
    }
    // Ids 3 to 12 are the digits 0 to 9.
    if (id >= 3 && id <= 12)
        return digitSprite(id - 3, 0xFFFFFFFF);
    if (id == 13) {
        // Time label: a clock face.
        Picture p(40, 20);
        p.disc(10, 10, 8, 0xFFFFFFFF);
        p.disc(10, 10, 6, 0xFF203040);
        p.line(10, 10, 10, 4, 0xFFFFFFFF);
        p.line(10, 10, 14, 10, 0xFFFFFFFF);
        p.rect(24, 8, 14, 4, 0xFFFFFFFF);
        p.outline(kScreenOutline);
        return p.entry(0, 0);
    }
    if (id == 14) {
        // Field label: a flag.
        Picture p(40, 20);
        p.rect(4, 2, 2, 17, 0xFFFFFFFF);
        p.rect(6, 2, 12, 8, 0xFFFF4040);
        p.rect(24, 8, 14, 4, 0xFFFFFFFF);
        p.outline(kScreenOutline);
        return p.entry(0, 0);
    }
    if (id == 15)
        return centred(star(32, 0xFFFFE040, 0));
    // Colour varies with id: id 16 gives red 80 + 208 % 170 = 118 and blue 255 - 112 = 143.
    if (id == 0 || (id >= 16 && id <= 23) || id == 49) {
        Picture p(16, 16);
        p.disc(8, 8, 6, argb(255, 80 + (id * 13) % 170, 200, 255 - (id * 7) % 200));
        return centred(p);
    }
    if (id == 24)
        return centred(glow(16, 0xFFFF8020));
    if (id >= 25 && id <= 27)
        return centred(star(16, argb(255, 255, 200 + (id - 25) * 20, 80), float(id) * 0.3f));
    if (id == 28) {
        Picture p = glow(32, 0xFFFF6010);
        p.disc(16, 18, 6, 0xFFFFE080);
        return centred(p);
    }
    if (id >= 29 && id <= 32)
        return centred(star(24, 0xFFFFFFFF, float(id - 29) * 0.4f));
    // Ids 33 to 36 grow the puff by 0.2 each, from 0.4 to 1.0.
    if (id >= 33 && id <= 36)
        return centred(puff(48, 0.4f + 0.2f * float(id - 33), argb(220, 200, 200, 205)));
    if (id >= 37 && id <= 42)
        return centred(warning(id - 37));
    if (id == 43 || id == 44)
        return centred(sleepMark(id == 44));
    if (id == 45)
        return centred(glow(48, 0xFFFFFFFF));
    if (id == 46)
        return centred(glow(48, 0xFFFF9020));
    if (id == 47)
        return centred(puff(48, 1.0f, argb(200, 90, 80, 70)));
    if (id == 48)
        return centred(puff(64, 0.9f, argb(160, 140, 140, 140)));
    if (id >= 50 && id <= 229) {
        const int k = id - 50;
        Figure player;
        // 180 player frames: k / 45 picks one of four directions and k % 45 the phase, so id 100
        // (k 50) is direction 1, phase 5.
        return standing(figure(player, k / 45, k % 45, false, k));
    }
    if (id == 230 || id == 231)
        return centred(star(32, id == 230 ? 0xFFFFF0A0 : 0xFFA0F0FF, id == 230 ? 0.0f : 0.4f));
    // Only ids 232 to 686 match here, each exactly one entry.
    for (const EnemySprites& e : enemySprites())
        if (id >= e.first && id <= e.last)
            return enemySprite(e, id);
    if (id == 687 || id == 688 || id == 689) {
        // The bomb: idle, then the two burning frames with the fuse lit.
        Picture p(32, 32);
        p.disc(16, 18, 12, 0xFF202028);
        p.disc(12, 14, 3, 0xFF8080A0);
        p.thickLine(16, 6, 20, 1, 2, 0xFFC09060);
        // Frame 688 adds a small yellow spark, and 689 a larger orange one.
        if (id != 687)
            p.disc(20, 2, id == 688 ? 2 : 4, id == 688 ? 0xFFFFE040 : 0xFFFF6020);
        return centred(p);
    }
    if (id >= 690 && id <= 699) {
        // The fuse's countdown, 1 to 10.
        const int n = id - 689;
        Picture p(32, 24);
        if (n >= 10) {
            p.digit(1, 2, 2, 12, 20, 3, 0xFFFF3030);
            p.digit(0, 17, 2, 12, 20, 3, 0xFFFF3030);
        } else {
            p.digit(n, 10, 2, 12, 20, 3, 0xFFFF3030);
        }
        return centred(p);
    }
    if (id >= 700 && id <= 702) {
        // A flower opening.
        const int k = id - 700;
        Picture p(32, 32);
        p.thickLine(16, 31, 16, 18, 2, 0xFF30A030);
        for (int i = 0; i < 5; ++i) {
            const float a = 2 * kPi * float(i) / 5;
            // Frames 0 to 2 move the petals out to radius 3, 7 and 11 and enlarge them to 2, 4 and
            // 6.
            const int r = 3 + 4 * k;
            p.disc(16 + int(float(r) * std::cos(a)), 14 + int(float(r) * std::sin(a)), 2 + 2 * k, 0xFFFF80C0);
        }
        p.disc(16, 14, 2 + k, 0xFFFFE040);
        return standing(p);
    }
    if (id == 703) {
        // A bag of potato chips.
        Picture p(32, 32);
        p.rect(6, 4, 20, 26, 0xFF402000);
        p.rect(8, 6, 16, 22, 0xFFE0A020);
        p.disc(16, 17, 5, 0xFFFFF0C0);
        return centred(p);
    }
    if (id >= 704 && id <= 711) {
        // The thunder cloud, four frames, then four of it charging.
        Picture p(64, 48);
        const int k = (id - 704) % 4;
        const bool charging = id >= 708;
        const uint32_t grey = charging ? argb(235, 80, 80, 100) : argb(230, 150, 150, 165);
        // The bool adds 0 or 1, nudging one puff by a pixel per frame so the cloud wobbles.
        p.disc(20, 26 + (k == 1), 14, grey);
        p.disc(36, 20 - (k == 2), 16, grey);
        p.disc(48, 28 + (k == 3), 12, grey);
        if (charging)
            p.thickLine(30 + k, 30, 26 + k, 40, 2, 0xFFFFFF60);
        return centred(p);
    }
    if (id == 712)
        return centred(star(48, 0xFFFFFFA0, 0.3f));
    if (id >= 713 && id <= 769) {
        Figure wizard;
        wizard.body = 0xFF5020A0;
        wizard.head = 0xFFF0D0C0;
        wizard.width = 64;
        wizard.height = 96;
        // 57 frames, 14 per direction; the last, k = 56, wraps to direction 0 through % 4. The hat
        // drawn after the figure is lifted by k % 3 rows.
        const int k = id - 713;
        Picture p = figure(wizard, (k / 14) % 4, k, false, id);
        // A pointed hat.
        for (int y = 0; y < 20; ++y)
            p.rect(32 - y / 2, 2 + y - (k % 3), y + 1, 1, 0xFF301060);
        return standing(p);
    }
    if (id >= 770 && id <= 772)
        return centred(glow(32, id == 770 ? 0xFF60A0FF : id == 771 ? 0xFF80C0FF : 0xFFC0E0FF));
    if (id == 773) {
        Picture p(48, 48);
        p.disc(24, 24, 20, 0xFF505058);
        p.disc(18, 18, 6, 0xFF707078);
        return centred(p);
    }
    // 774 and 775: Boss05's spark.
    return centred(star(32, id == 774 ? 0xFFFF60FF : 0xFFFFC0FF, id == 774 ? 0.0f : 0.4f));
}

} // namespace

void addSprites(Files& files)
{
    // The archive's bytes are copied into a string and stored under a fixed path in files.
    writers::IarArchive archive;
    for (int id = 0; id < kSpriteCount; ++id)
        archive.entries.push_back(spriteFor(id));
    const std::vector<uint8_t> bytes = writers::writeIar(archive);
    files["sysres/img/actgame.iar"] = std::string(bytes.begin(), bytes.end());
}

} // namespace gameassets
