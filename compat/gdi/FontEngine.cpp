/*
 * Builds GDI-style fonts from fontconfig, FreeType and HarfBuzz. Font::create maps known Windows
 * family names, asks fontconfig for a match, and opens that face once per file and index. It
 * shares a FreeType size per pixel height and fills TEXTMETRICA and OUTLINETEXTMETRICA from the
 * face's sfnt tables. Font::glyph turns a cp932 code into a character and rasterises it to 8-bit
 * coverage, using vertical forms or turning the glyph for '@' fonts. listFamilies enumerates
 * families for a character set, and all shared state sits in one leaked Engine whose recursive
 * mutex the create, glyph, listing and release paths take.
 */
#include "compat/gdi/FontEngine.h"

#include "compat/testing/fonts.h"
#include "compat/win32/codepage.h"
#include "compat/win32/error.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>
#include <hb.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

namespace compat::gdi {

// One opened face shared by every font made from it. It holds the FreeType face, a HarfBuzz font
// on the same file, and caches of vertical glyphs and sizes.
struct FaceData {
    FT_Face face = nullptr;
    hb_font_t* hbFont = nullptr;
    // Vertical glyph per code point, filled by verticalGlyph; plain-glyph results are stored too,
    // so each character is shaped once.
    std::unordered_map<uint32_t, uint32_t> verticalForms;
    // The sizes of the face by pixel height, each shared by every font of
    // that height (FreeType keeps a face's sizes in a list that it searches
    // whenever one is released: one size per font makes releasing many fonts
    // slow).
    struct SharedSize {
        FT_Size size = nullptr;
        // Count of live fonts using the size; releaseSize frees the size when this reaches 0.
        int users = 0;
    };
    std::unordered_map<int, SharedSize> sizes;
};

namespace {

// Test hook: while set, Font::create returns null.
std::atomic<bool> createFontFails{false};
// Set when the fallback search finds no scalable face; useFontConfigFile clears it.
std::atomic<bool> noFaceInstalled{false};

// Process-wide state. Held through a pointer that is never freed, so the
// faces stay valid for fonts that live until exit.
struct Engine {
    // Guards the library, the fontconfig config, the face cache, the fallback state and every
    // FaceData reached through faces.
    std::recursive_mutex lock;
    FT_Library library = nullptr;
    FcConfig* config = nullptr;
    // Keyed by file path and face index. Entries are never removed, so a face lives for the rest
    // of the process.
    std::map<std::pair<std::string, int>, std::shared_ptr<FaceData>> faces;
    // The face taken when fontconfig matches nothing: searched once.
    bool fallbackSearched = false;
    std::string fallbackPath;

