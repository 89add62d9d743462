// Edits of the document as written: values set, sections added, items removed and renamed. Each
// changes spans of the texts through a SourceEdit, which reads the files again and checks the new
// effective tree, and takes the change back whole when the edit does not read back as asked.
#include "quarl/source.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "lexical_rules.h"
#include "parse_driver.h"
#include "paths.h"
#include "path_suggestion.h"
#include "source_names.h"
#include "source_state.h"
#include "quarl/path_lookup.h"
#include "quarl/value_kind.h"

namespace quarl {


using quarl_detail::components;
using quarl_detail::join_path;
using quarl_detail::last_part;
using quarl_detail::normal_path;
using quarl_detail::npos;
using quarl_detail::relative_path;
using quarl_detail::within;

namespace {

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
    if (parsed && driver.root() != nullptr && driver.include_count() == 0) {
        std::vector<const Node*> children = static_cast<const Node&>(*driver.root()).children();
        if (children.size() == 1 && children[0]->type() == NodeType::Field && children[0]->path() == "x") {
            const auto& field = static_cast<const Field&>(*children[0]);
            return {field.raw_val(), field.is_verbatim()};
        }
    }
    throw Error("value text '" + text + "' does not read back as one value");
}

}  // namespace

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

// Where the text of `item` begins for an edit: a byte-order mark, which the first item's span holds,
// stays at the start of the file when that item is removed or something is put before it.
std::size_t edit_begin(const SourceFile& file, const SyntaxItem& item) {
    return item.span.begin == 0 ? quarl_detail::byte_order_mark_size(file.text()) : item.span.begin;
}

// Whether `offset` of `text` is where a line begins (just after a byte-order mark, for the first).
bool line_starts_at(const std::string& text, std::size_t offset) {
    return offset == 0 || offset == quarl_detail::byte_order_mark_size(text) || text[offset - 1] == '\n';
}

bool starts_line(const SourceFile& file, const SyntaxItem& item) { return line_starts_at(file.text(), edit_begin(file, item)); }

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

// ---- Edits --------------------------------------------------------------------------------------

namespace {

const Node& require(const Node& root, const std::string& path) {
    const Node* node = node_at(root, path);
    if (node == nullptr || path.empty()) {
        throw quarl_detail::missing_path_error(root, path, "no parameter or section '" + path + "'");
    }
    return *node;
}

// As require, and refusing a path that names more than one place (two sections of one name), naming
// each: an assignment must not pick one of them unseen.
const Node& require_one_place(const Node& root, const std::string& path) {
    one_node_at(root, path);
    return require(root, path);
}

// The first section `path` names (a field of the same name before it is passed by); null when none.
const Node* section_at(const Node& root, const std::string& path) {
    for (const Node* node : nodes_at(root, path)) {
        if (node->type() != NodeType::Field) {
            return node;
        }
    }
    return nullptr;
}

// The section at `parent_path`, which exists, for something new in it: refused when it is a parameter.
const Node& section_for_addition(const Node& root, const std::string& parent_path) {
    if (parent_path.empty()) {
        return root;
    }
    const Node* section = section_at(root, parent_path);
    if (section == nullptr) {
        const Node& field = require(root, parent_path);
        throw Error("'" + parent_path + "' is a parameter, not a section", &field);
    }
    return *section;
}

// The path of `node` as the lines of the files write it (no occurrence indices): "" for the top.
std::string written_path(const Node& root, const Node& node) { return &node == &root ? std::string() : node.fullpath(); }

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
        const Node* field = node_at(root, path);
        if (field == nullptr || field->type() != NodeType::Field ||
            static_cast<const Field*>(field)->raw_val() != expected.raw ||
            static_cast<const Field*>(field)->is_verbatim() != expected.verbatim) {
            throw Error("value text '" + value_text + "' does not read back as itself at '" + path + "'");
        }
    });
}

void SourceDocument::assign(const std::string& path, const Value& value, bool retype) {
    assign_raw(path, to_qel_text(value), retype);
}

