// The state behind a SourceDocument, shared by its queries and its edits: the files read, found by
// path and by identity, the effective tree made from their texts, and an edit in progress.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "include_texts.h"
#include "joined_text.h"
#include "lexical_rules.h"
#include "name_index.h"
#include "source_reading.h"
#include "quarl/source.h"

namespace quarl_detail {

// No item: what a search among a file's items gives when it finds none.
constexpr std::size_t npos = static_cast<std::size_t>(-1);

// The file a path names however it is written, whether or not it exists (the path itself when it
// cannot be resolved).
inline std::filesystem::path identity_of(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    std::filesystem::path identity = error ? path : std::filesystem::weakly_canonical(absolute, error);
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
    // Where post lines joined after the main file's text start (none: past every line). A document
    // read with joined lines is for reading: write() refuses to put them into the file.
    int first_post_line = std::numeric_limits<int>::max();
    bool joins_lines = false;
    // Texts that stand in for files, by identity.
    Overlays overlays;
    // What one reading of a file gives besides its items, beside files[i]: its own tree (include
    // lines as placeholders), the diagnostics of reading it alone, and which item wrote each node.
    struct FileModel {
        quarl_detail::FileTree tree;  // root null when the text does not read
        std::vector<ErrorMessage> diagnostics;
        quarl_detail::NodeTies node_items;
    };
    std::vector<FileModel> models;

    // A node of the effective tree and the file and item that wrote it.
    struct NodeOrigin {
        const Node* node;
        std::uint32_t file;
        std::uint32_t item;
    };
    // The effective tree: the main file's own tree when it includes nothing, else a copy of it with
    // copies of the included files' trees spliced in, settled as the parse settles them.
    struct Settled {
        bool done = false;
        std::unique_ptr<Node> spliced;  // null when the main file's own tree serves
        const Node* root = nullptr;     // null when the files do not read
        std::vector<ErrorMessage> diagnostics;
        std::vector<NodeOrigin> origins;  // for a spliced tree, ordered by node
    };
    mutable Settled settled;
    // The names the files write, each file's made when first asked for after its text changed.
    mutable quarl_detail::NameIndex names;

    const quarl_detail::NameIndex& name_index() const {
        names.refresh(files, [this] { return splice_places(); });
        return names;
    }
    // For each file, the paths of the sections its include lines splice it into, one per place.
    quarl_detail::SplicePlaces splice_places() const;

    // Reads file `index` (its items, its own tree, which item wrote each node); true when it has
    // include lines. The effective tree is settled again when next asked for.
    bool read(std::size_t index);
    // Settles the effective tree when an edit or a reading has left it unsettled.
    const Settled& settle() const;
    // A copy of the tree of file `index` for splicing, its nodes' origins appended to `origins`.
    quarl_detail::FileTree copy_tree(std::size_t index, std::vector<NodeOrigin>& origins) const;
    // The file and item that wrote `node` of the effective tree.
    std::optional<std::pair<std::size_t, std::size_t>> origin_of(const Node& node) const;
    // The nodes that item `item` of file `index` wrote: in the file's own tree, and in the effective
    // tree when it is made of copies.
    std::vector<Node*> nodes_written_by(std::size_t index, std::size_t item);

    std::size_t add_file(SourceFile file) {
        const std::size_t index = files.size();
        by_path.emplace(file._path, index);
        if (!file._path.empty()) {
            by_identity.emplace(quarl_detail::identity_of(file._path), index);
        }
        files.push_back(std::move(file));
        models.emplace_back();
        return index;
    }

    std::size_t add_file(std::filesystem::path path, std::string text, std::string context) {
        SourceFile file;
        file._path = std::move(path);
        file._text = std::move(text);
        file._context_path = std::move(context);
        return add_file(std::move(file));
    }

    // The overlay standing in for the file `path`, if any.
    const std::string* overlay_of(const std::filesystem::path& path) const {
        if (overlays.empty() || path.empty()) {
            return nullptr;
        }
        auto found = overlays.find(quarl_detail::identity_of(path));
        return found == overlays.end() ? nullptr : &found->second;
    }

    // The text of the file `path` that an include names: its overlay, else the file within the limits.
    quarl_detail::IncludeRead include_text(const std::filesystem::path& path, std::string& text, bool& from_disk) const {
        if (const std::string* overlay = overlay_of(path)) {
            text = *overlay;
            from_disk = false;
            return quarl_detail::IncludeRead::ok;
        }
        from_disk = true;
        return quarl_detail::read_include_text(path, text, limits);
    }

    // Files read before, by identity, that the include lines may name again without a new reading.
    using ReadFiles = std::map<std::filesystem::path, std::pair<SourceFile, FileModel>>;

    // Reads the files that the include lines of the loaded files name, depth first in the order met,
    // taking those of `earlier` as they are. A file that cannot be read is left out here: the
    // effective tree reports it at its include line.
    void load_includes(std::size_t main, ReadFiles* earlier = nullptr) {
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
            std::filesystem::path identity = quarl_detail::identity_of(resolved);
            if (by_identity.count(identity) != 0) {
                continue;
            }
            if (earlier != nullptr) {
                if (auto found = earlier->find(identity); found != earlier->end()) {
                    SourceFile file = std::move(found->second.first);
                    file._path = std::move(resolved);
                    file._context_path = std::move(context);
                    const std::size_t added = add_file(std::move(file));
                    models[added] = std::move(found->second.second);
                    earlier->erase(found);
                    stack.emplace_back(added, 0);
                    continue;
                }
            }
            std::string text;
            bool from_disk = true;
            if (include_text(resolved, text, from_disk) != quarl_detail::IncludeRead::ok) {
                continue;
            }
            std::size_t added = add_file(std::move(resolved), std::move(text), std::move(context));
            files[added]._read_from_disk = from_disk;
            read(added);
            stack.emplace_back(added, 0);
        }
    }

