// Every name the files of a document write, by the path it names: made in one pass over the items
// of each place a file is spliced into, once per reading of that file, so that hover, definition,
// references and rename look a path up instead of walking every item of every file. Names are found in the items and
// in the ${...} expressions of their values, so the part of a file before a syntax error is indexed too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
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
// The path of the sections around `item` inside its own file. A file's block paths start with the
// section its first include line splices it into; a file included twice lands in two places, so a
// walk over the places puts each place's path in front of this instead.
std::string own_block_path(const quarl::SourceFile& file, const quarl::SyntaxItem& item);

// For each file of a document, the paths of the sections it is spliced into, one for each place
// (each path once, in the order the include walk meets them); the main file's is the top level.
using SplicePlaces = std::vector<std::vector<std::string>>;

class NameIndex {
public:
    // Makes the names of each file not made since its text changed, and of each file whose places
    // `places()` (called only then) now gives otherwise.
    template <class Places>
    void refresh(const std::vector<quarl::SourceFile>& files, Places places) {
        if (!made_for(files)) {
            refresh_from(files, places());
        }
    }
    // The text of file `file` changed: its names are made again at the next refresh.
    void forget(std::size_t file) {
        if (file < _parts.size()) {
            _parts[file].made = false;
        }
    }
    // The files themselves changed: every file's names are made again.
    void forget_all() { _parts.clear(); }

    // The names of the normal path `path`, in file order, then place order, then text order (empty
    // when none). A name in a file spliced into two places names a path at each.
    std::vector<quarl::NameOccurrence> occurrences(const std::vector<quarl::SourceFile>& files,
                                                   const std::string& path) const;
    // The paths that the field, override or section name `name` names at each place its file is
    // spliced into (one path, name.path, for a file spliced once).
    std::vector<std::string> paths_at_each_place(const std::vector<quarl::SourceFile>& files,
                                                 const quarl::NameOccurrence& name) const;
    // The (file, item) of each field whose value has an expression that computes what it looks up.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> computed_lookups() const;

private:
    static constexpr std::uint32_t kNone = ~std::uint32_t(0);
    struct Name {
        std::uint64_t hash;   // of the path it names
        std::uint32_t next;   // the next name of the same hash, in order; kNone for the last
        std::uint32_t item;
        std::uint32_t place;  // an index into its file's places; references are indexed at the first only
        std::uint32_t from;   // where the written path this name is a component of begins
        quarl::Span span;
        quarl::NameOccurrence::Kind kind;
    };
    // The names of each hash, by open addressing: a slot holds the first and the last of its chain.
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t first = kNone;
        std::uint32_t last = kNone;
    };
    // The names one file writes, at each of its places.
    struct Part {
        bool made = false;
        std::vector<std::string> places;
        std::vector<Name> names;
        std::vector<Slot> slots;  // a power of two of them
        std::vector<std::uint32_t> computed;  // items
    };
    bool made_for(const std::vector<quarl::SourceFile>& files) const;
    void refresh_from(const std::vector<quarl::SourceFile>& files, SplicePlaces places);
    static void index_file(const quarl::SourceFile& file, Part& part);
    static void link_names(Part& part);
    // The path `name` of file `file` names, made from the text (the hash only finds the candidates).
    static std::string path_of(const quarl::SourceFile& file, const Part& part, const Name& name);

    std::vector<Part> _parts;  // by file
};

}  // namespace quarl_detail
