/*
 * Builds the "did you mean" note for a path that names nothing. The path is first corrected piece
 * by piece while walking down from the base; if that fails, it is compared whole with the paths
 * collected below the base. Both ways pass their candidate through the same closeness test before
 * offering it.
 */
#include "path_suggestion.h"

#include <algorithm>
#include <cstddef>

#include "paths.h"
#include "suggest.h"

namespace quarl_detail {

namespace {

// Past this many nodes the search for a nearest full path is not worth its time.
constexpr std::size_t kMaxNodesSearched = 20000;

// Keeps to the kinds child_named accepts, so a name picked from this list can be found again
// there.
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

// The first child named `name` (a find() that leaves the read flags alone).
const quarl::Node* child_named(const quarl::Node& node, const std::string& name) {
    for (const quarl::Node* child : node.children()) {
        if (child->path() == name &&
            (child->type() == quarl::NodeType::Section || child->type() == quarl::NodeType::Field)) {
            return child;
        }
    }
    return nullptr;
}

}  // namespace

std::vector<std::string> paths_below(const quarl::Node& base) {
    std::vector<std::string> paths;
    std::vector<std::pair<const quarl::Node*, std::string>> pending{{&base, std::string()}};
    std::size_t visited = 0;
    // The limit is tested between containers, so the children of one already begun are all added
    // even when they pass it.
    while (!pending.empty() && visited < kMaxNodesSearched) {
        // Moved out before the pop destroys the entry; the loop below also pushes onto the same
        // stack.
        auto [node, prefix] = std::move(pending.back());
        pending.pop_back();
        for (const quarl::Node* child : node->children()) {
            ++visited;
            quarl::NodeType kind = child->type();
            if (kind != quarl::NodeType::Section && kind != quarl::NodeType::Field) {
                continue;
            }
            std::string path = prefix.empty() ? child->path() : prefix + '/' + child->path();
            if (kind == quarl::NodeType::Section) {
                pending.emplace_back(child, path);
            }
            paths.push_back(std::move(path));
        }
    }
    return paths;
}

// With a section "model" holding "layers", "modle/layers" has its first piece corrected to
// "model", finds "layers" there and gives "model/layers".
std::string suggest_path(const quarl::Node& base, const std::string& path) {
    const quarl::Node* node = &base;
    std::string corrected;
    bool changed = false;
    for (const std::string& piece : split_path(path)) {
        const quarl::Node* next = child_named(*node, piece);
        std::string name = piece;
        if (next == nullptr) {
            name = closest_name(piece, child_names(*node));
            next = is_likely_slip(piece, name) ? child_named(*node, name) : nullptr;
            changed = true;
        }
        if (next == nullptr) {
            // One piece without a close name discards the corrections made so far, since a partly
            // corrected path would still name nothing.
            changed = false;
            break;
        }
        corrected += (corrected.empty() ? "" : "/") + name;
        node = next;
    }
    if (changed) {
        return corrected;
    }
    std::string nearest = closest_name(path, paths_below(base));
    return is_likely_slip(path, nearest) ? nearest : std::string();
}

// The distance must be below the length of what was written: "colr" to "color" is 1 against 4 and
// passes, while "ab" to "xy" is 2 against 2 and fails. An empty `written` therefore never passes.
bool is_likely_slip(const std::string& written, const std::string& candidate) {
    return !candidate.empty() && edit_distance(written, candidate) < written.size();
}

quarl::Error missing_path_error(const quarl::Node& base, const std::string& path, const std::string& message,
                                const quarl::Node* at) {
    quarl::Error missing(message, at);
    std::string suggestion = suggest_path(base, path);
    if (suggestion.empty()) {
        return missing;
    }
    std::vector<quarl::ErrorMessage> messages = missing.messages();
    // The note repeats the position of the first message, so both point to the same place.
    messages.push_back({messages.front().filename, messages.front().line, messages.front().column,
                        "note: did you mean '" + suggestion + "'?"});
    return quarl::Error(messages);
}

}  // namespace quarl_detail
