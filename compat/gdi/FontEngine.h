// The font machinery behind compat's GDI: fontconfig matching, FreeType faces
// and sizes, HarfBuzz vertical forms. Process-wide state, guarded by one lock,
// created on first use and never torn down before exit.
#pragma once

#include "compat/gdi/gdi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace compat::gdi {

struct FaceData;

// A glyph in screen orientation: the box relative to the pen (y grows
// downward) and 8-bit coverage, width * height bytes, top row first.
struct GlyphImage {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> coverage;
    int advance = 0; // pixels along the writing direction
};

// One realised font: a face at a pixel size with its synthesised styles.
class Font {
public:
    // Null when no installed font can serve the request.
    static std::shared_ptr<Font> create(const LOGFONTA& request);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const TEXTMETRICA& textMetrics() const { return tm_; }
    // See GetOutlineTextMetricsA.
    UINT outlineTextMetrics(UINT size, OUTLINETEXTMETRICA* out) const;
    // False when the code (a byte, or lead << 8 | trail) has no character.
    bool glyph(UINT code, GlyphImage& out);

    // The family the font was opened from (UTF-8, its first name).
    const std::string& familyName() const { return family_; }
    // The sizes the font's face holds (the face's own and one per pixel
    // height in use); fonts of one face and height share one.
    int faceSizeCount() const;
    bool isVertical() const { return vertical_; }

private:
    Font() = default;
    bool renderHorizontal(uint32_t glyphIndex, GlyphImage& out);

    LOGFONTA request_{};
    std::shared_ptr<FaceData> face_;
    void* size_ = nullptr; // FT_Size
    int ppem_ = 16;
    double xScale_ = 1.0;
    bool bold_ = false;
    bool italic_ = false;
    bool vertical_ = false;
    std::string family_;
    std::string familyAnsi_;
    std::string styleAnsi_;
    TEXTMETRICA tm_{};
    OUTLINETEXTMETRICA otm_{};
};

// Whether a font was asked for and no installed face at all could be found
// (fontconfig matched nothing and no font file lies in the font folders).
bool noInstalledFace();

// The installed family a Windows face name (UTF-8, without "@") stands for,
// or empty when the name is not in the alias table.
std::string aliasFamily(std::string_view name);

struct FamilyEntry {
    std::string name; // ANSI code page
    bool fixedPitch = false;
    bool trueType = false;
    bool japanese = false;
    BYTE charSet = ANSI_CHARSET;
};

// Installed families, each once, sorted by their first name; `charSet`
// filters by coverage (DEFAULT_CHARSET lists all).
std::vector<FamilyEntry> listFamilies(BYTE charSet);

} // namespace compat::gdi
