/*
 * Rewrites a schema of draft 2020-12, 2019-09 or draft-07 into the draft-07 keywords the validator
 * reads, and throws an Error at the first thing it cannot carry over. to_validator_schema picks
 * the dialect from "$schema", and Restating then builds a new JSON value by recursion, with
 * annotations left out and each error naming its place as a JSON pointer. The search for endless
 * "$ref" loops runs last, on the result, and relies on Restating having checked that references
 * are strings starting with '#'.
 */
#include "schema_dialect.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>
#include <string>

#include "quarl/error.h"
#include "schema_patterns.h"

namespace quarl_detail {

namespace {

using nlohmann::json;

// Deeper schemas than this are refused: the validator follows them by recursion.
constexpr int kMaxSchemaDepth = 200;

// Keywords whose value the validator reads as it is.
const std::set<std::string> kPlainKeywords = {
    "type",      "enum",      "const",    "multipleOf", "maximum",  "exclusiveMaximum", "minimum",
    "exclusiveMinimum", "maxLength", "minLength", "pattern", "maxItems", "minItems", "uniqueItems",
    "maxProperties", "minProperties", "required"};

// Keywords that describe and do not constrain; format is an annotation in 2020-12 unless a
// vocabulary asks otherwise.
const std::set<std::string> kAnnotations = {"title",      "description", "default",          "examples",
                                            "$comment",   "deprecated",  "readOnly",         "writeOnly",
                                            "format",     "contentMediaType", "contentEncoding", "$id"};

// Keywords holding one schema, or a map from names to schemas, or a list of schemas.
const std::set<std::string> kOneSchema = {"additionalProperties", "propertyNames", "contains", "not", "if",
                                          "then", "else"};
// The keys of these maps are names chosen by the schema's author, not keywords, so a property
// called "title" is not mistaken for an annotation.
const std::set<std::string> kSchemaMaps = {"properties", "patternProperties", "$defs", "definitions"};
const std::set<std::string> kSchemaLists = {"allOf", "anyOf", "oneOf"};

// 2019-09 is read by the same rules as 2020-12. The entries have no trailing '#', because
// without_fragment strips it before the lookup.
const std::set<std::string> kDialects2020 = {"https://json-schema.org/draft/2020-12/schema",
                                             "https://json-schema.org/draft/2019-09/schema"};
const std::set<std::string> kDialectsDraft7 = {"http://json-schema.org/draft-07/schema",
                                               "https://json-schema.org/draft-07/schema"};

// Escapes a name for use in a JSON pointer: "a/b~c" becomes "a~1b~0c". Working character by
// character keeps the '~' of an escape from being escaped again.
std::string pointer_token(const std::string& name) {
    std::string out;
    for (char c : name) {
        out += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
    }
    return out;
}

// Builds the restated schema. schema() handles one schema and calls itself directly or through
// schema_map, schema_list and dependencies for those inside. It holds nothing but the dialect and
// a reference to the file name, which must outlive it.
class Restating {
public:
    Restating(const std::filesystem::path& file, bool draft7) : _file(file), _draft7(draft7) {}

