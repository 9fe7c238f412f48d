/*
 * Assigns a line-breaking class to each character code of a code page and precomputes which class
 * pairs get extra space, allow a break or allow stretching. createCharClassTable picks a builder
 * by code page. Each builder first adds ranges with a base class and then overrides single codes,
 * so a later setting replaces an earlier one. Codes outside every range keep the default class,
 * and setting their class does nothing. The pair tables are filled once from spaceOf, breakOf and
 * stretchOf into flat 64 x 64 arrays indexed left · 64 + right.
 */
#include "ui/textlayout/CharClassTable.h"

#include "compat/windows.h"

#include <array>
#include <initializer_list>

namespace nuvo::textlayout {

// end_ is declared before classes_, so the vector is sized from the already clamped end_. An end
// below first gives an empty range that holds no code. Example: (0x8100, 0xA000) holds 0x1F00
// classes.
CharClassTable::CharRangeSeparate::CharRangeSeparate(uint32_t first, uint32_t end, int charClass)
    : first_(first), end_(end < first ? first : end), classes_(end_ - first_, charClass)
{
}

int CharClassTable::classOf(uint32_t code) const
{
    const CharRange* range = findRange(code);
    return range != nullptr ? range->getClass(code) : defaultClass_;
}

const CharClassTable::CharRange* CharClassTable::findRange(uint32_t code) const
{
    // Linear search in insertion order: where ranges overlap, the earlier range answers and also
    // receives setClass writes.
    for (const auto& range : ranges_) {
        if (range->contains(code)) {
            return range.get();
        }
    }
    return nullptr;
}

CharClassTable::CharRange* CharClassTable::findRange(uint32_t code)
{
    // Reuses the const search and drops const from its result.
    return const_cast<CharRange*>(static_cast<const CharClassTable*>(this)->findRange(code));
}

void CharClassTable::addRange(uint32_t first, uint32_t end, int charClass)
{
    ranges_.push_back(std::make_unique<CharRangeSeparate>(first, end, charClass));
}

void CharClassTable::setClass(uint32_t code, int charClass)
{
    // A code that lies in no range is ignored without notice.
    if (CharRange* range = findRange(code)) {
        range->setClass(code, charClass);
    }
}

void CharClassTable::setClassForString(const char* text, int charClass)
{
    // Reading unsigned bytes keeps the lead-byte tests below valid where char is signed.
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        uint32_t code = *p++;
        // A lead byte joins the next byte into one code, lead first: bytes 0x82 0x50 give 0x8250.
        if ((code >= 0x81 && code <= 0x9F) || (code >= 0xE0 && code <= 0xFC)) {
            // A lead byte right before the terminator is dropped, and nothing is set for it.
            if (*p == 0) {
                break;
            }
            code = (code << 8) | *p++;
        }
        setClass(code, charClass);
    }
}

uint32_t jisToDoubleByte(int row, int cell)
{
    // Two rows share a lead byte: rows 1 and 2 give 0x81, and rows 3 and 4 give 0x82.
    uint32_t lead = static_cast<uint32_t>((row - 1) / 2 + 0x81);
    // Leads skip from 0x9F to 0xE0: row 63 computes 0xA0 and becomes 0xE0.
    if (lead >= 0xA0) {
        lead += 0x40;
    }
    uint32_t trail;
    // Odd rows put cells 1 to 63 on trails 0x40 to 0x7E and skip 0x7F, so cell 64 gives 0x80; even
    // rows start at 0x9F. Example: row 4, cell 2 gives 0x82A0.
    if (row % 2 != 0) {
        trail = static_cast<uint32_t>(cell + 0x3F);
        if (trail >= 0x7F) {
            ++trail;
        }
    } else {
        trail = static_cast<uint32_t>(cell + 0x9E);
    }
    return (lead << 8) | (trail & 0xFF);
}

