/*
 * Reports the fields of a node tree that were never read, each as a message with its position and,
 * where one is found, a suggested name. unused_parameters collects the paths that were asked for
 * in vain from the root, takes the fields from unread_fields and matches each against those paths.
 * The result depends on the reads done so far, so it is meaningful only after the application has
 * read its parameters.
 */
#include "quarl/usage.h"

#include "paths.h"
#include "suggest.h"

namespace quarl {

namespace {

// A sibling the application asked for, by its name, or else the closest full path it asked for.
std::string suggestion_for(const std::string& path, const std::vector<std::string>& missed) {
    std::string parent = quarl_detail::parent_path(path);
    std::vector<std::string> siblings;
    for (const std::string& candidate : missed) {
        if (quarl_detail::parent_path(candidate) == parent) {
            siblings.push_back(quarl_detail::last_part(candidate));
        }
    }
    // Siblings are compared by last part alone, so a near miss in the same section wins over a
    // full path elsewhere.
    std::string name = quarl_detail::closest_name(quarl_detail::last_part(path), siblings);
    return name.empty() ? quarl_detail::closest_name(path, missed) : name;
}

}  // namespace

std::vector<const Field*> unread_fields(const Node& node) {
    std::vector<const Field*> unread;
    std::vector<const Node*> pending{&node};
    while (!pending.empty()) {
        const Node* current = pending.back();
        pending.pop_back();
        if (current->type() == NodeType::Field) {
            const auto* field = static_cast<const Field*>(current);
            if (!field->was_read()) {
                unread.push_back(field);
            }
            continue;
        }
        std::vector<const Node*> children = current->children();
        // Pushed in reverse, since the stack pops from the back: fields come out in the order
        // children() gives them.
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return unread;
}

std::vector<ErrorMessage> unused_parameters(const Node& root) {
    std::vector<std::string> missed;
    // The cast is valid only for a Root; for any other node `missed` stays empty.
    if (root.type() == NodeType::Root) {
        missed = static_cast<const Root&>(root).missed_paths();
    }
    std::vector<ErrorMessage> found;
    for (const Field* field : unread_fields(root)) {
        std::string path = field->fullpath();
        std::string message = "unused parameter '" + path + "'";
        std::string suggestion = suggestion_for(path, missed);
        if (!suggestion.empty()) {
            message += " (did you mean '" + suggestion + "'?)";
        }
        found.push_back({field->filename(), field->line(), field->column(), message});
    }
    return found;
}

}  // namespace quarl
