/*
 * Merges two edits of one base text. Each edited text is diffed against the base into hunks, which
 * are numbered in base lines and so can be compared with each other. The two sorted hunk lists are
 * then woven into one, stopping at the first collision, and the result is written by copying base
 * lines between the hunks.
 */
#include "text_merge.h"

#include <vector>

#include "line_diff.h"

namespace quarl_detail {

namespace {

// A run of lines [begin, end) of the base replaced by `lines`.
struct Hunk {
    // Equal begin and end mean an insertion before that base line; empty `lines` with a wider
    // range mean a deletion.
    std::size_t begin = 0;
    std::size_t end = 0;
    std::vector<std::string_view> lines;
};

// `a` counts base lines and `b` changed lines. Turning lines A B C into A X C gives one hunk, [1,
// 2) with X. The hunks hold views into `changed`, which must outlive them.
std::vector<Hunk> hunks_of(const std::vector<std::string_view>& base, std::string_view changed) {
    std::vector<std::string_view> after = split_lines(changed);
    std::vector<LineOp> ops = line_edit_script(base, after);
    std::vector<Hunk> hunks;
    std::size_t a = 0;
    std::size_t b = 0;
    for (std::size_t i = 0; i < ops.size();) {
        if (ops[i] == LineOp::keep) {
            ++a;
            ++b;
            ++i;
            continue;
        }
        Hunk hunk{a, a, {}};
        for (; i < ops.size() && ops[i] != LineOp::keep; ++i) {
            if (ops[i] == LineOp::remove) {
                ++a;
            } else {
                hunk.lines.push_back(after[b++]);
            }
        }
        hunk.end = a;
        hunks.push_back(std::move(hunk));
    }
    return hunks;
}

bool same(const Hunk& x, const Hunk& y) { return x.begin == y.begin && x.end == y.end && x.lines == y.lines; }

// Two hunks touch a common line of the base (an insertion touches none).
bool collide(const Hunk& x, const Hunk& y) { return x.begin < y.end && y.begin < x.end; }

}  // namespace

std::optional<std::string> merge_edits(std::string_view base, std::string_view ours, std::string_view theirs,
                                       std::size_t& conflict_line) {
    if (base == theirs) {
        return std::string(ours);
    }
    std::vector<std::string_view> base_lines = split_lines(base);
    std::vector<Hunk> mine = hunks_of(base_lines, ours);
    std::vector<Hunk> other = hunks_of(base_lines, theirs);
    // Both lists rise through the base; a change both made alike is taken once.
    std::vector<const Hunk*> merged;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < mine.size() || j < other.size()) {
        if (i < mine.size() && j < other.size()) {
            // Tested before collide, because two identical replacements also overlap.
            if (same(mine[i], other[j])) {
                merged.push_back(&mine[i++]);
                ++j;
                continue;
            }
            // An insertion strictly inside a replaced run collides too: [2, 2) against [1, 4)
            // does, [1, 1) does not.
            if (collide(mine[i], other[j])) {
                // The later begin is the first shared line: [1, 4) and [2, 3) meet at index 2,
                // reported as 3.
                conflict_line = std::max(mine[i].begin, other[j].begin) + 1;
                return std::nullopt;
            }
        }
        // At one place an insertion goes before a replacement; of two insertions, theirs was written first.
        const bool mine_first =
            j == other.size() ||
            (i < mine.size() && (mine[i].begin < other[j].begin ||
                                 (mine[i].begin == other[j].begin && mine[i].begin == mine[i].end &&
                                  other[j].begin != other[j].end)));
        merged.push_back(mine_first ? &mine[i++] : &other[j++]);
    }
    std::string out;
    std::size_t at = 0;
    for (const Hunk* hunk : merged) {
        for (; at < hunk->begin; ++at) {
            out.append(base_lines[at]);
        }
        for (std::string_view line : hunk->lines) {
            out.append(line);
        }
        // Hunks must arrive in base order. If a replacement came before an insertion at the same
        // place, `at` would step back here and replaced base lines would be copied again.
        at = hunk->end;
    }
    for (; at < base_lines.size(); ++at) {
        out.append(base_lines[at]);
    }
    return out;
}

}  // namespace quarl_detail
