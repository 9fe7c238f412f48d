// The sprite archive of the action game: screen digits and marks, the
// common effect sprites, the player's four direction blocks of 45 frames,
// the sprite enemies, props and Boss04. Characters have their hot spot at
// the bottom centre, effects at the centre.
#include "tools/gameassets/GameAssets.h"
#include "tools/gameassets/Picture.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace gameassets {

namespace {

constexpr int kSpriteCount = 776;
constexpr float kPi = std::numbers::pi_v<float>;

uint32_t argb(int a, int r, int g, int b)
{
    return uint32_t(a & 0xFF) << 24 | uint32_t(r & 0xFF) << 16 | uint32_t(g & 0xFF) << 8 | uint32_t(b & 0xFF);
}

uint32_t shade(uint32_t colour, float k)
{
    auto c = [&](int shift) { return std::min(255, int(float((colour >> shift) & 0xFF) * k)); };
    return argb(int(colour >> 24), c(16), c(8), c(0));
}

writers::IarEntry centred(const Picture& p) { return p.entry(p.width() / 2, p.height() / 2); }
writers::IarEntry standing(const Picture& p) { return p.entry(p.width() / 2, p.height() - 1); }

writers::IarEntry digitSprite(int value, uint32_t colour)
{
    Picture p(14, 20);
    p.digit(value, 1, 1, 12, 18, 2, colour);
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

Picture figure(const Figure& f, int direction, int phase, bool asleep, int mark)
{
    Picture p(f.width, f.height);
    const int w = f.width, h = f.height;
    const int cx = w / 2;
    const float swing = std::sin(2 * kPi * float(phase) / 8.0f);
    const int bob = int(std::lround(2 * std::fabs(swing)));
    const uint32_t outline = 0xFF101018;
    if (f.round) {
        const int r = w / 2 - 2;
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
        p.thickLine(cx - w / 4, h / 2 - bob, cx - w / 4 - w / 6, h / 2 + int(swing * float(h) / 10) - bob, 3, f.body);
        p.thickLine(cx + w / 4, h / 2 - bob, cx + w / 4 + w / 6, h / 2 - int(swing * float(h) / 10) - bob, 3, f.body);
        // Head.
        p.disc(cx, h / 4 - bob, w / 4 + 1, outline);
        p.disc(cx, h / 4 - bob, w / 4 - 1, f.head);
    }
    if (f.wings) {
        const int wy = h / 3 + int(swing * float(h) / 8);
        p.thickLine(cx - w / 6, h / 2, 1, wy, 3, shade(f.body, 0.7f));
        p.thickLine(cx + w / 6, h / 2, w - 2, wy, 3, shade(f.body, 0.7f));
    }
    // Eyes: which side of the face they are on shows the direction.
    const int ey = (f.round ? h - w / 2 : h / 4) - bob;
    const int er = std::max(2, w / 14);
    auto eye = [&](int x) {
        if (asleep)
            p.rect(x - er, ey, 2 * er + 1, 2, outline);
        else {
            p.disc(x, ey, er + 1, 0xFFFFFFFF);
            p.disc(x, ey, er - 1 > 0 ? er - 1 : 1, outline);
        }
    };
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
    for (int r = c - 1, k = 0; r > 0; r -= std::max(1, c / 6), ++k)
        p.disc(c, c, r, (colour & 0x00FFFFFF) | uint32_t(std::min(255, 60 + k * 40)) << 24);
    return p;
}

Picture star(int size, uint32_t colour, float turn)
{
    Picture p(size, size);
    const int c = size / 2;
    for (int i = 0; i < 4; ++i) {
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
    p.thickLine(4, 4, s - 5, 4, 3, c);
    p.thickLine(s - 5, 4, 4, s - 5, 3, c);
    p.thickLine(4, s - 5, s - 5, s - 5, 3, c);
    return p;
}

Picture warning(int frame)
{
    Picture p(48, 48);
    p.disc(24, 24, 16 + frame, argb(90, 255, 60, 0));
    for (int y = 0; y < 30; ++y)
        p.rect(24 - y / 2, 8 + y, y + 1, 1, 0xFFFFC000);
    p.rect(22, 16, 4, 12, 0xFF201000);
    p.rect(22, 31, 4, 4, 0xFF201000);
    return p;
}

// The enemies: one look per range of sprite ids.
struct EnemyRange {
    int first, last;
    Figure look;
};

std::vector<EnemyRange> enemyRanges()
{
    auto look = [](uint32_t body, uint32_t head, int w, int h, bool wings, bool round) {
        Figure f;
        f.body = body;
        f.head = head;
        f.width = w;
        f.height = h;
        f.wings = wings;
        f.round = round;
        return f;
    };
    return {
        {232, 249, look(0xFF40A040, 0xFF90E090, 40, 48, false, true)},   // Enemy01
        {250, 273, look(0xFF806020, 0xFFC0A060, 48, 40, false, true)},   // Enemy02
        {274, 338, look(0xFF8040C0, 0xFFE0C0FF, 40, 56, false, false)},  // Enemy03
        {339, 348, look(0xFFC04040, 0xFFFFB0B0, 40, 48, false, false)},  // Enemy04
        {349, 372, look(0xFF4080C0, 0xFFB0D0FF, 40, 40, true, true)},    // Enemy05
        {373, 382, look(0xFF606060, 0xFFB0B0B0, 48, 64, false, false)},  // Enemy06
        {383, 422, look(0xFFD08020, 0xFFFFD090, 40, 56, false, false)},  // Enemy07
        {423, 487, look(0xFF208080, 0xFF90E0E0, 40, 56, false, false)},  // Enemy08
        {488, 511, look(0xFF402040, 0xFFA080A0, 48, 36, true, true)},    // Enemy09
        {512, 542, look(0xFF303030, 0xFFFF4040, 40, 40, false, true)},   // Enemy10
        {543, 563, look(0xFF60A020, 0xFFD0FF90, 40, 48, false, true)},   // Enemy13
        {564, 581, look(0xFFA02060, 0xFFFF90C0, 40, 56, false, false)},  // Enemy14
        {582, 599, look(0xFF2040A0, 0xFF90A0FF, 40, 56, false, false)},  // Enemy15
        {600, 621, look(0xFF20A0A0, 0xFFB0FFFF, 64, 48, true, true)},    // Enemy16
        {622, 686, look(0xFFA0A020, 0xFFFFFF90, 40, 56, false, false)},  // Enemy17
    };
}

writers::IarEntry spriteFor(int id)
{
    if (id == 1) {
        Picture p(6, 20);
        p.rect(2, 5, 3, 3, 0xFFFFFFFF);
        p.rect(2, 13, 3, 3, 0xFFFFFFFF);
        return p.entry(0, 0);
    }
    if (id == 2) {
        Picture p(6, 20);
        p.rect(2, 16, 3, 3, 0xFFFFFFFF);
        return p.entry(0, 0);
    }
    if (id >= 3 && id <= 12)
        return digitSprite(id - 3, 0xFFFFFFFF);
    if (id == 13) {
        // Time label: a clock face.
        Picture p(40, 20);
        p.disc(10, 10, 9, 0xFFFFFFFF);
        p.disc(10, 10, 7, 0xFF203040);
        p.line(10, 10, 10, 4, 0xFFFFFFFF);
        p.line(10, 10, 14, 10, 0xFFFFFFFF);
        p.rect(24, 8, 14, 4, 0xFFFFFFFF);
        return p.entry(0, 0);
    }
    if (id == 14) {
        // Field label: a flag.
        Picture p(40, 20);
        p.rect(4, 2, 2, 17, 0xFFFFFFFF);
        p.rect(6, 2, 12, 8, 0xFFFF4040);
        p.rect(24, 8, 14, 4, 0xFFFFFFFF);
        return p.entry(0, 0);
    }
    if (id == 15)
        return centred(star(32, 0xFFFFE040, 0));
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
        return standing(figure(player, k / 45, k % 45, false, k));
    }
    if (id == 230 || id == 231)
        return centred(star(32, id == 230 ? 0xFFFFF0A0 : 0xFFA0F0FF, id == 230 ? 0.0f : 0.4f));
    for (const EnemyRange& r : enemyRanges())
        if (id >= r.first && id <= r.last) {
            const int k = id - r.first, n = r.last - r.first + 1;
            const int block = n >= 8 ? k * 4 / n : k % 4;
            // The last frame of each range is the sleeping one.
            return standing(figure(r.look, block, k, k == n - 1, id));
        }
    if (id >= 687 && id <= 689) {
        // Rocket sparks and the bomb's two looks.
        if (id == 687)
            return centred(star(24, 0xFFFFC040, 0.2f));
        Picture p(32, 32);
        p.disc(16, 18, 12, 0xFF202028);
        p.disc(12, 14, 3, id == 688 ? 0xFF8080A0 : 0xFFFF4020);
        p.thickLine(16, 6, 20, 1, 2, id == 688 ? 0xFFC09060 : 0xFFFFE040);
        return centred(p);
    }
    if (id >= 690 && id <= 699) {
        // The bomb's countdown, 1 to 10.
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
    if (id >= 700 && id <= 703) {
        // Items: 703 is the bag of potato chips.
        Picture p(32, 32);
        const uint32_t colours[4] = {0xFF40C0FF, 0xFFFF80C0, 0xFFFFFF80, 0xFFE0A020};
        p.rect(6, 4, 20, 26, 0xFF402000);
        p.rect(8, 6, 16, 22, colours[id - 700]);
        p.disc(16, 17, 5, 0xFFFFFFFF);
        return centred(p);
    }
    if (id >= 704 && id <= 712) {
        // The thunder cloud and its flashes.
        Picture p(64, 48);
        const int k = id - 704;
        const uint32_t grey = argb(230, 110 + k * 10, 110 + k * 10, 130 + k * 8);
        p.disc(20, 26, 14, grey);
        p.disc(36, 20, 16, grey);
        p.disc(48, 28, 12, grey);
        if (k % 3 == 2)
            p.thickLine(32, 30, 26, 46, 3, 0xFFFFFF60);
        return centred(p);
    }
    if (id >= 713 && id <= 769) {
        Figure wizard;
        wizard.body = 0xFF5020A0;
        wizard.head = 0xFFF0D0C0;
        wizard.width = 64;
        wizard.height = 96;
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
    writers::IarArchive archive;
    for (int id = 0; id < kSpriteCount; ++id)
        archive.entries.push_back(spriteFor(id));
    const std::vector<uint8_t> bytes = writers::writeIar(archive);
    files["sysres/img/actgame.iar"] = std::string(bytes.begin(), bytes.end());
}

} // namespace gameassets
