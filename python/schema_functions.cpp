/*
 * Gives Python the library's JSON Schema checks: a Schema class whose methods go straight to
 * quarl::Schema, and free functions that start from a parsed tree or from a text. Both validating
 * functions end in schema_for, which settles on one schema before the tree is checked against it,
 * and validate_text first parses its text into a tree of its own. Nothing is kept here between
 * calls, so a schema named by the document goes through Schema::load again on each validation,
 * while a Schema object passed in is used as it stands.
 */
#include <nanobind/stl/filesystem.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include "bindings.h"
#include "quarl/parse.h"
#include "quarl/schema.h"

namespace quarl_python {

using namespace nb::literals;

namespace {

// The schema given, or the one the document's "#:schema" line names.
quarl::Schema schema_for(const quarl::Node& root, const quarl::Schema* schema) {
    // Null is what a Python None, the default of both callers, arrives as; a schema passed in wins
    // and the document's own line is then not looked at.
    if (schema != nullptr) {
        // Returned by value, as the loaded one below is, so the caller has a Schema of its own
        // whichever way it was found.
        return *schema;
    }
    // An empty path is the sign that the document names no schema.
    std::filesystem::path named = quarl::schema_reference(root);
    if (named.empty()) {
        throw quarl::Error("no schema: pass one, or name it on the document's first line as '#:schema PATH'");
    }
    // A failure to load is left to pass through, so the caller sees the loader's own error rather
    // than the "no schema" one above.
    return quarl::Schema::load(named);
}

}  // namespace

// Registers the class and the functions on `m`. No constructor is bound, so Python gets a Schema
// from load or from_text.
void bind_schema_functions(nb::module_& m) {
    nb::class_<quarl::Schema>(m, "Schema",
                              "A JSON Schema (draft 2020-12) that documents are validated against, in their "
                              "typed view (as to_json(root, True) writes it). Schemas are local files: nothing is "
                              "ever fetched.")
        .def_static("load", &quarl::Schema::load, "path"_a,
                    nb::sig("def load(path: str | os.PathLike[str]) -> Schema"),
                    "The schema in the JSON file `path`. Raises Error for a file that cannot be read, text "
                    "that is not JSON (at its line and column), or a keyword that cannot be honoured.")
        .def_static("from_text", &quarl::Schema::from_text, "json"_a, "name"_a = std::filesystem::path(),
                    nb::sig("def from_text(json: str, name: str | os.PathLike[str] = '') -> Schema"),
                    "The schema in the JSON text `json`; `name` is the file shown in its errors.")
        .def_prop_ro("path", &quarl::Schema::path, "The file the schema was read from (empty when from text).")
        .def("description", &quarl::Schema::description, "path"_a,
             "The description the schema gives the parameter or section at `path` (through its "
             "properties); an empty string when it gives none.")
        .def("names_at", &quarl::Schema::names_at, "path"_a,
             "The names the schema lists as properties of the section at `path` ('' for the top), "
             "sorted; empty when it lists none.")
        .def("subschema", &quarl::Schema::subschema, "path"_a,
             "The schema given to the parameter or section at `path`, as JSON text; an empty string when "
             "the schema gives none there.")
        .def("validate", &quarl::Schema::validate, "root"_a,
             "Every violation of this schema by the document `root`, in document order: Findings of "
             "severity \"error\" located at the field or section concerned.");
    // `schema` is a pointer so that None can stand for "use the one the document names"; a
    // reference could not take None.
    m.def(
        "validate_tree",
        [](const quarl::Node& root, const quarl::Schema* schema) { return schema_for(root, schema).validate(root); },
        "root"_a, "schema"_a = nb::none(),
        "The violations of the parsed document `root` against `schema`, or, when it is None, against the "
        "schema its first line names ('#:schema PATH', relative to the document's directory). Raises Error "
        "when there is no schema or it cannot be loaded.");
    // Parses, picks the schema and validates in one call, for a caller that has no tree yet. The
    // schema is looked up only after the parse succeeds, so a text with both troubles reports the
    // parse error.
    m.def(
        "validate_text",
        [](const std::string& text, const quarl::Schema* schema, const std::filesystem::path& filename) {
            // An empty `filename` means the text has no file, and relative paths then have no
            // document directory to start from. With "a/b.qel" the tree carries that name, so
            // "#:schema s.json" is looked for in "a".
            std::unique_ptr<quarl::Node> root =
                filename.empty() ? quarl::parse_text(text) : quarl::parse_file_content(filename, text);
            // `root` owns the tree until the lambda returns, so it outlives both the search for
            // the schema and the validation.
            return schema_for(*root, schema).validate(*root);
        },
        "text"_a, "schema"_a = nb::none(), "filename"_a = std::filesystem::path(),
        nb::sig("def validate_text(text: str, schema: Schema | None = None, filename: str | os.PathLike[str] = '') "
                "-> list[Finding]"),
        "The violations of the document in `text` (for instance an editor's unsaved buffer; `filename` is "
        "the file it stands for, which locates the findings and resolves includes and '#:schema'), as "
        "validate_tree. Raises Error when the text does not parse.");
    m.def(
        "schema_reference",
        [](const quarl::Node& root) -> std::optional<std::filesystem::path> {
            // The library says "none named" with an empty path, which has to be told apart before
            // it reaches Python.
            std::filesystem::path named = quarl::schema_reference(root);
            // Python's Path('') is Path('.'), which is true in a test, so an empty path handed
            // over as it is would look like a real answer; None does not.
            return named.empty() ? std::nullopt : std::optional<std::filesystem::path>(named);
        },
        "root"_a,
        "The schema the document's first line names ('#:schema PATH', resolved against the document's "
        "directory), or None.");
    // Bound directly: the list of trees goes to the library and its JSON text comes back, ready
    // for Schema.from_text.
    m.def("infer_schema", &quarl::infer_schema, "roots"_a,
          "A JSON Schema (as JSON text) learnt from the parsed documents `roots`: sections and fields with "
          "their types, enums of few repeating strings, ranges seen and comments above fields as "
          "descriptions, names every document has as required, no other names allowed.");
}

}  // namespace quarl_python
