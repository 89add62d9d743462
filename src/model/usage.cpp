#include "quarl/usage.h"

#include "suggest.h"

namespace quarl {

namespace {

// The part of `path` before its last '/', empty for a top-level name.
std::string parent_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string last_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// A sibling the application asked for, by its name, or else the closest full path it asked for.
std::string suggestion_for(const std::string& path, const std::vector<std::string>& missed) {
    std::string parent = parent_of(path);
    std::vector<std::string> siblings;
    for (const std::string& candidate : missed) {
        if (parent_of(candidate) == parent) {
            siblings.push_back(last_name(candidate));
        }
    }
    std::string name = quarl_detail::closest_name(last_name(path), siblings);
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
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return unread;
}

std::vector<ErrorMessage> unused_parameters(const Node& root) {
    std::vector<std::string> missed;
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