    FcConfig* fontConfig()
    {
        // Loads lazily; useFontConfigFile destroys the config so the next call reads the new
        // FONTCONFIG_FILE.
        if (config == nullptr)
            config = FcInitLoadConfigAndFonts();
        return config;
    }
};

Engine& engine()
{
    static Engine* e = [] {
        auto* created = new Engine;
        // A failed FreeType init leaves library null, which openFace, create and opensAsScalable
        // check.
        if (FT_Init_FreeType(&created->library) != 0)
            created->library = nullptr;
        return created;
    }();
    return *e;
}

std::shared_ptr<FaceData> openFace(Engine& e, const std::string& path, int index)
{
    auto key = std::make_pair(path, index);
    auto it = e.faces.find(key);
    // A cached face is returned even when the library failed later, so repeated requests share one
    // FT_Face and its sizes.
    if (it != e.faces.end())
        return it->second;
    if (e.library == nullptr)
        return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(e.library, path.c_str(), index, &face) != 0)
        return nullptr;
    // Bitmap-only faces are rejected without being cached, so a later request tries them again.
    if (!FT_IS_SCALABLE(face)) {
        FT_Done_Face(face);
        return nullptr;
    }
    auto data = std::make_shared<FaceData>();
    data->face = face;
    hb_blob_t* blob = hb_blob_create_from_file(path.c_str());
    hb_face_t* hbFace = hb_face_create(blob, static_cast<unsigned>(index));
    data->hbFont = hb_font_create(hbFace);
    // hb_font_create keeps its own reference to the face, and the face to the blob, so the local
    // references are dropped at once.
    hb_face_destroy(hbFace);
    hb_blob_destroy(blob);
    e.faces.emplace(key, data);
    return data;
}

// The face's size at a pixel height, made on first use; one more user of it.
// Null when FreeType cannot make it. Called under the engine's lock.
FT_Size acquireSize(FaceData& face, int ppem)
{
    auto it = face.sizes.find(ppem);
    if (it != face.sizes.end()) {
        // Another font at the same height shares the existing size.
        ++it->second.users;
        return it->second.size;
    }
    FT_Size size = nullptr;
    if (FT_New_Size(face.face, &size) != 0)
        return nullptr;
    // FT_Set_Pixel_Sizes works on the face's active size, so the new size is activated first.
    // Callers must reactivate their own size before using the face.
    FT_Activate_Size(size);
    if (FT_Set_Pixel_Sizes(face.face, 0, static_cast<FT_UInt>(ppem)) != 0) {
        FT_Done_Size(size);
        return nullptr;
    }
    face.sizes.emplace(ppem, FaceData::SharedSize{size, 1});
    return size;
}

// One user fewer of the face's size at a pixel height; the last one frees it.
// Called under the engine's lock.
void releaseSize(FaceData& face, int ppem)
{
    auto it = face.sizes.find(ppem);
    // An unknown height is ignored, and the size survives while other fonts still use it.
    if (it == face.sizes.end() || --it->second.users > 0)
        return;
    FT_Done_Size(it->second.size);
    face.sizes.erase(it);
}

// The glyph of a character's vertical form (the 'vert' substitution of
// top-to-bottom shaping), or the plain glyph when the face has none.
uint32_t verticalGlyph(FaceData& face, uint32_t codePoint)
{
    auto it = face.verticalForms.find(codePoint);
    if (it != face.verticalForms.end())
        return it->second;
    // The plain glyph is the answer unless shaping yields exactly one glyph.
    uint32_t glyph = FT_Get_Char_Index(face.face, codePoint);
    hb_buffer_t* buffer = hb_buffer_create();
    // Shapes the lone character top-to-bottom as Japanese so the font's vertical substitutions
    // apply. After hb_shape, each glyph info's codepoint holds a glyph index.
    hb_buffer_add_utf32(buffer, &codePoint, 1, 0, 1);
    hb_buffer_set_direction(buffer, HB_DIRECTION_TTB);
    hb_buffer_set_language(buffer, hb_language_from_string("ja", -1));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(face.hbFont, buffer, nullptr, 0);
    unsigned count = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    if (count == 1)
        glyph = info[0].codepoint;
    hb_buffer_destroy(buffer);
    face.verticalForms.emplace(codePoint, glyph);
    return glyph;
}

// Font units times pixels per unit, rounded to the nearest pixel; e.g. 1802 units at 16/2048 gives
// 14.
int roundScale(double units, double scale) { return static_cast<int>(std::lround(units * scale)); }

// Only A–Z are folded, so bytes of non-ASCII UTF-8 names must match exactly.
bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Opens face index 0 only, to test it, and closes it again.
bool opensAsScalable(Engine& e, const std::string& path)
{
    FT_Face face = nullptr;
    if (e.library == nullptr || FT_New_Face(e.library, path.c_str(), 0, &face) != 0)
        return false;
    const bool scalable = FT_IS_SCALABLE(face);
    FT_Done_Face(face);
    return scalable;
}

bool isFontFileName(std::string_view name)
{
    auto endsWith = [&](std::string_view ext) {
        // Needs at least one character before the extension, so a file named just ".ttf" is
        // skipped.
        return name.size() > ext.size() && equalsIgnoreAsciiCase(name.substr(name.size() - ext.size()), ext);
    };
    return endsWith(".ttf") || endsWith(".otf") || endsWith(".ttc");
}

// Font files under a folder, a few levels deep, sorted for a stable choice.
void collectFontFiles(const std::string& folder, int depth, std::vector<std::string>& out)
{
    // depth counts further folder levels: at depth 0 the folder's own files are still read, but no
    // subfolder is entered.
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(dir);
    // Sorting before descending makes the order of out independent of readdir order.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        struct stat st {};
        // stat follows symbolic links, so linked folders and files count; the depth limit also
        // ends link cycles.
        if (::stat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode) && depth > 0)
            collectFontFiles(path, depth - 1, out);
        else if (S_ISREG(st.st_mode) && isFontFileName(name))
            out.push_back(path);
    }
}

// Any installed face, for when fontconfig gives none: first what fontconfig
// lists at all, then the font folders of the desktop's conventions. A
// Japanese Gothic face is taken first when there is one.
std::string findFallbackFace(Engine& e, FcConfig* config)
{
    std::vector<std::string> files;
    if (config != nullptr) {
        FcPattern* any = FcPatternCreate();
        FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
        // An empty pattern lists every font, and only the file name is requested for each.
        if (FcFontSet* set = FcFontList(config, any, objects)) {
            for (int i = 0; i < set->nfont; ++i) {
                FcChar8* file = nullptr;
                if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
                    files.emplace_back(reinterpret_cast<const char*>(file));
            }
            FcFontSetDestroy(set);
        }
        FcObjectSetDestroy(objects);
        FcPatternDestroy(any);
        std::sort(files.begin(), files.end());
    }
    // Only when fontconfig lists nothing are the XDG font folders scanned. These are XDG_DATA_HOME
    // (or ~/.local/share), then ~/.fonts, then each absolute XDG_DATA_DIRS entry, each with /fonts
    // appended.
    if (files.empty()) {
        std::vector<std::string> folders;
        const char* home = std::getenv("HOME");
        const char* dataHome = std::getenv("XDG_DATA_HOME");
        if (dataHome && dataHome[0] == '/')
            folders.push_back(std::string(dataHome) + "/fonts");
        else if (home && home[0] == '/')
            folders.push_back(std::string(home) + "/.local/share/fonts");
        if (home && home[0] == '/')
            folders.push_back(std::string(home) + "/.fonts");
        const char* dataDirs = std::getenv("XDG_DATA_DIRS");
        std::string list = dataDirs && dataDirs[0] ? dataDirs : "/usr/local/share:/usr/share";
        // A start past the end ends the loop. Empty segments between colons are skipped; e.g.
        // "/a::/b" yields /a/fonts and /b/fonts.
        for (size_t start = 0; start <= list.size();) {
            size_t colon = list.find(':', start);
            std::string dir = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            start = colon == std::string::npos ? list.size() + 1 : colon + 1;
            if (!dir.empty() && dir[0] == '/')
                folders.push_back(dir + "/fonts");
        }
        for (const std::string& folder : folders)
            collectFontFiles(folder, 4, files);
    }
    // Proportional IPA Gothic first (what the Windows faces map to most), then
    // the other Gothic faces.
    auto lowered = [](std::string path) {
        for (char& c : path)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return path;
    };
    // Two stable partitions: the second moves "ipagp" paths to the front of the Gothic group the
    // first one formed, keeping the sorted order within each group.
    std::stable_partition(files.begin(), files.end(), [&](const std::string& path) {
        const std::string l = lowered(path);
        return l.find("ipag") != std::string::npos || l.find("gothic") != std::string::npos;
    });
    std::stable_partition(files.begin(), files.end(),
                          [&](const std::string& path) { return lowered(path).find("ipagp") != std::string::npos; });
    // The first path that FreeType opens as scalable wins; an empty result means no usable face.
    for (const std::string& path : files)
        if (opensAsScalable(e, path))
            return path;
    return {};
}

