// Line-breaking classes of Japanese and Chinese composition: the class of a
// character code of the system code page, and three 64 x 64 class-pair
// tables (extra space, line break, letter spacing).
//
// Classes 0 to 31 are full-width; class c + 32 is the half-width counterpart
// of class c. The layout also produces 21 and 22 (ruby bases; 22 inside a
// compound group) and 23 (tab, line feed, indent mark).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace nuvo::textlayout {

enum CharClass : int {
    kClassOpening = 1,
    kClassClosing = 2,
    kClassSmallKana = 3,
    kClassHyphen = 4,
    kClassQuestion = 5,
    kClassMiddleDot = 6,
    kClassComma = 7,
    kClassIdeographicComma = 8,
    kClassFullStopDot = 9,
    kClassFullStop = 10,
    kClassDividing = 11,
    kClassInseparable = 12,
    kClassPrefix = 13,
    kClassPostfix = 14,
    kClassIdeographicSpace = 15,
    kClassSpace = 16,
    kClassHiragana = 17,
    kClassDigit = 18,
    kClassIdeograph = 19,
    kClassLetter = 20,
    kClassRubyBase = 21,
    kClassRubyBaseJoined = 22,
    kClassControl = 23,
    kClassHalfWidth = 32, // added to a full-width class
    kClassHalfWidthLetter = 52,
    kClassDefault = kClassIdeograph,
};

class CharClassTable {
public:
    class CharRange {
    public:
        virtual ~CharRange() = default;
        virtual bool contains(uint32_t code) const = 0;
        virtual int getClass(uint32_t code) const = 0;
        virtual void setClass(uint32_t code, int charClass) = 0;
    };

    // One class per code of [first, end).
    class CharRangeSeparate : public CharRange {
    public:
        CharRangeSeparate(uint32_t first, uint32_t end, int charClass);
        bool contains(uint32_t code) const override { return first_ <= code && code < end_; }
        int getClass(uint32_t code) const override { return classes_[code - first_]; }
        void setClass(uint32_t code, int charClass) override { classes_[code - first_] = charClass; }

    private:
        uint32_t first_;
        uint32_t end_;
        std::vector<int32_t> classes_;
    };

    // The class of the first range that holds the code, else the default class.
    int classOf(uint32_t code) const;
    // The first range, in insertion order, that holds the code; null when none does.
    const CharRange* findRange(uint32_t code) const;
    CharRange* findRange(uint32_t code);

    void addRange(uint32_t first, uint32_t end, int charClass);
    // Sets the class of one code when a range holds it.
    void setClass(uint32_t code, int charClass);
    // The codes of a double-byte string (lead bytes 0x81 to 0x9F and 0xE0 to
    // 0xFC; a lead byte before the terminating zero ends it).
    void setClassForString(const char* text, int charClass);
    // Numbers below 256 are codes; others are (100 + row) * 100 + cell of the
    // JIS X 0208 grid, converted to their double-byte codes.
    void setClassForJisRange(uint32_t first, uint32_t last, int charClass);

    int getDefaultClass() const { return defaultClass_; }

private:
    std::vector<std::unique_ptr<CharRange>> ranges_;
    int defaultClass_ = kClassDefault;
};

// The double-byte code of a JIS X 0208 row and cell.
uint32_t jisToDoubleByte(int row, int cell);

// 932 Japanese, 950 Traditional Chinese, any other code page the basic table.
std::unique_ptr<CharClassTable> createCharClassTable(uint32_t codePage);

// The table of the process, built on first use for the ANSI code page.
const CharClassTable& getCharClassTable();

struct PairSpace {
    uint8_t after = 0;  // 1/120 of the left character's size
    uint8_t before = 0; // 1/120 of the right character's size

    friend bool operator==(const PairSpace&, const PairSpace&) = default;
};

// Builds the three pair tables; run once, on first use of the queries.
void buildPairTables();
PairSpace getPairSpace(int left, int right);
bool isBreakAllowed(int left, bool sameRubyText, int right);
bool isStretchAllowed(int left, int right, bool sameRubyText, bool sameGroup);

} // namespace nuvo::textlayout
