#include "name_index.h"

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
        while (p < written.size()) {
            std::size_t q = written.find('/', p);
            q = q == std::string_view::npos ? written.size() : q;
            if (q > p) {
                join(written.substr(p, q - p));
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
    return op.size() == 1 && file.text()[op.begin] == '=' ? NameOccurrence::Kind::Field : NameOccurrence::Kind::Override;
}

std::vector<quarl::BraceLocation> expressions_of(const SourceFile& file, const SyntaxItem& item) {
    if (file.slice(item.value).find("${") == std::string_view::npos) {
        return {};
    }
    std::vector<quarl::BraceLocation> found = quarl::locate_brace_exprs(file.slice(item.value));
    for (quarl::BraceLocation& expr : found) {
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
    return path.size() == spliced.size() ? std::string() : path.substr(spliced.size() + 1);
}

NameIndex::NameIndex(const std::vector<SourceFile>& files, SplicePlaces places) : _places(std::move(places)) {
    _places.resize(files.size());
    std::size_t items = 0;
    for (const SourceFile& file : files) {
        items += file.items().size();
    }
    _names.reserve(items + items / 4);
    for (std::uint32_t f = 0; f < files.size(); ++f) {
        if (_places[f].empty()) {
            _places[f].push_back(files[f].block_path(SyntaxItem{}));  // a file no include walk reaches
        }
        index_file(files[f], f);
    }
    link_names();
}

void NameIndex::index_file(const SourceFile& file, std::uint32_t f) {
    const std::vector<SyntaxItem>& items = file.items();
    for (std::uint32_t p = 0; p < _places[f].size(); ++p) {
        PathHash context;
        context.join_all(_places[f][p]);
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
                blocks[item.block] = context;
                blocks[item.block].join_all(own_block_path(file, item));
                known[item.block] = true;
            }
            PathHash path = blocks[item.block];
            Name name{0, kNone, f, i, p, item.name.begin, {}, name_kind(file, item)};
            path.join_all(file.slice(item.name), [&](std::size_t begin, std::size_t end) {
                name.hash = path.value;
                name.span = Span(item.name.begin + begin, item.name.begin + end);
                _names.push_back(name);
            });
            // A ${...} names the same path from every place: its names are indexed once.
            if (item.kind != ItemKind::Field || p != 0) {
                continue;
            }
            bool computed = false;
            for (const quarl::BraceLocation& expr : expressions_of(file, item)) {
                computed = computed || expr.path_begin == expr.path_end;
                PathHash looked_up;
                Name reference{0, kNone, f, i, p, static_cast<std::uint32_t>(expr.path_begin), {},
                               NameOccurrence::Kind::Reference};
                looked_up.join_all(file.slice(Span(expr.path_begin, expr.path_end)), [&](std::size_t begin, std::size_t end) {
                    reference.hash = looked_up.value;
                    reference.span = Span(expr.path_begin + begin, expr.path_begin + end);
                    _names.push_back(reference);
                });
            }
            if (computed) {
                _computed.emplace_back(f, i);
            }
        }
    }
}

namespace {

// The slot where a hash's probe starts among `count` slots (a power of two).
std::size_t first_slot(std::uint64_t hash, std::size_t count) {
    return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ULL) >> 32) & (count - 1);
}

}  // namespace

void NameIndex::link_names() {
    std::size_t count = 16;
    while (count < 2 * _names.size()) {
        count <<= 1;
    }
    _slots.assign(count, Slot{});
    for (std::uint32_t at = 0; at < _names.size(); ++at) {
        const std::uint64_t hash = _names[at].hash;
        for (std::size_t s = first_slot(hash, count);; s = (s + 1) & (count - 1)) {
            Slot& slot = _slots[s];
            if (slot.first == kNone) {
                slot = {hash, at, at};
                break;
            }
            if (slot.hash == hash) {
                _names[slot.last].next = at;
                slot.last = at;
                break;
            }
        }
    }
}

std::string NameIndex::path_of(const std::vector<SourceFile>& files, const Name& name) const {
    const SourceFile& file = files[name.file];
    std::string written = normal_path(std::string(file.slice(Span(name.from, name.span.end))));
    if (name.kind == NameOccurrence::Kind::Reference) {
        return written;
    }
    const std::string block = join_path(_places[name.file][name.place], own_block_path(file, file.items()[name.item]));
    return join_path(block, written);
}

std::vector<NameOccurrence> NameIndex::occurrences(const std::vector<SourceFile>& files, const std::string& path) const {
    std::vector<NameOccurrence> out;
    PathHash wanted;
    wanted.join_all(path);
    const std::size_t count = _slots.size();
    for (std::size_t s = first_slot(wanted.value, count); _slots[s].first != kNone; s = (s + 1) & (count - 1)) {
        if (_slots[s].hash != wanted.value) {
            continue;
        }
        for (std::uint32_t at = _slots[s].first; at != kNone; at = _names[at].next) {
            const Name& name = _names[at];
            if (path_of(files, name) == path) {
                out.push_back({name.kind, &files[name.file], name.item, name.span, path});
            }
        }
        break;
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
    for (const std::string& context : _places[static_cast<std::size_t>(&file - files.data())]) {
        paths.push_back(join_path(join_path(context, own), written));
    }
    return paths;
}

}  // namespace quarl_detail
