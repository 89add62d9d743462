// Names as written: which field or section a name in a file stands for, and every place that names
// one. Answered from the items and the ${...} expressions of their values, so that the part of a file
// before a syntax error answers too.
#include <algorithm>
#include <utility>

#include "include_texts.h"
#include "paths.h"
#include "source_names.h"
#include "source_reading.h"
#include "path_suggestion.h"
#include "quarl/brace.h"
#include "quarl/path_lookup.h"

namespace quarl {

using quarl_detail::components;
using quarl_detail::join_path;
using quarl_detail::normal_path;
using quarl_detail::within;

namespace {

// The non-empty slash-separated parts of `written`, as [begin, end) offsets into it.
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

NameOccurrence::Kind kind_of(const SourceFile& file, const SyntaxItem& item) {
    if (item.kind == ItemKind::SectionHeader) {
        return NameOccurrence::Kind::Section;
    }
    return file.slice(file.op(item)) == "=" ? NameOccurrence::Kind::Field : NameOccurrence::Kind::Override;
}

// The name component of `written` (standing at `base` in the file) that holds `offset`, the path up to
// it joined to `prefix`; nullopt when no component holds it.
std::optional<NameOccurrence> component_at(std::string_view written, std::size_t base, std::size_t offset,
                                           const std::string& prefix) {
    std::string path = prefix;
    for (const auto& [begin, end] : component_spans(written)) {
        path = join_path(path, std::string(written.substr(begin, end - begin)));
        if (offset >= base + begin && offset <= base + end) {
            NameOccurrence name;
            name.span = Span(base + begin, base + end);
            name.path = path;
            return name;
        }
    }
    return std::nullopt;
}

// The expressions of the value of `item`, offsets into the file's text.
std::vector<BraceLocation> references_of(const SourceFile& file, const SyntaxItem& item) {
    std::string value(file.slice(item.value));
    if (!has_brace_expr(value)) {
        return {};
    }
    std::vector<BraceLocation> found = locate_brace_exprs(value);
    found.erase(std::remove_if(found.begin(), found.end(),
                               [](const BraceLocation& expr) { return expr.path_begin == expr.path_end; }),
                found.end());
    for (BraceLocation& expr : found) {
        expr.begin += item.value.begin;
        expr.end += item.value.begin;
        expr.path_begin += item.value.begin;
        expr.path_end += item.value.begin;
    }
    return found;
}

}  // namespace

std::optional<NameOccurrence> SourceDocument::name_at(const SourceFile& file, std::size_t offset) const {
    if (file.items().empty()) {
        return std::nullopt;
    }
    // An offset just past a name belongs to the item it ends, though the next item may begin there.
    std::size_t index = file.item_at(offset);
    std::optional<NameOccurrence> found;
    for (std::size_t i : {index, index > 0 ? index - 1 : index}) {
        const SyntaxItem& item = file.items()[i];
        if (item.kind == ItemKind::Include && offset >= item.name.begin && offset <= item.name.end) {
            found = NameOccurrence{NameOccurrence::Kind::Include, &file, i, item.name,
                                   std::string(file.slice(item.name))};
        } else if ((item.kind == ItemKind::Field || item.kind == ItemKind::SectionHeader) &&
                   offset >= item.name.begin && offset <= item.name.end) {
            found = component_at(file.slice(item.name), item.name.begin, offset, file.block_path(item));
            if (found) {
                found->kind = kind_of(file, item);
            }
        } else if (item.kind == ItemKind::Field && offset >= item.value.begin && offset <= item.value.end) {
            // The innermost expression holding the offset: nested ones come after those around them.
            for (const BraceLocation& expr : references_of(file, item)) {
                if (offset >= expr.path_begin && offset <= expr.path_end) {
                    std::string_view written = file.slice(Span(expr.path_begin, expr.path_end));
                    if (std::optional<NameOccurrence> name = component_at(written, expr.path_begin, offset, {})) {
                        found = name;
                        found->kind = NameOccurrence::Kind::Reference;
                    }
                }
            }
        }
        if (found) {
            found->file = &file;
            found->item = i;
            return found;
        }
    }
    return std::nullopt;
}

std::vector<NameOccurrence> SourceDocument::occurrences(const std::string& path) const {
    const std::string target = normal_path(path);
    std::vector<NameOccurrence> names;
    if (target.empty()) {
        return names;
    }
    const std::size_t level = components(target).size() - 1;
    for (const SourceFile& file : files()) {
        const std::vector<SyntaxItem>& items = file.items();
        for (std::size_t i = 0; i < items.size(); ++i) {
            const SyntaxItem& item = items[i];
            if (item.kind != ItemKind::Field && item.kind != ItemKind::SectionHeader) {
                continue;
            }
            std::size_t block_level = components(file.block_path(item)).size();
            // A name below `level` is written by an enclosing header, which is an occurrence itself.
            if (within(file.effective_path(item), target) && level >= block_level) {
                auto parts = component_spans(file.slice(item.name));
                if (level - block_level < parts.size()) {
                    const auto& [begin, end] = parts[level - block_level];
                    names.push_back({kind_of(file, item), &file, i,
                                     Span(item.name.begin + begin, item.name.begin + end), target});
                }
            }
            if (item.kind != ItemKind::Field) {
                continue;
            }
            for (const BraceLocation& expr : references_of(file, item)) {
                std::string_view written = file.slice(Span(expr.path_begin, expr.path_end));
                auto parts = component_spans(written);
                if (within(normal_path(std::string(written)), target) && level < parts.size()) {
                    const auto& [begin, end] = parts[level];
                    names.push_back({NameOccurrence::Kind::Reference, &file, i,
                                     Span(expr.path_begin + begin, expr.path_begin + end), target});
                }
            }
        }
    }
    return names;
}

std::optional<NameOccurrence> SourceDocument::definition(const std::string& path) const {
    const std::string target = normal_path(path);
    std::vector<NameOccurrence> names = occurrences(target);
    auto writes_target = [&](const NameOccurrence& name) {
        return name.kind != NameOccurrence::Kind::Reference && name.file->effective_path(name.file->items()[name.item]) == target;
    };
    try {
        const Node* node = node_at(tree(), target);
        std::optional<Origin> where = node != nullptr && !target.empty() ? origin(*node) : std::nullopt;
        if (where) {
            for (const NameOccurrence& name : names) {
                if (name.file == where->file && name.item == where->item) {
                    return name;
                }
            }
        }
    } catch (const Error&) {
        // The files do not parse: the items written before the error answer alone.
    }
    std::optional<NameOccurrence> found;
    for (const NameOccurrence& name : names) {
        if (writes_target(name) && (!found || name.kind != NameOccurrence::Kind::Section)) {
            found = name;
        }
    }
    return found;
}

std::filesystem::path SourceDocument::include_target(const SourceFile& file, std::size_t item) const {
    if (item >= file.items().size() || file.items()[item].kind != ItemKind::Include) {
        throw Error("item " + std::to_string(item) + " of '" + file.path().u8string() + "' is not an include line");
    }
    return quarl_detail::resolve_include(file.path(), std::string(file.slice(file.items()[item].name)));
}

std::vector<TextEdit> SourceDocument::renaming(const std::string& path, const std::string& new_name) const {
    quarl_detail::Renaming plan = quarl_detail::plan_renaming(*this, path, new_name);
    std::vector<TextEdit> edits;
    for (const NameOccurrence& name : plan.names) {
        edits.push_back({name.file, name.span, new_name});
    }
    return edits;
}

}  // namespace quarl

