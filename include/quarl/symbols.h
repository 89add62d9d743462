// Symbols: the sections and fields a file writes, found by a fragment of their paths, as an editor's
// search of the workspace asks for them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "quarl/source.h"

namespace quarl {

struct Symbol {
    std::string path;      // the effective path the item writes
    bool section = false;  // a section header, else a field
    Span name;             // the written name or header path
    Span span;             // the whole item
};

// The sections and fields `file` writes whose effective paths hold the characters of `query` in
// order, case aside (every one for an empty query); at most `limit`, in text order.
std::vector<Symbol> find_symbols(const SourceFile& file, std::string_view query, std::size_t limit);

}  // namespace quarl