// Decodes one UTF-8 sequence that must make up the whole string.
bool singleCodePoint(const std::string& utf8, uint32_t& cp)
{
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t n = utf8.size();
    if (n == 0)
        return false;
    // The lead byte gives the length (0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4), and the
    // string must be exactly that long, so text of several characters fails.
    size_t len = s[0] < 0x80 ? 1 : (s[0] >> 5) == 6 ? 2 : (s[0] >> 4) == 14 ? 3 : (s[0] >> 3) == 30 ? 4 : 0;
    if (len == 0 || len != n)
        return false;
    cp = len == 1 ? s[0] : len == 2 ? (s[0] & 0x1Fu) : len == 3 ? (s[0] & 0x0Fu) : (s[0] & 0x07u);
    // Each continuation byte adds its low six bits; e.g. E3 81 82 gives 0x3 → 0xC1 → 0x3042.
    for (size_t i = 1; i < len; ++i)
        cp = (cp << 6) | (s[i] & 0x3Fu);
    return true;
}

// The character of a glyph code; glyph codes are cp932 bytes.
bool codeToCodePoint(UINT code, uint32_t& cp)
{
    std::string bytes;
    // Codes above 0xFFFF fail. A two-byte code becomes its lead byte then its trail byte; e.g.
    // 0x82A0 becomes 0x82, 0xA0.
    if (code > 0xFFFF)
        return false;
    if (code > 0xFF) {
        bytes.push_back(static_cast<char>(code >> 8));
        bytes.push_back(static_cast<char>(code & 0xFF));
    } else {
        bytes.push_back(static_cast<char>(code));
    }
    std::string utf8;
    if (!compat::codePageToUtf8(932, bytes, utf8))
        return false;
    return singleCodePoint(utf8, cp);
}

// The language fontconfig should favour, taken from the process's ANSI code page.
const char* languageOfAnsiCodePage()
{
    switch (compat::ansiCodePage()) {
    case 932: return "ja";
    case 950: return "zh-tw";
    case 936: return "zh-cn";
    case 949: return "ko";
    default: return "en";
    }
}

// Names of a matched pattern: the first family, and the family and style in
// the ANSI code page (the Japanese family name when it has one that converts).
void patternNames(FcPattern* p, std::string& first, std::string& familyAnsi, std::string& styleAnsi)
{
    FcChar8* value = nullptr;
    first.clear();
    familyAnsi.clear();
    styleAnsi.clear();
    if (FcPatternGetString(p, FC_FAMILY, 0, &value) == FcResultMatch)
        first = reinterpret_cast<const char*>(value);
    std::string converted;
    // FC_FAMILYLANG lists the language of each FC_FAMILY entry at the same index, so the index
    // tagged "ja" picks the Japanese family name.
    for (int i = 0; FcPatternGetString(p, FC_FAMILYLANG, i, &value) == FcResultMatch; ++i) {
        FcChar8* name = nullptr;
        if (std::strcmp(reinterpret_cast<const char*>(value), "ja") == 0 &&
            FcPatternGetString(p, FC_FAMILY, i, &name) == FcResultMatch &&
            compat::utf8ToAnsi(reinterpret_cast<const char*>(name), converted)) {
            familyAnsi = converted;
            break;
        }
    }
    // With no Japanese name that converts, the first family is used if it converts.
    if (familyAnsi.empty() && compat::utf8ToAnsi(first, converted))
        familyAnsi = converted;
    if (FcPatternGetString(p, FC_STYLE, 0, &value) == FcResultMatch &&
        compat::utf8ToAnsi(reinterpret_cast<const char*>(value), converted))
        styleAnsi = converted;
    // "Regular" stands in for a missing or unconvertible style; outlineTextMetrics leaves that
    // word out of the full name.
    if (styleAnsi.empty())
        styleAnsi = "Regular";
}

bool hasLanguage(FcPattern* p, const char* lang)
{
    FcLangSet* langs = nullptr;
    if (FcPatternGetLangSet(p, FC_LANG, 0, &langs) != FcResultMatch)
        return false;
    // Only FcLangEqual counts, so a face that differs in territory alone does not match.
    return FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>(lang)) == FcLangEqual;
}

} // namespace