    // `where` is the pointer to `node` in the schema as written, used in errors. `depth` counts
    // nested schemas from 0 at the top, so a schema at depth 201 is refused. Booleans are whole
    // schemas and are returned as they are.
    json schema(const json& node, const std::string& where, int depth) const {
        if (depth > kMaxSchemaDepth) {
            fail(where, "nests schemas more than " + std::to_string(kMaxSchemaDepth) + " deep");
        }
        if (node.is_boolean()) {
            return node;
        }
        if (!node.is_object()) {
            fail(where, "is not a schema (an object or true or false)");
        }
        json out = json::object();
        for (const auto& [keyword, value] : node.items()) {
            std::string at = where + "/" + pointer_token(keyword);
            if (keyword == "$schema") {
                // At the top the keyword is accepted but not copied, as to_validator_schema has
                // already read it.
                if (!where.empty()) {
                    fail(at, "'$schema' is read only at the top of the schema");
                }
            } else if (kAnnotations.count(keyword) || keyword.rfind("x-", 0) == 0) {
                // Annotations are left out of the result, so a "description" beside a "$ref" does
                // not count as a second keyword in the test at the end.
                continue;
            } else if (kPlainKeywords.count(keyword)) {
                check_plain(keyword, value, at);
                out[keyword] = value;
            } else if (kOneSchema.count(keyword)) {
                out[keyword] = schema(value, at, depth + 1);
            } else if (kSchemaMaps.count(keyword)) {
                // The helpers for maps and lists take the depth of this schema and add one
                // themselves. schema_map also refuses a value that is not an object, so it must
                // run before the loop over the names.
                out[keyword] = schema_map(value, at, depth);
                if (keyword == "patternProperties") {
                    for (const auto& [name, sub] : value.items()) {
                        check_pattern(name, at + "/" + pointer_token(name));
                    }
                }
            } else if (kSchemaLists.count(keyword)) {
                out[keyword] = schema_list(value, at, depth);
            } else if (keyword == "$ref") {
                out[keyword] = reference(value, at);
            } else if (keyword == "items" && !_draft7 && node.contains("prefixItems")) {
                continue;  // the elements past the prefix: additionalItems, below
            } else if (keyword == "items" && value.is_array() && !_draft7) {
                fail(at, "'items' holds one schema in draft 2020-12; a list of schemas is 'prefixItems'");
            } else if (keyword == "items" && value.is_array()) {
                out[keyword] = schema_list(value, at, depth);
            } else if (keyword == "items") {
                out[keyword] = schema(value, at, depth + 1);
            } else if (keyword == "additionalItems" && _draft7) {
                out[keyword] = schema(value, at, depth + 1);
            } else if (keyword == "prefixItems" && !_draft7) {
                // A list by position is called "items" in draft-07: {"prefixItems": [A, B],
                // "items": C} becomes {"items": [A, B], "additionalItems": C}.
                out["items"] = schema_list(value, at, depth);
            } else if (keyword == "dependentRequired" || keyword == "dependentSchemas" || keyword == "dependencies") {
                // This one writes into `out` itself, because dependentRequired and
                // dependentSchemas may both be present and share one result.
                dependencies(keyword, value, at, depth, out);
            } else {
                // An unknown keyword is refused and not skipped, so a misspelt "requird" cannot
                // silently drop a constraint.
                fail(at, "keyword '" + keyword + "' is not supported");
            }
        }
        // 2020-12: items beside prefixItems constrains the elements past the prefix.
        if (!_draft7 && node.contains("prefixItems") && node.contains("items")) {
            out["additionalItems"] = schema(node["items"], where + "/items", depth + 1);
        }
        // Draft-07 ignores keywords beside "$ref", so the reference moves into allOf, where it
        // applies together with them: {"$ref": "#/$defs/a", "minimum": 1} becomes {"minimum": 1,
        // "allOf": [{"$ref": "#/$defs/a"}]}. It goes to the end of an existing allOf, so pointers
        // to the entries already there still hold.
        if (out.contains("$ref") && out.size() > 1) {
            json reference_only = {{"$ref", out["$ref"]}};
            out.erase("$ref");
            json all_of = out.contains("allOf") ? out["allOf"] : json::array();
            all_of.push_back(std::move(reference_only));
            out["allOf"] = std::move(all_of);
        }
        return out;
    }

private:
    [[noreturn]] void fail(const std::string& where, const std::string& what) const {
        std::string at = where.empty() ? "" : " at '" + where + "'";
        throw quarl::Error(std::vector<quarl::ErrorMessage>{{_file, 0, 0, "schema" + at + ": " + what}});
    }

    // The values the validator could not use safely: a multipleOf of 0 would divide by zero.
    void check_plain(const std::string& keyword, const json& value, const std::string& where) const {
        // The negated comparison refuses negative numbers as well as 0. A value that is not a
        // number passes through unchanged.
        if (keyword == "multipleOf" && value.is_number() && !(value.get<double>() > 0)) {
            fail(where, "'multipleOf' must be greater than 0");
        }
        if (keyword == "pattern" && value.is_string()) {
            check_pattern(value.get<std::string>(), where);
        }
    }

    void check_pattern(const std::string& pattern, const std::string& where) const {
        std::string problem = pattern_problem(pattern);
        if (problem.empty()) {
            return;
        }
        // A long pattern is shown by its start, cut between characters.
        constexpr std::size_t kShown = 60;
        std::size_t shown = std::min(pattern.size(), kShown);
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back until it
        // stands before a whole one. If a two-byte character fills bytes 59 and 60, the cut goes
        // from 60 to 59 and the character is left out.
        while (shown < pattern.size() && shown > 0 && (static_cast<unsigned char>(pattern[shown]) & 0xC0) == 0x80) {
            --shown;
        }
        fail(where, "the pattern '" + pattern.substr(0, shown) + (shown < pattern.size() ? "...' " : "' ") + problem);
    }

