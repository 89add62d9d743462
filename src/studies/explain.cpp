// Explaining a value: the lines that wrote it are the fields of the document model's files whose
// effective path is the one asked for, in the order the include walk splices them; the field that
// took effect, and the fields of other sections of the same name, are told apart by where they
// were written.
#include "quarl/explain.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>

#include "brace_detail.h"
#include "name_index.h"
#include "paths.h"
#include "read_tracking.h"
#include "typed_view.h"
#include "path_suggestion.h"
#include "quarl/brace.h"
#include "quarl/json.h"
#include "quarl/path_lookup.h"

namespace quarl {

namespace {

// The lines of the document that write `path`, in the order the include walk splices them: the main
// file (with its pre and post lines) and, at each include line, the file it names, from the files
// the document model holds.
std::vector<Explanation::Write> writes_in_document_order(const LoadedDocument& document, const std::string& path) {
    struct Open {
        const SourceFile* file;
        std::string context;
        std::size_t next;
    };
    const SourceDocument& source = document.source();
    std::vector<Explanation::Write> writes;
    std::vector<Open> stack{{&source.files().front(), {}, 0}};
    while (!stack.empty()) {
        Open& top = stack.back();
        const SourceFile& file = *top.file;
        if (top.next == file.items().size()) {
            stack.pop_back();
            continue;
        }
        const std::size_t index = top.next++;
        const SyntaxItem& item = file.items()[index];
        if (item.kind == ItemKind::Include) {
            // The tree was settled, so every include was read and none runs in a cycle.
            std::string context = quarl_detail::join_path(top.context, quarl_detail::own_block_path(file, item));
            stack.push_back({&source.file(source.include_target(file, index)), std::move(context), 0});
            continue;
        }
        if (item.kind != ItemKind::Field ||
            quarl_detail::join_path(quarl_detail::join_path(top.context, quarl_detail::own_block_path(file, item)),
                                    std::string(file.slice(item.name))) != path) {
            continue;
        }
        writes.push_back({document.written_at(file, item), std::string(file.slice(file.op(item))),
                          std::string(file.slice(item.value))});
    }
    return writes;
}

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
    explanation.writes = writes_of(field, writes_in_document_order(document, quarl_detail::normal_path(written)), document, written);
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
