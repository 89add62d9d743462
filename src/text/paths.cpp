#include "paths.h"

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
    if (pieces.empty()) {
        pieces.push_back(path);
    }
    return pieces;
}

}  // namespace quarl_detail