void SourceDocument::assign_raw(const std::string& path, const std::string& value_text, bool retype) {
    const Node& node = require_one_place(tree(), path);
    if (node.type() != NodeType::Field) {
        throw Error("'" + path + "' is a section, not a parameter", &node);
    }
    std::optional<Origin> where = origin(node);
    if (!where) {
        throw Error("no line of the files writes the parameter '" + path + "'", &node);
    }
    const SourceFile& file = *where->file;
    const Span value = file.items()[where->item].value;
    const std::size_t line_start = file.text().rfind('\n', value.begin == 0 ? 0 : value.begin - 1);
    const std::size_t column = line_start == std::string::npos ? value.begin : value.begin - line_start - 1;
    set_raw(path, kind_kept_text(static_cast<const Field&>(node), path, file.slice(value), column, value_text, retype));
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
            place.offset = edit_begin(file, item);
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
    std::string parent_path = quarl_detail::parent_path(target);
    while (!parent_path.empty() && node_at(root, parent_path) == nullptr) {
        missing.insert(missing.begin(), last_part(parent_path));
        parent_path = quarl_detail::parent_path(parent_path);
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
    if (!line_starts_at(file_text, place.offset)) {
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
    add_raw(path, to_qel_text(value), before, after);
}

void SourceDocument::add_raw(const std::string& path, const std::string& value_text, const std::string& before,
                             const std::string& after) {
    std::string target = normal_path(path);
    std::string name = last_part(target);
    check_name(name);
    ReadBack expected = read_back(value_text);
    const Node& root = tree();
    if (node_at(root, target) != nullptr && !target.empty()) {
        throw Error("'" + target + "' already exists");
    }
    // The sections missing below the nearest one that exists are written as new blocks.
    std::vector<std::string> missing;
    const std::string parent_path = nearest_existing_section(root, target, missing);
    const Node* parent = &section_for_addition(root, parent_path);
    if (!missing.empty() && !(before.empty() && after.empty())) {
        throw Error("'" + quarl_detail::parent_path(target) + "' does not exist: there is no item to place '" + name + "' by");
    }
    const std::string parent_written = written_path(root, *parent);
    Place place = place_in(*this, *_state, *parent, parent_written, before, after);
    const SourceFile& file = _state->files[place.file];
    const SourceFile& like_file = _state->files[place.field_file];
    std::string written_name = relative_path(join_path(parent_written, name), place.block_path);
    std::string text = new_lines(place, file.text(), parent_written, missing, [&](const std::string& indent) {
        return indent + field_text(missing.empty() ? written_name : name, value_text, &like_file, place.field_like) +
               place.line_end;
    });
    SourceEdit edit(*_state);
    edit.replace(place.file, {place.offset, place.offset}, text);
    edit.commit([&](const Node& root_after) {
        const Node* field = node_at(root_after, target);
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
    if (node_at(root, target) != nullptr) {
        throw Error("'" + target + "' already exists");
    }
    std::vector<std::string> missing{last_part(target)};
    const std::string parent_path = nearest_existing_section(root, target, missing);
    const Node* parent = &section_for_addition(root, parent_path);
    if (missing.size() > 1 && !(before.empty() && after.empty())) {
        throw Error("'" + quarl_detail::parent_path(target) + "' does not exist: there is no item to place '" + last_part(target) +
                    "' by");
    }
    const std::string parent_written = written_path(root, *parent);
    Place place = place_in(*this, *_state, *parent, parent_written, before, after);
    const SourceFile& file = _state->files[place.file];
    std::string text =
        new_lines(place, file.text(), parent_written, missing, [](const std::string&) { return std::string(); });
    SourceEdit edit(*_state);
    edit.replace(place.file, {place.offset, place.offset}, text);
    edit.commit([&](const Node& root_after) {
        const Node* section = node_at(root_after, target);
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
    const Node* parent = parent_path.empty() ? &root : section_at(root, parent_path);
    if (parent == nullptr) {
        throw Error("no section '" + parent_path + "'");
    }
    const std::string parent_written = written_path(root, *parent);
    Place place = place_in(*this, *_state, *parent, parent_written, before, after);
    const SourceFile& file = _state->files[place.file];
    std::string line = new_lines(place, file.text(), parent_written, {}, [&](const std::string& indent) {
        return indent + (text.compare(0, 1, "#") == 0 ? text : "# " + text) + place.line_end;
    });
    SourceEdit edit(*_state);
    edit.replace(place.file, {place.offset, place.offset}, line);
    edit.commit([](const Node&) {});
}

void SourceDocument::remove(const std::string& path) {
    std::string target = normal_path(path);
    const Node& node = require(tree(), target);
    SourceEdit edit(*_state);
    // Items `first` to `last` of file `f` go (a header's whole block when `first` is a header); when
    // something stays before them on their line, so does the line ending, or the next line would
    // join that one.
    auto remove_items = [&](std::size_t f, std::size_t first) {
        const SourceFile& file = _state->files[f];
        const auto& items = file.items();
        std::size_t last = first;
        if (items[first].kind == ItemKind::SectionHeader) {
            std::size_t end = _state->block_end(f, first);
            last = end == npos ? items.size() - 1 : end;
        }
        Span span(edit_begin(file, items[first]), items[last].span.end);
        if (!line_starts_at(file.text(), span.begin) && !file.line_end(items[last]).empty()) {
            span.end = file.line_end(items[last]).begin;
        }
        edit.replace(f, span, {});
        return last;
    };
    if (target.find('[') != std::string::npos) {
        // One occurrence of a repeated name: the lines that wrote that node alone.
        std::optional<Origin> where = origin(node);
        if (!where) {
            throw Error("no line of the files writes '" + target + "'", &node);
        }
        const std::string written = node.fullpath();
        const std::size_t places = nodes_at(tree(), written).size();
        remove_items(static_cast<std::size_t>(where->file - _state->files.data()), where->item);
        edit.commit([&](const Node& root_after) {
            if (nodes_at(root_after, written).size() != places - 1) {
                throw Error("'" + target + "' is still written after its lines were removed");
            }
        });
        return;
    }
    for (std::size_t f = 0; f < _state->files.size(); ++f) {
        const SourceFile& file = _state->files[f];
        const auto& items = file.items();
        for (std::size_t i = 0; i < items.size(); ++i) {
            const SyntaxItem& item = items[i];
            if ((item.kind == ItemKind::Field || item.kind == ItemKind::SectionHeader) &&
                within(file.effective_path(item), target)) {
                i = remove_items(f, i);
            }
        }
    }
    edit.commit([&](const Node& root_after) {
        if (node_at(root_after, target) != nullptr) {
            throw Error("'" + target + "' is still written after its lines were removed");
        }
    });
}

void SourceDocument::rename(const std::string& path, const std::string& new_name) {
    quarl_detail::Renaming plan = quarl_detail::plan_renaming(*this, _state->name_index(), path, new_name);
    SourceEdit edit(*_state);
    for (const NameOccurrence& name : plan.names) {
        edit.replace(static_cast<std::size_t>(name.file - _state->files.data()), name.span, new_name);
    }
    edit.commit([&](const Node& root_after) {
        const Node* moved = node_at(root_after, plan.renamed);
        if (moved == nullptr || moved->type() != plan.type) {
            throw Error("'" + plan.target + "' does not read back as '" + plan.renamed + "' after renaming");
        }
    });
}

}  // namespace quarl
