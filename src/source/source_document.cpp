// The document as written: the files of one main file and its includes, their items, the effective
// tree computed from the texts held, and edits that rewrite only the items they concern.
//
// Every edit follows one pattern: find the items from the effective tree (origin) or from the items'
// effective paths, change spans of the texts, read the changed files again, and check through the
// new effective tree that the edit reads back as asked; when it does not, every text goes back to what
// it was before the edit and the Error says why.
#include "quarl/source.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "file_replacement.h"
#include "paths.h"
#include "source_state.h"
#include "text_merge.h"
#include "unified_diff.h"

namespace quarl {

namespace fs = std::filesystem;
using quarl_detail::join_path;

// ---- Files --------------------------------------------------------------------------------------

std::size_t SourceFile::item_at(std::size_t offset) const {
    // With no items, 0 is not a valid index, so a caller must check for an empty file before using
    // the result.
    if (_items.empty()) {
        return 0;
    }
    // Needs the items sorted by where they begin. With items beginning at 0, 10 and 25, offset 12
    // finds the item at 25 and the result is the one before it, index 1; offset 10 also gives 1,
    // because the comparison is strict. An offset past the last beginning gives the last item.
    auto after = std::upper_bound(_items.begin(), _items.end(), offset,
                                  [](std::size_t at, const SyntaxItem& item) { return at < item.span.begin; });
    return after == _items.begin() ? 0 : static_cast<std::size_t>(after - _items.begin()) - 1;
}

Span SourceFile::indent(const SyntaxItem& item) const { return quarl_detail::item_indent(_text, item); }

Span SourceFile::op(const SyntaxItem& item) const { return quarl_detail::item_op(_text, item); }

Span SourceFile::line_end(const SyntaxItem& item) const { return quarl_detail::item_line_end(_text, item); }

std::string SourceFile::block_path(const SyntaxItem& item) const {
    return quarl_detail::block_path(_blocks, item.block, _text, _context_path);
}

// Items other than fields and section headers name nothing, so they get an empty path. For the two
// that do, the name as written, which may itself be a path such as "a/b", is joined to the path of
// the enclosing block.
std::string SourceFile::effective_path(const SyntaxItem& item) const {
    if (item.kind != ItemKind::Field && item.kind != ItemKind::SectionHeader) {
        return {};
    }
    return join_path(block_path(item), std::string(slice(item.name)));
}

// The table is built from the text on the first call and kept; callers share ownership of it.
std::shared_ptr<const LineTable> SourceFile::lines() const {
    if (!_lines) {
        _lines = std::make_shared<const LineTable>(_text);
    }
    return _lines;
}

// ---- Construction -------------------------------------------------------------------------------

SourceDocument::SourceDocument(std::unique_ptr<State> state) : _state(std::move(state)) {}
// Moving hands over the pointer to the state, so files and nodes stay where they are in memory.
// The document moved from holds no state and can only be assigned to or destroyed.
SourceDocument::SourceDocument(SourceDocument&&) noexcept = default;
SourceDocument& SourceDocument::operator=(SourceDocument&&) noexcept = default;
SourceDocument::~SourceDocument() = default;

SourceDocument SourceDocument::open(const fs::path& path) { return open(path, Overlays{}); }

SourceDocument SourceDocument::open(const fs::path& path, const Overlays& overlays, const IncludeLimits& limits) {
    // Overlays are keyed again by file identity, so that the spelling of a path does not decide
    // whether its overlay is found.
    Overlays by_identity;
    for (const auto& [file, text] : overlays) {
        by_identity.emplace(quarl_detail::identity_of(file), text);
    }
    std::string text;
    auto overlay = by_identity.find(quarl_detail::identity_of(path));
    if (overlay != by_identity.end()) {
        text = overlay->second;
    } else {
        // The disk is read only when no overlay holds the main file, which therefore need not
        // exist there when one does.
        text = quarl_detail::file_text(path);
    }
    // This must be worked out before the overlays are moved into the state on the next line, after
    // which the iterator can no longer be compared.
    const bool from_disk = overlay == by_identity.end();
    SourceDocument document(State::reading(path, std::move(text), true, limits, std::move(by_identity)));
    // The main file is the first of the files. The flag decides in write() between merging with
    // the file on disk and saving the text as it stands.
    document._state->files.front()._read_from_disk = from_disk;
    return document;
}

SourceDocument SourceDocument::from_file_text(const fs::path& path, std::string text, const IncludeLimits& limits) {
    return SourceDocument(State::reading(path, std::move(text), true, limits));
}

SourceDocument SourceDocument::with_lines(const fs::path& path, const std::vector<std::string>& pre, std::string text,
                                          const std::vector<std::string>& post, const IncludeLimits& limits) {
    // The state gets a pointer to this local, which is gone once the function returns.
    const State::JoinedLines joined{pre, post};
    return SourceDocument(State::reading(path, std::move(text), !path.empty(), limits, {}, &joined));
}

SourceDocument SourceDocument::from_text(std::string text, const IncludeLimits& limits) {
    return SourceDocument(State::reading({}, std::move(text), false, limits));
}

// ---- Queries ------------------------------------------------------------------------------------

const std::vector<SourceFile>& SourceDocument::files() const { return _state->files; }

const SourceFile& SourceDocument::file(const fs::path& path) const {
    if (std::optional<std::size_t> index = _state->file_index(path)) {
        return _state->files[*index];
    }
    throw Error("'" + path.u8string() + "' is not a file of this document");
}

bool SourceDocument::update_text(const fs::path& path, std::string text) {
    std::optional<std::size_t> index = _state->file_index(path);
    if (!index) {
        return false;
    }
    SourceFile& file = _state->files[*index];
    // Only an overlay that already exists is updated, and it takes its copy before the text is
    // moved into the file below.
    if (auto overlay = _state->overlays.find(quarl_detail::identity_of(file._path)); overlay != _state->overlays.end()) {
        overlay->second = text;
    }
    file._text = std::move(text);
    file._replaced.clear();
    file._read_from_disk = false;
    // Asked before the file is read again, which replaces its items. Both answers count: deleting
    // the only include line leaves has_includes false, yet the included files must still be
    // reloaded.
    const bool had_includes = std::any_of(file._items.begin(), file._items.end(),
                                          [](const SyntaxItem& item) { return item.kind == ItemKind::Include; });
    const bool has_includes = _state->read(*index);
    if (had_includes || has_includes) {
        _state->reload_includes();
    }
    return true;
}

const Node& SourceDocument::tree() const { return _state->effective_tree(); }

std::optional<SourceDocument::Origin> SourceDocument::origin(const Node& node) const {
    if (auto found = _state->origin_of(node)) {
        // The pointer goes into the state's own vector of files; the edits rely on that when they
        // subtract files.data() from it to get the file's index.
        return Origin{&_state->files[found->first], found->second};
    }
    return std::nullopt;
}

std::vector<fs::path> SourceDocument::changed_files() const {
    std::vector<fs::path> changed;
    for (const SourceFile& file : _state->files) {
        if (file.changed()) {
            changed.push_back(file._path);
        }
    }
    return changed;
}

std::string SourceDocument::diff() const {
    std::string out;
    for (const SourceFile& file : _state->files) {
        std::string name = file._path.empty() ? std::string("<text>") : file._path.u8string();
        if (file.changed()) {
            out += quarl_detail::unified_diff(file.text_as_read(), file._text, "a/" + name, "b/" + name);
        }
    }
    return out;
}

void SourceDocument::write() {
    // Both refusals below come before any lock is taken. Joined lines matter only when the main
    // file itself changed; edits to included files alone can still be written.
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < _state->files.size(); ++i) {
        const SourceFile& file = _state->files[i];
        if (file.changed()) {
            if (file._path.empty()) {
                throw Error("the document was read from a text and has no file to write");
            }
            if (i == 0 && _state->joins_lines) {
                throw Error("the document holds lines joined before or after the text of '" + file._path.u8string() +
                            "', which writing would put into the file");
            }
            changed.push_back(i);
        }
    }
    // Entry k here, in texts and in views belongs to changed[k].
    std::vector<quarl_detail::FileReplacement> replacements;
    for (std::size_t i : changed) {
        replacements.emplace_back(_state->files[i]._path);
    }
    // Locks are taken in one order, so that two writers of the same files never wait on each other.
    std::vector<std::size_t> order(changed.size());
    // Positions are sorted instead of the replacements, which keeps them matched to changed. If
    // the targets are "b" and "a", order becomes 1, 0.
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return replacements[a].target() < replacements[b].target(); });
    // Each file is written as it is now with this document's edits carried over: another writer may
    // have changed other lines of it since it was read.
    std::vector<std::string> texts(changed.size());
    for (std::size_t at : order) {
        quarl_detail::FileReplacement& replacement = replacements[at];
        replacement.lock();
        const SourceFile& file = _state->files[changed[at]];
        // Read after the lock is taken, so the merge starts from what the file holds at that
        // point.
        const std::string& now = replacement.current_text();
        std::size_t conflict_line = 0;
        // Stays empty when a file read from disk was since removed, or when the merge meets a
        // conflict. Either one throws before replace_all is reached, even if other files merged
        // well.
        std::optional<std::string> merged;
        if (!file._read_from_disk) {
            // A buffer is saved as it stands, as the editor holding it would.
            merged = file._text;
        } else if (replacement.existed()) {
            merged = quarl_detail::merge_edits(file.text_as_read(), file._text, now, conflict_line);
        }
        if (!merged) {
            throw Error("'" + file._path.u8string() + "' changed since it was read" +
                        (replacement.existed() ? " (line " + std::to_string(conflict_line) + " was edited there too)"
                                               : " (it was removed)") +
                        "; nothing was written");
        }
        texts[at] = std::move(*merged);
    }
    // The views point into texts, whose strings must stay untouched until replace_all returns;
    // only then are they moved out.
    std::vector<std::string_view> views(texts.begin(), texts.end());
    quarl_detail::replace_all(replacements, views);
    // The document's own record changes only after the files are replaced, so an exception before
    // this leaves its edits still pending.
    for (std::size_t at = 0; at < changed.size(); ++at) {
        SourceFile& file = _state->files[changed[at]];
        file._replaced.clear();
        file._read_from_disk = true;
        // They differ when the merge brought in another writer's lines. The items' spans then no
        // longer fit the text, so the file is read again.
        if (texts[at] != file._text) {
            file._text = std::move(texts[at]);
            _state->read(changed[at]);
        }
    }
}

}  // namespace quarl
