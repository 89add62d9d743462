/*
 * Two left-to-right scans over QEL text: one measures a "${...}" expression, the other tests
 * whether array content is in canonical form. The second uses the first to step over expressions
 * whole, so blanks and semicolons inside them do not count as layout.
 */
#include "lexical_rules.h"

namespace quarl_detail {

std::size_t expression_length(std::string_view text) {
    int depth = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '$') {
            if (i + 1 < text.size() && text[i + 1] == '{') {
                ++depth;
            }
            // The character after '$' is consumed unseen, so "$}" closes nothing. With '$' as the
            // last character, i passes the end and the loop stops.
            i += 2;
        } else if (text[i] == '}' && depth > 0) {
            ++i;
            if (--depth == 0) {
                return i;
            }
        } else {
            ++i;
        }
        if (depth == 0) {
            return 0;
        }
    }
    return 0;
}

bool is_canonical_array_text(std::string_view content) {
    enum class At { RowStart, Element, Blank } at = At::RowStart;
    std::size_t i = 0;
    while (i < content.size()) {
        char c = content[i];
        if (c == '$') {
            std::size_t length = expression_length(content.substr(i));
            if (length == 0) {
                return false;
            }
            i += length;
            at = At::Element;
        } else if (is_element_char(c)) {
            ++i;
            at = At::Element;
        } else if (is_array_blank(c) && at != At::RowStart) {
            ++i;
            at = At::Blank;
        } else if (c == ';' && at == At::Element && i + 1 < content.size() && content[i + 1] == ' ') {
            i += 2;
            at = At::RowStart;
        } else {
            return false;
        }
    }
    // A trailing blank or "; " leaves another state and fails: "1 2; 3" passes, "1 2; " does not.
    return content.empty() || at == At::Element;
}

}  // namespace quarl_detail
