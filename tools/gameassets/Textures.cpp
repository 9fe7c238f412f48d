// The textures: one 64 x 64 image each, drawn so that it tiles.
#include "tools/gameassets/GameAssets.h"
#include "tools/gameassets/Picture.h"

#include <cstdint>
#include <functional>

namespace gameassets {

namespace {

// Every texture is 64 x 64; the steps used below divide 64, so the edges meet when tiled.
constexpr int kSize = 64;

uint32_t argb(int a, int r, int g, int b)
{
    return uint32_t(a & 0xFF) << 24 | uint32_t(r & 0xFF) << 16 | uint32_t(g & 0xFF) << 8 | uint32_t(b & 0xFF);
}

// Bricks in rows of 16, offset every other row; mortar between.
Picture bricks(uint32_t brick, uint32_t mortar, int rowHeight, int brickWidth)
{
    // Mortar fills the picture first; each brick is inset one pixel so mortar lines show between
    // bricks.
    Picture p(kSize, kSize);
    p.fill(mortar);
    for (int y = 0, row = 0; y < kSize; y += rowHeight, ++row) {
        const int offset = row % 2 ? brickWidth / 2 : 0;
        // Starting one brick left of 0 covers the gap an offset row would leave at its left edge.
        for (int x = -brickWidth; x < kSize; x += brickWidth) {
            // Every third brick keeps the colour; the others take each channel halved plus 0x20,
            // with 0xFEFEFE clearing the low bits so the shift does not carry between channels:
            // 0xE0 becomes 0x90.
            const uint32_t c = ((x / brickWidth + row) % 3 == 0) ? brick : (brick & 0xFF000000) | (((brick & 0xFEFEFE) >> 1) + 0x202020);
            p.rect(x + offset + 1, y + 1, brickWidth - 2, rowHeight - 2, c);
            // A brick crossing the right edge is drawn again 64 pixels to the left, so rows join
            // when tiled sideways.
            if (x + offset + brickWidth > kSize)
                p.rect(x + offset + 1 - kSize, y + 1, brickWidth - 2, rowHeight - 2, c);
        }
    }
    return p;
}

Picture tiles(uint32_t a, uint32_t b, int cell)
{
    Picture p(kSize, kSize);
    // With x and y multiples of cell this makes a checkerboard; cell 16 gives 4 x 4 squares.
    for (int y = 0; y < kSize; y += cell)
        for (int x = 0; x < kSize; x += cell)
            p.rect(x, y, cell, cell, ((x + y) / cell) % 2 ? a : b);
    return p;
}

Picture speckled(uint32_t base, uint32_t spot, int count, int radius)
{
    Picture p(kSize, kSize);
    p.fill(base);
    // A fixed seed makes the spots the same on every run.
    uint32_t s = 12345;
    for (int i = 0; i < count; ++i) {
        s = s * 1103515245u + 12345u;
        const int x = int((s >> 8) % kSize);
        // Two generator steps per spot give x and y from bits 8 up; the top bits of the second add
        // 0 or 1 to the radius, and wrappedDisc repeats spots across the edges.
        s = s * 1103515245u + 12345u;
        const int y = int((s >> 8) % kSize);
        p.wrappedDisc(x, y, radius + int(s >> 28) % 2, spot);
    }
    return p;
}

Picture stripes(const std::vector<uint32_t>& colours, bool vertical)
{
    Picture p(kSize, kSize);
    // Band width is 64 over the colour count: 8 colours give 8-pixel bands, and 4 give 16.
    const int band = kSize / int(colours.size());
    for (size_t i = 0; i < colours.size(); ++i) {
        if (vertical)
            p.rect(int(i) * band, 0, band, kSize, colours[i]);
        else
            p.rect(0, int(i) * band, kSize, band, colours[i]);
    }
    return p;
}

// Puffs in a 4 x 2 grid of cells, one kind of cloud each.
Picture clouds(uint32_t colour)
{
    Picture p(kSize, kSize);
    for (int k = 0; k < 8; ++k) {
        // Cells are 16 wide and 32 tall, centred at (8, 16) through (56, 48).
        const int cx = (k % 4) * 16 + 8, cy = (k / 4) * 32 + 16;
        p.disc(cx - 3, cy + 2, 4 + k % 2, colour);
        p.disc(cx + 3, cy, 5, colour);
        p.disc(cx, cy - 3, 3 + k % 3, colour);
    }
    return p;
}

// A 4 x 4 grid of cells, stars growing from cell 0 to cell 15.
Picture stars(uint32_t colour)
{
    Picture p(kSize, kSize);
    for (int k = 0; k < 16; ++k) {
        const int cx = (k % 4) * 16 + 8, cy = (k / 4) * 16 + 8;
        // Radius grows by one per row of cells, from 1 to 4, over a halo one pixel larger at alpha
        // 0x60.
        const int r = 1 + k / 4;
        p.disc(cx, cy, r + 1, (colour & 0x00FFFFFF) | 0x60000000);
        p.disc(cx, cy, r, colour);
    }
    return p;
}

Picture lightning(uint32_t glow, uint32_t core)
{
    Picture p(kSize, kSize);
    // The zig-zag starts and ends at column 32, so the bolt joins its copies above and below.
    const int xs[5] = {32, 22, 40, 26, 32};
    for (int i = 0; i < 4; ++i) {
        // The 7-thick glow goes first and the 2-thick core over it.
        p.thickLine(xs[i], i * 16, xs[i + 1], (i + 1) * 16, 7, glow);
        p.thickLine(xs[i], i * 16, xs[i + 1], (i + 1) * 16, 2, core);
    }
    return p;
}

Picture sky(uint32_t top, uint32_t bottom)
{
    Picture p(kSize, kSize);
    for (int y = 0; y < kSize; ++y) {
        auto mix = [&](int shift) {
            const int a = int((top >> shift) & 0xFF), b = int((bottom >> shift) & 0xFF);
            // Linear per channel with integer division: y = 0 gives top and y = 63 gives bottom;
            // blue from 0x10 to 0x40 is 16 + 48 × 32 / 63 = 40 at y = 32.
            return a + (b - a) * y / (kSize - 1);
        };
        p.rect(0, y, kSize, 1, argb(255, mix(16), mix(8), mix(0)));
    }
    return p;
}

} // namespace

void addTextures(Files& files)
{
    // Each texture is its own archive of one entry with the hot spot at (0, 0), stored as
    // sysres/texture/<name>.iar.
    auto put = [&](const std::string& name, const Picture& p) {
        writers::IarArchive archive;
        archive.entries.push_back(p.entry(0, 0));
        const std::vector<uint8_t> bytes = writers::writeIar(archive);
        files["sysres/texture/" + name + ".iar"] = std::string(bytes.begin(), bytes.end());
    };
    {
        Picture water = speckled(0xC02060D0, 0xC060A0F0, 24, 3);
        put("water", water);
    }
    put("rainbow", stripes({0xFFFF3030, 0xFFFF9020, 0xFFFFF040, 0xFF40D040, 0xFF3080FF, 0xFF8040D0, 0xFFD060E0, 0xFFFF3030}, false));
    {
        Picture tornado(kSize, kSize);
        // Each line falls 8 rows across the width, ending where the next one starts.
        for (int i = 0; i < 8; ++i)
            tornado.thickLine(0, i * 8, kSize - 1, i * 8 + 8, 3, 0xB0D0D8E0);
        put("tornado", tornado);
    }
    put("lightning", lightning(0x80FFFF80, 0xFFFFFFFF));
    put("lightning_blue", lightning(0x8060A0FF, 0xFFE0F0FF));
    // Alpha falls off on both sides of the white centre columns, and the last two bands are fully
    // transparent.
    put("boss05_beam", stripes({0x40FF40FF, 0xC0FF80FF, 0xFFFFFFFF, 0xFFFFFFFF, 0xC0FF80FF, 0x40FF40FF, 0x00000000, 0x00000000}, true));
    {
        Picture block = tiles(0xFFB070F0, 0xFF9050D0, 16);
        // A white frame along the tile's edge marks out each block.
        block.image().drawRect(0, 0, kSize, kSize, 0xFFFFFFFF);
        put("magic_block", block);
    }
    put("block_common_conveyer_belt", stripes({0xFF303030, 0xFF505050, 0xFF303030, 0xFFE0C020}, true));
    put("block_common_conveyer_side", stripes({0xFF606060, 0xFF404040}, false));
    put("block_common_frozen", speckled(0xFFB0E0FF, 0xFFFFFFFF, 12, 2));
    put("vt_bluesky_block", bricks(0xFFE0D0A0, 0xFF907850, 16, 32));
    put("vt_bluesky_cloud", clouds(0xE0FFFFFF));
    put("vt_castle_block", bricks(0xFF909098, 0xFF505058, 16, 32));
    put("vt_cloudseablue_block", speckled(0xFFF0F4FF, 0xFFC8D8F0, 16, 4));
    put("vt_cyber_block", tiles(0xFF103040, 0xFF1890A0, 32));
    put("vt_desert_block", speckled(0xFFD8B070, 0xFFB08850, 30, 2));
    put("vt_dusksky_block", bricks(0xFFB07050, 0xFF603828, 16, 32));
    put("vt_dusksky_cloud", clouds(0xC0FFC0A0));
    put("vt_forest_block", speckled(0xFF6A4A28, 0xFF4A3018, 30, 2));
    put("vt_galaxy_block", tiles(0xFF302060, 0xFF201040, 16));
    put("vt_galaxy_sky", sky(0xFF000010, 0xFF201040));
    put("vt_galaxy_stars", stars(0xFFFFFFFF));
    put("vt_island_block", speckled(0xFFE8D8A0, 0xFFC8B880, 20, 3));
    put("vt_island_cloud", clouds(0xE0FFFFFF));
    put("vt_moonnight_block_woodbox", bricks(0xFF9A6A38, 0xFF5A3A18, 32, 64));
    put("vt_moonnight_cloud", clouds(0xA0A0A8C0));
    {
        Picture moon(kSize, kSize);
        moon.disc(32, 32, 30, 0xFFFFF8D0);
        moon.disc(24, 26, 6, 0xFFE8E0B8);
        moon.disc(40, 40, 4, 0xFFE8E0B8);
        put("vt_moonnight_moon", moon);
    }
    put("vt_moonnight_sky", sky(0xFF000008, 0xFF102040));
    put("vt_moonnight_stars", stars(0xFFFFFFE0));
    put("vt_sea_block_stone1", speckled(0xFF708088, 0xFF505860, 20, 4));
}

} // namespace gameassets
