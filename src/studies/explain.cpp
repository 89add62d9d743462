// Explaining a value: the lines that wrote it are found by reading each file of the document into
// syntax items (as the source-preserving view does) and keeping the fields whose effective path is
// the one asked for, in the order the parse splices them: pre lines, the main file with each included
// file at its include line, then post lines.
#include "quarl/explain.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>

#include "brace_detail.h"
#include "include_texts.h"
#include "paths.h"
#include "read_tracking.h"
#include "source_reading.h"
#include "typed_view.h"
#include "path_suggestion.h"
#include "quarl/brace.h"
#include "quarl/json.h"
#include "quarl/path_lookup.h"

namespace quarl {

namespace {

namespace fs = std::filesystem;
using quarl_detail::FileReading;

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += (i ? "\n" : "") + lines[i];
    }
    return text;
}

class WriteFinder {
public:
    WriteFinder(const LoadedDocument& document, std::string path)
        : _document(document), _path(quarl_detail::normal_path(path)) {}

    std::vector<Explanation::Write> find() {
        collect_lines(_document.pre(), WrittenAt::Place::Pre);
        collect_files();
        collect_lines(_document.post(), WrittenAt::Place::Post);
        return std::move(_writes);
    }

private:
    // Item `index` of `reading` of `text`, whose items land under `context`, when it writes the path.
    void collect(const FileReading& reading, const std::string& text, const std::string& context, std::size_t index,
                 WrittenAt::Place place, const fs::path& file) {
        const SyntaxItem& item = reading.items[index];
        if (item.kind != ItemKind::Field) {
            return;
        }
        auto slice = [&](Span span) { return text.substr(span.begin, span.size()); };
        if (quarl_detail::join_path(quarl_detail::block_path(reading.blocks, item.block, text, context), slice(item.name)) != _path) {
            return;
        }
        _writes.push_back({WrittenAt{place, file, item.line, item.column}, slice(quarl_detail::item_op(text, item)), slice(item.value)});
    }

    void collect_lines(const std::vector<std::string>& lines, WrittenAt::Place place) {
        if (lines.empty()) {
            return;
        }
        std::string text = joined(lines);
        FileReading reading = quarl_detail::read_items({}, text, quarl_detail::ReadingKeeps::without_tree());
        for (std::size_t i = 0; i < reading.items.size(); ++i) {
            collect(reading, text, {}, i, place, _document.path());
        }
    }

    // The main file and, depth first at each include line, the files it includes.
    void collect_files() {
        struct Open {
            fs::path file;
            std::string text;
            std::string context;
            FileReading reading;
            std::size_t next = 0;
        };
        std::vector<Open> stack;
        stack.push_back({_document.path(), _document.content(), {},
                         quarl_detail::read_items(_document.path(), _document.content(),
                                                  quarl_detail::ReadingKeeps::without_tree()),
                         0});
        while (!stack.empty()) {
            Open& top = stack.back();
            if (top.next == top.reading.items.size()) {
                stack.pop_back();
                continue;
            }
            std::size_t index = top.next++;
            const SyntaxItem& item = top.reading.items[index];
            if (item.kind != ItemKind::Include) {
                collect(top.reading, top.text, top.context, index, WrittenAt::Place::File, top.file);
                continue;
            }
            // The parse has read every include already, so the depth is bounded by its cycle check.
            fs::path resolved = quarl_detail::resolve_include(
                top.file, top.text.substr(item.name.begin, item.name.size()));
            std::string text;
            if (const std::string* held = _document.included_text(resolved)) {
                text = *held;
            } else if (quarl_detail::read_file_text(resolved, text) != quarl_detail::FileRead::ok) {
                throw Error("cannot read included file '" + resolved.string() + "'");
            }
            std::string context = quarl_detail::block_path(top.reading.blocks, item.block, top.text, top.context);
            FileReading reading = quarl_detail::read_items(resolved, text, quarl_detail::ReadingKeeps::without_tree());
            stack.push_back({std::move(resolved), std::move(text), std::move(context), std::move(reading), 0});
        }
    }

    const LoadedDocument& _document;
    std::string _path;
    std::vector<Explanation::Write> _writes;
};

// The fields of `root` at `path`: sections written as headers with the same name stay apart, so
// there is one for each such section the path passes through that holds it.
std::vector<const Node*> fields_at(const Node& root, const std::string& path) {
    std::vector<const Node*> level{&root};
    const std::vector<std::string> names = quarl_detail::split_path(path);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const NodeType wanted = i + 1 == names.size() ? NodeType::Field : NodeType::Section;
        std::vector<const Node*> next;
        for (const Node* container : level) {
            for (const Node* child : container->children(wanted)) {
                if (child->path() == names[i]) {
                    next.push_back(child);
                }
            }
        }
        level = std::move(next);
    }
    return level;
}

bool same_place(const WrittenAt& a, const WrittenAt& b) {
    return a.place == b.place && a.line == b.line && a.column == b.column && a.file == b.file;
}