bool noInstalledFace() { return noFaceInstalled.load(std::memory_order_relaxed); }

// ASCII names compare ignoring ASCII case, other names byte for byte. An unknown name gives an
// empty string, and the requested name is then matched as it stands.
std::string aliasFamily(std::string_view name)
{
    struct Alias {
        const char* windowsName;
        const char* family;
    };
    static const Alias aliases[] = {
        {"MS Gothic", "IPAGothic"},
        {"\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", "IPAGothic"}, // ＭＳ ゴシック
        {"MS PGothic", "IPAPGothic"},
        {"\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF",
         "IPAPGothic"}, // ＭＳ Ｐゴシック
        {"MS Mincho", "IPAMincho"},
        {"\xEF\xBC\xAD\xEF\xBC\xB3 \xE6\x98\x8E\xE6\x9C\x9D", "IPAMincho"}, // ＭＳ 明朝
        {"MS PMincho", "IPAPMincho"},
        {"\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE6\x98\x8E\xE6\x9C\x9D", "IPAPMincho"}, // ＭＳ Ｐ明朝
        {"MS UI Gothic", "IPAPGothic"},
        {"MS Shell Dlg", "IPAPGothic"},
        {"MS Shell Dlg 2", "IPAPGothic"},
        {"MingLiU", "IPAPGothic"},
        {"\xE7\xB4\xB0\xE6\x98\x8E\xE9\xAB\x94", "IPAPGothic"}, // 細明體
        {"PMingLiU", "IPAPGothic"},
        {"\xE6\x96\xB0\xE7\xB4\xB0\xE6\x98\x8E\xE9\xAB\x94", "IPAPGothic"}, // 新細明體
        {"SimHei", "IPAPGothic"},
        {"\xE9\xBB\x91\xE4\xBD\x93", "IPAPGothic"}, // 黑体
    };
    for (const Alias& a : aliases)
        if (equalsIgnoreAsciiCase(name, a.windowsName))
            return a.family;
    return {};
}