    // Finds the included files again after the include lines of a file changed: files still named
    // keep their reading, files no longer named are dropped, newly named ones are read.
    void reload_includes() {
        ReadFiles earlier;
        for (std::size_t i = 1; i < files.size(); ++i) {
            std::filesystem::path identity = quarl_detail::identity_of(files[i]._path);
            earlier.emplace(std::move(identity), std::make_pair(std::move(files[i]), std::move(models[i])));
        }
        files.resize(1);
        models.resize(1);
        by_path.clear();
        by_identity.clear();
        by_path.emplace(files[0]._path, 0);
        if (!files[0]._path.empty()) {
            by_identity.emplace(quarl_detail::identity_of(files[0]._path), 0);
        }
        load_includes(0, &earlier);
        settled = Settled();
        names.forget_all();
    }

    // The state of a main file `path` (empty for a text) holding `text`, and of the files it includes.
    static std::unique_ptr<State> reading(std::filesystem::path path, std::string text, bool from_file,
                                          const IncludeLimits& limits, Overlays overlays = {}) {
        return reading(std::move(path), std::move(text), from_file, limits, std::move(overlays), nullptr);
    }
    // As reading, with the lines of `joined` joined before and after the main file's text.
    struct JoinedLines {
        const std::vector<std::string>& pre;
        const std::vector<std::string>& post;
    };
    static std::unique_ptr<State> reading(std::filesystem::path path, std::string text, bool from_file,
                                          const IncludeLimits& limits, Overlays overlays, const JoinedLines* joined) {
        auto state = std::make_unique<State>();
        if (joined != nullptr && (!joined->pre.empty() || !joined->post.empty())) {
            state->joins_lines = true;
            // As the parse entry points join them: a byte-order mark opens the file's text, not the
            // joined one.
            text.erase(0, quarl_detail::byte_order_mark_size(text));
            state->first_post_line = quarl_detail::first_post_line(joined->pre, text, joined->post);
            text = join_lines(joined->pre, text, joined->post);
        }
        state->has_file = from_file;
        state->limits = limits;
        state->overlays = std::move(overlays);
        state->add_file(std::move(path), std::move(text), {});
        state->files[0]._read_from_disk = false;
        if (state->read(0)) {
            state->load_includes(0);
        }
        return state;
    }
    // Replaces `span` of the text of file `index` by `with` (what it replaced is kept, for diff, changed
    // and write).
    void replace_text(std::size_t index, Span span, std::string_view with) {
        SourceFile& file = files[index];
        file.replace_text(span, with);
        file._lines.reset();
        names.forget(index);
    }

    // The text of a file and what its edits replaced: what an edit that fails goes back to.
    struct TextState {
        std::string text;
        std::vector<SourceFile::Replaced> replaced;
    };
    TextState text_state(std::size_t index) const { return {files[index]._text, files[index]._replaced}; }
    void restore_text(std::size_t index, TextState state) {
        SourceFile& file = files[index];
        file._text = std::move(state.text);
        file._replaced = std::move(state.replaced);
        file._lines.reset();
        names.forget(index);
    }

    // The effective tree of the current texts; throws Error listing the diagnostics when they do not read.
    const Node& effective_tree() const {
        const Settled& now = settle();
        if (now.root == nullptr || !now.diagnostics.empty()) {
            throw Error(now.diagnostics);
        }
        return *now.root;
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
        if (!settled.done || !file._diagnostics.empty() || file.line_end(item).empty() || field.is_verbatim() != verbatim ||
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
        replace_text(index, item.value, value_text);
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
        if (settled.spliced) {
            // The effective tree is made of copies: the file's own tree, which later settlings copy,
            // changes too, and so does every other copy of the line (a file included twice).
            for (Node* other : nodes_written_by(index, item_index)) {
                if (other == &field || other == comment) {
                    continue;
                }
                if (other->type() == NodeType::Field) {
                    static_cast<Field*>(other)->set_val(raw);
                } else if (other->type() == NodeType::Comment) {
                    other->_set_location(other->filename(), other->line(), other->column() + static_cast<int>(delta));
                }
            }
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
        std::vector<std::pair<std::size_t, SourceDocument::State::TextState>> saved;
        std::sort(_changes.begin(), _changes.end(), [](const Change& a, const Change& b) {
            return a.file != b.file ? a.file < b.file : a.span.begin > b.span.begin;
        });
        for (const Change& change : _changes) {
            if (saved.empty() || saved.back().first != change.file) {
                saved.emplace_back(change.file, _state.text_state(change.file));
            }
            _state.replace_text(change.file, change.span, change.text);
        }
        try {
            for (const auto& [file, before] : saved) {
                _state.read(file);
            }
            check(_state.effective_tree());
        } catch (...) {
            for (auto& [file, before] : saved) {
                _state.restore_text(file, std::move(before));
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
