/*
 * Builds a per-file table of the names written in section headers, fields and ${...} expressions,
 * and looks paths up in it by hash. A refresh indexes each file whose text or places changed:
 * index_file records one entry per path component, then link_names chains the entries of equal
 * hash in a slot table. Lookups probe that table and rebuild each candidate's path from the text,
 * so a hash collision costs time but gives no wrong answer. Entries hold offsets and item numbers,
 * not text, so a changed file must be forgotten and refreshed before the next lookup.
 */
#include "name_index.h"

#include <algorithm>

#include "paths.h"

namespace quarl_detail {

using quarl::ItemKind;
using quarl::NameOccurrence;
using quarl::SourceFile;
using quarl::Span;
using quarl::SyntaxItem;

namespace {

constexpr std::uint64_t kOffsetBasis = 14695981039346656037ULL;
constexpr std::uint64_t kPrime = 1099511628211ULL;

// The hash of a normal path, made one component at a time (FNV-1a over its bytes, slashes between
// components), so that a path hashes alike however its parts were joined, and no path is built to
// index a name.
struct PathHash {
    std::uint64_t value = kOffsetBasis;
    // Tells the first component from later ones, so that a slash is hashed only between two. It is
    // copied along with the hash, which lets a block's path continue its place's path.
    bool empty = true;

