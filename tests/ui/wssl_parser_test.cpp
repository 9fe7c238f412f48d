/*
 * Runs the WSSL tokenizer and parser over small sources and pins their results exactly: error
 * messages with 1-based lines and byte columns, accepted sheets with their rule counts, number
 * wrapping, string bytes, selector steps, constant scoping, and refusal by the object factory.
 * Every case parses into a fresh StyleSheet with a fresh TestFactory, so no rule or constant
 * carries over between cases. nested builds sources at a chosen depth of blocks and object
 * literals, and valueOf reduces a single declaration to its LayoutProperty.
 */
#include "tests/ui/wui_test_kit.h"

#include <gtest/gtest.h>

#include <string>

using namespace wuitest;
using nuvo::wui::StyleSheet;
using nuvo::wui::styleValueOr;

namespace {

// One rejected source: name labels the failing row, and line and column give where the parser
// reports the error, both counted from 1.
struct ErrorCase {
    const char* name;
    std::string source;
    std::string message;
    int32_t line;
    int32_t column;
};

// Most rejections share this one message, so for them only the reported position tells the cases
// apart.
const char kSyntax[] = "syntax error.";

// Opens the given number of bare blocks, then a rule A whose v is that many nested T literals
// around 1, and closes everything, so nested(1, 1) is "{A { v: T { v: 1; }; }}". "A { v: " and
// each "T { v: " are seven bytes, which the error table's columns rely on: with no blocks the 65th
// literal's brace sits at 8 + 64 * 7 + 2 = 458, and the error lands on the brace that would open a
// 65th level, counting blocks and literals but not the rule's own braces.
std::string nested(int blocks, int literals)
{
    std::string s(static_cast<size_t>(blocks), '{');
    s += "A { v: ";
    for (int i = 0; i < literals; ++i)
        s += "T { v: ";
    s += "1;";
    for (int i = 0; i < literals; ++i)
        s += " };";
    s += " }";
    s += std::string(static_cast<size_t>(blocks), '}');
    return s;
}

// The value of v in "A { v: <value>; }".
LayoutProperty valueOf(const std::string& value)
{
    // The two sentinels differ, so a failing case shows whether the parse or the lookup went
    // wrong; (-1, -1) also covers a sheet holding other than exactly one rule.
    StyleSheet sheet;
    TestFactory factory;
    const auto out = parseInto(sheet, "A { v: " + value + "; }", factory);
    EXPECT_TRUE(out.ok) << value << ": " << out.error.message << " at " << out.error.column;
    if (!out.ok || sheet.size() != 1)
        return LayoutProperty(-1, -1);
    return styleValueOr(sheet.getRules()[0].properties.find("v"), LayoutProperty(-2, -2));
}

} // namespace