    // Restates each schema of a map under its own name. An empty object is accepted, unlike the
    // empty array in schema_list.
    json schema_map(const json& value, const std::string& where, int depth) const {
        if (!value.is_object()) {
            fail(where, "expects an object of schemas");
        }
        json out = json::object();
        for (const auto& [name, sub] : value.items()) {
            out[name] = schema(sub, where + "/" + pointer_token(name), depth + 1);
        }
        return out;
    }

    json schema_list(const json& value, const std::string& where, int depth) const {
        if (!value.is_array() || value.empty()) {
            fail(where, "expects a non-empty array of schemas");
        }
        json out = json::array();
        for (std::size_t i = 0; i < value.size(); ++i) {
            out.push_back(schema(value[i], where + "/" + std::to_string(i), depth + 1));
        }
        return out;
    }

    // Checks a reference and returns it unchanged. Web addresses are tested first to get a message
    // of their own. Later steps cut off the first character to get a pointer, so the '#' must be
    // certain here. Whether the target exists is not checked.
    json reference(const json& value, const std::string& where) const {
        if (!value.is_string()) {
            fail(where, "'$ref' expects a string");
        }
        std::string target = value.get<std::string>();
        if (target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0) {
            fail(where, "'$ref' to '" + target + "' is refused: schemas are never fetched");
        }
        if (target.empty() || target[0] != '#') {
            fail(where, "'$ref' to '" + target + "' is not supported: a reference must point into the schema (\"#/...\")");
        }
        return value;
    }

    // dependentRequired and dependentSchemas (and draft-07's dependencies, which holds either kind)
    // as draft-07's dependencies.
    void dependencies(const std::string& keyword, const json& value, const std::string& where, int depth,
                      json& out) const {
        if (!value.is_object()) {
            fail(where, "expects an object");
        }
        // The first of these keywords creates the entry as null, which is made an object; a later
        // one adds to it.
        json& merged = out["dependencies"];
        if (merged.is_null()) {
            merged = json::object();
        }
        for (const auto& [name, dependency] : value.items()) {
            std::string at = where + "/" + pointer_token(name);
            // Draft-07 has one entry per name, so a name listed in both dependentRequired and
            // dependentSchemas cannot be carried over and is refused.
            if (merged.contains(name)) {
                fail(at, "'" + name + "' has dependencies given twice");
            }
            // An array holds the names that must also be present. Anything else is read as a
            // schema.
            bool names = dependency.is_array();
            if (names && keyword == "dependentSchemas") {
                fail(at, "expects a schema");
            }
            if (!names && keyword == "dependentRequired") {
                fail(at, "expects an array of names");
            }
            merged[name] = names ? dependency : schema(dependency, at, depth + 1);
        }
    }

