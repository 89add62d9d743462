#include "path_glob.h"

namespace quarl_tool {

namespace {

// The set "[...]" at the start of `pattern` against `c`: whether it matches, and how long the set is
// (0 when the bracket is not closed, and then stands for itself).
std::size_t match_set(std::string_view pattern, char c, bool& matched) {
    std::size_t i = 1;
    const bool negated = i < pattern.size() && pattern[i] == '!';
    if (negated) {
        ++i;
    }
    bool found = false;
    for (bool first = true; i < pattern.size() && (first || pattern[i] != ']'); first = false) {
        if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
            found = found || (pattern[i] <= c && c <= pattern[i + 2]);
            i += 3;
        } else {
            found = found || pattern[i] == c;
            ++i;
        }
    }
    if (i >= pattern.size()) {
        return 0;
    }
    matched = found != negated;
    return i + 1;
}

bool component_matches(std::string_view pattern, std::string_view name) {
    // The last '*' seen and where in `name` it began to match: on a mismatch it takes one more character.
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = std::string_view::npos;
    std::size_t star_name = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_name = n;
            continue;
        }
        if (p < pattern.size()) {
            bool matched = false;
            std::size_t set = pattern[p] == '[' ? match_set(pattern.substr(p), name[n], matched) : 0;
            if (set == 0) {
                matched = pattern[p] == '?' || pattern[p] == name[n];
                set = 1;
            }
            if (matched) {
                p += set;
                ++n;
                continue;
            }
        }
        if (star == std::string_view::npos) {
            return false;
        }
        p = star + 1;
        n = ++star_name;
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

std::string_view first_component(std::string_view path) { return path.substr(0, path.find('/')); }

std::string_view after_first_component(std::string_view path) {
    std::size_t slash = path.find('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
}

}  // namespace

bool glob_matches(std::string_view pattern, std::string_view path) {
    if (pattern.empty() || path.empty()) {
        return pattern.empty() && path.empty();
    }
    const std::string_view head = first_component(pattern);
    const std::string_view rest = after_first_component(pattern);
    if (head == "**") {
        // Either "**" matches nothing more, or it takes the path's first component and stays; at the
        // end of the pattern it takes everything.
        if (rest.empty() || glob_matches(rest, path)) {
            return true;
        }
        return path.find('/') != std::string_view::npos && glob_matches(pattern, after_first_component(path));
    }
    return component_matches(head, first_component(path)) &&
           (rest.empty() ? path.find('/') == std::string_view::npos
                         : path.find('/') != std::string_view::npos && glob_matches(rest, after_first_component(path)));
}

bool is_glob(std::string_view pattern) { return pattern.find_first_of("*?[") != std::string_view::npos; }

}  // namespace quarl_tool