TEST(WsslParser, ErrorsCarryTheirMessageAndPosition)
{
    // Eleven letters, each a valid hexadecimal digit, so the rejection comes from the length, not
    // the characters.
    const std::string eleven = "abcdefabcde";
    // The rows follow fixed position conventions. A duplicate constant is reported at the
    // semicolon ending its second definition, an undefined one at the semicolon after its use. A
    // string error lands at the opening quote, an over-long number at its first byte, and an
    // unexpected end one column past the last byte. A carriage return advances neither line nor
    // column, only a line feed starts a line, and each byte counts one column. A hexadecimal run
    // starting with a letter fails with the conversion message just after '#', one starting with a
    // digit as a syntax error at '#'.
    const ErrorCase cases[] = {
        {"duplicate constant", "x = 1;\nx = 2;", "Duplicate constant symbol 'x'.", 2, 6},
        {"duplicate constant before blanks", "x = 1;\nx = 2 ;", "Duplicate constant symbol 'x'.", 2, 7},
        {"undefined constant", "A { width: y; }", "Undefined constant symbol 'y'.", 1, 13},
        {"use before definition", "A { width: y; } y = 1;", "Undefined constant symbol 'y'.", 1, 13},
        {"constant out of its block", "{ y = 1; } A { width: y; }", "Undefined constant symbol 'y'.", 1, 24},
        {"eleven hexadecimal letters", "A { v: #" + eleven + "; }",
         "Cannot convert '" + eleven + "' to hexadecimal number.", 1, 9},
        {"ten hexadecimal letters", "A { v: #ffffffffff; }", "Cannot convert 'ffffffffff' to hexadecimal number.",
         1, 9},
        {"not hexadecimal", "A { v: #fg; }", "Cannot convert 'fg' to hexadecimal number.", 1, 9},
        {"eleven characters from a digit", "A { v: #1abcdefabcd; }", kSyntax, 1, 8},
        {"integer then a letter", "A { v: 12a; }", kSyntax, 1, 10},
        {"hash then a blank", "A { v: # ff; }", kSyntax, 1, 9},
        {"eleven decimal digits", "A { v: 12345678901; }", kSyntax, 1, 8},
        {"unknown keyword", "A { v: @bogus; }", kSyntax, 1, 8},
        {"bare at sign", "A { v: @; }", kSyntax, 1, 8},
        {"line feed in a string", "A { v: \"ab\ncd\"; }", kSyntax, 1, 8},
        {"string left open", "A {\n v: \"abc", kSyntax, 2, 5},
        {"control byte in a string", "A { v: \"a\x01\"; }", kSyntax, 1, 8},
        {"plus combinator", "A + B {}", "Unsupported selector '+' detected.", 1, 3},
        {"plus directly", "A+B {}", "Unsupported selector '+' detected.", 1, 2},
        {"comma", "A, B {}", kSyntax, 1, 2},
        {"universal", "A * {}", kSyntax, 1, 3},
        {"pseudo class", "A:hover {}", kSyntax, 1, 2},
        {"two classes", "A.b.c {}", "Duplicate class selector.", 1, 5},
        {"two ids", "#a#b {}", "Duplicate ID selector.", 1, 4},
        {"hash without a name", "# a {}", kSyntax, 1, 2},
        {"child without a step", "A > {}", kSyntax, 1, 5},
        {"top-level closing brace", "A {} }", kSyntax, 1, 6},
        {"lone closing brace", "}", kSyntax, 1, 1},
        {"end inside a block", "{ A {}", kSyntax, 1, 7},
        {"end inside a declaration block", "A { v: 1;", kSyntax, 1, 10},
        {"missing semicolon", "A { v: 1 }", kSyntax, 1, 10},
        {"declaration without a colon", "A { v 1; }", kSyntax, 1, 7},
        {"constant without a value", "x = ;", kSyntax, 1, 5},
        {"lone minus", "A { v: - 1; }", kSyntax, 1, 8},
        {"single slash", "/ comment", kSyntax, 1, 1},
        {"carriage return keeps the column", "A\r { v: @bad; }", kSyntax, 1, 8},
        {"lines count line feeds", "A {\n  v: 1;\r\n  w: @x;\n}", kSyntax, 3, 6},
        {"columns count bytes", "A { v: \"\x82\xa0\" x; }", kSyntax, 1, 13},
        {"comment ends at the line feed", "// \x82\xa0 comment\r\n\r@x", kSyntax, 2, 1},
        {"eleven digits that wrap to 0", "A { v: 42949672960; }", kSyntax, 1, 8},
        {"eleven digits with a minus sign", "A { v: -00000000001; }", kSyntax, 1, 8},
        {"minus hash without digits", "A { v: -#; }", kSyntax, 1, 8},
        // Nesting is bounded: 64 levels of blocks and object literals together.
        {"65 blocks", nested(65, 0), kSyntax, 1, 65},
        {"65 object literals", nested(0, 65), kSyntax, 1, 8 + 64 * 7 + 2},
        {"33 blocks and 32 literals", nested(33, 32), kSyntax, 1, 33 + 8 + 31 * 7 + 2},
        {"32 blocks and 33 literals", nested(32, 33), kSyntax, 1, 32 + 8 + 32 * 7 + 2},
    };
    // A fresh sheet and factory for each row, with the row name streamed into each expectation so
    // a failure names its case.
    for (const auto& c : cases) {
        StyleSheet sheet;
        TestFactory factory;
        const auto out = parseInto(sheet, c.source, factory);
        EXPECT_FALSE(out.ok) << c.name;
        EXPECT_EQ(out.error.message, c.message) << c.name;
        EXPECT_EQ(out.error.line, c.line) << c.name;
        EXPECT_EQ(out.error.column, c.column) << c.name;
    }
}