    const std::filesystem::path& _file;
    bool _draft7;
};

// The schemas that apply to the same value as the schema at `pointer` (its "$ref" target, allOf,
// anyOf, oneOf, not, if, then, else, and the schemas of dependencies), as JSON pointers.
std::vector<std::string> same_value_schemas(const json& root, const std::string& pointer) {
    std::vector<std::string> out;
    const json* node = nullptr;
    try {
        node = &root.at(json::json_pointer(pointer));
    } catch (const json::exception&) {
        return out;  // the validator reports a reference to nothing
    }
    if (!node->is_object()) {
        return out;
    }
    if (node->contains("$ref")) {
        out.push_back((*node)["$ref"].get<std::string>().substr(1));
    }
    for (const char* keyword : {"allOf", "anyOf", "oneOf"}) {
        if (node->contains(keyword)) {
            for (std::size_t i = 0; i < (*node)[keyword].size(); ++i) {
                out.push_back(pointer + "/" + keyword + "/" + std::to_string(i));
            }
        }
    }
    for (const char* keyword : {"not", "if", "then", "else"}) {
        if (node->contains(keyword)) {
            out.push_back(pointer + "/" + keyword);
        }
    }
    if (node->contains("dependencies")) {
        for (const auto& [name, dependency] : (*node)["dependencies"].items()) {
            // A dependency that is an array holds names and leads to no schema.
            if (dependency.is_object()) {
                out.push_back(pointer + "/dependencies/" + pointer_token(name));
            }
        }
    }
    return out;
}

// The pointers of every schema holding a "$ref" below `node` (at `pointer`).
void collect_references(const json& node, const std::string& pointer, std::vector<std::string>& out) {
    std::vector<std::pair<const json*, std::string>> pending{{&node, pointer}};
    while (!pending.empty()) {
        auto [value, at] = pending.back();
        pending.pop_back();
        if (value->is_object()) {
            // The string test tells a reference from a property that is itself called "$ref",
            // whose value is a schema.
            if (value->contains("$ref") && (*value)["$ref"].is_string()) {
                out.push_back(at);
            }
            for (const auto& [key, child] : value->items()) {
                pending.emplace_back(&child, at + "/" + pointer_token(key));
            }
        } else if (value->is_array()) {
            for (std::size_t i = 0; i < value->size(); ++i) {
                pending.emplace_back(&(*value)[i], at + "/" + std::to_string(i));
            }
        }
    }
}

// A "$ref" that leads back to itself without going into a property or an element would have the
// validator follow it forever: refused.
void refuse_reference_cycles(const json& root, const std::filesystem::path& file) {
    std::vector<std::string> starts;
    // Starting from the references is enough. The other steps of same_value_schemas only lengthen
    // the pointer, so a loop has to contain at least one "$ref".
    collect_references(root, "", starts);
    // Pointers known to come to an end, kept across all starts so that a schema shared by many
    // references is searched once.
    std::set<std::string> finished;
    for (const std::string& start : starts) {
        // Pointers on the way from the start to the current one. Meeting one of these again is a
        // loop, while meeting one in `finished` is just a second way to the same schema.
        std::set<std::string> open;
        std::vector<std::pair<std::string, bool>> pending{{start, false}};  // (pointer, leaving)
        while (!pending.empty()) {
            auto [pointer, leaving] = pending.back();
            pending.pop_back();
            if (leaving) {
                open.erase(pointer);
                finished.insert(pointer);
                continue;
            }
            if (finished.count(pointer)) {
                continue;
            }
            // With "$defs": {"a": {"$ref": "#/$defs/a"}}, the start "/$defs/a" is open when its
            // own target comes up, and the schema is refused. With "properties": {"child":
            // {"$ref": "#"}}, the target is the root, whose properties are not followed, so a
            // recursive tree is allowed.
            if (open.count(pointer)) {
                throw quarl::Error(std::vector<quarl::ErrorMessage>{
                    {file, 0, 0,
                     "schema at '" + start + "': '$ref' leads back to '" + pointer +
                         "' without going into a property or an element, so it would never end"}});
            }
            open.insert(pointer);
            // The leaving entry goes on the stack before the schemas it leads to, so it comes off
            // after all of them and the pointer stays open in between.
            pending.emplace_back(pointer, true);
            for (std::string& next : same_value_schemas(root, pointer)) {
                pending.emplace_back(std::move(next), false);
            }
        }
    }
}

// Makes an address with a trailing '#' equal to the same one without it, as both are in use for
// "$schema".
std::string without_fragment(std::string uri) {
    while (!uri.empty() && uri.back() == '#') {
        uri.pop_back();
    }
    return uri;
}

}  // namespace

// Without "$schema" the schema is read as 2020-12. A "$schema" that is not a string, or that names
// a dialect outside the two sets, is refused. The input is left as it is, and the caller gets a
// new JSON value.
nlohmann::json to_validator_schema(const nlohmann::json& schema, const std::filesystem::path& file) {
    bool draft7 = false;
    if (schema.is_object() && schema.contains("$schema")) {
        const json& dialect = schema["$schema"];
        std::string uri = dialect.is_string() ? without_fragment(dialect.get<std::string>()) : std::string();
        draft7 = kDialectsDraft7.count(uri) != 0;
        if (!draft7 && !kDialects2020.count(uri)) {
            throw quarl::Error(std::vector<quarl::ErrorMessage>{
                {file, 0, 0,
                 "schema: '$schema' " + (dialect.is_string() ? "'" + uri + "'" : std::string("that is not a string")) +
                     " is not supported: schemas are read as draft 2020-12 (also 2019-09 and draft-07)"}});
        }
    }
    json restated = Restating(file, draft7).schema(schema, "", 0);
    // Checked on the restated form because that is what the validator follows, with references
    // already moved into allOf and dependencies merged.
    refuse_reference_cycles(restated, file);
    return restated;
}

}  // namespace quarl_detail
