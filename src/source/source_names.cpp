// Names as written: which field or section a name in a file stands for, and every place that names
// one. Answered from the items and the ${...} expressions of their values, so that the part of a file
// before a syntax error answers too.
#include <algorithm>
#include <set>
#include <utility>

#include "include_texts.h"
#include "name_index.h"
#include "paths.h"
#include "source_names.h"
#include "source_state.h"
#include "source_reading.h"
#include "path_suggestion.h"
#include "quarl/brace.h"
#include "quarl/path_lookup.h"

namespace quarl {

using quarl_detail::component_spans;
using quarl_detail::join_path;
using quarl_detail::normal_path;
using quarl_detail::within;

namespace {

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

}  // namespace

quarl_detail::SplicePlaces SourceDocument::State::splice_places() const {
    // As the include walk splices them: depth first, in the order met, a file never inside itself.
    struct Open {
        std::size_t file;
        std::string context;
        std::size_t next;
    };
    quarl_detail::SplicePlaces places(files.size());
    places.front().emplace_back();
    std::vector<Open> stack{{0, {}, 0}};
    while (!stack.empty()) {
        Open& top = stack.back();
        const SourceFile& file = files[top.file];
        while (top.next < file._items.size() && file._items[top.next].kind != ItemKind::Include) {
            ++top.next;
        }
        if (top.next == file._items.size()) {
            stack.pop_back();
            continue;
        }
        const SyntaxItem& include = file._items[top.next++];
        const std::filesystem::path resolved = quarl_detail::resolve_include(
            has_file || top.file > 0 ? file._path : std::filesystem::path(), std::string(file.slice(include.name)));
        const std::optional<std::size_t> target = included_file_index(resolved);
        if (!target || std::any_of(stack.begin(), stack.end(), [&](const Open& open) { return open.file == *target; })) {
            continue;
        }
        std::string context = join_path(top.context, quarl_detail::own_block_path(file, include));
        std::vector<std::string>& known = places[*target];
        if (std::find(known.begin(), known.end(), context) != known.end()) {
            continue;
        }
        known.push_back(context);
        stack.push_back({*target, std::move(context), 0});
    }
    return places;
}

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
                found->kind = quarl_detail::name_kind(file, item);
            }
        } else if (item.kind == ItemKind::Field && offset >= item.value.begin && offset <= item.value.end) {
            // The innermost expression holding the offset: nested ones come after those around them.
            for (const BraceLocation& expr : quarl_detail::expressions_of(file, item)) {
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
    return _state->name_index().occurrences(files(), normal_path(path));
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
    quarl_detail::Renaming plan = quarl_detail::plan_renaming(*this, _state->name_index(), path, new_name);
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
void refuse_computed_lookups(const quarl::SourceDocument& document, const NameIndex& index, const std::string& target,
                             const std::string& renamed) {
    for (const auto& [f, i] : index.computed_lookups()) {
        const quarl::SourceFile& file = document.files()[f];
        const quarl::SyntaxItem& item = file.items()[i];
        for (const quarl::BraceLocation& expr : expressions_of(file, item)) {
            if (expr.path_begin != expr.path_end) {
                continue;
            }
            const std::string written(file.slice(quarl::Span(expr.begin, expr.end)));
            quarl::BraceNode node = quarl::parse_brace_expr(written);
            if (node.command != "replace" || !node.args.empty() || node.nested.empty()) {
                continue;
            }
            std::string name;
            try {
                name = normal_path(quarl::eval_brace_expr(node.nested.front(), &document.tree()));
            } catch (const quarl::Error&) {
                continue;  // a name that cannot be computed today names nothing the rename touches
            }
            if (within(name, target)) {
                throw quarl::Error(std::vector<quarl::ErrorMessage>{
                    located(file, item, expr.begin,
                            "'" + written + "' looks up '" + name + "' by a computed name, which renaming '" +
                                target + "' cannot rewrite")});
            }
            if (within(name, renamed)) {
                throw quarl::Error(std::vector<quarl::ErrorMessage>{
                    located(file, item, expr.begin,
                            "'" + written + "' looks up '" + name + "' by a computed name, which would read '" +
                                renamed + "' once '" + target + "' is renamed")});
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
    const auto parts = component_spans(where->file->slice(item.name));
    const quarl::Span span(item.name.begin + parts.back().first, item.name.begin + parts.back().second);
    return {{name_kind(*where->file, item), where->file, where->item, span, written}};
}

// The names of `target`, each once; and where one stands in a file spliced into several places, the
// names of the paths it writes at the other places too: renaming it there renames those as well, so
// the ${...} that look them up are rewritten with it. Throws Error, as a rename of the target would,
// when such a path's new name is taken or a computed lookup reads it.
std::vector<quarl::NameOccurrence> names_at_every_place(const quarl::SourceDocument& document, const NameIndex& index,
                                                        const std::string& target, const std::string& new_name) {
    std::vector<std::string> paths{target};
    std::vector<quarl::NameOccurrence> names;
    std::set<std::pair<const quarl::SourceFile*, std::uint32_t>> seen;  // by file and first byte
    for (std::size_t at = 0; at < paths.size(); ++at) {
        if (at > 0) {
            const std::string renamed = join_path(quarl_detail::parent_path(paths[at]), new_name);
            if (quarl::node_at(document.tree(), renamed) != nullptr) {
                throw quarl::Error("'" + renamed + "' already exists, and renaming '" + target + "' renames '" +
                                   paths[at] + "' to it: their file is included in both places");
            }
            refuse_computed_lookups(document, index, paths[at], renamed);
        }
        for (const quarl::NameOccurrence& name : index.occurrences(document.files(), paths[at])) {
            if (name.kind != quarl::NameOccurrence::Kind::Reference) {
                for (std::string& other : index.paths_at_each_place(document.files(), name)) {
                    if (std::find(paths.begin(), paths.end(), other) == paths.end()) {
                        paths.push_back(std::move(other));
                    }
                }
            }
            if (seen.emplace(name.file, name.span.begin).second) {
                names.push_back(name);
            }
        }
    }
    return names;
}

}  // namespace

Renaming plan_renaming(const quarl::SourceDocument& document, const NameIndex& index, const std::string& path,
                       const std::string& new_name) {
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
    refuse_computed_lookups(document, index, written, join_path(quarl_detail::parent_path(written), new_name));
    plan.names = plan.target.find('[') != std::string::npos ? occurrence_names(document, *node, plan.target)
                                                            : names_at_every_place(document, index, plan.target, new_name);
    return plan;
}

}  // namespace quarl_detail