void CharClassTable::setClassForJisRange(uint32_t first, uint32_t last, int charClass)
{
    // The n >= first test stops the loop if ++n wraps, and the UINT32_MAX check ends it when last
    // is the largest value.
    for (uint32_t n = first; n <= last && n >= first; ++n) {
        if (n < 256) {
            setClass(n, charClass);
        } else {
            // Example: 10402 gives row 4, cell 2.
            int row = static_cast<int>(n / 100) - 100;
            int cell = static_cast<int>(n % 100);
            setClass(jisToDoubleByte(row, cell), charClass);
        }
        if (n == UINT32_MAX) {
            break;
        }
    }
}

namespace {

uint32_t jis(int row, int cell)
{
    // jis(3, 31) is 10331, far above 255, so these numbers are never taken for single-byte codes.
    return static_cast<uint32_t>((100 + row) * 100 + cell);
}

// The single-byte classes shared by every table.
void addSingleByteClasses(CharClassTable& table)
{
    // Each class here is a full-width class plus kClassHalfWidth, e.g. 33 = kClassOpening + 32,
    // and only codes below 256 are set.
    table.setClassForString("([{", 33);
    table.setClassForString(")]}", 34);
    table.setClassForString("-~", 36);
    table.setClassForString("?!", 37);
    table.setClassForString(":;", 38);
    table.setClassForString(",", 39);
    table.setClassForString(".", 41);
    table.setClassForString("$#", 45);
    table.setClassForString("%", 46);
    table.setClassForString(" ", 48);
    table.setClassForString("0123456789", 50);
}

void buildJapanese(CharClassTable& table)
{
    // Every single byte starts as a half-width letter and both double-byte blocks start as
    // ideographs; the overrides below only reach codes inside these ranges.
    table.addRange(0x00, 0x100, kClassHalfWidthLetter);
    table.addRange(0x8100, 0xA000, kClassIdeograph);
    table.addRange(0xE000, 0x10000, kClassIdeograph);

    // （〔［｛〈《「『【〝‘“
    table.setClassForString("\x81\x69\x81\x6B\x81\x6D\x81\x6F\x81\x71\x81\x73\x81\x75\x81\x77\x81\x79\x87\x80"
                            "\x81\x65\x81\x67",
                            kClassOpening);
    // The ASCII counterpart follows each full-width group with the values addSingleByteClasses
    // would give; this builder does not call that function.
    table.setClassForString("([{", 33);
    // ）〕］｝〉》」』】〟’”
    table.setClassForString("\x81\x6A\x81\x6C\x81\x6E\x81\x70\x81\x72\x81\x74\x81\x76\x81\x78\x81\x7A\x87\x81"
                            "\x81\x66\x81\x68",
                            kClassClosing);
    table.setClassForString(")]}", 34);
    // The hiragana.
    table.setClassForJisRange(jis(4, 2), jis(4, 91), kClassHiragana);
    // ヽヾーァィゥェォッャュョヮヵヶゝゞぁぃぅぇぉっゃゅょゎ々
    table.setClassForString("\x81\x52\x81\x53\x81\x5B\x83\x40\x83\x42\x83\x44\x83\x46\x83\x48\x83\x62\x83\x83"
                            "\x83\x85\x83\x87\x83\x8E\x83\x95\x83\x96\x81\x54\x81\x55\x82\x9F\x82\xA1\x82\xA3"
                            "\x82\xA5\x82\xA7\x82\xC1\x82\xE1\x82\xE3\x82\xE5\x82\xEC\x81\x58",
                            kClassSmallKana);
    table.setClassForString("\x81\x5D\x81\x60", kClassHyphen); // ‐～
    table.setClassForString("-~", 36);
    table.setClassForString("\x81\x48\x81\x49", kClassQuestion); // ？！
    table.setClassForString("?!", 37);
    table.setClassForString("\x81\x45\x81\x46\x81\x47", kClassMiddleDot); // ・：；
    table.setClassForString(":;", 38);
    table.setClassForString("\x81\x41", kClassIdeographicComma); // 、
    table.setClassForString("\x81\x43", kClassComma);            // ，
    table.setClassForString(",", 39);
    table.setClassForString("\x81\x42", kClassFullStop);    // 。
    table.setClassForString("\x81\x44", kClassFullStopDot); // ．
    table.setClassForString(".", 41);
    table.setClassForString("\x81\x5C\x81\x63\x81\x64", kClassInseparable);             // ―…‥
    table.setClassForString("\x81\x8F\x81\x92\x81\x90\x81\x94\x87\x82", kClassPrefix); // ￥￡＄＃№
    table.setClassForString("$#", 45);
    // °￠′″‰℃％
    table.setClassForString("\x81\x8B\x81\x91\x81\x8C\x81\x8D\x81\xF1\x81\x8E\x81\x93", kClassPostfix);
    table.setClassForString("%", 46);
    table.setClassForString("\x81\x40", kClassIdeographicSpace); // the ideographic space
    table.setClassForString(" ", 48);
    // ０１２３４５６７８９
    table.setClassForString("\x82\x4F\x82\x50\x82\x51\x82\x52\x82\x53\x82\x54\x82\x55\x82\x56\x82\x57\x82\x58",
                            kClassDigit);
    table.setClassForString("0123456789", 50);
    // Full-width Latin, Greek and Cyrillic letters.
    table.setClassForJisRange(jis(3, 31), jis(3, 61), kClassLetter);
    table.setClassForJisRange(jis(3, 64), jis(3, 90), kClassLetter);
    table.setClassForJisRange(jis(6, 1), jis(6, 67), kClassLetter);
    table.setClassForJisRange(jis(7, 1), jis(7, 33), kClassLetter);
    table.setClassForJisRange(jis(7, 49), jis(7, 81), kClassLetter);
}

void setCodes(CharClassTable& table, std::initializer_list<uint32_t> codes, int charClass)
{
    for (uint32_t code : codes) {
        table.setClass(code, charClass);
    }
}

void setCodeSpan(CharClassTable& table, uint32_t first, uint32_t last, int charClass)
{
    for (uint32_t code = first; code <= last; ++code) {
        table.setClass(code, charClass);
    }
}

void buildTraditionalChinese(CharClassTable& table)
{
    table.addRange(0x00, 0x100, kClassHalfWidthLetter);
    // Double-byte codes from 0xA140 up to 0xF9FF start as ideographs; the listed codes override
    // them, and addSingleByteClasses sets the ASCII classes last.
    table.addRange(0xA140, 0xFA00, kClassIdeograph);
    setCodes(table,
             {0xA15D, 0xA161, 0xA165, 0xA169, 0xA16D, 0xA171, 0xA175, 0xA179, 0xA17D, 0xA1A1, 0xA1A3, 0xA1A5,
              0xA1A7, 0xA1A9, 0xA1AB},
             kClassOpening);
    setCodes(table,
             {0xA15E, 0xA162, 0xA166, 0xA16A, 0xA16E, 0xA172, 0xA176, 0xA17A, 0xA17E, 0xA1A2, 0xA1A4, 0xA1A6,
              0xA1A8, 0xA1AA, 0xA1AC},
             kClassClosing);
    setCodes(table, {0xA145, 0xA1D0, 0xA1DF}, kClassHyphen);
    setCodes(table, {0xA148, 0xA149, 0xA153, 0xA154}, kClassQuestion);
    setCodes(table, {0xA150, 0xA146, 0xA147}, kClassMiddleDot);
    setCodes(table, {0xA14D}, kClassComma);
    setCodes(table, {0xA14E}, kClassIdeographicComma);
    setCodes(table, {0xA141, 0xA142, 0xA143, 0xA144, 0xA14F}, kClassDividing);
    setCodes(table, {0xA14B, 0xA14C, 0xA156, 0xA158}, kClassInseparable);
    setCodeSpan(table, 0xA1C6, 0xA1CB, kClassInseparable);
    setCodes(table, {0xA1AD, 0xA243, 0xA244, 0xA247, 0xA24C}, kClassPrefix);
    setCodes(table, {0xA246, 0xA248, 0xA24A, 0xA24B, 0xA24D}, kClassPostfix);
    setCodeSpan(table, 0xA24F, 0xA258, kClassPostfix);
    setCodes(table, {0xA140}, kClassIdeographicSpace);
    setCodeSpan(table, 0xA2AF, 0xA2B8, kClassDigit);
    addSingleByteClasses(table);
}

void buildBasic(CharClassTable& table)
{
    // Only single bytes get a range, so every double-byte code takes the default class.
    table.addRange(0x00, 0x100, kClassHalfWidthLetter);
    addSingleByteClasses(table);
}

// ---- Pair tables ----

struct PairTables {
    // One entry per class pair, stored at left · 64 + right.
    std::array<PairSpace, 4096> space{};
    std::array<bool, 4096> breaks{};
    std::array<bool, 4096> stretch{};
};

bool in(int c, std::initializer_list<int> set)
{
    for (int v : set) {
        if (v == c) {
            return true;
        }
    }
    return false;
}

bool between(int c, int lo, int hi)
{
    return lo <= c && c <= hi;
}

// The result is {after, before} in 1/120 of the character size. Example: spaceOf(1, 6) takes case
// 1 and gives {0, 30}; spaceOf(40, 1) takes the half-width branch and gives {0, 60}.
PairSpace spaceOf(int l, int r)
{
    auto generic = [](int right) -> PairSpace {
        if (right == 1) {
            return {0, 60};
        }
        if (right == 6 || right == 11) {
            return {0, 30};
        }
        return {};
    };
    // Half-width left classes add nothing after themselves and only add space before some right
    // classes.
    if (l >= 32) {
        if (r == 1) {
            return {0, 60};
        }
        if (in(r, {3, 5, 6, 11, 13}) || between(r, 17, 22)) {
            return {0, 30};
        }
        return {};
    }
    switch (l) {
    case 1:
    case 15:
    case 23:
        return (r == 6 || r == 11) ? PairSpace{0, 30} : PairSpace{};
    case 3:
    case 5:
    case 14:
    case 17:
    case 19:
    case 20:
    case 21:
    case 22:
        // Before any half-width right class, these left classes get 30 after themselves.
        return r >= 32 ? PairSpace{30, 0} : generic(r);
    case 2:
    case 7:
    case 8:
        if (r == 6) {
            return {0, 30};
        }
        // Example: spaceOf(2, 19) gives {60, 0} since 19 >= 16.
        if (in(r, {0, 1, 3, 4, 5}) || between(r, 11, 14) || r >= 16) {
            return {60, 0};
        }
        return {};
    case 9:
    case 10:
        if (r == 6) {
            return {60, 30};
        }
        if (in(r, {0, 1, 3, 4, 5}) || r >= 11) {
            return {60, 0};
        }
        return {};
    case 6:
        return r == 6 ? PairSpace{30, 30} : PairSpace{30, 0};
    case 11:
        return r == 11 ? PairSpace{30, 30} : PairSpace{30, 0};
    default:
        return generic(r);
    }
}

// The rules are tried in order, and the first match forbids the break; otherwise the break is
// allowed. Example: breakOf(1, 19) is false by the first rule, breakOf(19, 2) is false by the
// second, and breakOf(19, 19) is true.
bool breakOf(int l, int r)
{
    if (in(l, {1, 13, 33, 45})) {
        return false;
    }
    if (between(r, 2, 11) || between(r, 34, 43)) {
        return false;
    }
    if ((l == 12 || l == 44) && (r == 12 || r == 44)) {
        return false;
    }
    if (in(l, {7, 9, 39, 41}) && (r == 18 || r == 50)) {
        return false;
    }
    if ((l == 18 || l == 50) && in(r, {14, 18, 20, 46, 50, 52})) {
        return false;
    }
    if ((l == 20 || l == 52) && in(r, {18, 20, 50, 52})) {
        return false;
    }
    return true;
}

bool stretchOf(int l, int r)
{
    // Left classes in this set allow stretching only before class 16 or 48, and a left of 16 or 48
    // allows it before anything. Example: stretchOf(19, 19) is true and stretchOf(19, 1) is false.
    if (in(l, {1, 2, 15, 23, 33, 34, 47, 55}) || between(l, 4, 11) || between(l, 36, 43)) {
        return r == 16 || r == 48;
    }
    if (l == 16 || l == 48) {
        return true;
    }
    if (in(r, {1, 2, 15, 33, 34, 47}) || between(r, 4, 11) || between(r, 36, 43)) {
        return false;
    }
    if (in(l, {3, 12, 35, 44}) && (r == 12 || r == 44)) {
        return false;
    }
    if ((l == 13 || l == 45) && (r == 18 || r == 50)) {
        return false;
    }
    if ((l == 18 || l == 50) && in(r, {3, 14, 18, 20, 35, 46, 50, 52})) {
        return false;
    }
    if ((l == 20 || l == 52) && in(r, {3, 18, 20, 35, 50, 52})) {
        return false;
    }
    return true;
}

const PairTables& pairTables()
{
    // The function-local static is built once, on the first call, and C++ makes that construction
    // thread-safe. It covers every pair with both classes in 0 to 63.
    static const PairTables tables = [] {
        PairTables t;
        for (int l = 0; l < 64; ++l) {
            for (int r = 0; r < 64; ++r) {
                t.space[static_cast<size_t>(l * 64 + r)] = spaceOf(l, r);
                t.breaks[static_cast<size_t>(l * 64 + r)] = breakOf(l, r);
                t.stretch[static_cast<size_t>(l * 64 + r)] = stretchOf(l, r);
            }
        }
        return t;
    }();
    return tables;
}

bool inTable(int c)
{
    return c >= 0 && c < 64;
}

size_t pairIndex(int left, int right)
{
    return static_cast<size_t>(left * 64 + right);
}

} // namespace

