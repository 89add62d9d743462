// Schemas: checking a document against a JSON Schema, and learning a schema from input files.
//
// A schema describes the typed view of a document, the JSON that to_json(root, true) writes (see
// json.h): sections are objects, fields integers, numbers, booleans, strings, or lists and rows of
// numbers, and a name used more than once among siblings an array of its occurrences. Schemas are
// JSON Schema of draft 2020-12 (draft 2019-09 and draft-07 are read too), from local files only:
// nothing is ever fetched, and a "$ref" must point into the schema itself. Every keyword is honoured
// or refused: annotations (title, description, default, examples, $comment, format, deprecated,
// readOnly, writeOnly, and names starting with "x-") are accepted and do not constrain; a keyword the
// validator cannot honour (unevaluatedProperties, $dynamicRef, minContains, ..., or a misspelt one)
// makes loading fail with an Error naming it, and so does a "$ref" that leads back to itself without
// going into a property or an element. Where a schema has patterns, a string value longer than 1000
// bytes is reported as too long to match (patterns are matched by recursion over the text).
//
// Each violation is a Finding located at the field or section concerned: a value of the wrong type,
// out of range or not among the allowed ones, a required name missing (at its section), a name the
// schema does not allow there (with "did you mean 'X'?" among the names it does allow).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "quarl/check.h"

namespace quarl {

class Node;

class Schema {
public:
    // The schema in the JSON file `path`. Throws Error for a file that cannot be read, text that is
    // not JSON (located at the line and column where it stops being JSON), or a schema that cannot be
    // honoured (a keyword not supported, a "$ref" outside the schema, an unknown "$schema").
    static Schema load(const std::filesystem::path& path);

    // The schema in the JSON text `json`; `name` is the file shown in its errors. Throws as load.
    static Schema from_text(const std::string& json, const std::filesystem::path& name = {});

    // The violations of the document `root` (a Root or a Section), in document order; each an
    // Error finding. Reading the values leaves the fields' read flags (see usage.h) as they are.
    // A value whose ${...} expression fails is not judged here (check_tree reports it). Throws
    // Error for a document nested too deeply to validate.
    std::vector<Finding> validate(const Node& root) const;

    // The file the schema was read from (empty for from_text without a name).
    const std::filesystem::path& path() const;

    // The "description" the schema gives the parameter or section at the slash-separated `path`,
    // reached through "properties" (and plain "$ref"s); empty when it gives none there.
    std::string description(const std::string& path) const;

    // The names the schema lists under "properties" for the section at `path` (empty for the top),
    // sorted; empty when it lists none there.
    std::vector<std::string> names_at(const std::string& path) const;
    // The schema given to the parameter or section at `path` (reached as description reaches it), as
    // JSON text written as the schema file has it; empty when the schema gives none there. An editor
    // reads the values it offers from it (enum, const, type, bounds, default).
    std::string subschema(const std::string& path) const;

private:
    struct Compiled;
    explicit Schema(std::shared_ptr<const Compiled> compiled);
    std::shared_ptr<const Compiled> _compiled;
};

// The schema a document names in a "#:schema PATH" comment on its first line, resolved against the
// directory of the document's file (the working directory for a document without a file); empty
// when there is none.
std::filesystem::path schema_reference(const Node& root);

// A schema learnt from the documents `roots` (each a Root), as JSON text ending in a line feed: for
// every section and field that occurs, its type (integer, number, boolean, string, a list or rows of
// numbers, or a choice of these where the documents differ), the strings a field takes as an enum
// when they are few and repeat, the range of numbers seen and the comment written directly above a
// field as its description, which names each document has (required), and no other names allowed.
// Every document it was learnt from validates against it. Reading leaves the read flags as they are.
// Throws Error for a value whose ${...} expression fails.
std::string infer_schema(const std::vector<const Node*>& roots);

}  // namespace quarl
