// Finding the sections and fields of a file by a fragment of their paths.
#include "quarl/symbols.h"

#include <cctype>

namespace quarl {

namespace {

// True when the characters of `query` occur in `path` in order, case aside.
bool holds_in_order(std::string_view path, std::string_view query) {
    std::size_t at = 0;
    for (char c : path) {
        if (at < query.size() && std::tolower(static_cast<unsigned char>(c)) == std::tolower(static_cast<unsigned char>(query[at]))) {
            ++at;
        }
    }
    return at == query.size();
}

}  // namespace

std::vector<Symbol> find_symbols(const SourceFile& file, std::string_view query, std::size_t limit) {
    std::vector<Symbol> found;
    for (const SyntaxItem& item : file.items()) {
        if (found.size() >= limit) {
            break;
        }
        if (item.kind != ItemKind::Field && item.kind != ItemKind::SectionHeader) {
            continue;
        }
        std::string path = file.effective_path(item);
        if (holds_in_order(path, query)) {
            found.push_back({std::move(path), item.kind == ItemKind::SectionHeader, item.name, item.span});
        }
    }
    return found;
}

}  // namespace quarl
