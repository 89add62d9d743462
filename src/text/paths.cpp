/*
 * Cuts up, joins and compares slash-separated paths as plain strings, without asking the file
 * system anything. Parents, last parts and components are read from the normal form, so stray
 * slashes do not matter there. The prefix functions work on the characters as given, so callers
 * must pass path and prefix written in the same form. The include functions hand over to
 * std::filesystem, whose platform rules then apply.
 */
#include "paths.h"

#include <algorithm>
#include <cstddef>

namespace quarl_detail {

std::vector<std::string> split_path(const std::string& path) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        std::size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start) {
            pieces.emplace_back(path, start, end - start);
        }
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    // The result is never empty: "" gives one empty piece and "//" gives "//", whereas
    // components() gives no parts for either.
    if (pieces.empty()) {
        pieces.push_back(path);
    }
    return pieces;
}

std::string normal_path(const std::string& path) {
    std::string out;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        std::size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start) {
            if (!out.empty()) {
                out += '/';
            }
            out.append(path, start, end - start);
        }
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    return out;
}

std::string join_path(const std::string& a, const std::string& b) {
    if (a.empty()) {
        return normal_path(b);
    }
    // Here `a` comes back as it was written, not normalised, unlike in the other two cases.
    if (b.empty()) {
        return a;
    }
    return normal_path(a + "/" + b);
}

std::string parent_path(const std::string& path) {
    std::string normal = normal_path(path);
    std::size_t slash = normal.rfind('/');
    return slash == std::string::npos ? std::string() : normal.substr(0, slash);
}

std::string last_part(const std::string& path) {
    std::string normal = normal_path(path);
    std::size_t slash = normal.rfind('/');
    return slash == std::string::npos ? normal : normal.substr(slash + 1);
}

std::string relative_path(const std::string& path, const std::string& prefix) {
    if (prefix.empty()) {
        return path;
    }
    // The prefix is not checked, just counted off: "a/b/c" with "a/b" drops 4 characters and
    // leaves "c". When path equals prefix, the min keeps substr from throwing and gives "".
    return path.substr(std::min(path.size(), prefix.size() + 1));
}

std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    std::string normal = normal_path(path);
    std::size_t start = 0;
    // Without the empty test, an empty normal form would yield one empty part.
    while (!normal.empty() && start <= normal.size()) {
        std::size_t slash = normal.find('/', start);
        std::size_t end = slash == std::string::npos ? normal.size() : slash;
        parts.push_back(normal.substr(start, end - start));
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    return parts;
}

bool within(const std::string& path, const std::string& prefix) {
    // The slash test keeps "abc" from counting as under "ab"; the size test before it makes that
    // index valid.
    return path == prefix || (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
                              path[prefix.size()] == '/');
}

std::filesystem::path include_file_path(const std::string& written) {
#if defined(_WIN32)
    // With the system's own separators, so that names in messages read as Windows writes them.
    return std::filesystem::u8path(written).make_preferred();
#else
    return std::filesystem::path(written);
#endif
}

std::filesystem::path include_target(const std::filesystem::path& folder, const std::string& written) {
    return folder / include_file_path(written);
}

}  // namespace quarl_detail