    void join(std::string_view component) {
        if (!empty) {
            value = (value ^ static_cast<unsigned char>('/')) * kPrime;
        }
        for (unsigned char c : component) {
            value = (value ^ c) * kPrime;
        }
        empty = false;
    }
    // Joins each non-empty part of `written`, calling each(begin, end) with its offsets after it.
    template <class Each>
    void join_all(std::string_view written, Each each) {
        std::size_t p = 0;
        // Empty parts are skipped, so "a//b/" hashes as "a/b". When no slash is left, q becomes
        // the size and p ends one past it, which stops the loop.
        while (p < written.size()) {
            std::size_t q = written.find('/', p);
            q = q == std::string_view::npos ? written.size() : q;
            if (q > p) {
                join(written.substr(p, q - p));
                // Called after the join, so the callback sees the hash of the whole prefix: for
                // "a/b", first that of "a", then that of "a/b".
                each(p, q);
            }
            p = q + 1;
        }
    }
    void join_all(std::string_view written) {
        join_all(written, [](std::size_t, std::size_t) {});
    }
};

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> component_spans(std::string_view written) {
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    PathHash ignored;
    ignored.join_all(written, [&](std::size_t begin, std::size_t end) { spans.emplace_back(begin, end); });
    return spans;
}

NameOccurrence::Kind name_kind(const SourceFile& file, const SyntaxItem& item) {
    if (item.kind == ItemKind::SectionHeader) {
        return NameOccurrence::Kind::Section;
    }
    const Span op = file.op(item);
    // The size is tested first, so an empty operator is not used to index the text; like every
    // operator other than a lone "=", it gives Override.
    return op.size() == 1 && file.text()[op.begin] == '=' ? NameOccurrence::Kind::Field : NameOccurrence::Kind::Override;
}

std::vector<quarl::BraceLocation> expressions_of(const SourceFile& file, const SyntaxItem& item) {
    if (file.slice(item.value).find("${") == std::string_view::npos) {
        return {};
    }
    std::vector<quarl::BraceLocation> found = quarl::locate_brace_exprs(file.slice(item.value));
    for (quarl::BraceLocation& expr : found) {
        // The offsets come back relative to the value's slice; all four move by its start to
        // become offsets into the file.
        expr.begin += item.value.begin;
        expr.end += item.value.begin;
        expr.path_begin += item.value.begin;
        expr.path_end += item.value.begin;
    }
    return found;
}

std::string own_block_path(const SourceFile& file, const SyntaxItem& item) {
    const std::string spliced = file.block_path(SyntaxItem{});
    std::string path = file.block_path(item);
    if (spliced.empty()) {
        return path;
    }
    // With "a/b" spliced and a block path of "a/b/c", this skips four characters and leaves "c".
    // Equal lengths mean the item lies outside any section of its own file, and are handled apart
    // because the skip would then start past the end.
    return path.size() == spliced.size() ? std::string() : path.substr(spliced.size() + 1);
}

bool NameIndex::made_for(const std::vector<SourceFile>& files) const {
    return _parts.size() == files.size() &&
           std::all_of(_parts.begin(), _parts.end(), [](const Part& part) { return part.made; });
}

void NameIndex::refresh_from(const std::vector<SourceFile>& files, SplicePlaces places) {
    places.resize(files.size());
    _parts.resize(files.size());
    for (std::size_t f = 0; f < files.size(); ++f) {
        if (places[f].empty()) {
            places[f].push_back(files[f].block_path(SyntaxItem{}));  // a file no include walk reaches
        }
        Part& part = _parts[f];
        // Files that kept both text and places keep their names. Places are compared even for
        // files already made, since an edit in one file can move where another is spliced.
        if (part.made && part.places == places[f]) {
            continue;
        }
        part = Part{};
        part.places = std::move(places[f]);
        index_file(files[f], part);
        link_names(part);
        // Set last, so that an exception while indexing leaves the part unmade and the next
        // refresh tries again.
        part.made = true;
    }
}

void NameIndex::index_file(const SourceFile& file, Part& part) {
    const std::vector<SyntaxItem>& items = file.items();
    part.names.reserve(items.size() + items.size() / 4);
    for (std::uint32_t p = 0; p < part.places.size(); ++p) {
        PathHash context;
        context.join_all(part.places[p]);
        // The hash of each block's path at this place, made when the block is first met.
        std::vector<PathHash> blocks;
        std::vector<bool> known;
        for (std::uint32_t i = 0; i < items.size(); ++i) {
            const SyntaxItem& item = items[i];
            if (item.kind != ItemKind::Field && item.kind != ItemKind::SectionHeader) {
                continue;
            }
            if (item.block >= known.size()) {
                known.resize(item.block + 1);
                blocks.resize(item.block + 1);
            }
            if (!known[item.block]) {
                // Starts from the place's hash and goes on with the block's own path, so the
                // result equals hashing the joined path in one go.
                blocks[item.block] = context;
                blocks[item.block].join_all(own_block_path(file, item));
                known[item.block] = true;
            }
            // A copy, because joining the item's name must not alter the hash its block's other
            // items start from.
            PathHash path = blocks[item.block];
            Name name{0, kNone, i, p, item.name.begin, {}, name_kind(file, item)};
            // A field "b/c" in section "a" of a file at the top level adds two entries, "a/b"
            // spanning b and "a/b/c" spanning c. Both keep the same `from`, which path_of needs to
            // read the written prefix back.
            path.join_all(file.slice(item.name), [&](std::size_t begin, std::size_t end) {
                name.hash = path.value;
                name.span = Span(item.name.begin + begin, item.name.begin + end);
                part.names.push_back(name);
            });
            // A ${...} names the same path from every place: its names are indexed once.
            if (item.kind != ItemKind::Field || p != 0) {
                continue;
            }
            bool computed = false;
            for (const quarl::BraceLocation& expr : expressions_of(file, item)) {
                computed = computed || expr.path_begin == expr.path_end;
                // Starts empty rather than from the block's hash: the path in an expression is
                // indexed as written.
                PathHash looked_up;
                Name reference{0, kNone, i, p, static_cast<std::uint32_t>(expr.path_begin), {},
                               NameOccurrence::Kind::Reference};
                looked_up.join_all(file.slice(Span(expr.path_begin, expr.path_end)), [&](std::size_t begin, std::size_t end) {
                    reference.hash = looked_up.value;
                    reference.span = Span(expr.path_begin + begin, expr.path_begin + end);
                    part.names.push_back(reference);
                });
            }
            // Pushed once per item, however many of its expressions compute their path.
            if (computed) {
                part.computed.push_back(i);
            }
        }
    }
}

namespace {

// The slot where a hash's probe starts among `count` slots (a power of two).
std::size_t first_slot(std::uint64_t hash, std::size_t count) {
    // The mask stands in for a modulo only because `count` is a power of two.
    return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ULL) >> 32) & (count - 1);
}

}  // namespace

