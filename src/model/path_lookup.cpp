/*
 * Resolves a textual path to nodes of a tree, and turns a node back into a path that tells it
 * apart from siblings of the same name. The core is a level-by-level walk that keeps every match;
 * one lookup takes the first of them, another insists on a single one and throws an Error listing
 * the candidates. Occurrence numbers start at 1 and are counted among the named children of one
 * parent, in both directions alike, so the two counts must change together.
 */
#include "quarl/path_lookup.h"

#include <algorithm>
#include <cstddef>

#include "paths.h"
#include "read_tracking.h"

namespace quarl {

namespace {

bool is_named(const Node& node) {
    const NodeType type = node.type();
    return type == NodeType::Field || type == NodeType::Section;
}

// One component of a path: a name, and the occurrence "name[k]" picks (0 for every occurrence).
struct Step {
    std::string name;
    std::size_t occurrence = 0;
};

// Names never hold '[', so a component ending in "[digits]" is always an occurrence; one that only
// looks like one ("a[0]", "a[]") is taken as a name, which no node has.
Step step_of(const std::string& component) {
    const std::size_t open = component.rfind('[');
    // At least one digit must stand between the brackets: "a[2]" has open 1 and size 4 and just
    // passes, "a[]" has size 3.
    if (open == std::string::npos || open == 0 || component.size() < open + 3 || component.back() != ']') {
        return {component, 0};
    }
    const std::string digits = component.substr(open + 1, component.size() - open - 2);
    // Nine digits fit a 32-bit unsigned long, so std::stoul cannot overflow; refusing a leading
    // zero keeps 0 free to mean every occurrence.
    if (digits.size() > 9 || digits[0] == '0' ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return {component, 0};
    }
    return {component.substr(0, open), static_cast<std::size_t>(std::stoul(digits))};
}

// The nodes at `depth` levels below `from` on the way to each of `nodes`, each once, in order.
std::vector<const Node*> ancestors_at(const Node& from, const std::vector<const Node*>& nodes, std::size_t depth) {
    std::vector<const Node*> out;
    for (const Node* node : nodes) {
        std::vector<const Node*> chain;
        for (const Node* at = node; at != nullptr && at != &from; at = at->parent()) {
            chain.push_back(at);
        }
        // The chain ends with the child of `from`, so depth 1 is its last entry and depth
        // chain.size() the node itself; depth must stay in that range.
        const Node* ancestor = chain[chain.size() - depth];
        if (std::find(out.begin(), out.end(), ancestor) == out.end()) {
            out.push_back(ancestor);
        }
    }
    return out;
}

[[noreturn]] void refuse_places(const std::vector<std::string>& names, std::size_t count,
                                const std::vector<const Node*>& places) {
    std::string prefix;
    for (std::size_t i = 0; i < count; ++i) {
        prefix = quarl_detail::join_path(prefix, names[i]);
    }
    std::string where;
    std::string choices;
    for (const Node* place : places) {
        const std::string file = place->filename().empty() ? "<text>" : place->filename().string();
        where += (where.empty() ? "" : ", ") + file + ':' + std::to_string(place->line()) + ':' +
                 std::to_string(place->column());
        // Only the last component gets a number, the earlier ones stay as the caller wrote them.
        // indexed_path counts from the top of the tree, not from the caller's start, so just its
        // last part fits.
        const std::string choice =
            quarl_detail::join_path(quarl_detail::parent_path(prefix), quarl_detail::last_part(indexed_path(*place)));
        choices += (choices.empty() ? "'" : ", '") + choice + "'";
    }
    throw Error(std::vector<ErrorMessage>{
        {{}, 0, 0, "'" + prefix + "' names " + std::to_string(places.size()) + " places: " + where},
        {{}, 0, 0, "note: name one of them as " + choices}});
}

}  // namespace

std::vector<const Node*> nodes_at(const Node& from, const std::string& path) {
    std::vector<const Node*> level{&from};
    const std::vector<std::string> names = quarl_detail::components(path);
    for (std::size_t i = 0; i < names.size() && !level.empty(); ++i) {
        const Step step = step_of(names[i]);
        const bool last = i + 1 == names.size();
        std::vector<const Node*> next;
        for (const Node* container : level) {
            std::size_t seen = 0;
            for (const Node* child : container->children()) {
                if (!is_named(*child) || child->path() != step.name) {
                    continue;
                }
                // Fields and sections of one name share this count, which restarts in each
                // container: after a field x, a section x is x[2].
                ++seen;
                if (step.occurrence != 0 && seen != step.occurrence) {
                    continue;
                }
                // Only a section leads further down.
                if (last || child->type() == NodeType::Section) {
                    next.push_back(child);
                }
            }
        }
        level = std::move(next);
    }
    return level;
}

const Node* node_at(const Node& from, const std::string& path) {
    // The usual path names a first occurrence, which find reaches through its index.
    if (path.find('[') == std::string::npos) {
        quarl_detail::UntrackedReads untracked;  // a lookup is not a read, nor a miss to report
        if (const Node* found = from.find(path)) {
            return found;
        }
    }
    // Also reached when find returns null; this walk follows every section of a repeated name.
    std::vector<const Node*> found = nodes_at(from, path);
    return found.empty() ? nullptr : found.front();
}

const Node* one_node_at(const Node& from, const std::string& path) {
    const std::vector<std::string> names = quarl_detail::components(path);
    const std::vector<const Node*> found = nodes_at(from, path);
    if (found.size() > 1) {
        // The matches are distinct and all lie names.size() levels down, so the last depth at the
        // latest throws. Starting at the top reports the outermost split: two sections a with one
        // b each are refused at a, two b in a single a at b.
        for (std::size_t depth = 1; depth <= names.size(); ++depth) {
            std::vector<const Node*> places = ancestors_at(from, found, depth);
            if (places.size() > 1) {
                refuse_places(names, depth, places);
            }
        }
    }
    if (!found.empty()) {
        return found.front();
    }
    // Nothing matched, yet null is returned only if each section on the way is unambiguous;
    // otherwise the caller could not tell which of them lacks the rest.
    std::string prefix;
    for (std::size_t depth = 1; depth < names.size(); ++depth) {
        prefix = quarl_detail::join_path(prefix, names[depth - 1]);
        std::vector<const Node*> sections;
        for (const Node* node : nodes_at(from, prefix)) {
            if (node->type() == NodeType::Section) {
                sections.push_back(node);
            }
        }
        if (sections.size() > 1) {
            refuse_places(names, depth, sections);
        }
        if (sections.empty()) {
            break;
        }
    }
    return nullptr;
}

std::string indexed_path(const Node& node) {
    std::vector<std::string> parts;
    for (const Node* at = &node; at->parent() != nullptr && is_named(*at); at = at->parent()) {
        std::size_t occurrence = 0;
        std::size_t count = 0;
        for (const Node* sibling : at->parent()->children()) {
            if (is_named(*sibling) && sibling->path() == at->path()) {
                ++count;
                if (occurrence == 0 && sibling == at) {
                    occurrence = count;
                }
            }
        }
        // The sibling loop runs on past the node because later ones decide whether a number is
        // needed: the first of two x becomes x[1], a lone x stays x.
        parts.push_back(count > 1 ? at->path() + "[" + std::to_string(occurrence) + "]" : at->path());
    }
    std::string out;
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        out = quarl_detail::join_path(out, *part);
    }
    return out;
}

}  // namespace quarl
