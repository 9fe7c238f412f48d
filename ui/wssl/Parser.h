// The wssl style sheet reader: tokens, the one-pass parser that fills the
// rule store, and the factory interface that turns object literals into
// style objects. The first error ends the parse.
#pragma once

#include "platform/io/InputStream.h"
#include "ui/wssl/StyleSheet.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nuvo::wui::wssl {

enum class TokenKind : int32_t {
    End = 0,
    Error = 1,
    Blank = 2,
    Comment = 3,
    Punct = 4,
    Identifier = 5,
    Number = 6,
    String = 7,
    KeywordAuto = 8,
    KeywordNone = 9,
    KeywordPosition = 10,
};

struct Token {
    TokenKind kind = TokenKind::End;
    int32_t value = 0; // Number, Punct byte, KeywordPosition 0 relative / 1 absolute
    std::string text;  // Identifier, String
    int32_t line = 1;
    int32_t column = 1;

    bool isPunct(char c) const { return kind == TokenKind::Punct && value == static_cast<unsigned char>(c); }
};

struct ParseError {
    std::string message;
    int32_t column = 0;
    int32_t line = 0;
};

// Builds the object of an object literal ("Insets {l:0; ...}").
class ParserObjectFactory {
public:
    virtual ~ParserObjectFactory();
    // False when no creator has the type name or the creator refuses the properties.
    virtual bool create(const std::string& typeName, const StylePropertyMap& properties, StyleValue& value) = 0;
};

// The lexical layer: reads the source one byte at a time, keeping the line
// and column (bytes from 1; a carriage return leaves the column alone).
class Tokenizer {
public:
    explicit Tokenizer(nuvo::io::InputStream& source) : source_(source) {}
    Token nextToken();

private:
    int peekByte();
    int getByte();
    std::string readIdentifierBody();
    Token readNumber(Token token, int base, bool negative);
    Token readString(Token token);

    nuvo::io::InputStream& source_;
    bool endReached_ = false;
    int lookahead_ = -1;
    bool hasLookahead_ = false;
    int32_t line_ = 1;
    int32_t column_ = 1;
};

class Parser {
public:
    // Blocks and object literals open at one time, together, at most.
    static constexpr int32_t kMaxNesting = 64;

    Parser(StyleSheet& sheet, nuvo::io::InputStream& source, ParserObjectFactory& factory);

    // Parses the whole source; throws ParseError at the first error.
    void run();

    const Token& peekToken();
    void consumeToken();
    void skipBlanks();
    // The items of a block up to its closing brace (the end at depth 1).
    void parseBlock(int32_t depth);
    // A simple selector whose first token (an identifier, '#' or '.') is consumed.
    SimpleSelector parseSimpleSelector(const Token& first, bool blankFollowed);
    // A selector whose first token is consumed; ends before the opening brace.
    StyleSelector parseSelector(const Token& first, bool blankFollowed);
    StyleValue parseValue();
    StyleValue parseSimpleValue();
    const StyleValue& findConstant(const std::string& name, const Token& at) const;
    void defineConstant(const std::string& name, const StyleValue& value, const Token& at);
    void parseRule(const Token& first, bool blankFollowed);

private:
    [[noreturn]] static void fail(const std::string& message, const Token& at);
    Token expectIdentifier();
    void expectPunct(char c);
    StylePropertyMap parseDeclarationBlock();
    void enterNesting(const Token& brace);

    Tokenizer tokenizer_;
    std::optional<Token> current_;
    StyleSheet& sheet_;
    ParserObjectFactory& factory_;
    int32_t nesting_ = 0;
    struct Scope {
        std::map<std::string, StyleValue> constants;
    };
    std::vector<Scope> scopes_; // innermost last
};

// Parses the source into the sheet (not cleared first; rules added before an
// error stay). False on failure, with the first error copied into error
// when one is given.
bool parseStyleSheet(StyleSheet& sheet, nuvo::io::InputStream& source, ParseError* error,
                     ParserObjectFactory& factory);

} // namespace nuvo::wui::wssl
