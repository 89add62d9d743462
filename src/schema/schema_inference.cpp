/*
 * Learns a JSON Schema from example documents in two passes. The first walks each root and merges
 * what it meets into one tree of records, where all occurrences of a section share a record. The
 * second starts after the last root, because only final totals show which names are required and
 * which strings form an enum. It turns the tree into ordered JSON, and the text is given out once
 * it has loaded as a schema.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include <nlohmann/json.hpp>

#include "read_tracking.h"
#include "typed_view.h"
#include "quarl/brace.h"
#include "quarl/json.h"
#include "quarl/node.h"
#include "quarl/schema.h"

namespace quarl {

namespace {

using nlohmann::ordered_json;
using quarl_detail::TypedNumber;
using quarl_detail::TypedValue;

// A field's strings become an enum when there are at most this many and some of them repeat.
constexpr std::size_t kMaxEnumValues = 8;
// Learning follows sections by recursion; deeper documents are refused.
constexpr int kMaxLearntDepth = 200;

// Text that JSON can hold as it is: an enum or a description of other bytes would not match them.
bool is_utf8(const std::string& text) {
    try {
        ordered_json(text).dump();
        return true;
    } catch (const ordered_json::type_error&) {
        return false;
    }
}

// `schema` with `key` first among its members.
// Members are moved, not copied: a section's schema holds all the schemas below it.
ordered_json with_first(const char* key, ordered_json value, ordered_json schema) {
    // ordered_json keeps insertion order, so a new object is built to put a key first. A member of
    // `schema` with the same key would overwrite `value`; callers pass a key it lacks.
    ordered_json out = ordered_json::object();
    out[key] = std::move(value);
    for (auto& [name, member] : schema.get_ref<ordered_json::object_t&>()) {
        out[name] = std::move(member);
    }
    return out;
}

// What the values of one field looked like across the documents.
struct FieldSeen {
    // The kind flags only turn on, so a field that is 3 in one document and "x" in another gets
    // both types. lowest and highest mean nothing until `numbers` is true.
    bool boolean = false, integer = false, real = false, string = false, list = false, rows = false;
    bool list_real = false, rows_real = false;
    bool numbers = false, integers_only = true;
    double lowest = 0, highest = 0;
    std::vector<std::string> strings;   // distinct, up to one more than an enum may hold
    std::size_t string_count = 0;
    bool strings_utf8 = true;

    // Plain numbers, list elements and row elements share one range. The first number sets both
    // ends; otherwise the initial 0 would turn 5 and 7 into 0 to 7.
    void number(const TypedNumber& n) {
        double value = n.is_integer ? static_cast<double>(n.integer) : n.real;
        lowest = numbers ? std::min(lowest, value) : value;
        highest = numbers ? std::max(highest, value) : value;
        numbers = true;
        integers_only = integers_only && n.is_integer;
    }

    void add(const TypedValue& value) {
        switch (value.kind) {
            case TypedValue::Kind::Boolean:
                boolean = true;
                return;
            case TypedValue::Kind::Number:
                (value.number.is_integer ? integer : real) = true;
                number(value.number);
                return;
            case TypedValue::Kind::List:
                list = true;
                for (const TypedNumber& n : value.list) {
                    list_real = list_real || !n.is_integer;
                    number(n);
                }
                return;
            case TypedValue::Kind::Rows:
                rows = true;
                for (const auto& row : value.rows) {
                    for (const TypedNumber& n : row) {
                        rows_real = rows_real || !n.is_integer;
                        number(n);
                    }
                }
                return;
            case TypedValue::Kind::String:
                break;
        }
        string = true;
        ++string_count;
        strings_utf8 = strings_utf8 && is_utf8(value.text);
        // A ninth distinct string is still stored, as the mark of overflow: field_schema then
        // finds 9 values against a limit of 8 and writes no enum. After that, strings are only
        // counted.
        if (strings.size() <= kMaxEnumValues && std::find(strings.begin(), strings.end(), value.text) == strings.end()) {
            strings.push_back(value.text);
        }
    }
};

struct SectionSeen;

// One name within a section (or the document): as what it occurred and in how many of the section's
// occurrences.
struct NameSeen {
    // Counts containers, not uses: a name written twice in one section adds 1 here and sets
    // `repeated`. Both `field` and `section` are set when a name is used both ways.
    std::size_t present = 0;
    bool repeated = false;
    std::unique_ptr<FieldSeen> field;
    std::unique_ptr<SectionSeen> section;
    std::string description;
};

// The map sorts its keys, so `order` keeps them by first appearance. Each key stands there exactly
// once, and section_schema relies on that.
struct SectionSeen {
    std::size_t occurrences = 0;
    std::vector<std::string> order;
    std::map<std::string, NameSeen> names;
};

// The comment lines written directly above `children[index]`, without their '#', joined by spaces.
// A "#:" line is a directive, not a description.
std::string comment_above(const std::vector<const Node*>& children, std::size_t index) {
    std::string text;
    int line = children[index]->line();
    for (std::size_t i = index; i-- > 0;) {
        const Node* before = children[i];
        if (before->type() != NodeType::Comment || static_cast<const Comment*>(before)->is_inline() ||
            before->line() != line - 1 || before->filename() != children[index]->filename()) {
            break;
        }
        std::string words = static_cast<const Comment*>(before)->text();
        if (words.rfind("#:", 0) == 0) {
            break;
        }
        words.erase(0, words.find_first_not_of("# \t"));
        words.erase(words.find_last_not_of(" \t\r") + 1);
        // Lines are met bottom up, so each goes in front; an empty one adds no space.
        text = words + (text.empty() || words.empty() ? "" : " ") + text;
        line = before->line();
    }
    return text;
}

// Merges one occurrence of a section, or a whole document, into a record that may already hold
// earlier ones, so nothing is reset. A root has depth 0; depth 200 is accepted and 201 throws.
void learn(const Node& container, SectionSeen& seen, int depth) {
    if (depth > kMaxLearntDepth) {
        throw Error("sections nested more than " + std::to_string(kMaxLearntDepth) + " deep: no schema is learnt",
                    &container);
    }
    ++seen.occurrences;
    std::vector<const Node*> children = container.children();
    // Local to the call: the same name in two documents is not a repeat.
    std::map<std::string, std::size_t> counts;
    for (std::size_t i = 0; i < children.size(); ++i) {
        const Node* child = children[i];
        if (child->type() != NodeType::Section && child->type() != NodeType::Field) {
            continue;
        }
        std::string name = child->path();
        auto [it, first] = seen.names.try_emplace(name);
        NameSeen& entry = it->second;
        if (first) {
            seen.order.push_back(name);
        }
        if (++counts[name] == 1) {
            ++entry.present;
        } else {
            entry.repeated = true;
        }
        if (entry.description.empty()) {
            entry.description = comment_above(children, i);
        }
        if (child->type() == NodeType::Section) {
            if (!entry.section) {
                entry.section = std::make_unique<SectionSeen>();
            }
            learn(*child, *entry.section, depth + 1);
        } else {
            if (!entry.field) {
                entry.field = std::make_unique<FieldSeen>();
            }
            entry.field->add(quarl_detail::typed_value(static_cast<const Field&>(*child)));
        }
    }
}

std::string number_text(double value, bool integer) {
    // Below 9e15 a double holds whole numbers exactly (2^53 is about 9.007e15), so the cast loses
    // nothing.
    return integer && std::fabs(value) < 9e15 ? std::to_string(static_cast<long long>(value)) : json_number(value);
}

// Also appends the observed range to the caller's `description`, so name_schema must write that
// text after this call: "Retries" with 1 and 5 seen becomes "Retries (seen: 1 to 5)".
ordered_json field_schema(const FieldSeen& seen, std::string& description) {
    ordered_json types = ordered_json::array();
    if (seen.boolean) {
        types.push_back("boolean");
    }
    if (seen.real) {
        types.push_back("number");
    } else if (seen.integer) {
        types.push_back("integer");
    }
    if (seen.string) {
        types.push_back("string");
    }
    ordered_json schema = ordered_json::object();
    if (seen.list || seen.rows) {
        types.push_back("array");
        ordered_json list_item = {{"type", seen.list_real ? "number" : "integer"}};
        ordered_json row_item = {{"type", "array"}, {"items", {{"type", seen.rows_real ? "number" : "integer"}}}};
        // One items schema must fit both forms: an element may be a number or an array, and the
        // inner items constrains only the arrays. A real in either form makes both number.
        if (seen.list && seen.rows) {
            std::string element = seen.list_real || seen.rows_real ? "number" : "integer";
            schema["items"] = {{"type", {element, "array"}}, {"items", {{"type", element}}}};
        } else {
            schema["items"] = seen.list ? list_item : row_item;
        }
    }
    schema = with_first("type", types.size() == 1 ? types[0] : types, std::move(schema));
    bool only_strings = types.size() == 1 && seen.string;
    // More occurrences than distinct values means that something repeated: a, b, a counts 3
    // against 2 and gives an enum, while a, b, c gives none.
    if (only_strings && seen.strings_utf8 && seen.strings.size() <= kMaxEnumValues &&
        seen.string_count > seen.strings.size()) {
        schema["enum"] = seen.strings;
    }
    if (seen.numbers) {
        std::string range = seen.lowest == seen.highest
                                ? number_text(seen.lowest, seen.integers_only)
                                : number_text(seen.lowest, seen.integers_only) + " to " +
                                      number_text(seen.highest, seen.integers_only);
        description += (description.empty() ? "" : " ") + std::string("(seen: ") + range + ")";
    }
    return schema;
}

ordered_json section_schema(const SectionSeen& seen);

ordered_json name_schema(const NameSeen& seen) {
    std::string description = seen.description;
    ordered_json schema;
    if (seen.field && seen.section) {
        schema = {{"anyOf", {field_schema(*seen.field, description), section_schema(*seen.section)}}};
    } else if (seen.field) {
        schema = field_schema(*seen.field, description);
    } else {
        schema = section_schema(*seen.section);
    }
    if (seen.repeated) {
        // A repeated name is validated as an array of its values, a single use as the bare value,
        // so both are allowed.
        schema = {{"anyOf", {schema, {{"type", "array"}, {"items", schema}}}}};
    }
    if (!description.empty() && is_utf8(description)) {
        schema = with_first("description", description, std::move(schema));
    }
    return schema;
}

ordered_json section_schema(const SectionSeen& seen) {
    ordered_json properties = ordered_json::object();
    ordered_json required = ordered_json::array();
    // The names are distinct: appended in order without ordered_map's search for an existing key.
    auto& members = static_cast<std::vector<std::pair<const std::string, ordered_json>>&>(
        properties.get_ref<ordered_json::object_t&>());
    members.reserve(seen.order.size());
    for (const std::string& name : seen.order) {
        const NameSeen& entry = seen.names.at(name);
        members.emplace_back(name, name_schema(entry));
        // Required means present in each occurrence: 3 of 3 qualifies, 2 of 3 leaves the name
        // optional.
        if (entry.present == seen.occurrences) {
            required.push_back(name);
        }
    }
    ordered_json schema = ordered_json::object();
    schema["type"] = "object";
    schema["properties"] = std::move(properties);
    if (!required.empty()) {
        schema["required"] = std::move(required);
    }
    schema["additionalProperties"] = false;
    return schema;
}

}  // namespace

std::string infer_schema(const std::vector<const Node*>& roots) {
    quarl_detail::UntrackedReads untracked;
    SharedExpansions shared;
    SectionSeen top;
    for (const Node* root : roots) {
        // With no roots the record stays empty, and the schema admits only an empty object.
        learn(*root, top, 0);
    }
    ordered_json schema = with_first("$schema", "https://json-schema.org/draft/2020-12/schema", section_schema(top));
    // Unlike descriptions and enum values, names were not checked for UTF-8; bad bytes are
    // replaced, where a strict dump would throw.
    std::string text = schema.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
    // Deeply nested sections (repeated ones most) can nest the schema deeper than a schema may be;
    // what is learnt is given out only when it loads.
    try {
        Schema::from_text(text, "learnt schema");
    } catch (const Error& error) {
        throw Error("no schema is learnt: " + error.messages().front().message);
    }
    return text;
}

}  // namespace quarl
