// diff, explain and sweep: comparing documents, tracing a value, writing parameter studies.
#include <nanobind/stl/filesystem.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/pair.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include "bindings.h"
#include "quarl/compare.h"
#include "quarl/explain.h"
#include "quarl/source.h"
#include "quarl/sweep.h"
#include "shared_document.h"

namespace quarl_python {

using namespace nb::literals;

namespace {

using Lines = std::vector<std::string>;

// Parses with Python's own json module, so the caller must hold the GIL. Each call builds new
// objects: a list obtained from a `typed` property can be changed without affecting the C++ value
// or a later read.
nb::object from_json(const std::string& text) { return nb::module_::import_("json").attr("loads")(text); }

// `both` is taken by value, so the caller's shared lines stay as they were and can be joined again
// for the other side. The shared lines come first: `a` and `b` joined with `c` give `a`, `b`, `c`.
Lines joined(Lines both, const Lines& one_side) {
    both.insert(both.end(), one_side.begin(), one_side.end());
    return both;
}

// The switch has no default, which lets compilers warn when a new Place isn't handled; Unknown
// leaves the switch and shares the final return.
const char* place_name(quarl::WrittenAt::Place place) {
    switch (place) {
        case quarl::WrittenAt::Place::File:
            return "file";
        case quarl::WrittenAt::Place::Pre:
            return "pre";
        case quarl::WrittenAt::Place::Post:
            return "post";
        case quarl::WrittenAt::Place::Unknown:
            break;
    }
    return "unknown";
}

// One side of a comparison or an explanation: a file, read with `pre` and `post` lines joined to it,
// or a SourceDocument (among `held`) as its texts stand, whose tree is used as it is.
quarl::LoadedDocument loaded(nb::handle document, const Lines& pre, const Lines& post, const HeldDocuments& held) {
    // A null result means the argument is not one of the held documents, and it is then treated as
    // a path. The handle must therefore be among those `held` was built from.
    if (const quarl::SourceDocument* source = held.of(document)) {
        // Lines given for a document are refused instead of being dropped silently. The test sees
        // the joined lists, so in diff a shared `pre` raises this error even when only one side is
        // a document; `old_pre` or `new_pre` aimed at the file side does not.
        if (!pre.empty() || !post.empty()) {
            throw quarl::Error("pre and post lines join a file's text as it is read; a document object is read "
                               "already (write the lines into it as edits)");
        }
        return quarl::LoadedDocument::of(*source);
    }
    return quarl::LoadedDocument::load(nb::cast<std::filesystem::path>(document), pre, post);
}

}  // namespace

// Results are converted by looking up the bound class of each value, so a type newly reachable
// from a Difference, Explanation or SweepVariant needs a binding too, or reading it from Python
// fails.
void bind_study_functions(nb::module_& m) {
    nb::class_<quarl::WrittenAt>(m, "WrittenAt",
                                 "Where a value was written: a line of a file, or a pre or post line.")
        .def_prop_ro("place", [](const quarl::WrittenAt& self) { return place_name(self.place); },
                     "\"file\", \"pre\", \"post\" or \"unknown\".")
        .def_ro("file", &quarl::WrittenAt::file, "The file (for pre and post lines, the main file).")
        .def_ro("line", &quarl::WrittenAt::line, "The line in the file, or the number of the pre or post line.")
        .def_ro("column", &quarl::WrittenAt::column, "The column, from 1.")
        .def("__str__", &quarl::WrittenAt::str)
        .def("__repr__", [](const quarl::WrittenAt& self) { return "<WrittenAt " + self.str() + ">"; });

    nb::class_<quarl::ComparedValue>(m, "ComparedValue", "One side of a difference.")
        .def_ro("value", &quarl::ComparedValue::value, "The value as read (expanded), \"[]\" for an empty section.")
        .def_prop_ro("typed", [](const quarl::ComparedValue& self) { return from_json(self.typed_json); },
                     nb::sig("def typed(self) -> typing.Any"),
                     "The value in its typed form (int, float, bool, str or lists).")
        .def_ro("written_at", &quarl::ComparedValue::written_at, "Where the value was written.");

    nb::class_<quarl::Difference>(m, "Difference", "A parameter added, removed or changed.")
        .def_prop_ro("kind", [](const quarl::Difference& self) { return quarl::kind_name(self.kind); },
                     "\"added\", \"removed\" or \"changed\".")
        .def_ro("path", &quarl::Difference::path, "The parameter's path.")
        .def_ro("old", &quarl::Difference::old_value, "The old side, None when added.")
        .def_ro("new", &quarl::Difference::new_value, "The new side, None when removed.")
        .def("__repr__", [](const quarl::Difference& self) {
            // Starting from a std::string makes each + a string join. A changed parameter at `a.b`
            // shows as `<Difference changed a.b>`.
            return std::string("<Difference ") + quarl::kind_name(self.kind) + " " + self.path + ">";
        });

    m.def(
        "diff",
        [](nb::handle old_file, nb::handle new_file, const Lines& pre, const Lines& post, const Lines& old_pre,
           const Lines& old_post, const Lines& new_pre, const Lines& new_post) {
            // Declared before both loaded documents, so it is destroyed after them. A loaded
            // SourceDocument uses its tree in place, and the comparison still reads that tree.
            HeldDocuments held{old_file, new_file};
            // With pre `a`, old_pre `b` and new_pre `c`, the old side is read with `a`, `b` and
            // the new side with `a`, `c`. Each side is loaded separately, so a file can be
            // compared with a document, or with itself under different lines.
            quarl::LoadedDocument old_document = loaded(old_file, joined(pre, old_pre), joined(post, old_post), held);
            quarl::LoadedDocument new_document = loaded(new_file, joined(pre, new_pre), joined(post, new_post), held);
            return quarl::compare(old_document, new_document);
        },
        "old"_a, "new"_a, nb::kw_only(), "pre"_a = Lines{}, "post"_a = Lines{}, "old_pre"_a = Lines{},
        "old_post"_a = Lines{}, "new_pre"_a = Lines{}, "new_post"_a = Lines{},
        nb::sig("def diff(old: str | os.PathLike[str] | SourceDocument, new: str | os.PathLike[str] | SourceDocument, *, "
                "pre: collections.abc.Sequence[str] = [], post: collections.abc.Sequence[str] = [], "
                "old_pre: collections.abc.Sequence[str] = [], old_post: collections.abc.Sequence[str] = [], "
                "new_pre: collections.abc.Sequence[str] = [], new_post: collections.abc.Sequence[str] = []) "
                "-> list[Difference]"),
        "The differences between the effective documents of two files or SourceDocuments (as their "
        "texts stand), compared by path and typed value (as `quarl diff`); empty when they are equal. "
        "`pre` and `post` apply to both sides, the others to one, and only to files. Raises Error when a "
        "file cannot be read or does not parse.");

    nb::class_<quarl::Explanation::Write>(m, "Write", "A line that wrote a parameter.")
        .def_ro("written_at", &quarl::Explanation::Write::written_at, "Where the line is.")
        .def_ro("op", &quarl::Explanation::Write::op, "\"=\" or \":=\".")
        .def_ro("value_text", &quarl::Explanation::Write::value_text, "The value as written.");

    nb::class_<quarl::Explanation::Reference>(m, "Reference", "A name that a value's ${...} expressions use.")
        .def_ro("name", &quarl::Explanation::Reference::name, "The parameter path or variable name.")
        .def_ro("is_environment", &quarl::Explanation::Reference::is_environment,
                "True for an environment variable.")
        .def_ro("is_set", &quarl::Explanation::Reference::is_set, "False for an environment variable not set.")
        .def_ro("value", &quarl::Explanation::Reference::value, "Its value as read.")
        .def_prop_ro(
            "written_at",
            [](const quarl::Explanation::Reference& self) -> std::optional<quarl::WrittenAt> {
                // The flag decides, not the content of the field: the struct has a written_at for
                // an environment variable as well, but it would not name a place in any document.
                if (self.is_environment) {
                    return std::nullopt;
                }
                return self.written_at;
            },
            "Where the parameter was written; None for an environment variable.");

    // The type word for a floating-point value is documented here as "float", while
    // EffectiveValue's kind says "number" for the same sort of value. Code that compares the two
    // has to map one to the other.
    nb::class_<quarl::Explanation>(m, "Explanation", "How a parameter got its value.")
        .def_ro("path", &quarl::Explanation::path, "The parameter's path.")
        .def_ro("writes", &quarl::Explanation::writes, "The first line that wrote it, then each override.")
        .def_ro("references", &quarl::Explanation::references, "What its ${...} expressions use.")
        .def_ro("value", &quarl::Explanation::value, "The final value as read.")
        .def_ro("type", &quarl::Explanation::type,
                "\"integer\", \"float\", \"boolean\", \"list\", \"rows\" or \"string\".")
        .def_prop_ro("typed", [](const quarl::Explanation& self) { return from_json(self.typed_json); },
                     nb::sig("def typed(self) -> typing.Any"), "The final value in its typed form.");

    m.def(
        "explain",
        [](nb::handle file, const std::string& path, const Lines& pre, const Lines& post) {
            HeldDocuments held{file};
            // The loaded document is a temporary that lives until explain has returned, and `held`
            // outlives it, so a SourceDocument's tree stays usable throughout.
            return quarl::explain(loaded(file, pre, post, held), path);
        },
        "file"_a, "path"_a, nb::kw_only(), "pre"_a = Lines{}, "post"_a = Lines{},
        nb::sig("def explain(file: str | os.PathLike[str] | SourceDocument, path: str, *, pre: collections.abc.Sequence[str] = [], "
                "post: collections.abc.Sequence[str] = []) -> Explanation"),
        "How the parameter at `path` of the file or SourceDocument got its value (as `quarl explain`). "
        "Raises Error when there is no parameter there or the file does not parse.");

    nb::class_<quarl::SweepVariant>(m, "SweepVariant", "One file written by a sweep.")
        .def_ro("file", &quarl::SweepVariant::file, "The variant's path.")
        .def_ro("copies", &quarl::SweepVariant::copies, "Included files copied beside it.")
        .def_prop_ro(
            "values",
            [](const quarl::SweepVariant& self) {
                // The dict is built anew on each access, so changes a caller makes to it are not
                // kept in the variant.
                nb::dict values;
                for (const auto& [path, typed] : self.typed_json) {
                    // Each value is stored as JSON text and parsed here: path `a.b` with text `[1,
                    // 2]` becomes the entry `a.b` holding the list [1, 2].
                    values[nb::str(path.c_str())] = from_json(typed);
                }
                return values;
            },
            nb::sig("def values(self) -> dict[str, typing.Any]"), "Each swept path and its typed value.")
        .def("__repr__", [](const quarl::SweepVariant& self) { return "<SweepVariant " + self.file.string() + ">"; });

    m.def(
        "sweep",
        [](nb::handle base, nb::dict values, bool zip, const std::filesystem::path& out,
           const std::optional<std::string>& name, const std::optional<std::filesystem::path>& schema) {
            std::vector<quarl::SweepAxis> axes;
            // A dict iterates in insertion order, so the axes follow the order in which the caller
            // wrote the paths, and no path can occur twice.
            for (auto [path, list] : values) {
                // The reference is good only until the next emplace_back, which may move the
                // elements; it must not be kept beyond this pass of the loop.
                quarl::SweepAxis& axis = axes.emplace_back();
                axis.path = nb::cast<std::string>(path);
                // A string is iterable too: without this check "abc" would be swept as the three
                // values a, b and c. Other iterables, such as generators, are refused as well.
                if (!nb::isinstance<nb::list>(list) && !nb::isinstance<nb::tuple>(list)) {
                    throw nb::type_error("the values of each path are a list or tuple");
                }
                for (nb::handle value : list) {
                    // Each element becomes one value of the axis, written as text. For [[1, 2],
                    // [3, 4]] that is two values, each a list, not four numbers. This reads Python
                    // objects, so it has to be finished before the GIL is released below.
                    axis.value_texts.push_back(quarl::to_qel_text(to_value(value)));
                }
            }
            quarl::SweepOptions options;
            // For two paths with two values each, zip gives two variants, pairing first with first
            // and second with second; without it there are four, one per combination.
            options.zip = zip;
            options.out_dir = out;
            options.name_template = name.value_or("");
            options.schema = schema.value_or(std::filesystem::path());
            // Created while the GIL is held and declared outside the block that releases it, so
            // the GIL has been taken back by the time this is destroyed.
            HeldDocuments held{base};
            if (const quarl::SourceDocument* document = held.of(base)) {
                // Other Python threads can run while the variants are written. Nothing in this
                // scope may touch a Python object; the result becomes a Python list only after the
                // lambda returns, with the GIL held again.
                nb::gil_scoped_release released;
                return quarl::sweep(*document, axes, options);
            }
            // The cast reads a Python object, so it must come before the release. It throws for an
            // argument that is neither a held document nor path-like, before the sweep starts.
            const auto base_file = nb::cast<std::filesystem::path>(base);
            nb::gil_scoped_release released;
            return quarl::sweep(base_file, axes, options);
        },
        "base"_a, "values"_a, nb::kw_only(), "zip"_a = false, "out"_a = std::filesystem::path("."),
        "name"_a = nb::none(), "schema"_a = nb::none(),
        nb::sig("def sweep(base: str | os.PathLike[str] | SourceDocument, values: dict[str, collections.abc.Sequence[bool | int | "
                "float | str | collections.abc.Sequence[bool | int | float | str] | collections.abc.Sequence["
                "collections.abc.Sequence[bool | int | float | str]]]], *, "
                "zip: bool = False, out: str | os.PathLike[str] = '.', name: str | None = None, "
                "schema: str | os.PathLike[str] | None = None) -> list[SweepVariant]"),
        "Writes one variant of `base` (a file, or a SourceDocument as written on disk) per combination of "
        "`values` (or per position with `zip`) into "
        "`out`, with the manifest sweep.csv and sweep.json (as `quarl sweep`); `name` is the file name "
        "template; every variant must satisfy `schema` (a JSON schema file; by default the one `base` "
        "names in a '#:schema' first line, if any). Returns the variants written. Raises Error, with "
        "nothing written, when any variant fails.");
}

}  // namespace quarl_python