std::shared_ptr<Font> Font::create(const LOGFONTA& request)
{
    // Test hook checked before any locking or fontconfig work.
    if (createFontFails.load(std::memory_order_relaxed))
        return nullptr;
    Engine& e = engine();
    // Held for the whole creation, since it touches the config, the face cache, the fallback state
    // and the shared sizes.
    std::lock_guard guard(e.lock);
    FcConfig* config = e.fontConfig();
    if (config == nullptr || e.library == nullptr)
        return nullptr;

    std::shared_ptr<Font> font(new Font);
    font->request_ = request;
    // Forces termination in the copy, because the caller's lfFaceName may fill every byte.
    font->request_.lfFaceName[LF_FACESIZE - 1] = '\0';
    std::string_view faceName(font->request_.lfFaceName);
    // A leading '@' asks for vertical layout and is stripped before matching.
    if (!faceName.empty() && faceName[0] == '@') {
        font->vertical_ = true;
        faceName.remove_prefix(1);
    }
    std::string wanted;
    if (!compat::ansiToUtf8(faceName, wanted))
        wanted.clear(); // an unreadable name: take the best match, as GDI substitutes
    std::string alias = aliasFamily(wanted);
    if (!alias.empty())
        wanted = alias;

    // FW_DONTCARE becomes FW_NORMAL, and any other weight is clamped to 1..1000; e.g. 1500 becomes
    // 1000.
    LONG weight = request.lfWeight == FW_DONTCARE ? FW_NORMAL : std::clamp<LONG>(request.lfWeight, 1, 1000);
    FcPattern* pattern = FcPatternCreate();
    if (!wanted.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(wanted.c_str()));
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(languageOfAnsiCodePage()));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcPatternAddDouble(pattern, FC_WEIGHT, FcWeightFromOpenTypeDouble(weight));
    FcPatternAddInteger(pattern, FC_SLANT, request.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Only a fixed-pitch request adds a spacing constraint.
    if ((request.lfPitchAndFamily & 3) == FIXED_PITCH)
        FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
    // Configuration substitutions, then defaults, then matching, in the order fontconfig expects.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);

    FcChar8* file = nullptr;
    int index = 0;
    double matchedWeight = FC_WEIGHT_REGULAR;
    int matchedSlant = FC_SLANT_ROMAN;
    std::string path;
    bool japanese = false;
    int spacing = FC_PROPORTIONAL;
    // Values a match lacks keep the defaults set above.
    if (match != nullptr) {
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
            path = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        FcPatternGetDouble(match, FC_WEIGHT, 0, &matchedWeight);
        FcPatternGetInteger(match, FC_SLANT, 0, &matchedSlant);
        patternNames(match, font->family_, font->familyAnsi_, font->styleAnsi_);
        japanese = hasLanguage(match, "ja");
        FcPatternGetInteger(match, FC_SPACING, 0, &spacing);
        FcPatternDestroy(match);
    }
    if (!path.empty())
        font->face_ = openFace(e, path, index);
    // An unopenable match is treated the same as no match.
    if (!font->face_) {
        // Nothing matched (a configuration without fonts, say): any installed
        // face draws the text rather than none.
        if (!e.fallbackSearched) {
            e.fallbackSearched = true;
            e.fallbackPath = findFallbackFace(e, config);
        }
        if (e.fallbackPath.empty()) {
            noFaceInstalled.store(true, std::memory_order_relaxed);
            return nullptr;
        }
        font->face_ = openFace(e, e.fallbackPath, 0);
        if (!font->face_)
            return nullptr;
        // The fallback is reported as regular roman, so bold and italic requests are synthesized.
        index = 0;
        matchedWeight = FC_WEIGHT_REGULAR;
        matchedSlant = FC_SLANT_ROMAN;
        FT_Face fallback = font->face_->face;
        font->family_ = fallback->family_name ? fallback->family_name : "";
        std::string converted;
        font->familyAnsi_ = compat::utf8ToAnsi(font->family_, converted) ? converted : std::string();
        font->styleAnsi_ = "Regular";
        // A face with a glyph for U+3042 counts as Japanese.
        japanese = FT_Get_Char_Index(fallback, 0x3042) != 0; // HIRAGANA LETTER A
        spacing = FT_IS_FIXED_WIDTH(fallback) ? FC_MONO : FC_PROPORTIONAL;
    }
    FT_Face face = font->face_->face;
    // Both signs of lfHeight are taken as the em height in pixels: -12 and 12 both give ppem 12, 0
    // gives 16, and heights are capped at 2048.
    int64_t height = std::llabs(static_cast<int64_t>(request.lfHeight));
    font->ppem_ = height == 0 ? 16 : static_cast<int>(std::min<int64_t>(height, 2048));
    FT_Size size = acquireSize(*font->face_, font->ppem_);
    if (size == nullptr)
        return nullptr;
    font->size_ = size;
    // Activated so the face reports this font's size metrics from here on.
    FT_Activate_Size(size);
    // Bold and italic are synthesized only when requested and the matched face lacks them; e.g.
    // weight 700 against a face matched at 400 is emboldened.
    font->bold_ = weight >= FW_SEMIBOLD && FcWeightToOpenTypeDouble(matchedWeight) < FW_SEMIBOLD;
    font->italic_ = request.lfItalic != 0 && matchedSlant == FC_SLANT_ROMAN;

    // Metrics as GDI derives them from the OS/2, hhea and post tables.
    const double upem = face->units_per_EM > 0 ? face->units_per_EM : 1000;
    // Pixels per font unit; e.g. ppem 16 over 2048 units per em gives 0.0078125.
    const double s = font->ppem_ / upem;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
    // FreeType marks an absent OS/2 table with version 0xFFFF, and the face's own ascender and
    // descender are used then.
    double winAscent = os2 != nullptr && os2->version != 0xFFFF ? os2->usWinAscent : face->ascender;
    double winDescent = os2 != nullptr && os2->version != 0xFFFF ? os2->usWinDescent : -face->descender;
    double avgWidth = os2 != nullptr && os2->version != 0xFFFF && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth
                                                                                          : upem / 2;
    // The width's sign is ignored, as the height's; both stop at 2048 pixels.
    const int width = static_cast<int>(std::min<int64_t>(std::llabs(static_cast<int64_t>(request.lfWidth)), 2048));
    // A width sets the horizontal scale against the natural average width. e.g. an average of 1024
    // units at 16/2048 is 8 px, so width 12 gives xScale_ 1.5.
    if (width != 0) {
        double natural = avgWidth * s;
        if (natural > 0)
            font->xScale_ = width / natural;
    }
    TEXTMETRICA& tm = font->tm_;
    tm.tmAscent = roundScale(winAscent, s);
    tm.tmDescent = roundScale(winDescent, s);
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    // Internal leading is whatever the cell height exceeds the em by; e.g. ascent 14 plus descent
    // 4 at ppem 16 gives 2.
    tm.tmInternalLeading = std::max(0, static_cast<int>(tm.tmHeight) - font->ppem_);
    if (hhea != nullptr) {
        // hhea's line gap, less however much the Windows ascent and descent span exceeds hhea's
        // own span, with a floor of 0.
        double extra = hhea->Line_Gap - ((winAscent + winDescent) - (hhea->Ascender - hhea->Descender));
        tm.tmExternalLeading = std::max(0, roundScale(extra, s));
    }
    tm.tmAveCharWidth = width != 0 ? width : roundScale(avgWidth, s);
    // The bounding box width, stretched by the same horizontal scale as the glyphs.
    tm.tmMaxCharWidth = roundScale(static_cast<double>(face->bbox.xMax - face->bbox.xMin), s * font->xScale_);
    tm.tmWeight = weight;
    tm.tmOverhang = 0;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFF;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    tm.tmItalic = request.lfItalic ? 1 : 0;
    tm.tmUnderlined = request.lfUnderline ? 1 : 0;
    tm.tmStruckOut = request.lfStrikeOut ? 1 : 0;
    bool fixed = spacing == FC_MONO || spacing == FC_DUAL || spacing == FC_CHARCELL || FT_IS_FIXED_WIDTH(face);
    // In GDI, TMPF_FIXED_PITCH set means variable pitch, so only proportional faces get it.
    tm.tmPitchAndFamily = static_cast<BYTE>((fixed ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE |
                                            (fixed ? FF_MODERN : FF_DONTCARE));
    tm.tmCharSet = japanese ? SHIFTJIS_CHARSET : ANSI_CHARSET;

    OUTLINETEXTMETRICA& otm = font->otm_;
    otm.otmTextMetrics = tm;
    // OS/2 values scaled to pixels; gap and heights have a floor of 0, and strikeout size a floor
    // of 1.
    if (os2 != nullptr && os2->version != 0xFFFF) {
        std::memcpy(&otm.otmPanoseNumber, os2->panose, sizeof(otm.otmPanoseNumber));
        otm.otmfsType = os2->fsType;
        otm.otmAscent = roundScale(os2->sTypoAscender, s);
        otm.otmDescent = roundScale(os2->sTypoDescender, s);
        otm.otmLineGap = static_cast<UINT>(std::max(0, roundScale(os2->sTypoLineGap, s)));
        otm.otmsXHeight = static_cast<UINT>(std::max(0, roundScale(os2->sxHeight, s)));
        otm.otmsCapEmHeight = static_cast<UINT>(std::max(0, roundScale(os2->sCapHeight, s)));
        otm.otmptSubscriptSize = {roundScale(os2->ySubscriptXSize, s), roundScale(os2->ySubscriptYSize, s)};
        otm.otmptSubscriptOffset = {roundScale(os2->ySubscriptXOffset, s), roundScale(os2->ySubscriptYOffset, s)};
        otm.otmptSuperscriptSize = {roundScale(os2->ySuperscriptXSize, s), roundScale(os2->ySuperscriptYSize, s)};
        otm.otmptSuperscriptOffset = {roundScale(os2->ySuperscriptXOffset, s),
                                      roundScale(os2->ySuperscriptYOffset, s)};
        otm.otmsStrikeoutSize = static_cast<UINT>(std::max(1, roundScale(os2->yStrikeoutSize, s)));
        otm.otmsStrikeoutPosition = roundScale(os2->yStrikeoutPosition, s);
    } else {
        // Without OS/2 the values come from the text metrics, with descent negative below the
        // baseline and strikeout a third of the ascent up.
        otm.otmAscent = tm.tmAscent;
        otm.otmDescent = -tm.tmDescent;
        otm.otmsStrikeoutSize = 1;
        otm.otmsStrikeoutPosition = tm.tmAscent / 3;
    }
    // fsSelection bits: 1 italic, 2 underscore, 16 strikeout, 32 bold.
    otm.otmfsSelection = (request.lfItalic ? 1u : 0u) | (request.lfUnderline ? 2u : 0u) |
                         (request.lfStrikeOut ? 16u : 0u) | (weight >= FW_BOLD ? 32u : 0u);
    otm.otmsCharSlopeRise = 1;
    otm.otmsCharSlopeRun = 0;
    // italicAngle is 16.16 degrees, converted here to tenths; e.g. -12° (-786432) gives -120.
    otm.otmItalicAngle = post != nullptr ? static_cast<INT>((post->italicAngle * 10) / 65536) : 0;
    otm.otmEMSquare = static_cast<UINT>(upem);
    // Only the x edges take the horizontal scale.
    otm.otmrcFontBox = {roundScale(face->bbox.xMin, s * font->xScale_), roundScale(face->bbox.yMax, s),
                        roundScale(face->bbox.xMax, s * font->xScale_), roundScale(face->bbox.yMin, s)};
    if (hhea != nullptr) {
        otm.otmMacAscent = roundScale(hhea->Ascender, s);
        otm.otmMacDescent = roundScale(hhea->Descender, s);
        otm.otmMacLineGap = static_cast<UINT>(std::max(0, roundScale(hhea->Line_Gap, s)));
    }
    otm.otmusMinimumPPEM = 1;
    if (post != nullptr) {
        otm.otmsUnderscoreSize = std::max(1, roundScale(post->underlineThickness, s));
        otm.otmsUnderscorePosition = roundScale(post->underlinePosition, s);
    } else {
        otm.otmsUnderscoreSize = 1;
        // Without a post table the underscore sits half the descent below the baseline, at least 1
        // pixel.
        otm.otmsUnderscorePosition = -std::max(1, static_cast<int>(tm.tmDescent) / 2);
    }
    return font;
}

Font::~Font()
{
    // Only a font that got a size releases one; this goes under the engine lock because the sizes
    // are shared.
    if (size_ != nullptr) {
        Engine& e = engine();
        std::lock_guard guard(e.lock);
        releaseSize(*face_, ppem_);
    }
}

int Font::faceSizeCount() const
{
    Engine& e = engine();
    std::lock_guard guard(e.lock);
    int count = 0;
    // Walks FreeType's size list of the shared face, so sizes held by every font on that face are
    // counted.
    for (FT_ListNode node = face_->face->sizes_list.head; node != nullptr; node = node->next)
        ++count;
    return count;
}

UINT Font::outlineTextMetrics(UINT size, OUTLINETEXTMETRICA* out) const
{
    // The record, then the family, face, style and full names.
    std::string fullName = familyAnsi_;
    if (styleAnsi_ != "Regular")
        fullName += " " + styleAnsi_;
    // The result is the record followed by four NUL-terminated strings, and each name pointer
    // holds the string's byte offset from the block's start. e.g. family "Foo" sits at
    // sizeof(OUTLINETEXTMETRICA) and the face name 4 bytes later.
    std::vector<char> block(sizeof(OUTLINETEXTMETRICA));
    auto append = [&block](const std::string& text) {
        size_t offset = block.size();
        block.insert(block.end(), text.begin(), text.end());
        block.push_back('\0');
        return reinterpret_cast<PSTR>(static_cast<uintptr_t>(offset));
    };
    OUTLINETEXTMETRICA record = otm_;
    record.otmpFamilyName = append(familyAnsi_);
    record.otmpFaceName = append(fullName);
    record.otmpStyleName = append(styleAnsi_);
    record.otmpFullName = append(fullName);
    record.otmSize = static_cast<UINT>(block.size());
    std::memcpy(block.data(), &record, sizeof(record));
    // Copies at most size bytes but always returns the full size, so a call with null out learns
    // the size it needs.
    if (out != nullptr)
        std::memcpy(out, block.data(), std::min<size_t>(size, block.size()));
    return record.otmSize;
}

bool Font::renderHorizontal(uint32_t glyphIndex, GlyphImage& out)
{
    Engine& e = engine();
    FT_Face face = face_->face;
    out = GlyphImage{};
    // Reactivated because other fonts on the face may have activated their own heights since.
    FT_Activate_Size(static_cast<FT_Size>(size_));
    // Unhinted outlines with no embedded bitmaps; a glyph that fails to load is replaced by glyph
    // 0, and only both failing returns false.
    if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0 &&
        FT_Load_Glyph(face, 0, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0)
        return false;
    FT_GlyphSlot slot = face->glyph;
    double advance = slot->advance.x * xScale_;
    // Non-outline or empty glyphs, such as a space, give an advance and no image.
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points == 0) {
        out.advance = static_cast<int>(std::lround(advance / 64.0));
        return true;
    }
    FT_Outline* outline = &slot->outline;
    // A 16.16 matrix: xx stretches x by xScale_ and xy shears x in proportion to y for synthetic
    // italic.
    if (xScale_ != 1.0 || italic_) {
        FT_Matrix m;
        m.xx = static_cast<FT_Fixed>(std::lround(xScale_ * 65536.0));
        m.xy = italic_ ? 0x0366A : 0;
        m.yx = 0;
        m.yy = 0x10000;
        FT_Outline_Transform(outline, &m);
    }
    if (bold_) {
        // One 24th of the em in 26.6 pixels; e.g. ppem 24 gives 64, one whole pixel, which is also
        // added to the advance.
        FT_Pos strength = FT_MulFix(face->units_per_EM, face->size->metrics.y_scale) / 24;
        FT_Outline_EmboldenXY(outline, strength, strength);
        advance += static_cast<double>(strength);
    }
    out.advance = static_cast<int>(std::lround(advance / 64.0));
    FT_BBox box;
    FT_Outline_Get_CBox(outline, &box);
    // Snaps the box outward to whole pixels (64 units each); e.g. xMin 70 and xMax 130 become 64
    // and 192, a width of 2.
    FT_Pos xMin = box.xMin & ~63, yMin = box.yMin & ~63;
    FT_Pos xMax = (box.xMax + 63) & ~63, yMax = (box.yMax + 63) & ~63;
    int width = static_cast<int>((xMax - xMin) >> 6);
    int height = static_cast<int>((yMax - yMin) >> 6);
    if (width <= 0 || height <= 0)
        return true;
    // Moves the box's corner to the origin so the bitmap covers the outline exactly.
    FT_Outline_Translate(outline, -xMin, -yMin);
    out.coverage.assign(static_cast<size_t>(width) * height, 0);
    FT_Bitmap bitmap;
    FT_Bitmap_Init(&bitmap);
    bitmap.rows = static_cast<unsigned>(height);
    bitmap.width = static_cast<unsigned>(width);
    bitmap.pitch = width;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    bitmap.num_grays = 256;
    bitmap.buffer = out.coverage.data();
    // A rasterising failure keeps the advance and returns an empty image, still as success.
    if (FT_Outline_Get_Bitmap(e.library, outline, &bitmap) != 0) {
        out.coverage.clear();
        return true;
    }
    out.left = static_cast<int>(xMin >> 6);
    // Rows run downward, so top is the negative of the box's top; e.g. yMax 640 gives -10.
    out.top = -static_cast<int>(yMax >> 6);
    out.width = width;
    out.height = height;
    return true;
}

