/*
 * Finds a likely replacement for a path that names nothing. suggest_path walks down from the base,
 * keeping the pieces that resolve and passing the others to closest_name with the names of the
 * children at that point. When the walk gets stuck or changes nothing, it compares the whole path
 * with the paths that paths_below collects. Both ways rank candidates by edit_distance, within a
 * limit that grows with the length of the written name.
 */
#include "suggest.h"

#include <algorithm>
#include <cstddef>

#include "detail/parse_driver.h"

namespace quarl_detail {

namespace {

// Past this many nodes the search for a nearest full path is not worth its time.
constexpr std::size_t kMaxNodesSearched = 20000;

// The edit distance (insertions, deletions, substitutions and swaps of neighbours) of `a` and `b`,
// or `limit` + 1 when it is larger than `limit`.
std::size_t edit_distance(const std::string& a, const std::string& b, std::size_t limit) {
    std::size_t longer = std::max(a.size(), b.size());
    std::size_t shorter = std::min(a.size(), b.size());
    // Each edit changes the length by at most one, so the difference alone already exceeds the
    // limit.
    if (longer - shorter > limit) {
        return limit + 1;
    }
    // Rows i - 2, i - 1 and i of the distance table; a swap of neighbours needs the one two rows
    // back.
    std::vector<std::size_t> before(b.size() + 1);
    std::vector<std::size_t> previous(b.size() + 1);
    std::vector<std::size_t> current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        previous[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        std::size_t row_best = current[0];
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            // For "ab" and "ba" this gives before[0] + 1 = 1, where two substitutions would cost
            // 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                current[j] = std::min(current[j], before[j - 2] + 1);
            }
            row_best = std::min(row_best, current[j]);
        }
        // No later row can come back within the limit. A swap skips this row, but the best of the
        // row before is at least `limit`, since a row's best grows by at most one, and the swap
        // adds 1.
        if (row_best > limit) {
            return limit + 1;
        }
        // After both swaps `previous` holds the row just filled, which the return reads, and
        // `current` the oldest one, to be overwritten.
        before.swap(previous);
        previous.swap(current);
    }
    return std::min(previous[b.size()], limit + 1);
}

// How far a name may be from the one written and still be offered: a third of its length, at least one.
std::size_t allowed_distance(const std::string& name) { return std::max<std::size_t>(1, name.size() / 3); }

std::vector<std::string> child_names(const quarl::Node& node) {
    std::vector<std::string> names;
    for (const quarl::Node* child : node.children()) {
        quarl::NodeType kind = child->type();
        if (kind == quarl::NodeType::Section || kind == quarl::NodeType::Field) {
            names.push_back(child->path());
        }
    }
    return names;
}

// The relative path of every field and section below `base` (up to a limit), without recursion.
std::vector<std::string> paths_below(const quarl::Node& base) {
    std::vector<std::string> paths;
    std::vector<std::pair<const quarl::Node*, std::string>> pending{{&base, std::string()}};
    std::size_t visited = 0;
    // The limit is tested between nodes, not between children, so a node's children are all listed
    // once begun and the count can run past it. Children of other kinds count as visited too.
    while (!pending.empty() && visited < kMaxNodesSearched) {
        auto [node, prefix] = std::move(pending.back());
        pending.pop_back();
        for (const quarl::Node* child : node->children()) {
            ++visited;
            quarl::NodeType kind = child->type();
            if (kind != quarl::NodeType::Section && kind != quarl::NodeType::Field) {
                continue;
            }
            std::string path = prefix.empty() ? child->path() : prefix + '/' + child->path();
            // The path is copied into `pending` here because the next step moves it away.
            if (kind == quarl::NodeType::Section) {
                pending.emplace_back(child, path);
            }
            paths.push_back(std::move(path));
        }
    }
    return paths;
}

}  // namespace

std::string closest_name(const std::string& name, const std::vector<std::string>& names) {
    std::size_t limit = allowed_distance(name);
    std::string best;
    // edit_distance reports anything too far as limit + 1, which the strict comparison below
    // rejects; on a tie the earlier candidate stays. "lenght" has six letters, so the limit is 2,
    // and "length" is found at distance 1.
    std::size_t best_distance = limit + 1;
    for (const std::string& candidate : names) {
        if (candidate == name) {
            continue;
        }
        std::size_t distance = edit_distance(name, candidate, limit);
        if (distance < best_distance) {
            best_distance = distance;
            best = candidate;
        }
    }
    return best;
}

std::string suggest_path(const quarl::Node& base, const std::string& path) {
    const quarl::Node* node = &base;
    std::string corrected;
    bool changed = false;
    for (const std::string& piece : split_path(path)) {
        const quarl::Node* next = node->find(piece);
        std::string name = piece;
        if (next == nullptr) {
            name = closest_name(piece, child_names(*node));
            next = name.empty() ? nullptr : node->find(name);
            changed = true;
        }
        if (next == nullptr) {
            // Clearing `changed` drops the part corrected so far, so that the search over full
            // paths takes over instead of returning half a path.
            changed = false;
            break;
        }
        corrected += (corrected.empty() ? "" : "/") + name;
        node = next;
    }
    if (changed) {
        return corrected;
    }
    // The limit now comes from the length of the whole path: one of 12 characters may differ by 4
    // edits.
    return closest_name(path, paths_below(base));
}

}  // namespace quarl_detail