namespace quarl_detail {

namespace {

// Where byte `offset` of `item` lies: line and column counted on from the item's first token.
quarl::ErrorMessage located(const quarl::SourceFile& file, const quarl::SyntaxItem& item, std::size_t offset,
                            std::string message) {
    quarl::ErrorMessage where{file.path(), item.line, item.column, std::move(message)};
    for (std::size_t i = file.indent(item).end; i < offset; ++i) {
        if (file.text()[i] == '\n') {
            ++where.line;
            where.column = 1;
        } else {
            ++where.column;
        }
    }
    return where;
}

// A rename rewrites the paths written in ${...}, but not one that a nested expression computes
// (${replace ${which}}): when such a lookup reads `target` or a name below it, the rename would leave
// it pointing at nothing, and when it names `renamed`, one that reads nothing today would read the
// renamed value; either is refused before anything changes.
void refuse_computed_lookups(const quarl::SourceDocument& document, const std::string& target,
                             const std::string& renamed) {
    for (const quarl::SourceFile& file : document.files()) {
        for (const quarl::SyntaxItem& item : file.items()) {
            if (item.kind != quarl::ItemKind::Field) {
                continue;
            }
            std::string value(file.slice(item.value));
            if (!quarl::has_brace_expr(value)) {
                continue;
            }
            for (const quarl::BraceLocation& expr : quarl::locate_brace_exprs(value)) {
                if (expr.path_begin != expr.path_end) {
                    continue;
                }
                quarl::BraceNode node = quarl::parse_brace_expr(value.substr(expr.begin, expr.end - expr.begin));
                if (node.command != "replace" || !node.args.empty() || node.nested.empty()) {
                    continue;
                }
                std::string name;
                try {
                    name = normal_path(quarl::eval_brace_expr(node.nested.front(), &document.tree()));
                } catch (const quarl::Error&) {
                    continue;  // a name that cannot be computed today names nothing the rename touches
                }
                const std::string written = value.substr(expr.begin, expr.end - expr.begin);
                if (within(name, target)) {
                    throw quarl::Error(std::vector<quarl::ErrorMessage>{
                        located(file, item, item.value.begin + expr.begin,
                                "'" + written + "' looks up '" + name + "' by a computed name, which renaming '" +
                                    target + "' cannot rewrite")});
                }
                if (within(name, renamed)) {
                    throw quarl::Error(std::vector<quarl::ErrorMessage>{
                        located(file, item, item.value.begin + expr.begin,
                                "'" + written + "' looks up '" + name + "' by a computed name, which would read '" +
                                    renamed + "' once '" + target + "' is renamed")});
                }
            }
        }
    }
}

// The name of `node`, one occurrence of a repeated name, on the line that wrote it: renamed alone,
// so refused where a ":=" line or a ${...} names its path, which cannot say which occurrence it means.
std::vector<quarl::NameOccurrence> occurrence_names(const quarl::SourceDocument& document, const quarl::Node& node,
                                                    const std::string& path) {
    const std::string written = node.fullpath();
    for (const quarl::NameOccurrence& name : document.occurrences(written)) {
        if (name.kind == quarl::NameOccurrence::Kind::Reference || name.kind == quarl::NameOccurrence::Kind::Override) {
            throw quarl::Error(std::vector<quarl::ErrorMessage>{
                located(*name.file, name.file->items()[name.item], name.span.begin,
                        "'" + written + "' is named here without saying which occurrence, so '" + path +
                            "' cannot be renamed alone")});
        }
    }
    std::optional<quarl::SourceDocument::Origin> where = document.origin(node);
    if (!where) {
        throw quarl::Error("no line of the files writes '" + path + "'", &node);
    }
    const quarl::SyntaxItem& item = where->file->items()[where->item];
    const auto parts = quarl::component_spans(where->file->slice(item.name));
    const quarl::Span span(item.name.begin + parts.back().first, item.name.begin + parts.back().second);
    return {{quarl::kind_of(*where->file, item), where->file, where->item, span, written}};
}

}  // namespace

Renaming plan_renaming(const quarl::SourceDocument& document, const std::string& path, const std::string& new_name) {
    Renaming plan;
    plan.target = normal_path(path);
    quarl::check_name(new_name);
    if (new_name.find('/') != std::string::npos) {
        throw quarl::Error("a new name is one name, not a path: '" + new_name + "'");
    }
    const quarl::Node* node = quarl::node_at(document.tree(), plan.target);
    if (node == nullptr || plan.target.empty()) {
        throw missing_path_error(document.tree(), plan.target, "no parameter or section '" + plan.target + "'");
    }
    plan.type = node->type();
    std::size_t slash = plan.target.rfind('/');
    plan.renamed = join_path(slash == std::string::npos ? std::string() : plan.target.substr(0, slash), new_name);
    if (quarl::node_at(document.tree(), plan.renamed) != nullptr) {
        throw quarl::Error("'" + plan.renamed + "' already exists");
    }
    const std::string written = node->fullpath();
    refuse_computed_lookups(document, written, join_path(quarl_detail::parent_path(written), new_name));
    plan.names = plan.target.find('[') != std::string::npos ? occurrence_names(document, *node, plan.target)
                                                            : document.occurrences(plan.target);
    return plan;
}

}  // namespace quarl_detail
