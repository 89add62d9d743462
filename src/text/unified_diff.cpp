/*
 * Renders a line edit script as unified diff text. One pass over the operations finds each change,
 * widens it to a hunk with its context, counts the lines for the hunk header and then prints them.
 * Line positions in both texts are recovered by counting operations: a kept line advances both, a
 * removed one the old text, an added one the new.
 */
#include "unified_diff.h"

#include "line_diff.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace quarl_detail {

namespace {

void append_line(std::string& out, char mark, std::string_view line) {
    out += mark;
    out.append(line);
    // A line normally brings its own line feed, so one is added just where it is missing, followed
    // by the marker.
    if (line.empty() || line.back() != '\n') {
        out += "\n\\ No newline at end of file\n";
    }
}

// `start` is the number of lines before the hunk. With start 4, a count of 3 gives "5,3", 1 gives
// "5" and 0 gives "4,0".
std::string range(std::size_t start, std::size_t count) {
    // A hunk that adds to an empty range names the line before it.
    std::size_t first = count == 0 ? start : start + 1;
    return std::to_string(first) + (count == 1 ? "" : "," + std::to_string(count));
}

}  // namespace

std::string unified_diff(std::string_view before, std::string_view after, const std::string& label_before,
                         const std::string& label_after, int context) {
    if (before == after) {
        return {};
    }
    std::vector<std::string_view> a = split_lines(before);
    std::vector<std::string_view> b = split_lines(after);
    std::vector<LineOp> ops = line_edit_script(a, b);
    std::string out = "--- " + label_before + "\n+++ " + label_after + "\n";
    const std::size_t reach = static_cast<std::size_t>(std::max(context, 0));
    std::size_t i = 0;
    while (i < ops.size()) {
        if (ops[i] == LineOp::keep) {
            ++i;
            continue;
        }
        // A hunk: from `reach` kept lines before this change to `reach` after the last change that is
        // no more than 2 * reach kept lines from the one before it.
        std::size_t start = i >= reach ? i - reach : 0;
        std::size_t end = i;
        std::size_t kept_run = 0;
        for (std::size_t j = i; j < ops.size(); ++j) {
            if (ops[j] == LineOp::keep) {
                // With reach 3, changes up to 6 kept lines apart share a hunk, since their
                // contexts would meet; the seventh kept line ends it.
                if (++kept_run > 2 * reach) {
                    break;
                }
            } else {
                kept_run = 0;
                end = j + 1;
            }
        }
        end = std::min(ops.size(), end + reach);
        std::size_t a_line = 0;
        std::size_t b_line = 0;
        for (std::size_t j = 0; j < start; ++j) {
            a_line += ops[j] != LineOp::add;
            b_line += ops[j] != LineOp::remove;
        }
        std::size_t a_count = 0;
        std::size_t b_count = 0;
        for (std::size_t j = start; j < end; ++j) {
            a_count += ops[j] != LineOp::add;
            b_count += ops[j] != LineOp::remove;
        }
        out += "@@ -" + range(a_line, a_count) + " +" + range(b_line, b_count) + " @@\n";
        std::size_t ai = a_line;
        std::size_t bi = b_line;
        for (std::size_t j = start; j < end; ++j) {
            switch (ops[j]) {
                // A kept line is the same in both texts, so it is printed from `a`, but `bi` must
                // still move on.
                case LineOp::keep: append_line(out, ' ', a[ai++]); ++bi; break;
                case LineOp::remove: append_line(out, '-', a[ai++]); break;
                case LineOp::add: append_line(out, '+', b[bi++]); break;
            }
        }
        // The next change lies more than 2 * reach kept lines past the last one, so its leading
        // context cannot overlap this hunk.
        i = end;
    }
    return out;
}

}  // namespace quarl_detail