TEST(WsslParser, SheetsThatParse)
{
    // "constants only" stores no rule, and bare blocks add none of their own: the four rules of
    // "rules in blocks" are A, B, C and D. The 64-level rows sit exactly at the limit whose
    // 65-level forms fail in the error table.
    const struct {
        const char* name;
        std::string source;
        size_t rules;
    } cases[] = {
        {"empty", "", 0},
        {"blank", " \t\r\n\f\v ", 0},
        {"comments only", "// one\r\n\r\n// two", 0},
        {"constants only", "x = 1; { y = \"s\"; }", 0},
        {"rules in blocks", "A {} { B {} { C { v: 1; } } } D{}", 4},
        {"64 blocks", nested(64, 0), 1},
        {"64 object literals", nested(0, 64), 1},
        {"32 blocks and 32 literals", nested(32, 32), 1},
        {"no blank anywhere", "x=1;A>B.c#d{v:x;w:10px;}", 1},
        {"comments between tokens", "A//c\n>//d\nB//e\n{//f\nv//g\n://h\n1//i\n;//j\n}", 1},
    };
    for (const auto& c : cases) {
        StyleSheet sheet;
        TestFactory factory;
        const auto out = parseInto(sheet, c.source, factory);
        EXPECT_TRUE(out.ok) << c.name << ": " << out.error.message << " at " << out.error.line << ":"
                            << out.error.column;
        EXPECT_EQ(sheet.size(), c.rules) << c.name;
    }
}

