// The document as written: the files of one main file and its includes, their items, the effective
// tree computed from the texts held, and edits that rewrite only the items they concern.
//
// Every edit follows one pattern: find the items from the effective tree (origin) or from the items'
// effective paths, change spans of the texts, read the changed files again, and check through the
// new effective tree that the edit reads back as asked; when it does not, every text goes back to what
// it was before the edit and the Error says why.
#include "quarl/source.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>

#include "detail/atomic_write.h"
#include "detail/include_texts.h"
#include "detail/lexical_rules.h"
#include "detail/parse_driver.h"
#include "detail/source_names.h"
#include "detail/source_reading.h"
#include "detail/unified_diff.h"

namespace quarl {

namespace fs = std::filesystem;
using quarl_detail::components;
using quarl_detail::join_path;
using quarl_detail::normal_path;
using quarl_detail::relative_path;
using quarl_detail::within;

namespace {

constexpr std::size_t npos = static_cast<std::size_t>(-1);

std::string parent_of(const std::string& path) {
    std::string normal = normal_path(path);
    std::size_t slash = normal.rfind('/');
    return slash == std::string::npos ? std::string() : normal.substr(0, slash);
}

std::string last_of(const std::string& path) {
    std::string normal = normal_path(path);
    std::size_t slash = normal.rfind('/');
    return slash == std::string::npos ? normal : normal.substr(slash + 1);
}

fs::path identity_of(const fs::path& path) {
    std::error_code error;
    fs::path identity = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : identity;
}

// The raw value and verbatim flag that the field "x = <text>" reads to; Error when the text is not
// exactly one value.
struct ReadBack {
    std::string raw;
    bool verbatim = false;
};

ReadBack read_back(const std::string& text) {
    const std::string line = "x = " + text;
    quarl_detail::ParseDriver driver({}, line);
    bool parsed = false;
    try {
        parsed = driver.parse();
    } catch (const Error&) {
        parsed = false;
    }
    if (parsed && driver.root && driver.include_count == 0) {
        std::vector<const Node*> children = static_cast<const Node&>(*driver.root).children();
        if (children.size() == 1 && children[0]->type() == NodeType::Field && children[0]->path() == "x") {
            const auto& field = static_cast<const Field&>(*children[0]);
            return {field.raw_val(), field.is_verbatim()};
        }
    }
    throw Error("value text '" + text + "' does not read back as one value");
}

}  // namespace

// ---- Files --------------------------------------------------------------------------------------

std::size_t SourceFile::item_at(std::size_t offset) const {
    if (_items.empty()) {
        return 0;
    }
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

std::string SourceFile::effective_path(const SyntaxItem& item) const {
    if (item.kind != ItemKind::Field && item.kind != ItemKind::SectionHeader) {
        return {};
    }
    return join_path(block_path(item), std::string(slice(item.name)));
}

// ---- State --------------------------------------------------------------------------------------

struct SourceDocument::State {
    std::vector<SourceFile> files;
    std::vector<fs::path> identities;
    // Whether the main file was read from a path (a text has none: its includes resolve against the
    // working directory).
    bool has_file = false;
    // Which files the includes may read.
    IncludeLimits limits;
    // The effective tree, null when an edit has made it stale.
    mutable std::unique_ptr<Node> tree;

    // Reads file `index` into items; true when it has include lines. The effective tree is made when
    // first asked for: a reading that keeps no tree of its own takes a fraction of the memory.
    bool read(std::size_t index) {
        SourceFile& file = files[index];
        quarl_detail::FileReading reading = quarl_detail::read_items(file._path, file._text,
                                                                     quarl_detail::ReadingKeeps::without_tree());
        file._items = std::move(reading.items);
        file._blocks = std::move(reading.blocks);
        file._diagnostics = std::move(reading.diagnostics);
        tree.reset();
        return reading.has_includes;
    }

    std::size_t add_file(fs::path path, std::string text, std::string context) {
        SourceFile file;
        file._path = std::move(path);
        file._text = std::move(text);
        file._context_path = std::move(context);
        identities.push_back(file._path.empty() ? fs::path() : identity_of(file._path));
        files.push_back(std::move(file));
        return files.size() - 1;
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
            fs::path resolved = quarl_detail::resolve_include(has_file || index > 0 ? files[index]._path : fs::path(),
                                                              written);
            fs::path identity = identity_of(resolved);
            if (std::find(identities.begin(), identities.end(), identity) != identities.end()) {
                continue;
            }
            std::string text;
            if (quarl_detail::read_file_text(resolved, text, limits) != quarl_detail::FileRead::ok) {
                continue;
            }
            std::size_t added = add_file(std::move(resolved), std::move(text), std::move(context));
            read(added);
            stack.emplace_back(added, 0);
        }
    }

    // The state of a main file `path` (empty for a text) holding `text`, and of the files it includes.
    static std::unique_ptr<State> reading(fs::path path, std::string text, bool from_file,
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
        return file._text;
    }

    // A byte-order mark is not part of the language; the tree's positions count as if it were not there,
    // as the items' positions do.
    static std::string without_mark(const std::string& text) {
        return quarl_detail::starts_with_byte_order_mark(text) ? text.substr(quarl_detail::kByteOrderMark.size()) : text;
    }

    const Node& effective_tree() const {
        if (!tree) {
            auto texts = [this](const fs::path& resolved, std::string& text) {
                fs::path identity = identity_of(resolved);
                for (std::size_t i = 1; i < files.size(); ++i) {
                    if (files[i]._path == resolved || identities[i] == identity) {
                        text = without_mark(files[i]._text);
                        return true;
                    }
                }
                return false;
            };
            // The main text is parsed in place unless a mark must go first.
            const SourceFile& main = files.front();
            tree = quarl_detail::starts_with_byte_order_mark(main._text)
                       ? quarl_detail::parse_text_of_file(main._path, without_mark(main._text), texts, limits)
                       : quarl_detail::parse_text_of_file(main._path, main._text, texts, limits);
        }
        return *tree;
    }

    std::optional<std::size_t> file_index(const fs::path& path) const {
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (files[i]._path == path) {
                return i;
            }
        }
        fs::path identity = identity_of(path);
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (!files[i]._path.empty() && identities[i] == identity) {
                return i;
            }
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
        std::size_t mark = line_start == 0 && quarl_detail::starts_with_byte_order_mark(text) ? quarl_detail::kByteOrderMark.size() : 0;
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

    // The index of the item that closes the section opened by header `header` of file `index`; npos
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
        return npos;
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

namespace {

// Where new lines go and how they look: the file, the offset, the block they are written in, their
// indentation, and an item whose spacing and line ending they copy.
struct Place {
    std::size_t file = 0;
    std::size_t offset = 0;
    std::string block_path;
    std::string indent;
    std::string line_end;
    const SyntaxItem* field_like = nullptr;  // a field whose spacing around '=' new fields take
    std::size_t field_file = 0;
};

std::string line_end_of(const SourceFile& file, const SyntaxItem* near) {
    if (near != nullptr && !file.line_end(*near).empty()) {
        return std::string(file.slice(file.line_end(*near)));
    }
    for (const SyntaxItem& item : file.items()) {
        if (!file.line_end(item).empty()) {
            return std::string(file.slice(file.line_end(item)));
        }
    }
    return "\n";
}

// The indentation one level deeper than the header at `header`: what the file's own nesting shows,
// else two spaces.
std::string child_indent(const SourceFile& file, const SyntaxItem& header) {
    std::string base(file.slice(file.indent(header)));
    const auto& items = file.items();
    for (std::size_t i = 0; i + 1 < items.size(); ++i) {
        if (items[i].kind != ItemKind::SectionHeader) {
            continue;
        }
        for (std::size_t j = i + 1; j < items.size(); ++j) {
            const SyntaxItem& next = items[j];
            if (next.kind == ItemKind::Blank || next.kind == ItemKind::Broken) {
                continue;
            }
            std::string_view outer = file.slice(file.indent(items[i]));
            std::string_view inner = file.slice(file.indent(next));
            if (next.kind != ItemKind::SectionEnd && inner.size() > outer.size() &&
                inner.substr(0, outer.size()) == outer) {
                return base + std::string(inner.substr(outer.size()));
            }
            break;
        }
    }
    return base + "  ";
}

bool starts_line(const SourceFile& file, const SyntaxItem& item) {
    return item.span.begin == 0 || file.text()[item.span.begin - 1] == '\n';
}

// The nearest field to item `at` of `file` in the same block, looking back first.
const SyntaxItem* nearby_field(const SourceFile& file, std::size_t at, const std::string& block) {
    const auto& items = file.items();
    for (std::size_t i = std::min(at, items.size()); i-- > 0;) {
        if (items[i].kind == ItemKind::Field && file.block_path(items[i]) == block) {
            return &items[i];
        }
    }
    for (std::size_t i = at; i < items.size(); ++i) {
        if (items[i].kind == ItemKind::Field && file.block_path(items[i]) == block) {
            return &items[i];
        }
    }
    for (const SyntaxItem& item : items) {
        if (item.kind == ItemKind::Field) {
            return &item;
        }
    }
    return nullptr;
}

// "name = value" spaced like `like`: the same blanks around the operator, and where `like` aligns
// its '=' further right than one blank, the same column for this one.
std::string field_text(const std::string& name, const std::string& value, const SourceFile* file,
                       const SyntaxItem* like) {
    std::string before = " ";
    std::string after = " ";
    if (file != nullptr && like != nullptr) {
        const Span op = file->op(*like);
        std::string_view gap_before = file->slice({like->name.end, op.begin});
        std::string_view gap_after = file->slice({op.end, like->value.begin});
        if (gap_before.size() <= 1) {
            before = std::string(gap_before);
        } else if (gap_before.find_first_not_of(' ') == std::string_view::npos) {
            std::size_t column = like->name.size() + gap_before.size();
            before.assign(column > name.size() ? column - name.size() : (gap_before.empty() ? 0 : 1), ' ');
        }
        if (gap_after.find_first_not_of(" \t") == std::string_view::npos) {
            after = std::string(gap_after);
        }
    }
    return name + before + "=" + after + value;
}

}  // namespace

// ---- Construction -------------------------------------------------------------------------------

SourceDocument::SourceDocument(std::unique_ptr<State> state) : _state(std::move(state)) {}
SourceDocument::SourceDocument(SourceDocument&&) noexcept = default;
SourceDocument& SourceDocument::operator=(SourceDocument&&) noexcept = default;
SourceDocument::~SourceDocument() = default;

SourceDocument SourceDocument::open(const fs::path& path) {
    std::string text;
    switch (quarl_detail::read_file_text(path, text)) {
        case quarl_detail::FileRead::cannot_open: throw Error("cannot open file '" + path.string() + "'");
        case quarl_detail::FileRead::cannot_read: throw Error("cannot read file '" + path.string() + "'");
        case quarl_detail::FileRead::ok: break;
    }
    return from_file_text(path, std::move(text));
}

SourceDocument SourceDocument::from_file_text(const fs::path& path, std::string text, const IncludeLimits& limits) {
    return SourceDocument(State::reading(path, std::move(text), true, limits));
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
    throw Error("'" + path.string() + "' is not a file of this document");
}

const Node& SourceDocument::tree() const { return _state->effective_tree(); }

std::optional<SourceDocument::Origin> SourceDocument::origin(const Node& node) const {
    std::optional<std::size_t> index;
    for (std::size_t i = 0; i < _state->files.size() && !index; ++i) {
        if (_state->files[i]._path == node.filename()) {
            index = i;
        }
    }
    if (!index) {
        return std::nullopt;
    }
    std::optional<std::size_t> item = _state->item_at_position(*index, node.line(), node.column());
    if (!item) {
        return std::nullopt;
    }
    return Origin{&_state->files[*index], *item};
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
        std::string name = file._path.empty() ? std::string("<text>") : file._path.string();
        if (file.changed()) {
            out += quarl_detail::unified_diff(*file._saved_text, file._text, "a/" + name, "b/" + name);
        }
    }
    return out;
}

void SourceDocument::write() {
    for (SourceFile& file : _state->files) {
        if (!file.changed()) {
            continue;
        }
        if (file._path.empty()) {
            throw Error("the document was read from a text and has no file to write");
        }
        quarl_detail::write_file_atomically(file._path, file._text);
        file._saved_text.reset();
    }
}

// ---- Edits --------------------------------------------------------------------------------------

namespace {

const Node& require(const Node& root, const std::string& path) {
    const Node* node = root.find(path);
    if (node == nullptr || path.empty()) {
        throw Error("no parameter or section '" + path + "'");
    }
    return *node;
}

}  // namespace

void SourceDocument::set(const std::string& path, const Value& value) { set_raw(path, to_qel_text(value)); }

void SourceDocument::set_raw(const std::string& path, const std::string& value_text) {
    const Node& node = require(tree(), path);
    if (node.type() != NodeType::Field) {
        throw Error("'" + path + "' is a section, not a parameter", &node);
    }
    ReadBack expected = read_back(value_text);
    std::optional<Origin> where = origin(node);
    if (!where) {
        throw Error("no line of the files writes the parameter '" + path + "'", &node);
    }
    std::size_t index = static_cast<std::size_t>(where->file - _state->files.data());
    if (_state->set_on_its_line(index, where->item, const_cast<Node&>(node), value_text, expected.raw,
                                expected.verbatim)) {
        return;
    }
    SourceEdit edit(*_state);
    edit.replace(index, where->file->items()[where->item].value, value_text);
    edit.commit([&](const Node& root) {
        const Node* field = root.find(path);
        if (field == nullptr || field->type() != NodeType::Field ||
            static_cast<const Field*>(field)->raw_val() != expected.raw ||
            static_cast<const Field*>(field)->is_verbatim() != expected.verbatim) {
            throw Error("value text '" + value_text + "' does not read back as itself at '" + path + "'");
        }
    });
}

namespace {

// Where a new child of the section at `parent` goes: before or after the named child, else at the end
// of the last block that writes the section (or of the main file for the top level).
Place place_in(const SourceDocument& doc, const SourceDocument::State& state, const Node& parent,
               const std::string& parent_path, const std::string& before, const std::string& after) {
    Place place;
    const auto& files = doc.files();
    auto index_of = [&](const SourceFile* file) { return static_cast<std::size_t>(file - files.data()); };
    const std::string& anchor_name = before.empty() ? after : before;
    if (!anchor_name.empty()) {
        const Node* child = parent.find(anchor_name);
        if (child == nullptr || child->parent() != &parent) {
            throw Error("no item '" + anchor_name + "' in '" + parent_path + "' to place the new one by");
        }
        std::optional<SourceDocument::Origin> where = doc.origin(*child);
        if (!where) {
            throw Error("no line of the files writes '" + join_path(parent_path, anchor_name) + "'");
        }
        const SourceFile& file = *where->file;
        const SyntaxItem& item = file.items()[where->item];
        place.file = index_of(where->file);
        place.block_path = file.block_path(item);
        place.indent = starts_line(file, item) ? std::string(file.slice(file.indent(item))) : std::string();
        if (!before.empty()) {
            place.offset = item.span.begin;
        } else {
            std::size_t last = where->item;
            if (item.kind == ItemKind::SectionHeader) {
                std::size_t end = state.block_end(place.file, where->item);
                last = end == npos ? file.items().size() - 1 : end;
            }
            place.offset = file.items()[last].span.end;
        }
        place.line_end = line_end_of(file, &item);
        place.field_like = item.kind == ItemKind::Field ? &item : nearby_field(file, where->item, file.block_path(item));
        place.field_file = place.file;
        return place;
    }
    // The header that opened the section the tree holds (a second bracketed section of the same name
    // is a section of its own, which the path does not reach).
    const SourceFile* header_file = nullptr;
    std::size_t header = npos;
    if (std::optional<SourceDocument::Origin> where = doc.origin(parent)) {
        const SyntaxItem& item = where->file->items()[where->item];
        if (item.kind == ItemKind::SectionHeader && where->file->effective_path(item) == parent_path) {
            header_file = where->file;
            header = where->item;
        }
    }
    if (parent_path.empty()) {
        const SourceFile& main = files.front();
        place.file = 0;
        place.offset = main.text().size();
        std::size_t last = main.items().size();
        place.field_like = nearby_field(main, last, "");
        place.line_end = line_end_of(main, place.field_like);
        place.indent = place.field_like != nullptr && main.block_path(*place.field_like).empty() && starts_line(main, *place.field_like)
                           ? std::string(main.slice(main.indent(*place.field_like)))
                           : std::string();
        place.field_file = 0;
        return place;
    }
    if (header_file != nullptr) {
        place.file = index_of(header_file);
        std::size_t end = state.block_end(place.file, header);
        const auto& items = header_file->items();
        place.offset = end == npos ? header_file->text().size() : items[end].span.begin;
        place.block_path = parent_path;
        place.indent = child_indent(*header_file, items[header]);
        for (std::size_t i = (end == npos ? items.size() : end); i-- > header + 1;) {
            const SyntaxItem& item = items[i];
            if (item.depth == items[header].depth + 1 && item.kind != ItemKind::Blank &&
                item.kind != ItemKind::Broken && starts_line(*header_file, item)) {
                place.indent = std::string(header_file->slice(header_file->indent(item)));
                break;
            }
        }
        place.field_like = nearby_field(*header_file, end == npos ? items.size() : end, parent_path);
        place.line_end = line_end_of(*header_file, place.field_like != nullptr ? place.field_like : &items[header]);
        place.field_file = place.file;
        return place;
    }
    // A section that only paths write ("a/b = 1", "[a/b]"): after the last line that writes into it
    // from a block enclosing it, with a path from that block.
    for (std::size_t f = files.size(); f-- > 0;) {
        const auto& items = files[f].items();
        for (std::size_t i = items.size(); i-- > 0;) {
            const SyntaxItem& item = items[i];
            if (item.kind != ItemKind::Field && item.kind != ItemKind::SectionHeader) {
                continue;
            }
            const std::string written = files[f].effective_path(item);
            const std::string& block = files[f].block_path(item);
            bool writes_into = within(written, parent_path) && written != parent_path;
            bool enclosing = block.empty() || within(parent_path, block);
            if (!writes_into || !enclosing || block == parent_path) {
                continue;
            }
            std::size_t last = i;
            if (item.kind == ItemKind::SectionHeader) {
                std::size_t end = state.block_end(f, i);
                last = end == npos ? items.size() - 1 : end;
            }
            place.file = f;
            place.offset = items[last].span.end;
            place.block_path = block;
            place.indent = starts_line(files[f], item) ? std::string(files[f].slice(files[f].indent(item))) : "";
            place.field_like = nearby_field(files[f], i, block);
            place.line_end = line_end_of(files[f], &items[last]);
            place.field_file = f;
            return place;
        }
    }
    throw Error("no line of the files writes the section '" + parent_path + "'");
}

// The path of the nearest section above `target` that exists ("" for the top level); the names of the
// sections missing between it and `target` go into `missing`, outermost first.
std::string nearest_existing_section(const Node& root, const std::string& target, std::vector<std::string>& missing) {
    std::string parent_path = parent_of(target);
    while (!parent_path.empty() && root.find(parent_path) == nullptr) {
        missing.insert(missing.begin(), last_of(parent_path));
        parent_path = parent_of(parent_path);
    }
    return parent_path;
}

// The text that goes in at `place`: the headers of the sections `missing` below the section at
// `parent_path`, one level deeper each (the first carrying the path from the block it is written in),
// `inner` lines (already indented for the innermost level), and their ends; a line ending first when
// the place is not at the start of a line.
std::string new_lines(const Place& place, const std::string& file_text, const std::string& parent_path,
                      const std::vector<std::string>& missing,
                      const std::function<std::string(const std::string& indent)>& inner) {
    const std::string unit = "  ";
    std::vector<std::string> indents;
    std::string indent = place.indent;
    for (std::size_t i = 0; i < missing.size(); ++i) {
        indents.push_back(indent);
        indent += unit;
    }
    std::string text;
    if (place.offset > 0 && file_text[place.offset - 1] != '\n') {
        text = place.line_end;
    }
    for (std::size_t i = 0; i < missing.size(); ++i) {
        std::string name = i == 0 ? relative_path(join_path(parent_path, missing[i]), place.block_path) : missing[i];
        text += indents[i] + "[" + name + "]" + place.line_end;
    }
    text += inner(indent);
    for (std::size_t i = missing.size(); i-- > 0;) {
        text += indents[i] + "[]" + place.line_end;
    }
    return text;
}

}  // namespace

void SourceDocument::add(const std::string& path, const Value& value, const std::string& before,
                         const std::string& after) {
    std::string target = normal_path(path);
    std::string name = last_of(target);
    check_name(name);
    std::string value_text = to_qel_text(value);
    ReadBack expected = read_back(value_text);
    const Node& root = tree();
    if (root.find(target) != nullptr && !target.empty()) {
        throw Error("'" + target + "' already exists");
    }
    // The sections missing below the nearest one that exists are written as new blocks.
    std::vector<std::string> missing;
    std::string parent_path = nearest_existing_section(root, target, missing);
    const Node* parent = parent_path.empty() ? &root : root.find(parent_path);
    if (parent->type() == NodeType::Field) {
        throw Error("'" + parent_path + "' is a parameter, not a section", parent);
    }
    if (!missing.empty() && !(before.empty() && after.empty())) {
        throw Error("'" + parent_of(target) + "' does not exist: there is no item to place '" + name + "' by");
    }
    Place place = place_in(*this, *_state, *parent, parent_path, before, after);
    const SourceFile& file = _state->files[place.file];
    const SourceFile& like_file = _state->files[place.field_file];
    std::string written_name = relative_path(join_path(parent_path, name), place.block_path);
    std::string text = new_lines(place, file.text(), parent_path, missing, [&](const std::string& indent) {
        return indent + field_text(missing.empty() ? written_name : name, value_text, &like_file, place.field_like) +
               place.line_end;
    });
    SourceEdit edit(*_state);
    edit.replace(place.file, {place.offset, place.offset}, text);
    edit.commit([&](const Node& root_after) {
        const Node* field = root_after.find(target);
        if (field == nullptr || field->type() != NodeType::Field ||
            static_cast<const Field*>(field)->raw_val() != expected.raw) {
            throw Error("the new parameter '" + target + "' does not read back as written");
        }
    });
}

void SourceDocument::add_section(const std::string& path, const std::string& before, const std::string& after) {
    std::string target = normal_path(path);
    if (target.empty()) {
        throw Error("a new section needs a name");
    }
    for (const std::string& part : components(target)) {
        check_name(part);
    }
    const Node& root = tree();
    if (root.find(target) != nullptr) {
        throw Error("'" + target + "' already exists");
    }
    std::vector<std::string> missing{last_of(target)};
    std::string parent_path = nearest_existing_section(root, target, missing);
    const Node* parent = parent_path.empty() ? &root : root.find(parent_path);
    if (parent->type() == NodeType::Field) {
        throw Error("'" + parent_path + "' is a parameter, not a section", parent);
    }
    if (missing.size() > 1 && !(before.empty() && after.empty())) {
        throw Error("'" + parent_of(target) + "' does not exist: there is no item to place '" + last_of(target) +
                    "' by");
    }
    Place place = place_in(*this, *_state, *parent, parent_path, before, after);
    const SourceFile& file = _state->files[place.file];
    std::string text =
        new_lines(place, file.text(), parent_path, missing, [](const std::string&) { return std::string(); });
    SourceEdit edit(*_state);
    edit.replace(place.file, {place.offset, place.offset}, text);
    edit.commit([&](const Node& root_after) {
        const Node* section = root_after.find(target);
        if (section == nullptr || section->type() != NodeType::Section) {
            throw Error("the new section '" + target + "' does not read back as written");
        }
    });
}

void SourceDocument::add_comment(const std::string& section_path, const std::string& text,
                                 const std::string& before, const std::string& after) {
    if (text.find_first_of("\r\n") != std::string::npos) {
        throw Error("a comment is one line: '" + text + "' holds a line break");
    }
    std::string parent_path = normal_path(section_path);
    const Node& root = tree();
    const Node* parent = parent_path.empty() ? &root : root.find(parent_path);
    if (parent == nullptr || parent->type() == NodeType::Field) {
        throw Error("no section '" + parent_path + "'");
    }
    Place place = place_in(*this, *_state, *parent, parent_path, before, after);
    const SourceFile& file = _state->files[place.file];
    std::string line = new_lines(place, file.text(), parent_path, {}, [&](const std::string& indent) {
        return indent + (text.compare(0, 1, "#") == 0 ? text : "# " + text) + place.line_end;
    });
    SourceEdit edit(*_state);
    edit.replace(place.file, {place.offset, place.offset}, line);
    edit.commit([](const Node&) {});
}

void SourceDocument::remove(const std::string& path) {
    std::string target = normal_path(path);
    require(tree(), target);
    SourceEdit edit(*_state);
    for (std::size_t f = 0; f < _state->files.size(); ++f) {
        const SourceFile& file = _state->files[f];
        const auto& items = file.items();
        // Items `first` to `last` go; when something stays before them on their line, so does the
        // line ending, or the next line would join that one.
        auto remove_items = [&](std::size_t first, std::size_t last) {
            Span span(items[first].span.begin, items[last].span.end);
            if (span.begin > 0 && file.text()[span.begin - 1] != '\n' && !file.line_end(items[last]).empty()) {
                span.end = file.line_end(items[last]).begin;
            }
            edit.replace(f, span, {});
        };
        for (std::size_t i = 0; i < items.size(); ++i) {
            const SyntaxItem& item = items[i];
            if ((item.kind != ItemKind::Field && item.kind != ItemKind::SectionHeader) ||
                !within(file.effective_path(item), target)) {
                continue;
            }
            if (item.kind == ItemKind::SectionHeader) {
                std::size_t end = _state->block_end(f, i);
                std::size_t last = end == npos ? items.size() - 1 : end;
                remove_items(i, last);
                i = last;
            } else {
                remove_items(i, i);
            }
        }
    }
    edit.commit([&](const Node& root_after) {
        if (root_after.find(target) != nullptr) {
            throw Error("'" + target + "' is still written after its lines were removed");
        }
    });
}

void SourceDocument::rename(const std::string& path, const std::string& new_name) {
    quarl_detail::Renaming plan = quarl_detail::plan_renaming(*this, path, new_name);
    SourceEdit edit(*_state);
    for (const NameOccurrence& name : plan.names) {
        // The lines that write the target; the expressions that look it up stay as written.
        if (name.kind != NameOccurrence::Kind::Reference) {
            edit.replace(static_cast<std::size_t>(name.file - _state->files.data()), name.span, new_name);
        }
    }
    edit.commit([&](const Node& root_after) {
        const Node* moved = root_after.find(plan.renamed);
        if (moved == nullptr || moved->type() != plan.type) {
            throw Error("'" + plan.target + "' does not read back as '" + plan.renamed + "' after renaming");
        }
    });
}

}  // namespace quarl