void NameIndex::link_names(Part& part) {
    std::size_t count = 16;
    // Keeps the table at most half full, so every probe meets an empty slot and ends. For example,
    // 20 names need at least 40 slots and get 64.
    while (count < 2 * part.names.size()) {
        count <<= 1;
    }
    part.slots.assign(count, Slot{});
    for (std::uint32_t at = 0; at < part.names.size(); ++at) {
        const std::uint64_t hash = part.names[at].hash;
        for (std::size_t s = first_slot(hash, count);; s = (s + 1) & (count - 1)) {
            Slot& slot = part.slots[s];
            if (slot.first == kNone) {
                slot = {hash, at, at};
                break;
            }
            if (slot.hash == hash) {
                // Appending at the tail keeps each chain in the order of indexing, place by place
                // and then through the text, which is the order occurrences() returns.
                part.names[slot.last].next = at;
                slot.last = at;
                break;
            }
        }
    }
}

std::string NameIndex::path_of(const SourceFile& file, const Part& part, const Name& name) {
    std::string written = normal_path(std::string(file.slice(Span(name.from, name.span.end))));
    if (name.kind == NameOccurrence::Kind::Reference) {
        return written;
    }
    const std::string block = join_path(part.places[name.place], own_block_path(file, file.items()[name.item]));
    return join_path(block, written);
}

std::vector<NameOccurrence> NameIndex::occurrences(const std::vector<SourceFile>& files, const std::string& path) const {
    std::vector<NameOccurrence> out;
    PathHash wanted;
    wanted.join_all(path);
    for (std::size_t f = 0; f < _parts.size() && f < files.size(); ++f) {
        const Part& part = _parts[f];
        const std::size_t count = part.slots.size();
        // `count` is tested before the slot is read, since a part not yet linked has no slots.
        // Reaching an empty slot means the file has no name of this hash.
        for (std::size_t s = first_slot(wanted.value, count); count != 0 && part.slots[s].first != kNone;
             s = (s + 1) & (count - 1)) {
            if (part.slots[s].hash != wanted.value) {
                continue;
            }
            for (std::uint32_t at = part.slots[s].first; at != kNone; at = part.names[at].next) {
                const Name& name = part.names[at];
                // Compares with `path` as given, so it must already be normal: "a//b" would find
                // the chain of "a/b" and match nothing in it.
                if (path_of(files[f], part, name) == path) {
                    out.push_back({name.kind, &files[f], name.item, name.span, path});
                }
            }
            // A hash has one slot per file, so nothing further along the probe can match.
            break;
        }
    }
    return out;
}

std::vector<std::string> NameIndex::paths_at_each_place(const std::vector<SourceFile>& files,
                                                        const NameOccurrence& name) const {
    const SourceFile& file = *name.file;
    const SyntaxItem& item = file.items()[name.item];
    const std::string written = normal_path(std::string(file.slice(Span(item.name.begin, name.span.end))));
    const std::string own = own_block_path(file, item);
    std::vector<std::string> paths;
    // The file's number comes from its address, so `name.file` must point into the very vector
    // passed here, not into a copy. With places "x" and "m", own path "s" and written "a/b", the
    // results are "x/s/a/b" and "m/s/a/b".
    for (const std::string& context : _parts[static_cast<std::size_t>(&file - files.data())].places) {
        paths.push_back(join_path(join_path(context, own), written));
    }
    return paths;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> NameIndex::computed_lookups() const {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> found;
    for (std::uint32_t f = 0; f < _parts.size(); ++f) {
        for (std::uint32_t item : _parts[f].computed) {
            found.emplace_back(f, item);
        }
    }
    return found;
}

}  // namespace quarl_detail
