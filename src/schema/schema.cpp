/*
 * Loads a JSON Schema, checks a node tree against it with valijson, and rewords the violations as
 * findings placed in the document. Schema::from_text reads the text, restates it in draft-07
 * terms, compiles its patterns and fills the valijson schema, and any failure on the way is thrown
 * as an Error. Schema::validate runs the validator over a typed JSON view of the tree and passes
 * the results one by one to Reporting, which words, places, deduplicates and sorts them. The
 * lookups by path (description, names_at, subschema) read the schema as written, while validation
 * and its messages read the restated one.
 */
#include "quarl/schema.h"

#include <algorithm>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>

#include <valijson/adapters/nlohmann_json_adapter.hpp>
#include <valijson/schema.hpp>
#include <valijson/schema_parser.hpp>
#include <valijson/validator.hpp>

#include "include_texts.h"
#include "json_reading.h"
#include "read_tracking.h"
#include "schema_dialect.h"
#include "schema_patterns.h"
#include "suggest.h"
#include "typed_json.h"
#include "validator_overrides.h"
#include "quarl/node.h"

namespace quarl {

namespace {

using nlohmann::json;

std::string in_quotes(const std::string& text) { return "'" + text + "'"; }

// How a value of the typed view reads in a message: "the string 'abc'", "the integer 5", "a list".
std::string described(const json& value) {
    switch (value.type()) {
        case json::value_t::string:
            return "the string " + in_quotes(value.get_ref<const std::string&>());
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            return "the integer " + value.dump();
        case json::value_t::number_float:
            return "the number " + value.dump();
        case json::value_t::boolean:
            return std::string("the boolean ") + (value.get<bool>() ? "true" : "false");
        case json::value_t::array:
            // The emptiness test has to come first, since value[0] does not exist in an empty
            // array. The first element alone decides: [[1,2],[3,4]] reads as rows of numbers, []
            // and [1,2] as a list.
            return !value.empty() && value[0].is_array() ? "rows of numbers" : "a list";
        case json::value_t::object:
            return "a section";
        default:
            return "no value";
    }
}

std::string type_name(const json& type) {
    static const std::unordered_map<std::string, std::string> names = {
        {"integer", "an integer"}, {"number", "a number"},  {"string", "a string"}, {"boolean", "a boolean"},
        {"array", "a list"},       {"object", "a section"}, {"null", "null"}};
    // A type that is not a string, or a name missing from the table, is shown as its JSON text.
    // The replace handler keeps dump from throwing on bytes that are not valid UTF-8.
    auto it = type.is_string() ? names.find(type.get<std::string>()) : names.end();
    return it == names.end() ? type.dump(-1, ' ', false, json::error_handler_t::replace) : it->second;
}

// Strings get single quotes and other values their compact JSON text, so the string 5 reads '5'
// and the number reads 5.
std::string value_text(const json& value) {
    return value.is_string() ? in_quotes(value.get_ref<const std::string&>())
                             : value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The schema (after "$ref"s) that applies to the value at `tokens` when one plain path of
// properties, additionalProperties and items leads there; null when another way (allOf, anyOf,
// patternProperties, ...) decides. Used only to word messages; the validator decides what is valid.
const json* subschema_at(const json& root, const json& instance, const std::vector<std::string>& tokens) {
    // Follows a chain of "$ref"s to the schema they end in. Anything without keywords to quote,
    // such as true or false, becomes null, so the caller has one case to test.
    auto follow = [&root](const json* schema) -> const json* {
        for (int hops = 0; schema != nullptr && schema->is_object() && schema->contains("$ref"); ++hops) {
            const std::string& target = (*schema)["$ref"].get_ref<const std::string&>();
            // The hop limit ends a chain that never reaches a schema without "$ref". Keywords
            // beside "$ref" mean that more than one schema applies, so no single one can be named.
            if (hops == 32 || schema->size() > 1) {
                return nullptr;
            }
            try {
                // Dropping the '#' leaves a JSON pointer: "#/$defs/a" becomes "/$defs/a", and "#"
                // alone becomes the pointer to the whole schema. A target that is no pointer, or
                // that leads nowhere, throws and ends as null.
                schema = &root.at(json::json_pointer(target.substr(1)));
            } catch (const json::exception&) {
                return nullptr;
            }
        }
        return schema != nullptr && schema->is_object() ? schema : nullptr;
    };
    const json* schema = follow(&root);
    // The value goes down in step with the schema, because its type decides whether a token is a
    // property name or an index.
    const json* value = &instance;
    for (const std::string& token : tokens) {
        if (schema == nullptr) {
            return nullptr;
        }
        const json* next = nullptr;
        if (value->is_object()) {
            // The token must exist here: operator[] on a const JSON object does not insert a
            // missing key, and using it on one is undefined.
            value = &(*value)[token];
            auto properties = schema->find("properties");
            auto additional = schema->find("additionalProperties");
            if (properties != schema->end() && properties->contains(token)) {
                next = &(*properties)[token];
            } else if (additional != schema->end() && !schema->contains("patternProperties")) {
                next = &*additional;
            }
        } else if (value->is_array()) {
            std::size_t index = std::stoul(token);
            value = &(*value)[index];
            auto items = schema->find("items");
            auto additional = schema->find("additionalItems");
            // One schema in items holds for all elements, while a list goes by position. With
            // items [A, B], index 1 gives B and index 2 goes on to additionalItems.
            if (items != schema->end() && items->is_object()) {
                next = &*items;
            } else if (items != schema->end() && items->is_array() && index < items->size()) {
                next = &(*items)[index];
            } else if (additional != schema->end()) {
                next = &*additional;
            }
        }
        // When no branch matched, next is still null, follow hands the null back, and the next
        // round or the final return gives it to the caller.
        schema = follow(next);
    }
    return schema;
}

// True when `value` is of a type that `type` (a "type" keyword's value) names.
bool has_type(const json& type, const json& value) {
    // A single name is wrapped in a list so that both forms of "type" share the loop. The
    // temporary list lives until the loop ends.
    for (const json& one : type.is_array() ? type : json::array({type})) {
        std::string name = one.is_string() ? one.get<std::string>() : std::string();
        // The integer 5 counts as both "integer" and "number", but 5.0 is stored as a float and
        // counts as "number" alone.
        if ((name == "integer" && value.is_number_integer()) || (name == "number" && value.is_number()) ||
            (name == "string" && value.is_string()) || (name == "boolean" && value.is_boolean()) ||
            (name == "array" && value.is_array()) || (name == "object" && value.is_object()) ||
            (name == "null" && value.is_null())) {
            return true;
        }
    }
    return false;
}

// The names a schema allows as properties, for "did you mean".
std::vector<std::string> allowed_names(const json* schema) {
    // Names come from "properties" alone. A null schema gives an empty list, which leaves the
    // messages without a suggestion.
    std::vector<std::string> names;
    if (schema != nullptr && schema->contains("properties")) {
        for (const auto& item : (*schema)["properties"].items()) {
            names.push_back(item.key());
        }
    }
    return names;
}

std::string with_suggestion(std::string message, const std::string& written, const std::vector<std::string>& names) {
    std::string closest = quarl_detail::closest_name(written, names);
    return closest.empty() ? message : message + " (did you mean " + in_quotes(closest) + "?)";
}

// Searching backwards from position 0 can match nowhere but at the start, so the rest of the text
// is not scanned.
bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// What the validator says after a violation inside a property or an element: the violation itself
// is reported where it is.
bool is_summary(const std::string& description) {
    // These are the validator's own words, matched by their start. If its wording changed, the
    // summaries would come through as findings beside the violations they sum up.
    return starts_with(description, "Failed to validate against schema associated with property name") ||
           starts_with(description, "Failed to validate against schema associated with pattern") ||
           starts_with(description, "Failed to validate against additional properties schema") ||
           starts_with(description, "Failed to validate item #") ||
           starts_with(description, "Cannot validate item #") ||
           starts_with(description, "Failed to validate against child schema") ||
           starts_with(description, "Failed to validate against dependent schema");
}

// The text between the last pair of single quotes of `description`.
std::string quoted_name(const std::string& description) {
    std::size_t end = description.rfind('\'');
    // In "a 'b'" the last quote is at 4 and the one before it at 2, which gives "b". A quote at 0
    // has none before it, and end - 1 would wrap round to npos and find the same quote again.
    std::size_t begin = end == std::string::npos || end == 0 ? std::string::npos : description.rfind('\'', end - 1);
    return begin == std::string::npos ? std::string() : description.substr(begin + 1, end - begin - 1);
}

// Turns validator errors into findings. It keeps references, so the schema, the instance and the
// document must outlive it, and the instance must be the one the document made, because the same
// tokens are followed through both. Call report for the errors first and findings once at the end,
// since findings moves the collected results out.
class Reporting {
public:
    Reporting(const json& schema, const json& instance, const quarl_detail::TypedDocument& document)
        : _schema(schema), _instance(instance), _document(document) {}

    // Finds the place and the schema an error belongs to, then chooses the rule and the wording by
    // how the validator's text starts. Text that matches no case is passed on under
    // "schema-violation", so an unfamiliar error is still reported.
    void report(const valijson::ValidationResults::Error& error) {
        if (is_summary(error.description)) {
            return;
        }
        std::vector<std::string> tokens;
        // The first context entry stands for the root and is skipped. The others lose their first
        // and last character, so "[speed]" becomes the token speed and "[0]" the token 0.
        for (std::size_t i = 1; i < error.context.size(); ++i) {
            const std::string& part = error.context[i];
            tokens.push_back(part.size() >= 2 ? part.substr(1, part.size() - 2) : part);
        }
        quarl_detail::TypedPlace place = _document.place(tokens);
        if (place.unjudged) {
            return;
        }
        // May be null when no single schema can be named. The branches below then leave out the
        // limits or allowed values, or fall back to the validator's text.
        const json* schema = subschema_at(_schema, _instance, tokens);
        const std::string& text = error.description;
        std::string path = place.node == nullptr || place.node->type() == NodeType::Root ? std::string()
                                                                                         : place.node->fullpath();
        std::string subject = path.empty() ? "the document" : in_quotes(path);
        // Indexes count from 0 and messages from 1: {2} reads "(element 3)" and {1, 0} reads "(row
        // 2, element 1)".
        if (place.element.size() == 1) {
            subject += " (element " + std::to_string(place.element[0] + 1) + ")";
        } else if (place.element.size() == 2) {
            subject += " (row " + std::to_string(place.element[0] + 1) + ", element " +
                       std::to_string(place.element[1] + 1) + ")";
        }
        if (starts_with(text, "Object contains a property that could not be validated")) {
            report_unknown_names(place, schema, path, quoted_name(text));
        } else if (starts_with(text, "Missing required property")) {
            std::string name = quoted_name(text);
            // The name is joined to the path of the section that lacks it: a missing "c" in "a/b"
            // is reported as 'a/b/c', and at the root as 'c'.
            add(place, "schema-required", in_quotes(path.empty() ? name : path + "/" + name) + " is required but missing");
        } else if (starts_with(text, "Value type not permitted")) {
            std::string expected;
            if (schema != nullptr && schema->contains("type")) {
                const json& type = (*schema)["type"];
                // A list of types is joined with "or", so ["integer", "null"] reads "an integer or
                // null".
                for (const json& one : type.is_array() ? type : json::array({type})) {
                    expected += (expected.empty() ? "" : " or ") + type_name(one);
                }
            }
            add(place, "schema-type", expected.empty() ? subject + " has a type the schema does not allow: " + described(*place.value)
                                        : subject + " should be " + expected + ", not " + described(*place.value));
        } else if (starts_with(text, "Failed to match against any enum values")) {
            if (schema != nullptr && schema->contains("type") && !has_type((*schema)["type"], *place.value)) {
                return;  // the type error says it already
            }
            std::string allowed;
            // Strings alone are collected for the suggestion, which compares spellings, while the
            // message lists the allowed values of every type.
            std::vector<std::string> names;
            if (schema != nullptr && schema->contains("enum")) {
                for (const json& one : (*schema)["enum"]) {
                    allowed += (allowed.empty() ? "" : ", ") + value_text(one);
                    if (one.is_string()) {
                        names.push_back(one.get<std::string>());
                    }
                }
            }
            std::string message = subject + " is " + value_text(*place.value) + ", not one of the allowed values" +
                                  (allowed.empty() ? std::string() : ": " + allowed);
            add(place, "schema-enum", place.value->is_string() ? with_suggestion(message, place.value->get<std::string>(), names) : message);
        } else if (starts_with(text, "Array contains more items than allowed")) {
            add(place, "schema-too-many-elements", subject + " has more elements than the schema allows");
        } else if (starts_with(text, "Value should be a multiple of") && schema != nullptr &&
                   schema->contains("multipleOf") && (*schema)["multipleOf"].is_number()) {
            // The validator writes the divisor with six decimals in the process locale.
            add(place, "schema-violation", subject + ": Value should be a multiple of " + (*schema)["multipleOf"].dump());
        } else if (starts_with(text, "Expected number")) {
            add(place, "schema-range", subject + " is " + value_text(*place.value) + ", out of range: " + bound(schema, text));
        } else {
            add(place, "schema-violation", subject + ": " + text);
        }
    }

    std::vector<Finding> findings() {
        // The sort must be stable: findings with the same order number stay in the sequence in
        // which the validator reported them.
        std::stable_sort(_found.begin(), _found.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<Finding> out;
        for (auto& [order, finding] : _found) {
            out.push_back(std::move(finding));
        }
        return out;
    }

private:
    // Every name of the object at `place` that the schema does not list: the validator names only
    // the first. Where patternProperties also decide, only the name the validator gave.
    void report_unknown_names(const quarl_detail::TypedPlace& place, const json* schema, const std::string& path,
                              const std::string& first) {
        std::vector<std::string> names = allowed_names(schema);
        // The name from the validator stands unless the whole object can be checked against
        // "properties", in which case the list is cleared and rebuilt.
        std::vector<std::string> unknown{first};
        if (schema != nullptr && !schema->contains("patternProperties") && place.value->is_object()) {
            unknown.clear();
            for (const auto& item : place.value->items()) {
                if (std::find(names.begin(), names.end(), item.key()) == names.end()) {
                    unknown.push_back(item.key());
                }
            }
        }
        for (const std::string& name : unknown) {
            // Each unknown name is looked up as a place of its own, so the finding points at the
            // name and not at the section around it. Its value then tells a section from a
            // parameter.
            std::vector<std::string> below = place.tokens;
            below.push_back(name);
            quarl_detail::TypedPlace at = _document.place(below);
            std::string kind = at.value->is_object() ? "section" : "parameter";
            std::string full = path.empty() ? name : path + "/" + name;
            add(at, "schema-unknown-name", with_suggestion("unknown " + kind + " " + in_quotes(full), name, names));
        }
    }

    // Rewords a range error with the limit as the schema has it. With "maximum": 10, text starting
    // "Expected number less than or equal to" becomes "the schema allows at most 10". Without a
    // schema or a numeric limit, the validator's text is returned unchanged.
    static std::string bound(const json* schema, const std::string& text) {
        struct Limit {
            const char* prefix;
            const char* keyword;
            const char* words;
        };
        // The order matters: "Expected number less than" is also the start of the "or equal to"
        // text, so the longer prefix must be tried before the shorter one. The same goes for the
        // two "greater than" entries.
        static const Limit limits[] = {{"Expected number less than or equal to", "maximum", "at most "},
                                       {"Expected number less than", "exclusiveMaximum", "less than "},
                                       {"Expected number greater than or equal to", "minimum", "at least "},
                                       {"Expected number greater than", "exclusiveMinimum", "more than "}};
        for (const Limit& limit : limits) {
            if (starts_with(text, limit.prefix)) {
                if (schema != nullptr && schema->contains(limit.keyword) && (*schema)[limit.keyword].is_number()) {
                    return std::string("the schema allows ") + limit.words + (*schema)[limit.keyword].dump();
                }
                return text;
            }
        }
        return text;
    }

    void add(const quarl_detail::TypedPlace& place, const char* rule, std::string message) {
        ErrorMessage where = _document.location(place);
        where.message = std::move(message);
        where.rule = rule;
        // The same violation can arrive more than once, for instance when two branches of an allOf
        // repeat a limit. The first report wins. The rule is not part of the key, so an equal
        // message at the same spot is dropped even under another rule.
        if (!_reported.emplace(where.filename.u8string(), where.line, where.column, where.message).second) {
            return;
        }
        _found.emplace_back(place.order, Finding{Severity::Error, std::move(where)});
    }

    const json& _schema;
    const json& _instance;
    const quarl_detail::TypedDocument& _document;
    // Findings paired with the order number of their place, which findings() sorts by and then
    // drops.
    std::vector<std::pair<std::size_t, Finding>> _found;
    std::set<std::tuple<std::string, int, int, std::string>> _reported;  // each message once per place
};

// Schema documents nested deeper than this are refused: copying and comparing JSON values recurses.
constexpr std::size_t kDeepestSchemaJson = 256;

// Counts nesting with its own stack instead of recursion, so a very deep document cannot exhaust
// the call stack while being measured. The document itself is level 1, so {"a": [1]} has depth 3.
std::size_t json_depth(const json& document) {
    std::size_t deepest = 0;
    std::vector<std::pair<const json*, std::size_t>> pending{{&document, 1}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        if (node->is_structured()) {
            for (const json& child : *node) {
                pending.emplace_back(&child, depth + 1);
            }
        }
    }
    return deepest;
}

// Compiles every "pattern" and every name of "patternProperties" in `schema` (which the dialect has
// checked) into `out`.
void compile_patterns(const json& schema, quarl_detail::CompiledPatterns& out) {
    std::vector<const json*> pending{&schema};
    while (!pending.empty()) {
        const json* node = pending.back();
        pending.pop_back();
        if (node->is_object()) {
            auto pattern = node->find("pattern");
            // A property may itself be called "pattern". Its value is then a schema and not a
            // string, and is passed over here but still searched below.
            if (pattern != node->end() && pattern->is_string()) {
                out.add(pattern->get<std::string>());
            }
            auto named = node->find("patternProperties");
            if (named != node->end() && named->is_object()) {
                for (const auto& item : named->items()) {
                    out.add(item.key());
                }
            }
        }
        if (node->is_structured()) {
            for (const json& child : *node) {
                pending.push_back(&child);
            }
        }
    }
}

}  // namespace

// What a loaded schema holds. Schema keeps it through a pointer to const, so it does not change
// once from_text has filled it. The two JSON forms serve different readers: lookups by path need
// the descriptions in `written`, while messages about violations need the keywords the validator
// saw, which are in `restated`.
struct Schema::Compiled {
    std::filesystem::path path;
    json written;   // as the file has it, annotations included
    json restated;  // in the validator's terms
    // Built once at load and handed to each validation run, so validate does not compile the
    // patterns again.
    quarl_detail::CompiledPatterns compiled_patterns;
    valijson::Schema schema;
};

Schema::Schema(std::shared_ptr<const Compiled> compiled) : _compiled(std::move(compiled)) {}

// Reads the file and leaves the rest to from_text, with the path as the name that errors carry.
// Line and column 0 are used where an error has no position in the text.
Schema Schema::load(const std::filesystem::path& path) {
    std::string text;
    if (quarl_detail::read_file_text(path, text) != quarl_detail::FileRead::ok) {
        throw Error(std::vector<ErrorMessage>{{path, 0, 0, "cannot read the schema file"}});
    }
    return from_text(text, path);
}

Schema Schema::from_text(const std::string& text, const std::filesystem::path& name) {
    json document;
    if (std::optional<quarl_detail::JsonRefusal> refused = quarl_detail::read_json(text, document)) {
        throw Error(std::vector<ErrorMessage>{
            {name, refused->line, refused->column, "schema is not valid JSON: " + refused->reason}});
    }
    // This must come before the schema is restated and searched, because those steps copy the JSON
    // and would recurse as deep as it nests.
    if (json_depth(document) > kDeepestSchemaJson) {
        throw Error(std::vector<ErrorMessage>{
            {name, 0, 0, "schema nests JSON values more than " + std::to_string(kDeepestSchemaJson) + " deep"}});
    }
    auto compiled = std::make_shared<Compiled>();
    compiled->path = name;
    compiled->restated = quarl_detail::to_validator_schema(document, name);
    // Patterns are taken from the restated form, where to_validator_schema has already refused the
    // ones it cannot accept and dropped annotations, so a "pattern" inside a "default" is not
    // compiled.
    compile_patterns(compiled->restated, compiled->compiled_patterns);
    // The document is moved only now, because restating still had to read it.
    compiled->written = std::move(document);
    try {
        // Draft-07 is right for every accepted dialect, since the restated schema uses that
        // draft's keywords whatever "$schema" said.
        valijson::SchemaParser parser(valijson::SchemaParser::kDraft7);
        valijson::adapters::NlohmannJsonAdapter adapter(compiled->restated);
        parser.populateSchema(adapter, compiled->schema);
    } catch (const std::exception& error) {
        throw Error(std::vector<ErrorMessage>{{name, 0, 0, std::string("schema cannot be used: ") + error.what()}});
    }
    return Schema(std::move(compiled));
}

const std::filesystem::path& Schema::path() const { return _compiled->path; }

namespace {

// The schema that the properties named by the components of `path` lead to, as subschema_at finds
// it for a document holding that path; null where the schema decides by other keywords.
const json* property_schema(const json& root, const std::string& path) {
    std::vector<std::string> tokens;
    // Empty components are skipped, so "/a//b/" gives a and b. An empty path gives no tokens and
    // leads to the root schema. The loop ends because start moves past the end after the last
    // component.
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start) {
            tokens.push_back(path.substr(start, slash - start));
        }
        start = slash + 1;
    }
    // subschema_at goes by the type of the value at each step and needs each token to exist, so a
    // chain of nested empty objects is built for it: "a/b" gives {"a": {"b": {}}}. Since these are
    // all objects, the elements of lists are out of reach here.
    json instance = json::object();
    json* at = &instance;
    for (const std::string& token : tokens) {
        at = &((*at)[token] = json::object());
    }
    return subschema_at(root, instance, tokens);
}

}  // namespace

// Gives the description at the end of the path, taken from the target where the schema there is a
// lone "$ref". The result is empty when no single schema is found or when it has no description
// that is a string.
std::string Schema::description(const std::string& path) const {
    const json* schema = property_schema(_compiled->written, path);
    if (schema == nullptr) {
        return {};
    }
    auto found = schema->find("description");
    return found != schema->end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::vector<std::string> Schema::names_at(const std::string& path) const {
    return allowed_names(property_schema(_compiled->written, path));
}

// Gives the schema at the path as compact JSON text, annotations included. A "$ref" at the end of
// the path is followed, but those further inside stay as written. Empty when no single schema is
// found.
std::string Schema::subschema(const std::string& path) const {
    const json* schema = property_schema(_compiled->written, path);
    return schema == nullptr ? std::string() : schema->dump();
}

// Returns the violations as findings, sorted by place, and an empty list when there are none. It
// throws only when the schema cannot be applied, and that Error names the schema file and not the
// document.
std::vector<Finding> Schema::validate(const Node& root) const {
    // Declared first so that it is destroyed last, after the typed document and the reporting that
    // read the tree.
    quarl_detail::UntrackedReads untracked;
    quarl_detail::TypedDocument document(root);
    valijson::ValidationResults results;
    try {
        // The validator is not handed `run`, so the object has to be created before validate() and
        // stay alive until it returns.
        quarl_detail::ValidationRun run(_compiled->compiled_patterns, results);
        // Strong types keep the validator from converting between types: the string "5" does not
        // pass as an integer.
        valijson::Validator validator(valijson::Validator::kStrongTypes);
        valijson::adapters::NlohmannJsonAdapter target(document.instance());
        // The returned boolean is not needed: violations are gathered in results, and an empty
        // list leads to no findings.
        validator.validate(_compiled->schema, target, &results);
    } catch (const std::exception& error) {
        throw Error(std::vector<ErrorMessage>{{_compiled->path, 0, 0, std::string("schema cannot be applied: ") + error.what()}});
    }
    Reporting reporting(_compiled->restated, document.instance(), document);
    for (const valijson::ValidationResults::Error& error : results) {
        reporting.report(error);
    }
    return reporting.findings();
}

std::filesystem::path schema_reference(const Node& root) {
    std::vector<const Node*> children = root.children();
    if (!children.empty() && children.front()->type() == NodeType::Comment && children.front()->line() == 1) {
        const Node* child = children.front();
        const std::string& text = static_cast<const Comment*>(child)->text();
        // A space or tab must follow the marker, so that "#:schemas x" is not taken for it.
        const std::string marker = "#:schema";
        if (text.rfind(marker, 0) != 0 || text.size() == marker.size() ||
            (text[marker.size()] != ' ' && text[marker.size()] != '\t')) {
            return {};
        }
        std::size_t begin = text.find_first_not_of(" \t", marker.size());
        // A carriage return is trimmed too, so a file with Windows line ends does not get one at
        // the end of its path.
        std::size_t end = text.find_last_not_of(" \t\r");
        if (begin == std::string::npos) {
            return {};
        }
        std::filesystem::path named = text.substr(begin, end - begin + 1);
        return named.is_absolute() ? named : child->filename().parent_path() / named;
    }
    return {};
}

}  // namespace quarl
