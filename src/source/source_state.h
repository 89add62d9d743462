// The state behind a SourceDocument, shared by its queries and its edits: the files read, found by
// path and by identity, the effective tree made from their texts, and an edit in progress.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "include_texts.h"
#include "lexical_rules.h"
#include "name_index.h"
#include "source_reading.h"
#include "quarl/source.h"

namespace quarl_detail {

// No item: what a search among a file's items gives when it finds none.
constexpr std::size_t npos = static_cast<std::size_t>(-1);

// The file a path names however it is written (the path itself when it cannot be resolved).
inline std::filesystem::path identity_of(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path identity = std::filesystem::weakly_canonical(path, error);
    return error ? path.lexically_normal() : identity;
}

}  // namespace quarl_detail

namespace quarl {

struct SourceDocument::State {
    std::vector<SourceFile> files;
    // The first file of each path, and of each identity among the files read from a path, so that
    // finding a file costs the same however many an include chain holds. Ordered maps compare paths
    // as path equality does.
    std::map<std::filesystem::path, std::size_t> by_path;
    std::map<std::filesystem::path, std::size_t> by_identity;
    // Whether the main file was read from a path (a text has none: its includes resolve against the
    // working directory).
    bool has_file = false;
    // Which files the includes may read.
    IncludeLimits limits;
    // Whether the main file's text as read is what its file held (an editor's buffer may differ): only
    // then can edits be carried over to what the file holds when it is written.
    bool main_read_from_disk = false;
    // The effective tree, null when an edit has made it stale.
    mutable std::unique_ptr<Node> tree;
    // The names the files write, made when first asked for; null when a text has changed since.
    mutable std::unique_ptr<quarl_detail::NameIndex> names;

    const quarl_detail::NameIndex& name_index() const {
        if (!names) {
            names = std::make_unique<quarl_detail::NameIndex>(files);
        }
        return *names;
    }

    // Reads file `index` into items; true when it has include lines. The effective tree is made when
    // first asked for: a reading that keeps no tree of its own takes a fraction of the memory.
    bool read(std::size_t index) {
        SourceFile& file = files[index];
        quarl_detail::FileReading reading = quarl_detail::read_items(file._path, file._text,
                                                                     quarl_detail::ReadingKeeps::without_tree());
        file._items = std::move(reading.items);
        file._blocks = std::move(reading.blocks);
        file._diagnostics = std::move(reading.diagnostics);
        file._lines.reset();
        names.reset();
        tree.reset();
        return reading.has_includes;
    }

    std::size_t add_file(std::filesystem::path path, std::string text, std::string context) {
        SourceFile file;
        file._path = std::move(path);
        file._text = std::move(text);
        file._context_path = std::move(context);
        const std::size_t index = files.size();
        by_path.emplace(file._path, index);
        if (!file._path.empty()) {
            by_identity.emplace(quarl_detail::identity_of(file._path), index);
        }
        files.push_back(std::move(file));
        return index;
    }

    // Reads the files that the include lines of the loaded files name, depth first in the order met.
    // A file that cannot be read is left out here: the effective tree reports it at its include line.
    void load_includes(std::size_t main) {
        std::vector<std::pair<std::size_t, std::size_t>> stack{{main, 0}};
        while (!stack.empty()) {
            auto& [index, next] = stack.back();
            const std::vector<SyntaxItem>& items = files[index]._items;
            while (next < items.size() && items[next].kind != ItemKind::Include) {
                ++next;
            }
            if (next == items.size()) {
                stack.pop_back();
                continue;
            }
            const SyntaxItem& include = items[next++];
            std::string written(files[index].slice(include.name));
            std::string context = files[index].block_path(include);
            std::filesystem::path resolved = quarl_detail::resolve_include(has_file || index > 0 ? files[index]._path : std::filesystem::path(),
                                                              written);
            if (by_identity.count(quarl_detail::identity_of(resolved)) != 0) {
                continue;
            }
            std::string text;
            if (quarl_detail::read_include_text(resolved, text, limits) != quarl_detail::IncludeRead::ok) {
                continue;
            }
            std::size_t added = add_file(std::move(resolved), std::move(text), std::move(context));
            read(added);
            stack.emplace_back(added, 0);
        }
    }

