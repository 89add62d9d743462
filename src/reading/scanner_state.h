// What the scanner keeps between its rules for one text: the positions of the current token and of
// the input, the text of the token handed to the parser, and the buffers of the lexemes that grow
// over several rules (unquoted values with their "${...}", triple-quoted values, array spacing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "location.h"

namespace quarl_detail {

// How a field's value was quoted: triple-quoted (verbatim) or not, and with which quote character.
struct ValueQuoting {
    bool verbatim = false;
    char quote = '\'';
};

class ScannerState {
public:
    // Forgets the text of the previous token before the scanner matches the next one.
    void begin_token() {
        _tok_text.clear();
        _tok_has_value = false;
    }
    // Advances the positions over a lexeme the scanner has just matched.
    void on_token_action(const char* text, int len);
    // Makes the next match continue the current lexeme (it then begins where the lexeme began).
    void continue_lexeme() { _tok_continues = true; }

    // Where the current token begins, and where the input stands after it.
    position token_begin() const { return {_tok_line, _tok_column, _tok_offset}; }
    position current() const { return {_cur_line, _cur_column, _cur_offset}; }

    // The text of the current token, when it carries one.
    bool token_has_value() const { return _tok_has_value; }
    const std::string& token_text() const { return _tok_text; }
    // Hands the text over to be moved from, without a move of its own (the parser's value takes it).
    std::string&& take_token_text() { return std::move(_tok_text); }

    // Each sets the token text and returns the code to hand to the parser.
    int text_token(int code, const char* text, std::size_t len);
    int include_path_token(const char* text, std::size_t len);

    // An unquoted value, grown rule by rule; a "${" opens a brace that the matching "}" closes.
    void start_unquoted(const char* text, std::size_t len);
    void append_unquoted(const char* text, std::size_t len) { _unquoted_buf.append(text, len); }
    void append_unquoted(char c) { _unquoted_buf += c; }
    int finish_unquoted(bool at_end_of_input);
    void open_brace() { ++_brace_depth; }
    // Counts one closing brace; true when it closes the outermost "${".
    bool close_brace();

    // A triple-quoted value, begun at the current token (its opening quotes).
    void start_verbatim();
    void append_verbatim(const char* text, std::size_t len) { _verbatim_buf.append(text, len); }
    int finish_verbatim(char quote_char);
    // The opening triple quote of the last verbatim value.
    position verbatim_start() const { return _verbatim_start; }
    // How the value handed last was quoted; forgotten once taken.
    ValueQuoting take_quoting();
    const ValueQuoting& quoting() const { return _quoting; }

    // The blanks between the elements of a quoted array: the spacing before the next element.
    void clear_array_spacing() { _array_ws.clear(); }
    void append_array_spacing(const char* text, std::size_t len) { _array_ws.append(text, len); }
    // Hands the spacing over to be moved from; clear_array_spacing() then starts the next.
    std::string&& take_array_spacing() { return std::move(_array_ws); }

private:
    int _cur_line = 1;
    int _cur_column = 1;
    std::uint32_t _cur_offset = 0;
    int _tok_line = 1;
    int _tok_column = 1;
    std::uint32_t _tok_offset = 0;
    bool _tok_continues = false;
    int _tok_counted = 0;
    std::string _tok_text;
    bool _tok_has_value = false;
    ValueQuoting _quoting;
    int _brace_depth = 0;
    std::string _unquoted_buf;
    position _unquoted_start;
    std::string _array_ws;
    std::string _verbatim_buf;
    position _verbatim_start;
};

}  // namespace quarl_detail