TEST(WsslParser, SimpleValues)
{
    using K = LayoutProperty;
    // Values wrap as 32-bit numbers, and a minus sign then negates the wrapped result. For
    // example, 9999999999 minus 2 * 4294967296 is 1410065407, and 2147483649 wraps to -2147483647,
    // which negates to INT32_MAX. Likewise, -#ffffffff is the negation of -1. A unit may follow
    // after blanks or a comment, as "10 px" and "10//c\npx" show.
    const struct {
        const char* text;
        LayoutProperty value;
    } cases[] = {
        {"10px", K(K::Px, 10)},
        {"10 px", K(K::Px, 10)},
        {"10//c\npx", K(K::Px, 10)},
        {"50%", K(K::Percent, 50)},
        {"-1", K(K::Integer, -1)},
        {"-5px", K(K::Px, -5)},
        {"0", K(K::Integer, 0)},
        {"2147483647", K(K::Integer, 2147483647)},
        {"-2147483648", K(K::Integer, INT32_MIN)},
        {"0000000012", K(K::Integer, 12)},
        {"#00000000", K(K::Integer, 0)},
        {"#ffffffff", K(K::Integer, -1)},
        {"#c0000000", K(K::Integer, static_cast<int32_t>(0xc0000000u))},
        {"#ff440E62", K(K::Integer, static_cast<int32_t>(0xff440e62u))},
        {"#10", K(K::Integer, 16)},
        {"#7fffffff", K(K::Integer, INT32_MAX)},
        {"#0fffffff px", K(K::Px, 0x0fffffff)},
        {"-#10", K(K::Integer, -16)},
        {"-#ffffffff", K(K::Integer, 1)},
        // Ten digits wrap in 32 bits: colours are written in decimal too.
        {"4278190080", K(K::Integer, static_cast<int32_t>(0xff000000u))},
        {"4294967295", K(K::Integer, -1)},
        {"2147483648", K(K::Integer, INT32_MIN)},
        {"-2147483649", K(K::Integer, INT32_MAX)},
        {"4294967296", K(K::Integer, 0)},
        {"9999999999px", K(K::Px, 1410065407)},
        {"-9999999999", K(K::Integer, -1410065407)},
        {"#1ffffffff", K(K::Integer, -1)},
        {"#9999999999", K(K::Integer, static_cast<int32_t>(0x99999999u))},
        {"-#100000000", K(K::Integer, 0)},
        {"-#100000001", K(K::Integer, -1)},
        {"@auto", K(K::Auto, 0)},
        {"@none", K(K::None, 0)},
        {"@position-relative", K(K::Position, 0)},
        {"@position-absolute", K(K::Position, 1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(valueOf(c.text), c.value) << c.text;
}

TEST(WsslParser, StringsKeepDoubleByteCharacters)
{
    StyleSheet sheet;
    TestFactory factory;
    // A lead byte takes the byte after it, even a double quote or a backslash.
    const std::string source = "A { a: \"\x95\x5c\x8e\xa6\"; b: \"\x81\"\"; c: \"\"; d: \"tab\there\"; }";
    const auto out = parseInto(sheet, source, factory);
    ASSERT_TRUE(out.ok) << out.error.message << " at " << out.error.column;
    const auto& p = sheet.getRules()[0].properties;
    EXPECT_EQ(styleValueOr<std::string>(p.find("a"), "?"), "\x95\x5c\x8e\xa6");
    // The quote after the lead byte stays inside the string, so b ends at the following quote and
    // holds exactly two bytes.
    EXPECT_EQ(styleValueOr<std::string>(p.find("b"), "?"), "\x81\"");
    EXPECT_EQ(styleValueOr<std::string>(p.find("c"), "?"), "");
    // A tab passes through unchanged, unlike the control byte rejected in the error table.
    EXPECT_EQ(styleValueOr<std::string>(p.find("d"), "?"), "tab\there");

    StyleSheet broken;
    // A lead byte as the last byte leaves the string open, and the error is reported at the
    // opening quote, column 8.
    const auto open = parseInto(broken, "A { a: \"\x81", factory);
    EXPECT_FALSE(open.ok);
    EXPECT_EQ(open.error.column, 8);
}

TEST(WsslParser, SelectorShapes)
{
    using C = nuvo::wui::Combinator;
    // Blanks, tabs and line feeds around '>' still give a child combinator, while a bare run of
    // blanks gives a descendant one. In A#i.c.d the second class opens a new step joined by a
    // descendant combinator, whereas A.b.c is refused in the error table.
    const struct {
        const char* source;
        std::vector<SimpleSelector> steps;
        std::vector<C> combinators;
    } cases[] = {
        {"A #b {}", {{"A", "", ""}, {"", "b", ""}}, {C::Descendant}},
        {"A>#b {}", {{"A", "", ""}, {"", "b", ""}}, {C::Child}},
        {"A#b {}", {{"A", "b", ""}}, {}},
        {"A .c {}", {{"A", "", ""}, {"", "", "c"}}, {C::Descendant}},
        {"A B.c {}", {{"A", "", ""}, {"B", "", "c"}}, {C::Descendant}},
        {".c#i {}", {{"", "i", "c"}}, {}},
        {"A#i.c.d {}", {{"A", "i", "c"}, {"", "", "d"}}, {C::Descendant}},
        {"Scrollbar > PushButton.v-scrollbar-up {}", {{"Scrollbar", "", ""}, {"PushButton", "", "v-scrollbar-up"}},
         {C::Child}},
        {"Frame > Panel#header > #caption {}", {{"Frame", "", ""}, {"Panel", "header", ""}, {"", "caption", ""}},
         {C::Child, C::Child}},
        {"A\n\t> B  C{}", {{"A", "", ""}, {"B", "", ""}, {"C", "", ""}}, {C::Child, C::Descendant}},
    };
    for (const auto& c : cases) {
        StyleSheet sheet;
        TestFactory factory;
        const auto out = parseInto(sheet, c.source, factory);
        ASSERT_TRUE(out.ok) << c.source << ": " << out.error.message;
        ASSERT_EQ(sheet.size(), 1u) << c.source;
        // Each selector holds one combinator fewer than it has steps, combinators[i] joining
        // steps[i] and steps[i + 1].
        const auto& s = sheet.getRules()[0].selector;
        ASSERT_EQ(s.steps.size(), c.steps.size()) << c.source;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            EXPECT_EQ(s.steps[i].typeName, c.steps[i].typeName) << c.source;
            EXPECT_EQ(s.steps[i].id, c.steps[i].id) << c.source;
            EXPECT_EQ(s.steps[i].className, c.steps[i].className) << c.source;
        }
        EXPECT_EQ(s.combinators, c.combinators) << c.source;
    }
}

TEST(WsslParser, ConstantsAreScopedAndSharedByBlock)
{
    StyleSheet sheet;
    TestFactory factory;
    // The inner block's x = 2px shadows the outer x for the A inside it, while B, after the block,
    // sees 1px. alias names the same object as shape. shape's color was resolved when shape was
    // defined, so it stays 1px even where x is 2px. The last A repeats width, and the later
    // declaration wins.
    const auto out = parseInto(sheet,
                               "x = 1px; shape = Shape { inset: Insets {l:0; t:0; r:0; b:0;}; color: x; };\n"
                               "alias = shape;\n"
                               "{ x = 2px; A { width: x; s: shape; } }\n"
                               "B { width: x; s: alias; layout: OverLayout {}; spring-bottom: -1; }\n"
                               "A { width: 3px; width: 4px; }\n",
                               factory);
    ASSERT_TRUE(out.ok) << out.error.message << " at " << out.error.line << ":" << out.error.column;
    // Rules keep source order: the A inside the block, then B, then the second A, while constants
    // add no rule.
    ASSERT_EQ(sheet.size(), 3u);
    const auto& a = sheet.getRules()[0].properties;
    const auto& b = sheet.getRules()[1].properties;
    const auto& a2 = sheet.getRules()[2].properties;
    EXPECT_EQ(styleValueOr(a.find("width"), LayoutProperty()), px(2));
    EXPECT_EQ(styleValueOr(b.find("width"), LayoutProperty()), px(1));
    EXPECT_EQ(styleValueOr(a2.find("width"), LayoutProperty()), px(4));
    const auto shapeA = styleValueOr<TestObjectPtr>(a.find("s"), nullptr);
    const auto shapeB = styleValueOr<TestObjectPtr>(b.find("s"), nullptr);
    ASSERT_TRUE(shapeA);
    EXPECT_EQ(shapeA, shapeB); // one object, not copies
    EXPECT_EQ(shapeA->type, "Shape");
    const auto inset = styleValueOr<TestObjectPtr>(shapeA->properties.find("inset"), nullptr);
    ASSERT_TRUE(inset);
    EXPECT_EQ(inset->type, "Insets");
    EXPECT_EQ(inset->properties.size(), 4u);
    EXPECT_EQ(styleValueOr(shapeA->properties.find("color"), LayoutProperty()), px(1));
    const auto layout = styleValueOr<TestObjectPtr>(b.find("layout"), nullptr);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->type, "OverLayout");
    EXPECT_TRUE(layout->properties.empty());
    EXPECT_EQ(styleValueOr(b.find("spring-bottom"), LayoutProperty()), integer(-1));
}

TEST(WsslParser, RefusedObjectFailsAfterItsClosingBraceAndKeepsEarlierRules)
{
    StyleSheet sheet;
    // This factory refuses to create type T, as the expected message shows.
    TestFactory factory("T");
    const auto out = parseInto(sheet, "Z { v: 1; }\nA { v: T {}; }\nB {}", factory);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.error.message,
              "Cannot create a type 'T' object. Undefined type name or invalid creation properties.");
    EXPECT_EQ(out.error.line, 2);
    // Column 12 is the semicolon after "T {}", so the refusal is reported once the literal's
    // closing brace has been read.
    EXPECT_EQ(out.error.column, 12);
    // Only Z's rule remains: the rule holding the refused literal is not stored and B is never
    // reached.
    EXPECT_EQ(sheet.size(), 1u);

    // Without an error record the result alone tells.
    nuvo::io::MemoryInputStream in("}", 1);
    EXPECT_FALSE(nuvo::wui::wssl::parseStyleSheet(sheet, in, nullptr, factory));
}