    // The state of a main file `path` (empty for a text) holding `text`, and of the files it includes.
    static std::unique_ptr<State> reading(std::filesystem::path path, std::string text, bool from_file,
                                          const IncludeLimits& limits) {
        auto state = std::make_unique<State>();
        state->has_file = from_file;
        state->limits = limits;
        state->add_file(std::move(path), std::move(text), {});
        if (state->read(0)) {
            state->load_includes(0);
        }
        return state;
    }
    // The text of a file about to be edited: the text as read is kept first, for diff and changed.
    std::string& text_of(std::size_t index) {
        SourceFile& file = files[index];
        if (!file._saved_text) {
            file._saved_text = file._text;
        }
        file._lines.reset();
        names.reset();
        return file._text;
    }

    // A byte-order mark is not part of the language; the tree's positions count as if it were not there,
    // as the items' positions do.
    static std::string without_mark(const std::string& text) {
        return text.substr(quarl_detail::byte_order_mark_size(text));
    }

    const Node& effective_tree() const {
        if (!tree) {
            // Included files only: an include of the main file reads it as it stands on disk.
            auto texts = [this](const std::filesystem::path& resolved, std::string& text) {
                std::optional<std::size_t> index = included_file_index(resolved);
                if (index) {
                    text = without_mark(files[*index]._text);
                }
                return index.has_value();
            };
            // The main text is parsed in place unless a mark must go first.
            const SourceFile& main = files.front();
            tree = quarl_detail::byte_order_mark_size(main._text) != 0
                       ? quarl_detail::parse_text_of_file(main._path, without_mark(main._text), texts, limits)
                       : quarl_detail::parse_text_of_file(main._path, main._text, texts, limits);
        }
        return *tree;
    }

    // The file named `path`, else the first with the same identity.
    std::optional<std::size_t> file_index(const std::filesystem::path& path) const {
        if (auto found = by_path.find(path); found != by_path.end()) {
            return found->second;
        }
        if (auto found = by_identity.find(quarl_detail::identity_of(path)); found != by_identity.end()) {
            return found->second;
        }
        return std::nullopt;
    }

    // The first included file (not the main one) named `path` or with its identity.
    std::optional<std::size_t> included_file_index(const std::filesystem::path& path) const {
        if (auto found = by_path.find(path); found != by_path.end() && found->second > 0) {
            return found->second;
        }
        if (auto found = by_identity.find(quarl_detail::identity_of(path)); found != by_identity.end() && found->second > 0) {
            return found->second;
        }
        return std::nullopt;
    }

    // The item of file `index` whose first token, or whose inline comment, is at (line, column).
    // Items stand in text order, so their positions rise and a binary search finds them.
    std::optional<std::size_t> item_at_position(std::size_t index, int line, int column) const {
        const SourceFile& file = files[index];
        const auto& items = file._items;
        auto before = [](const SyntaxItem& item, std::pair<int, int> at) {
            return std::make_pair(item.line, item.column) < at;
        };
        auto found = std::lower_bound(items.begin(), items.end(), std::make_pair(line, column), before);
        if (found != items.end() && found->line == line && found->column == column &&
            found->kind != ItemKind::Blank && found->kind != ItemKind::Broken) {
            return static_cast<std::size_t>(found - items.begin());
        }
        if (found == items.begin()) {
            return std::nullopt;
        }
        const SyntaxItem& item = *(found - 1);
        if (item.kind == ItemKind::Comment || item.comment.empty()) {
            return std::nullopt;
        }
        // An inline comment is a node of its own in the tree, at its own line and column.
        const std::string& text = file._text;
        std::size_t line_start = text.rfind('\n', item.comment.begin - 1);
        line_start = line_start == std::string::npos ? 0 : line_start + 1;
        int comment_line = item.line + static_cast<int>(std::count(text.begin() + file.indent(item).end,
                                                                   text.begin() + item.comment.begin, '\n'));
        std::size_t mark = line_start == 0 ? quarl_detail::byte_order_mark_size(text) : 0;
        int comment_column = static_cast<int>(item.comment.begin - line_start - mark) + 1;
        if (comment_line == line && comment_column == column) {
            return static_cast<std::size_t>(found - 1 - items.begin());
        }
        return std::nullopt;
    }