bool Font::glyph(UINT code, GlyphImage& out)
{
    uint32_t cp = 0;
    // Codes that do not map to exactly one character fail with ERROR_NO_UNICODE_TRANSLATION.
    if (!codeToCodePoint(code, cp)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return false;
    }
    Engine& e = engine();
    std::lock_guard guard(e.lock);
    FT_Face face = face_->face;
    if (!vertical_)
        return renderHorizontal(FT_Get_Char_Index(face, cp), out);
    // Double-byte codes take the upright path, single-byte codes the turned one.
    if (code > 0xFF) {
        // Upright in its vertical form; the em box of the horizontal layout
        // (advance wide, height tall) centred in the cell, which spans descent
        // left to ascent right of the pen line and one advance downward.
        if (!renderHorizontal(verticalGlyph(*face_, cp), out))
            return false;
        // Centres the advance within the cell height; e.g. tmHeight 18 and advance 16 give shift
        // 1.
        int shift = (static_cast<int>(tm_.tmHeight) - out.advance) / 2;
        out.left += -static_cast<int>(tm_.tmDescent) + shift;
        out.top += static_cast<int>(tm_.tmAscent) - shift;
        return true;
    }
    // Half-width: the horizontal glyph turned 90 degrees clockwise about the pen.
    GlyphImage flat;
    if (!renderHorizontal(FT_Get_Char_Index(face, cp), flat))
        return false;
    // The advance is kept as it was, since the pen still moves one horizontal advance per glyph.
    out = GlyphImage{};
    out.advance = flat.advance;
    if (flat.width == 0 || flat.height == 0)
        return true;
    out.width = flat.height;
    out.height = flat.width;
    // Placed so the turned box starts where the baseline crosses; e.g. flat left 1, top -10,
    // height 10 gives left 0, top 1.
    out.left = -flat.top - flat.height;
    out.top = flat.left;
    out.coverage.resize(flat.coverage.size());
    // Output row j, column i takes flat row height-1-i, column j; the turned image is flat.height
    // wide and flat.width tall.
    for (int j = 0; j < out.height; ++j)
        for (int i = 0; i < out.width; ++i)
            out.coverage[static_cast<size_t>(j) * out.width + i] =
                flat.coverage[static_cast<size_t>(flat.height - 1 - i) * flat.width + j];
    return true;
}