std::unique_ptr<CharClassTable> createCharClassTable(uint32_t codePage)
{
    auto table = std::make_unique<CharClassTable>();
    if (codePage == 932) {
        buildJapanese(*table);
    } else if (codePage == 950) {
        buildTraditionalChinese(*table);
    } else {
        buildBasic(*table);
    }
    return table;
}

const CharClassTable& getCharClassTable()
{
    // GetACP is read once, when the table is first built; a later change of the code page does not
    // rebuild it.
    static const std::unique_ptr<CharClassTable> table = createCharClassTable(GetACP());
    return *table;
}

// Calling this early moves the one-time table build away from the first query.
void buildPairTables()
{
    (void)pairTables();
}

PairSpace getPairSpace(int left, int right)
{
    // Classes outside 0 to 63 get no extra space.
    if (!inTable(left) || !inTable(right)) {
        return {};
    }
    return pairTables().space[pairIndex(left, right)];
}

bool isBreakAllowed(int left, bool sameRubyText, int right)
{
    // The % 32 folds a half-width class onto its full-width one, so 53 counts as 21. Two ruby
    // bases of the same kind under the same ruby text never split, and this is checked before the
    // range test.
    if (sameRubyText && left % 32 == right % 32 && (left % 32 == kClassRubyBase || left % 32 == kClassRubyBaseJoined)) {
        return false;
    }
    if (!inTable(left) || !inTable(right)) {
        // Classes outside 0 to 63 may always break.
        return true;
    }
    return pairTables().breaks[pairIndex(left, right)];
}

bool isStretchAllowed(int left, int right, bool sameRubyText, bool sameGroup)
{
    // Ruby bases stretch only between different ruby texts, and joined ruby bases only between
    // different groups. For example, left 21 and right 53 with sameRubyText give false.
    if (left % 32 == kClassRubyBase && right % 32 == kClassRubyBase) {
        return !sameRubyText;
    }
    if (left % 32 == kClassRubyBaseJoined && right % 32 == kClassRubyBaseJoined) {
        return !sameGroup;
    }
    if (!inTable(left) || !inTable(right)) {
        return true;
    }
    return pairTables().stretch[pairIndex(left, right)];
}

} // namespace nuvo::textlayout
