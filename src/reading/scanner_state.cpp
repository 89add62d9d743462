/*
 * Tracks line, column and byte offset as lexemes are matched, and puts together the text handed to
 * the parser. on_token_action has to run before start_unquoted or start_verbatim, because both
 * save the token begin it sets. A value that grows over several rules gathers in its own buffer,
 * and its finish function moves that buffer into the token text.
 */
#include "scanner_state.h"

#include <utility>

#include "grammar.h"

namespace quarl_detail {

void ScannerState::on_token_action(const char* text, int len) {
    int start = 0;
    // A continued lexeme comes in again from its first byte, so the bytes already counted are
    // skipped: with 3 counted, a match grown to 5 adds only 2 to the offset.
    if (_tok_continues) {
        start = _tok_counted;
    } else {
        _tok_line = _cur_line;
        _tok_column = _cur_column;
        _tok_offset = _cur_offset;
    }
    _tok_continues = false;
    _cur_offset += static_cast<std::uint32_t>(len - start);
    for (const char* p = text + start, *end = text + len; p < end; ++p) {
        if (*p == '\n') {
            ++_cur_line;
            _cur_column = 1;
        } else {
            ++_cur_column;
        }
    }
    _tok_counted = len;
}

int ScannerState::text_token(int code, const char* text, std::size_t len) {
    _tok_text.assign(text, len);
    _tok_has_value = true;
    return code;
}

int ScannerState::include_path_token(const char* text, std::size_t len) {
    while (len > 0 && (text[len - 1] == ' ' || text[len - 1] == '\t')) {
        --len;
    }
    return text_token(Parser::token::INCLUDE_PATH, text, len);
}

void ScannerState::start_unquoted(const char* text, std::size_t len) {
    _unquoted_buf.assign(text, len);
    _unquoted_start = token_begin();
}

int ScannerState::finish_unquoted(bool at_end_of_input) {
    // The terminator was counted into the position but goes back to the input.
    if (!at_end_of_input) {
        // The terminator is the current token here, so its begin is where the input stands once it
        // is given back.
        _cur_line = _tok_line;
        _cur_column = _tok_column;
        _cur_offset = _tok_offset;
    }
    _tok_text = std::move(_unquoted_buf);
    _unquoted_buf.clear();
    _tok_line = _unquoted_start.line;
    _tok_column = _unquoted_start.column;
    _tok_offset = _unquoted_start.offset;
    _tok_has_value = true;
    return Parser::token::UNQUOTED_STRING;
}

bool ScannerState::close_brace() {
    // The depth stops at 0, so an unmatched brace also returns true.
    if (_brace_depth > 0) {
        --_brace_depth;
    }
    return _brace_depth == 0;
}

void ScannerState::start_verbatim() {
    _verbatim_buf.clear();
    _verbatim_start = token_begin();
}

int ScannerState::finish_verbatim(char quote_char) {
    _tok_text = std::move(_verbatim_buf);
    _verbatim_buf.clear();
    _tok_has_value = true;
    _quoting = {true, quote_char};
    return Parser::token::UNQUOTED_STRING;
}

ValueQuoting ScannerState::take_quoting() {
    ValueQuoting taken = _quoting;
    _quoting = {};
    return taken;
}

}  // namespace quarl_detail
