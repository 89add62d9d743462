// The syntax of brace expressions: where each "${" closes, and the tree of one expression.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "brace_detail.h"
#include "quarl/brace.h"

namespace quarl_detail {

namespace {

using quarl::BraceNode;
using quarl::Error;

// Nesting beyond this is refused rather than parsed and evaluated recursively.
constexpr std::size_t kMaxNesting = 1000;

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool opens_at(std::string_view s, std::size_t i, std::size_t end) {
    return i + 1 < end && s[i] == '$' && s[i + 1] == '{';
}

// For each "${" inside one expression, the position of the '}' that closes it, ordered by the
// position of the "${". Found in one pass, so that parsing a deeply nested expression does not scan
// its inner text again at every level.
using Closings = std::vector<std::pair<std::size_t, std::size_t>>;

std::size_t closing_of(const Closings& closings, std::size_t open) {
    const auto it = std::lower_bound(closings.begin(), closings.end(), std::make_pair(open, std::size_t{0}));
    if (it == closings.end() || it->first != open) {
        throw Error("unterminated brace expression");
    }
    return it->second;
}

// Fills `out` from the inner text s[begin, end) of one expression: the first word becomes the
// command when it is a plain word, the other plain words the arguments, nested expressions children.
void build_brace_node(const std::string& s, std::size_t begin, std::size_t end, const Closings& closings,
                      BraceNode& out) {
    struct Word {
        std::size_t begin;
        std::size_t end;  // for a nested word: the position of its closing brace
        bool nested;
    };
    std::vector<Word> words;
    std::size_t i = begin;
    while (true) {
        while (i < end && is_separator(s[i])) {
            ++i;
        }
        if (i >= end) {
            break;
        }
        if (opens_at(s, i, end)) {
            const std::size_t close = closing_of(closings, i);
            words.push_back({i, close, true});
            i = close + 1;
        } else {
            // A plain word ends at a separator or where a nested expression begins.
            std::size_t j = i;
            while (j < end && !is_separator(s[j]) && !opens_at(s, j, end)) {
                ++j;
            }
            words.push_back({i, j, false});
            i = j;
        }
    }
    std::size_t first = 0;
    if (!words.empty() && !words.front().nested) {
        out.command.assign(s, words.front().begin, words.front().end - words.front().begin);
        first = 1;
    }
    for (std::size_t k = first; k < words.size(); ++k) {
        const Word& word = words[k];
        if (word.nested) {
            out.nested.emplace_back();
            build_brace_node(s, word.begin + 2, word.end, closings, out.nested.back());
        } else {
            out.args.emplace_back(s, word.begin, word.end - word.begin);
        }
    }
}

}  // namespace

std::size_t parse_brace_at(const std::string& s, std::size_t pos, BraceNode& out) {
    if (!opens_at(s, pos, s.size())) {
        throw Error("expected '${' at position " + std::to_string(pos));
    }
    Closings closings;
    std::vector<std::size_t> open;  // indices into closings of the expressions not yet closed
    std::size_t deepest = 0;
    std::size_t close = std::string::npos;
    std::size_t i = pos + 2;
    while (i < s.size()) {
        if (opens_at(s, i, s.size())) {
            open.push_back(closings.size());
            closings.emplace_back(i, std::string::npos);
            deepest = std::max(deepest, open.size());
            i += 2;
        } else if (s[i] == '}') {
            if (open.empty()) {
                close = i;
                break;
            }
            closings[open.back()].second = i;
            open.pop_back();
            ++i;
        } else {
            ++i;
        }
    }
    if (close == std::string::npos) {
        throw Error("unterminated brace expression");
    }
    if (deepest + 1 > kMaxNesting) {
        throw Error("brace expression: nested deeper than " + std::to_string(kMaxNesting) + " levels");
    }
    out = BraceNode{};
    build_brace_node(s, pos + 2, close, closings, out);
    return close + 1;
}

}  // namespace quarl_detail

namespace quarl {

using quarl_detail::is_separator;
using quarl_detail::opens_at;

std::vector<BraceLocation> locate_brace_exprs(std::string_view text) {
    // Pairs of "${" and the '}' closing it, found in one pass as parse_brace_at finds them. The
    // expressions still open form a stack threaded through their own entries: while open, an entry's
    // path_begin holds the number of the one around it (0: none), so values, nearly all short, take
    // one allocation.
    std::vector<BraceLocation> found;
    std::size_t innermost = 0;  // the number (index + 1) of the innermost open expression; 0: none
    for (std::size_t i = text.find('$'); i < text.size();) {
        if (opens_at(text, i, text.size())) {
            if (found.empty()) {
                found.reserve(4);
            }
            found.push_back({i, std::string_view::npos, innermost, 0});
            innermost = found.size();
            i += 2;
        } else if (text[i] == '}' && innermost != 0) {
            BraceLocation& closed = found[innermost - 1];
            closed.end = i + 1;
            innermost = closed.path_begin;
            closed.path_begin = 0;
            ++i;
        } else {
            ++i;
        }
    }
    if (innermost != 0) {
        // The outermost expression left open ends the list.
        while (found[innermost - 1].path_begin != 0) {
            innermost = found[innermost - 1].path_begin;
        }
        found.resize(innermost - 1);
    }
    // The words of each expression as build_brace_node reads them: the first plain word is the
    // command, "replace" looks up its first argument, any other command but env and raw looks up itself.
    for (std::size_t k = 0; k < found.size(); ++k) {
        BraceLocation& expr = found[k];
        const std::size_t inner_end = expr.end - 1;
        std::pair<std::size_t, std::size_t> plain[2];  // the first two words, when plain
        std::size_t words = 0;
        std::size_t next = k + 1;
        bool nested_first = false;
        std::size_t i = expr.begin + 2;
        while (words < 2) {
            while (i < inner_end && is_separator(text[i])) {
                ++i;
            }
            if (i >= inner_end) {
                break;
            }
            if (opens_at(text, i, inner_end)) {
                while (next < found.size() && found[next].begin < i) {
                    ++next;
                }
                nested_first = nested_first || words == 0;
                i = found[next].end;
                continue;
            }
            std::size_t j = i;
            while (j < inner_end && !is_separator(text[j]) && !opens_at(text, j, inner_end)) {
                ++j;
            }
            plain[words++] = {i, j};
            i = j;
        }
        if (words == 0 || nested_first) {
            continue;
        }
        const std::string_view command = text.substr(plain[0].first, plain[0].second - plain[0].first);
        if (command == "replace" && words > 1) {
            expr.path_begin = plain[1].first;
            expr.path_end = plain[1].second;
        } else if (command != "env" && command != "raw" && command != "replace" && words == 1) {
            expr.path_begin = plain[0].first;
            expr.path_end = plain[0].second;
        }
    }
    return found;
}

BraceNode parse_brace_expr(const std::string& s) {
    BraceNode node;
    quarl_detail::parse_brace_at(s, 0, node);
    return node;
}

}  // namespace quarl
