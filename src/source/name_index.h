// Every name the files of a document write, by the path it names: made in one pass over the items
// once per reading, so that hover, definition, references and rename look a path up instead of
// walking every item of every file. Names are found in the items and in the ${...} expressions of
// their values, so the part of a file before a syntax error is indexed too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quarl/brace.h"
#include "quarl/source.h"

namespace quarl_detail {

// The non-empty slash-separated parts of `written`, as [begin, end) offsets into it.
std::vector<std::pair<std::size_t, std::size_t>> component_spans(std::string_view written);
// What the name of a field or header item is: a field, an override or a section.
quarl::NameOccurrence::Kind name_kind(const quarl::SourceFile& file, const quarl::SyntaxItem& item);
// The ${...} expressions of the value of field `item`, offsets into the file's text (an expression
// that computes what it looks up has an empty path).
std::vector<quarl::BraceLocation> expressions_of(const quarl::SourceFile& file, const quarl::SyntaxItem& item);

class NameIndex {
public:
    explicit NameIndex(const std::vector<quarl::SourceFile>& files);

    // The names of the normal path `path`, in file order then text order (empty when none).
    std::vector<quarl::NameOccurrence> occurrences(const std::vector<quarl::SourceFile>& files,
                                                   const std::string& path) const;
    // The (file, item) of each field whose value has an expression that computes what it looks up.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& computed_lookups() const { return _computed; }

private:
    struct Name {
        std::uint32_t file;
        std::uint32_t item;
        quarl::Span span;
        quarl::NameOccurrence::Kind kind;
    };
    // Each path's number; its names are _names[_first[id], _first[id + 1]).
    std::unordered_map<std::string, std::uint32_t> _ids;
    std::vector<std::uint32_t> _first;
    std::vector<Name> _names;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> _computed;
};

}  // namespace quarl_detail