std::vector<FamilyEntry> listFamilies(BYTE charSet)
{
    Engine& e = engine();
    std::lock_guard guard(e.lock);
    std::vector<FamilyEntry> entries;
    FcConfig* config = e.fontConfig();
    if (config == nullptr)
        return entries;
    FcPattern* pattern = FcPatternCreate();
    // Asks only for the fields used below, for every installed font.
    FcObjectSet* objects =
        FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_SPACING, FC_FONTFORMAT, FC_SCALABLE, FC_LANG, nullptr);
    FcFontSet* set = FcFontList(config, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    if (set == nullptr)
        return entries;

    // Known character sets filter by language, while any other set (DEFAULT_CHARSET, say) lists
    // every family.
    const char* wantedLang = nullptr;
    switch (charSet) {
    case SHIFTJIS_CHARSET: wantedLang = "ja"; break;
    case CHINESEBIG5_CHARSET: wantedLang = "zh-tw"; break;
    case GB2312_CHARSET: wantedLang = "zh-cn"; break;
    case HANGUL_CHARSET: wantedLang = "ko"; break;
    case ANSI_CHARSET: wantedLang = "en"; break;
    default: break;
    }
    std::map<std::string, FamilyEntry> byFirstName;
    for (int i = 0; i < set->nfont; ++i) {
        FcPattern* p = set->fonts[i];
        std::string first, familyAnsi, style;
        patternNames(p, first, familyAnsi, style);
        // Names that are empty or unconvertible are skipped, as are names longer than
        // LF_FACESIZE-2 bytes.
        if (first.empty() || familyAnsi.empty() || familyAnsi.size() >= LF_FACESIZE - 1)
            continue;
        if (wantedLang != nullptr && !hasLanguage(p, wantedLang))
            continue;
        FamilyEntry entry;
        entry.name = familyAnsi;
        int spacing = FC_PROPORTIONAL;
        FcPatternGetInteger(p, FC_SPACING, 0, &spacing);
        entry.fixedPitch = spacing == FC_MONO || spacing == FC_DUAL || spacing == FC_CHARCELL;
        FcBool scalable = FcFalse;
        FcPatternGetBool(p, FC_SCALABLE, 0, &scalable);
        FcChar8* format = nullptr;
        bool sfnt = FcPatternGetString(p, FC_FONTFORMAT, 0, &format) == FcResultMatch &&
                    (std::strcmp(reinterpret_cast<const char*>(format), "TrueType") == 0 ||
                     std::strcmp(reinterpret_cast<const char*>(format), "CFF") == 0);
        entry.trueType = scalable && sfnt;
        entry.japanese = hasLanguage(p, "ja");
        // The requested set when filtering, otherwise one derived from Japanese coverage.
        entry.charSet = wantedLang != nullptr ? charSet : entry.japanese ? SHIFTJIS_CHARSET : ANSI_CHARSET;
        // Faces are grouped by their first family name; the first face fixes the entry, and later
        // ones only clear fixedPitch. The map also sorts the result by that name.
        auto it = byFirstName.find(first);
        if (it == byFirstName.end())
            byFirstName.emplace(first, entry);
        else
            it->second.fixedPitch = it->second.fixedPitch && entry.fixedPitch; // one proportional face decides
    }
    FcFontSetDestroy(set);
    for (auto& [first, entry] : byFirstName)
        entries.push_back(entry);
    return entries;
}

} // namespace compat::gdi

namespace compat::testing {

void useFontConfigFile(const std::string& path)
{
    auto& e = compat::gdi::engine();
    std::lock_guard guard(e.lock);
    // Points fontconfig at the file and drops the loaded config so the next fontConfig call reads
    // it. Cached faces stay open.
    setenv("FONTCONFIG_FILE", path.c_str(), 1);
    if (e.config != nullptr) {
        FcConfigDestroy(e.config);
        e.config = nullptr;
    }
    // The fallback search and the no-face flag both depend on the configuration, so they are reset
    // too.
    e.fallbackSearched = false;
    e.fallbackPath.clear();
    compat::gdi::noFaceInstalled.store(false, std::memory_order_relaxed);
}

// Makes every following Font::create return null until cleared.
void setCreateFontFails(bool fails) { compat::gdi::createFontFails.store(fails, std::memory_order_relaxed); }

} // namespace compat::testing