// The writes of `writes` (every line that writes the path, in document order) that made the value
// of `field`. A line that wrote another field of the same path, one in another section of the same
// name, is that field's: the writes of `field` are those after the last such line and up to its own.
std::vector<Explanation::Write> writes_of(const Field& field, std::vector<Explanation::Write> writes,
                                          const LoadedDocument& document, const std::string& path) {
    const WrittenAt own = document.written_at(field);
    std::vector<WrittenAt> others;
    for (const Node* other : fields_at(document.tree(), path)) {
        if (other != &field) {
            others.push_back(document.written_at(*other));
        }
    }
    const auto is_other = [&](const Explanation::Write& write) {
        return std::any_of(others.begin(), others.end(), [&](const WrittenAt& at) { return same_place(at, write.written_at); });
    };
    const auto last = std::find_if(writes.begin(), writes.end(),
                                   [&](const Explanation::Write& write) { return same_place(write.written_at, own); });
    if (last == writes.end()) {
        return writes;
    }
    auto first = last;
    while (first != writes.begin() && !is_other(*(first - 1))) {
        --first;
    }
    return {std::make_move_iterator(first), std::make_move_iterator(last + 1)};
}

// The names the expressions of `raw` use, each once, in order of appearance: each top-level
// expression is parsed once and its nested expressions walked from the parsed tree.
std::vector<Explanation::Reference> references_of(const std::string& raw, const LoadedDocument& document) {
    std::vector<Explanation::Reference> references;
    std::set<std::pair<std::string, bool>> known;  // (name, is_environment) of each reference listed
    auto add = [&](Explanation::Reference reference) {
        if (known.emplace(reference.name, reference.is_environment).second) {
            references.push_back(std::move(reference));
        }
    };
    auto note = [&](const BraceNode& expression) {
        if (expression.command == "env" && expression.args.size() == 1) {
            Explanation::Reference reference{expression.args[0], true, false, "", {}};
            if (const char* value = std::getenv(reference.name.c_str())) {
                reference.is_set = true;
                reference.value = value;
            }
            add(std::move(reference));
            return;
        }
        std::string name;
        if (expression.command == "replace" && expression.args.size() == 1) {
            name = expression.args[0];
        } else if (expression.command != "raw" && expression.command != "env" && !expression.command.empty() &&
                   expression.args.empty() && expression.nested.empty()) {
            name = expression.command;
        }
        const Node* target = name.empty() ? nullptr : document.tree().find(name);
        if (target != nullptr && target->type() == NodeType::Field) {
            add({name, false, true, Node::_raw_string(target), document.written_at(*target)});
        }
    };
    for (std::size_t at = raw.find("${"); at != std::string::npos; at = raw.find("${", at)) {
        BraceNode top;
        at = quarl_detail::parse_brace_at(raw, at, top);
        std::vector<const BraceNode*> pending{&top};
        while (!pending.empty()) {
            const BraceNode* expression = pending.back();
            pending.pop_back();
            note(*expression);
            for (auto nested = expression->nested.rbegin(); nested != expression->nested.rend(); ++nested) {
                pending.push_back(&*nested);
            }
        }
    }
    return references;
}

const char* type_name(const quarl_detail::TypedValue& value) {
    using Kind = quarl_detail::TypedValue::Kind;
    switch (value.kind) {
        case Kind::Boolean:
            return "boolean";
        case Kind::Number:
            return value.number.is_integer ? "integer" : "float";
        case Kind::List:
            return "list";
        case Kind::Rows:
            return "rows";
        case Kind::String:
            break;
    }
    return "string";
}

}  // namespace

Explanation explain(const LoadedDocument& document, const std::string& path) {
    quarl_detail::UntrackedReads untracked;
    const Node* node = node_at(document.tree(), path);
    if (node == nullptr) {
        throw quarl_detail::missing_path_error(document.tree(), path, "no parameter '" + path + "'");
    }
    if (node->type() != NodeType::Field) {
        throw Error("'" + path + "' is a section, not a parameter", node);
    }
    const auto& field = static_cast<const Field&>(*node);
    // The lines write the path without occurrence indices; which occurrence they wrote is told apart
    // by the field's own place.
    const std::string written = field.fullpath();
    Explanation explanation;
    explanation.path = quarl_detail::normal_path(path);
    explanation.writes = writes_of(field, WriteFinder(document, written).find(), document, written);
    explanation.references = references_of(field.raw_val(), document);
    quarl_detail::TypedValue typed = quarl_detail::typed_value(field);
    explanation.value = typed.text;
    explanation.type = type_name(typed);
    explanation.typed_json = quarl_detail::typed_json(typed);
    return explanation;
}

std::string Explanation::json() const {
    std::string out = "{\n  \"path\": " + json_string(path) + ",\n  \"value\": " + json_string(value) +
                      ",\n  \"type\": \"" + type + "\",\n  \"typed\": " + typed_json + ",\n  \"writes\": [";
    for (std::size_t i = 0; i < writes.size(); ++i) {
        out += (i ? ",\n    " : "\n    ") + std::string("{\"origin\": ") + json_string(writes[i].written_at.str()) +
               ", \"op\": " + json_string(writes[i].op) + ", \"value\": " + json_string(writes[i].value_text) + "}";
    }
    out += writes.empty() ? "],\n  \"references\": [" : "\n  ],\n  \"references\": [";
    for (std::size_t i = 0; i < references.size(); ++i) {
        const Reference& reference = references[i];
        out += (i ? ",\n    " : "\n    ") + std::string("{\"name\": ") + json_string(reference.name) +
               ", \"environment\": " + (reference.is_environment ? "true" : "false") +
               ", \"set\": " + (reference.is_set ? "true" : "false") + ", \"value\": " + json_string(reference.value);
        if (!reference.is_environment) {
            out += ", \"origin\": " + json_string(reference.written_at.str());
        }
        out += '}';
    }
    out += references.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

}  // namespace quarl