TEST(WsslParser, TokenizerKinds)
{
    using nuvo::wui::wssl::TokenKind;
    const std::string text = "id-1_x @auto \"s\" // c\n12 -3 -#f #a - / ; @position-absolute";
    nuvo::io::MemoryInputStream in(text.data(), text.size());
    nuvo::wui::wssl::Tokenizer tokenizer(in);
    // Blanks run together into one Blank token, and the comment token takes its line feed, as
    // Number 12 follows it directly. "-#f" is a single Number -15, while "#a" is a '#' Punct and
    // an Identifier. A '-' or '/' standing alone is a Punct whose value is the character. Strings
    // drop their quotes, and End repeats once the input is used up.
    const struct {
        TokenKind kind;
        int32_t value;
        const char* text;
    } expected[] = {
        {TokenKind::Identifier, 0, "id-1_x"}, {TokenKind::Blank, 0, ""},   {TokenKind::KeywordAuto, 0, ""},
        {TokenKind::Blank, 0, ""},            {TokenKind::String, 0, "s"}, {TokenKind::Blank, 0, ""},
        {TokenKind::Comment, 0, ""},          {TokenKind::Number, 12, ""}, {TokenKind::Blank, 0, ""},
        {TokenKind::Number, -3, ""},          {TokenKind::Blank, 0, ""},   {TokenKind::Number, -15, ""},
        {TokenKind::Blank, 0, ""},            {TokenKind::Punct, '#', ""}, {TokenKind::Identifier, 0, "a"},
        {TokenKind::Blank, 0, ""},            {TokenKind::Punct, '-', ""}, {TokenKind::Blank, 0, ""},
        {TokenKind::Punct, '/', ""},          {TokenKind::Blank, 0, ""},   {TokenKind::Punct, ';', ""},
        {TokenKind::Blank, 0, ""},            {TokenKind::KeywordPosition, 1, ""}, {TokenKind::End, 0, ""},
        {TokenKind::End, 0, ""},
    };
    for (const auto& e : expected) {
        const auto t = tokenizer.nextToken();
        EXPECT_EQ(t.kind, e.kind) << e.text;
        EXPECT_EQ(t.value, e.value) << e.text;
        EXPECT_EQ(t.text, e.text);
    }
}
