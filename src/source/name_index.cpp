#include "name_index.h"

#include "paths.h"

namespace quarl_detail {

using quarl::ItemKind;
using quarl::NameOccurrence;
using quarl::SourceFile;
using quarl::Span;
using quarl::SyntaxItem;

std::vector<std::pair<std::size_t, std::size_t>> component_spans(std::string_view written) {
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    std::size_t p = 0;
    while (p < written.size()) {
        std::size_t q = written.find('/', p);
        q = q == std::string_view::npos ? written.size() : q;
        if (q > p) {
            spans.emplace_back(p, q);
        }
        p = q + 1;
    }
    return spans;
}

NameOccurrence::Kind name_kind(const SourceFile& file, const SyntaxItem& item) {
    if (item.kind == ItemKind::SectionHeader) {
        return NameOccurrence::Kind::Section;
    }
    return file.slice(file.op(item)) == "=" ? NameOccurrence::Kind::Field : NameOccurrence::Kind::Override;
}

std::vector<quarl::BraceLocation> expressions_of(const SourceFile& file, const SyntaxItem& item) {
    std::string value(file.slice(item.value));
    if (!quarl::has_brace_expr(value)) {
        return {};
    }
    std::vector<quarl::BraceLocation> found = quarl::locate_brace_exprs(value);
    for (quarl::BraceLocation& expr : found) {
        expr.begin += item.value.begin;
        expr.end += item.value.begin;
        expr.path_begin += item.value.begin;
        expr.path_end += item.value.begin;
    }
    return found;
}

NameIndex::NameIndex(const std::vector<SourceFile>& files) {
    // Names are gathered in text order with their path's number, then placed path by path (a
    // counting sort, which keeps that order within each path).
    std::vector<std::pair<std::uint32_t, Name>> gathered;
    auto add = [&](const std::string& path, Name name) {
        auto [at, added] = _ids.try_emplace(path, static_cast<std::uint32_t>(_ids.size()));
        gathered.emplace_back(at->second, name);
    };
    // Each written path's components, each joined to the path before it.
    auto add_components = [&](std::string path, std::string_view written, std::size_t base, Name name) {
        for (const auto& [begin, end] : component_spans(written)) {
            if (!path.empty()) {
                path += '/';
            }
            path.append(written.substr(begin, end - begin));
            name.span = Span(base + begin, base + end);
            add(path, name);
        }
    };
    for (std::uint32_t f = 0; f < files.size(); ++f) {
        const SourceFile& file = files[f];
        std::vector<std::string> block_paths;
        std::vector<bool> known;
        for (std::uint32_t i = 0; i < file.items().size(); ++i) {
            const SyntaxItem& item = file.items()[i];
            if (item.kind != ItemKind::Field && item.kind != ItemKind::SectionHeader) {
                continue;
            }
            if (item.block >= known.size()) {
                known.resize(item.block + 1);
                block_paths.resize(item.block + 1);
            }
            if (!known[item.block]) {
                block_paths[item.block] = file.block_path(item);
                known[item.block] = true;
            }
            add_components(block_paths[item.block], file.slice(item.name), item.name.begin,
                           Name{f, i, {}, name_kind(file, item)});
            if (item.kind != ItemKind::Field) {
                continue;
            }
            bool computed = false;
            for (const quarl::BraceLocation& expr : expressions_of(file, item)) {
                computed = computed || expr.path_begin == expr.path_end;
                add_components({}, file.slice(Span(expr.path_begin, expr.path_end)), expr.path_begin,
                               Name{f, i, {}, NameOccurrence::Kind::Reference});
            }
            if (computed) {
                _computed.emplace_back(f, i);
            }
        }
    }
    _first.assign(_ids.size() + 1, 0);
    for (const auto& entry : gathered) {
        ++_first[entry.first + 1];
    }
    for (std::size_t id = 0; id < _ids.size(); ++id) {
        _first[id + 1] += _first[id];
    }
    std::vector<std::uint32_t> next(_first.begin(), _first.end() - 1);
    _names.resize(gathered.size());
    for (const auto& [id, name] : gathered) {
        _names[next[id]++] = name;
    }
}

std::vector<NameOccurrence> NameIndex::occurrences(const std::vector<SourceFile>& files, const std::string& path) const {
    std::vector<NameOccurrence> out;
    auto found = _ids.find(path);
    if (found == _ids.end()) {
        return out;
    }
    for (std::uint32_t at = _first[found->second]; at < _first[found->second + 1]; ++at) {
        const Name& name = _names[at];
        out.push_back({name.kind, &files[name.file], name.item, name.span, path});
    }
    return out;
}

}  // namespace quarl_detail