    // A value replaced on its own line, without reading the file again: the spans after it move, and
    // the tree's field takes the new raw value (and its inline comment the new column). Only where
    // nothing else can change: one line before and after, the item alone on its line, a file that
    // parsed, and the same verbatim form. False where the whole edit path must run instead.
    bool set_on_its_line(std::size_t index, std::size_t item_index, Node& node, const std::string& value_text,
                         const std::string& raw, bool verbatim) {
        SourceFile& file = files[index];
        SyntaxItem& item = file._items[item_index];
        std::string_view old_value = file.slice(item.value);
        auto& field = static_cast<Field&>(node);
        if (!tree || !file._diagnostics.empty() || file.line_end(item).empty() || field.is_verbatim() != verbatim ||
            old_value.find('\n') != std::string_view::npos || value_text.find('\n') != std::string::npos ||
            (item_index + 1 < file._items.size() && file._items[item_index + 1].line == item.line)) {
            return false;
        }
        // The inline comment node, if any, stands right after the field or after one of the implicit
        // sections around it.
        Node* comment = nullptr;
        if (!item.comment.empty()) {
            for (Node* level = &node; level != nullptr && level->parent() != nullptr && comment == nullptr;
                 level = level->parent()) {
                std::vector<Node*> siblings = level->parent()->children();
                auto at = std::find(siblings.begin(), siblings.end(), level);
                if (at != siblings.end() && at + 1 != siblings.end() && (*(at + 1))->type() == NodeType::Comment &&
                    (*(at + 1))->line() == item.line && (*(at + 1))->filename() == node.filename()) {
                    comment = *(at + 1);
                }
                if (level->type() == NodeType::Section && !static_cast<Section*>(level)->is_implicit()) {
                    break;
                }
            }
            if (comment == nullptr) {
                return false;
            }
        }
        const long delta = static_cast<long>(value_text.size()) - static_cast<long>(old_value.size());
        auto moved = [delta](std::uint32_t offset) { return static_cast<std::uint32_t>(static_cast<long>(offset) + delta); };
        auto shift = [&](Span& span) { span = Span(moved(span.begin), moved(span.end)); };
        const int old_comment_column = comment != nullptr ? comment->column() : 0;
        text_of(index).replace(item.value.begin, item.value.size(), value_text);
        item.value.end = moved(item.value.end);
        item.span.end = moved(item.span.end);
        shift(item.comment);
        for (std::size_t i = item_index + 1; i < file._items.size(); ++i) {
            SyntaxItem& later = file._items[i];
            for (Span* span : {&later.span, &later.name, &later.value, &later.comment}) {
                shift(*span);
            }
        }
        field.set_val(raw);
        if (comment != nullptr) {
            comment->_set_location(comment->filename(), comment->line(), old_comment_column + static_cast<int>(delta));
        }
        return true;
    }

    // The index of the item that closes the section opened by header `header` of file `index`; quarl_detail::npos
    // when the file ends first.
    std::size_t block_end(std::size_t index, std::size_t header) const {
        const std::vector<SyntaxItem>& items = files[index]._items;
        int depth = 0;
        for (std::size_t i = header + 1; i < items.size(); ++i) {
            if (items[i].kind == ItemKind::SectionHeader) {
                ++depth;
            } else if (items[i].kind == ItemKind::SectionEnd && depth-- == 0) {
                return i;
            }
        }
        return quarl_detail::npos;
    }
};

// An edit in progress: the spans to replace in each file, applied together, checked through the
// effective tree, and taken back whole if the check fails.
class SourceEdit {
public:
    explicit SourceEdit(SourceDocument::State& state) : _state(state) {}

    void replace(std::size_t file, Span span, std::string text) {
        _changes.push_back({file, span, std::move(text)});
    }

    template <class Check>
    void commit(Check check) {
        std::vector<std::pair<std::size_t, std::string>> saved;
        std::sort(_changes.begin(), _changes.end(), [](const Change& a, const Change& b) {
            return a.file != b.file ? a.file < b.file : a.span.begin > b.span.begin;
        });
        for (const Change& change : _changes) {
            if (saved.empty() || saved.back().first != change.file) {
                saved.emplace_back(change.file, _state.text_of(change.file));
            }
            _state.text_of(change.file).replace(change.span.begin, change.span.size(), change.text);
        }
        try {
            for (const auto& [file, text] : saved) {
                _state.read(file);
            }
            check(_state.effective_tree());
        } catch (...) {
            for (auto& [file, text] : saved) {
                _state.text_of(file) = std::move(text);
                _state.read(file);
            }
            throw;
        }
    }

private:
    struct Change {
        std::size_t file;
        Span span;
        std::string text;
    };
    SourceDocument::State& _state;
    std::vector<Change> _changes;
};

}  // namespace quarl
