/*
 * Reads a style sheet from a byte stream in two layers. A tokenizer turns bytes into tokens
 * stamped with line and column, reading one byte ahead. A recursive-descent parser reads one token
 * ahead, builds selectors and property maps, and hands each rule to the sheet. Blocks open nested
 * scopes of named constants, which are looked up innermost first; typed object values are created
 * through the factory. Every error throws ParseError, which parseStyleSheet catches and turns into
 * false, so rules added before the error remain in the sheet.
 */
#include "ui/wssl/Parser.h"

#include "compat/win32/codepage.h"

#include <climits>
#include <map>

namespace nuvo::wui::wssl {

namespace {

// Character classes of the "C" locale; bytes 128-255 belong to none.
bool isLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(int c) { return c >= '0' && c <= '9'; }
// Covers space, tab, line feed, vertical tab, form feed and carriage return.
bool isSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isControl(int c) { return (c >= 0 && c < 32) || c == 127; }

// Gives the digit's value, or -1 for a byte that is not a digit of the base. Any base other than
// 16 accepts only the ten decimal digits.
int digitValue(int c, int base)
{
    if (isDigit(c))
        return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

const char kSyntaxError[] = "syntax error.";

} // namespace

ParserObjectFactory::~ParserObjectFactory() = default;

// ---------------------------------------------------------------- tokenizer

int Tokenizer::peekByte()
{
    // Once the stream reports its end, it is never read again and every later peek returns -1.
    if (!hasLookahead_) {
        if (endReached_)
            return -1;
        const int c = source_.readByte();
        if (c < 0) {
            endReached_ = true;
            return -1;
        }
        lookahead_ = c;
        hasLookahead_ = true;
    }
    return lookahead_;
}

int Tokenizer::getByte()
{
    const int c = peekByte();
    hasLookahead_ = false;
    // A carriage return leaves the column alone, so CRLF and LF endings count the same; both
    // counters stop at INT32_MAX instead of overflowing.
    if (c == '\n') {
        if (line_ < INT32_MAX)
            ++line_;
        column_ = 1;
    } else if (c != '\r' && column_ < INT32_MAX) {
        ++column_; // also for an attempt past the end
    }
    return c;
}

std::string Tokenizer::readIdentifierBody()
{
    std::string body;
    // Letters, digits, hyphens and underscores. The body may be empty, as after a lone '@'.
    for (int c = peekByte(); isLetter(c) || isDigit(c) || c == '-' || c == '_'; c = peekByte())
        body.push_back(static_cast<char>(getByte()));
    return body;
}

Token Tokenizer::readNumber(Token token, int base, bool negative)
{
    // Up to ten digits accumulate in 32 bits and wrap, so a colour may be
    // written in decimal (4278190080 is 0xFF000000).
    uint32_t value = 0;
    int count = 0;
    // Reading stops after 20 digits, which keeps the loop bounded while still marking an overlong
    // number as an error; any further digits stay in the stream. For example, "-12" accumulates 12
    // and negates it to -12.
    for (int d = digitValue(peekByte(), base); d >= 0 && count < 20; d = digitValue(peekByte(), base)) {
        getByte();
        ++count;
        value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
    }
    if (count == 0 || count > 10) {
        token.kind = TokenKind::Error;
        return token;
    }
    token.kind = TokenKind::Number;
    // Negating in unsigned arithmetic avoids signed overflow: "-2147483648" yields INT32_MIN and
    // "4294967295" yields -1.
    token.value = static_cast<int32_t>(negative ? 0u - value : value);
    return token;
}

Token Tokenizer::readString(Token token)
{
    getByte(); // the opening quote
    for (;;) {
        const int c = peekByte();
        if (c == '"') {
            getByte();
            token.kind = TokenKind::String;
            return token;
        }
        // A tab is the only control byte allowed inside a string, so a line break or the end of
        // input ends it with an error token whose text is emptied.
        if (c < 0 || (isControl(c) && c != '\t')) {
            token.kind = TokenKind::Error;
            token.text.clear();
            return token;
        }
        getByte();
        token.text.push_back(static_cast<char>(c));
        // The byte after a double-byte lead byte is taken unchecked, so a trail byte equal to a
        // quote does not end the string.
        if (IsDBCSLeadByte(static_cast<BYTE>(c))) {
            const int trail = peekByte();
            if (trail < 0) {
                token.kind = TokenKind::Error;
                token.text.clear();
                return token;
            }
            getByte();
            token.text.push_back(static_cast<char>(trail));
        }
    }
}

Token Tokenizer::nextToken()
{
    Token token;
    // Every token carries the position of its first byte, which error messages report.
    token.line = line_;
    token.column = column_;
    const int c = peekByte();
    if (c < 0) {
        token.kind = TokenKind::End;
        return token;
    }
    // '@' starts a keyword. position-absolute carries value 1 and position-relative 0; an unknown
    // or empty name gives an error token.
    if (c == '@') {
        getByte();
        const std::string body = readIdentifierBody();
        if (body == "auto") {
            token.kind = TokenKind::KeywordAuto;
        } else if (body == "none") {
            token.kind = TokenKind::KeywordNone;
        } else if (body == "position-relative" || body == "position-absolute") {
            token.kind = TokenKind::KeywordPosition;
            token.value = body == "position-absolute" ? 1 : 0;
        } else {
            token.kind = TokenKind::Error;
        }
        return token;
    }
    if (isLetter(c)) {
        token.kind = TokenKind::Identifier;
        token.text = readIdentifierBody();
        return token;
    }
    if (c == '"')
        return readString(std::move(token));
    if (isSpace(c)) {
        while (isSpace(peekByte()))
            getByte();
        token.kind = TokenKind::Blank;
        return token;
    }
    if (isDigit(c))
        return readNumber(std::move(token), 10, false);
    // From here the byte is consumed. It becomes one punctuation token unless it starts a negative
    // decimal, a hex number or a comment. A '#' followed by a letter stays punctuation: "#1A"
    // becomes a Number here, but "#FF" becomes '#' followed by the identifier "FF", which
    // parseSimpleValue reads as hex.
    getByte();
    if (c == '-') {
        const int next = peekByte();
        if (next == '#') {
            getByte();
            return readNumber(std::move(token), 16, true);
        }
        if (isDigit(next))
            return readNumber(std::move(token), 10, true);
    } else if (c == '#') {
        if (isDigit(peekByte()))
            return readNumber(std::move(token), 16, false);
    } else if (c == '/' && peekByte() == '/') {
        // A comment runs through its newline, and the carriage returns after it are skipped as
        // well.
        for (;;) {
            const int b = peekByte();
            if (b < 0)
                break;
            getByte();
            if (b == '\n')
                break;
        }
        while (peekByte() == '\r')
            getByte();
        token.kind = TokenKind::Comment;
        return token;
    }
    token.kind = TokenKind::Punct;
    token.value = c;
    return token;
}

// ------------------------------------------------------------------- parser

Parser::Parser(StyleSheet& sheet, nuvo::io::InputStream& source, ParserObjectFactory& factory)
    : tokenizer_(source), sheet_(sheet), factory_(factory)
{
}

void Parser::fail(const std::string& message, const Token& at)
{
    throw ParseError{message, at.column, at.line};
}

// One token of lookahead: it is fetched on first demand and kept until consumeToken drops it.
const Token& Parser::peekToken()
{
    if (!current_)
        current_ = tokenizer_.nextToken();
    return *current_;
}

void Parser::consumeToken() { current_.reset(); }

void Parser::skipBlanks()
{
    for (;;) {
        const TokenKind k = peekToken().kind;
        if (k != TokenKind::Blank && k != TokenKind::Comment)
            return;
        consumeToken();
    }
}

void Parser::expectPunct(char c)
{
    const Token& t = peekToken();
    if (!t.isPunct(c))
        fail(kSyntaxError, t);
    consumeToken();
}

Token Parser::expectIdentifier()
{
    Token t = peekToken();
    if (t.kind != TokenKind::Identifier)
        fail(kSyntaxError, t);
    consumeToken();
    return t;
}

// Both rule blocks and typed-object blocks count toward the depth, so kMaxNesting bounds the
// parser's recursion; the error is reported at the opening brace.
void Parser::enterNesting(const Token& brace)
{
    if (nesting_ >= kMaxNesting)
        fail(kSyntaxError, brace);
    ++nesting_;
}

void Parser::run()
{
    // Each run starts from a single global scope and zero nesting.
    scopes_.assign(1, Scope());
    nesting_ = 0;
    parseBlock(1);
}

// Depth 1 is the top level, which must end at the end of input; inner blocks must end with '}'.
void Parser::parseBlock(int32_t depth)
{
    for (;;) {
        skipBlanks();
        const Token t = peekToken();
        if (t.isPunct('{')) {
            consumeToken();
            enterNesting(t);
            scopes_.emplace_back();
            parseBlock(depth + 1);
            scopes_.pop_back();
            --nesting_;
            continue;
        }
        if (t.kind == TokenKind::Identifier) {
            consumeToken();
            bool blankFollowed = false;
            // A blank after a type name is remembered because it ends the simple selector: "a .b"
            // is two steps, while "a.b" is one.
            if (peekToken().kind == TokenKind::Blank) {
                skipBlanks();
                blankFollowed = true;
            }
            // "name = value ;" defines a constant in the current block's scope. A duplicate is
            // reported at the token after the value.
            if (peekToken().isPunct('=')) {
                consumeToken();
                skipBlanks();
                const StyleValue value = parseValue();
                skipBlanks();
                defineConstant(t.text, value, peekToken());
                expectPunct(';');
                continue;
            }
            parseRule(t, blankFollowed);
            continue;
        }
        if (t.isPunct('.') || t.isPunct('#')) {
            consumeToken();
            parseRule(t, false);
            continue;
        }
        // Any other token ends this block; the checks below decide whether it ends it properly.
        break;
    }
    const Token& t = peekToken();
    if (depth == 1) {
        if (t.kind != TokenKind::End)
            fail(kSyntaxError, t);
        return;
    }
    if (!t.isPunct('}'))
        fail(kSyntaxError, t);
    consumeToken();
}

SimpleSelector Parser::parseSimpleSelector(const Token& first, bool blankFollowed)
{
    SimpleSelector s;
    if (first.kind == TokenKind::Identifier) {
        s.typeName = first.text;
        if (blankFollowed)
            return s;
    } else {
        // A selector starting with '.' or '#' needs a name right after it, with no blank.
        const Token name = expectIdentifier();
        (first.isPunct('#') ? s.id : s.className) = name.text;
    }
    // The tail holds further class and id parts. Each kind may appear once, so "div#a.b" is the
    // longest form and the bound of two extra parts is never the limit.
    for (int i = 0; i < 2; ++i) {
        const Token& t = peekToken();
        const bool isId = t.isPunct('#');
        if (!isId && !t.isPunct('.'))
            break;
        consumeToken();
        const Token& name = peekToken();
        if (name.kind != TokenKind::Identifier)
            fail(kSyntaxError, name);
        std::string& part = isId ? s.id : s.className;
        if (!part.empty())
            fail(isId ? "Duplicate ID selector." : "Duplicate class selector.", name);
        part = name.text;
        consumeToken();
    }
    if (s.typeName.empty() && s.id.empty() && s.className.empty())
        fail(kSyntaxError, first);
    return s;
}

StyleSelector Parser::parseSelector(const Token& first, bool blankFollowed)
{
    StyleSelector selector;
    selector.steps.push_back(parseSimpleSelector(first, blankFollowed));
    for (;;) {
        skipBlanks();
        Token t = peekToken();
        // The rule body starts at '{'. The '+' combinator is rejected explicitly, and any token
        // other than '>' means a descendant step.
        if (t.isPunct('{'))
            return selector;
        if (t.isPunct('+'))
            fail("Unsupported selector '+' detected.", t);
        Combinator combinator = Combinator::Descendant;
        if (t.isPunct('>')) {
            consumeToken();
            skipBlanks();
            t = peekToken();
            combinator = Combinator::Child;
        }
        if (t.kind != TokenKind::Identifier && !t.isPunct('#') && !t.isPunct('.'))
            fail(kSyntaxError, t);
        consumeToken();
        // The same blank rule as in parseBlock decides whether the next type name stands alone.
        const bool blank = t.kind == TokenKind::Identifier && peekToken().kind == TokenKind::Blank;
        selector.combinators.push_back(combinator);
        selector.steps.push_back(parseSimpleSelector(t, blank));
    }
}

// Each declaration is "name : value ;", with blanks and comments allowed around every part; the
// block ends at '}'.
StylePropertyMap Parser::parseDeclarationBlock()
{
    StylePropertyMap properties;
    for (;;) {
        skipBlanks();
        const Token t = peekToken();
        if (t.isPunct('}')) {
            consumeToken();
            return properties;
        }
        if (t.kind != TokenKind::Identifier)
            fail(kSyntaxError, t);
        consumeToken();
        skipBlanks();
        expectPunct(':');
        skipBlanks();
        StyleValue value = parseValue();
        skipBlanks();
        expectPunct(';');
        properties.set(t.text, value);
    }
}

void Parser::parseRule(const Token& first, bool blankFollowed)
{
    const StyleSelector selector = parseSelector(first, blankFollowed);
    expectPunct('{');
    const StylePropertyMap properties = parseDeclarationBlock();
    sheet_.addRule(selector, properties);
}

// An identifier value is either a typed object "Type { ... }" built by the factory from its
// declarations, or a reference to a constant. A reference must be followed, after blanks, by ';',
// which is left for the caller to consume.
StyleValue Parser::parseValue()
{
    const Token t = peekToken();
    if (t.kind != TokenKind::Identifier)
        return parseSimpleValue();
    consumeToken();
    skipBlanks();
    const Token next = peekToken();
    if (next.isPunct('{')) {
        consumeToken();
        enterNesting(next);
        const StylePropertyMap properties = parseDeclarationBlock();
        --nesting_;
        StyleValue value;
        if (!factory_.create(t.text, properties, value))
            fail("Cannot create a type '" + t.text +
                     "' object. Undefined type name or invalid creation properties.",
                 peekToken());
        return value;
    }
    if (next.isPunct(';'))
        return findConstant(t.text, next);
    fail(kSyntaxError, next);
}

StyleValue Parser::parseSimpleValue()
{
    const Token t = peekToken();
    int32_t number = 0;
    switch (t.kind) {
    case TokenKind::String: consumeToken(); return StyleValue(t.text);
    case TokenKind::KeywordAuto: consumeToken(); return StyleValue(LayoutProperty(LayoutProperty::Auto, 0));
    case TokenKind::KeywordNone: consumeToken(); return StyleValue(LayoutProperty(LayoutProperty::None, 0));
    case TokenKind::KeywordPosition:
        consumeToken();
        return StyleValue(LayoutProperty(LayoutProperty::Position, t.value));
    case TokenKind::Number:
        consumeToken();
        number = t.value;
        break;
    case TokenKind::Punct:
        // A hex colour whose first digit is a letter allows at most 8 digits; a ninth always
        // exceeds 32 bits and fails. For example, "#FF0000FF" becomes 0xFF0000FF, stored as
        // -16776961.
        if (t.isPunct('#')) {
            consumeToken();
            const Token digits = peekToken();
            if (digits.kind != TokenKind::Identifier)
                fail(kSyntaxError, digits);
            uint64_t value = 0;
            for (char ch : digits.text) {
                const int d = digitValue(static_cast<unsigned char>(ch), 16);
                if (d < 0 || (value = value * 16 + static_cast<uint64_t>(d)) > 0xFFFFFFFFull)
                    fail("Cannot convert '" + digits.text + "' to hexadecimal number.", digits);
            }
            consumeToken();
            number = static_cast<int32_t>(static_cast<uint32_t>(value));
            break;
        }
        fail(kSyntaxError, t);
    default: fail(kSyntaxError, t);
    }
    // A number may be followed, after blanks, by '%' or "px"; otherwise it is a plain integer.
    skipBlanks();
    const Token& unit = peekToken();
    if (unit.isPunct('%')) {
        consumeToken();
        return StyleValue(LayoutProperty(LayoutProperty::Percent, number));
    }
    if (unit.kind == TokenKind::Identifier && unit.text == "px") {
        consumeToken();
        return StyleValue(LayoutProperty(LayoutProperty::Px, number));
    }
    return StyleValue(LayoutProperty(LayoutProperty::Integer, number));
}

const StyleValue& Parser::findConstant(const std::string& name, const Token& at) const
{
    // The innermost scope is searched first, so an inner constant shadows an outer one.
    // defineConstant checks duplicates only within the current scope.
    for (auto scope = scopes_.rbegin(); scope != scopes_.rend(); ++scope) {
        auto it = scope->constants.find(name);
        if (it != scope->constants.end())
            return it->second;
    }
    fail("Undefined constant symbol '" + name + "'.", at);
}

void Parser::defineConstant(const std::string& name, const StyleValue& value, const Token& at)
{
    if (!scopes_.back().constants.emplace(name, value).second)
        fail("Duplicate constant symbol '" + name + "'.", at);
}

// On failure the error is copied out when a destination is given; rules added before the error
// stay in the sheet.
bool parseStyleSheet(StyleSheet& sheet, nuvo::io::InputStream& source, ParseError* error,
                     ParserObjectFactory& factory)
{
    Parser parser(sheet, source, factory);
    try {
        parser.run();
        return true;
    } catch (const ParseError& e) {
        if (error)
            *error = e;
        return false;
    }
}

} // namespace nuvo::wui::wssl
