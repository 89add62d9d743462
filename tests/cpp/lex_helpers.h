// Drives the scanner token by token through ParseDriver::lex and describes each token as one string.
#pragma once

#include <string>
#include <vector>

#include "parse_driver.h"

namespace quarl_test {

using token = quarl_detail::Parser::token;

// The display name of a token code, as in the parser's messages.
inline std::string token_name(int code) {
    switch (code) {
        case token::END: return "end of file";
        case token::SECTION_PATH: return "section path";
        case token::IDENTIFIER: return "identifier";
        case token::INTEGER: return "integer";
        case token::FLOAT: return "floating-point number";
        case token::UNQUOTED_STRING: return "unquoted string";
        case token::ARRAY_ELEMENT: return "array element";
        case token::BRACE_EXPRESSION: return "brace expression";
        case token::COMMENT: return "comment";
        case token::INCLUDE_PATH: return "include path";
        case token::SECTION_BEGIN: return "[";
        case token::SECTION_END: return "[]";
        case token::ASSIGN: return "=";
        case token::OVERRIDE: return ":=";
        case token::QUOTE: return "'";
        case token::SEMICOLON: return ";";
        case token::INCLUDE_KEYWORD: return "!include";
        case token::BLANK_LINE: return "blank line";
        case ']': return "]";
        default: return "code " + std::to_string(code);
    }
}

inline bool has_text(int code) { return code >= token::SECTION_PATH && code <= token::INCLUDE_PATH; }

struct Token {
    int code;
    std::string text;
    quarl_detail::location loc;

    // "name 'text' l:c-l:c" (the text only for tokens that carry one).
    std::string str() const {
        std::string out = token_name(code);
        if (has_text(code)) {
            out += " '" + text + "'";
        }
        return out + " " + std::to_string(loc.begin.line) + ":" + std::to_string(loc.begin.column) + "-" +
               std::to_string(loc.end.line) + ":" + std::to_string(loc.end.column);
    }
};

// Pulls one token from a driver whose scan has begun.
inline Token next_token(quarl_detail::ParseDriver& driver) {
    quarl_detail::Parser::value_type value;
    Token tok{0, {}, {}};
    tok.code = driver.lex(&value, &tok.loc);
    if (has_text(tok.code)) {
        tok.text = std::move(value.as<std::string>());
        value.destroy<std::string>();  // the variant does not know its own content
    }
    return tok;
}

// Every token of `input` up to and including the end of file.
inline std::vector<Token> lex_all(quarl_detail::ParseDriver& driver) {
    std::vector<Token> tokens;
    driver.begin_scan();
    do {
        tokens.push_back(next_token(driver));
    } while (tokens.back().code != token::END);
    driver.end_scan();
    return tokens;
}

inline std::vector<std::string> describe(const std::vector<Token>& tokens) {
    std::vector<std::string> out;
    for (const auto& tok : tokens) {
        out.push_back(tok.str());
    }
    return out;
}

// The descriptions of every token of `input`.
inline std::vector<std::string> lex_text(const std::string& input) {
    quarl_detail::ParseDriver driver("", input);
    return describe(lex_all(driver));
}

// The display forms of the diagnostics recorded while scanning `input`.
inline std::vector<std::string> lex_errors(const std::string& input) {
    quarl_detail::ParseDriver driver("", input);
    lex_all(driver);
    std::vector<std::string> out;
    for (const auto& e : driver.errors()) {
        out.push_back(std::to_string(e.line) + ":" + std::to_string(e.column) + " " + e.message);
    }
    return out;
}

}  // namespace quarl_test
