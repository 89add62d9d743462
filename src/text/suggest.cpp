/*
 * Finds a likely intended name by comparing a misspelt one with each candidate. The search keeps
 * the best distance so far and uses it to skip candidates before their distance table is computed.
 */
#include "suggest.h"

#include <algorithm>

namespace quarl_detail {

// Three rows of the distance table are enough: the one before the previous is needed for swaps.
std::size_t edit_distance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
    // Row 0: reaching the first j characters of `b` from nothing takes j insertions.
    for (std::size_t j = 0; j <= b.size(); ++j) {
        previous[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            // Swapped neighbours count once: "ab" to "ba" costs 1, not 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                current[j] = std::min(current[j], before[j - 2] + 1);
            }
        }
        // After both swaps `previous` holds the row just filled, and `current` holds the oldest
        // one, free to overwrite.
        before.swap(previous);
        previous.swap(current);
    }
    return previous[b.size()];
}

std::string closest_name(const std::string& name, const std::vector<std::string>& candidates) {
    std::size_t limit = std::max<std::size_t>(1, name.size() / 3);
    std::string best;
    // One above the limit, because the tests below are strict: a 7-letter name accepts distances
    // up to 2.
    std::size_t best_distance = limit + 1;
    for (const std::string& candidate : candidates) {
        if (candidate == name) {
            return {};
        }
        std::size_t larger = std::max(candidate.size(), name.size());
        std::size_t smaller = std::min(candidate.size(), name.size());
        // The distance is at least the difference in length, so this candidate cannot win.
        if (larger - smaller >= best_distance) {
            continue;
        }
        std::size_t distance = edit_distance(name, candidate);
        if (distance < best_distance) {
            best = candidate;
            best_distance = distance;
        }
    }
    return best;
}

}  // namespace quarl_detail
