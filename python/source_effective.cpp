// SourceDocument's effective_value and violations: what the effective tree holds at a path (the first place it names,
// as the tools' path lookup finds it), read in place (no copy of the tree), as an editor shows it on
// hover.
#include <nanobind/stl/optional.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include "bindings.h"
#include "quarl/path_lookup.h"
#include "quarl/schema.h"
#include "quarl/source.h"
#include "quarl/value_kind.h"
#include "shared_document.h"

namespace quarl_python {

using namespace nb::literals;

namespace {

struct EffectiveValue {
    std::string type;                  // "field" or "section"
    std::optional<nb::str> value;      // a field's value, expanded
    std::optional<std::string> kind;   // the kind it reads as
    std::optional<nb::str> error;      // why the value does not read
};

const char* kind_word(quarl::ValueKind kind) {
    switch (kind) {
        case quarl::ValueKind::Integer: return "integer";
        case quarl::ValueKind::Float: return "number";
        case quarl::ValueKind::Boolean: return "boolean";
        case quarl::ValueKind::List: return "list";
        case quarl::ValueKind::Rows: return "rows";
        case quarl::ValueKind::String: break;
    }
    return "string";
}

std::optional<EffectiveValue> effective_value(const quarl::SourceDocument& document, const std::string& path) {
    const quarl::Node* node = nullptr;
    try {
        node = quarl::node_at(document.tree(), path);
    } catch (const quarl::Error&) {
        return std::nullopt;  // the files do not parse: there is no effective tree to ask
    }
    if (node == nullptr || (node->type() != quarl::NodeType::Field && node->type() != quarl::NodeType::Section)) {
        return std::nullopt;
    }
    EffectiveValue out;
    if (node->type() == quarl::NodeType::Section) {
        out.type = "section";
        return out;
    }
    out.type = "field";
    try {
        out.value = decode_message(node->param<std::string>());
        out.kind = kind_word(quarl::kind_of(static_cast<const quarl::Field&>(*node)));
    } catch (const quarl::Error& error) {
        out.value.reset();
        out.error = decode_message(error.what());
    }
    return out;
}

// Every violation of `schema` by the effective tree; none when the files do not parse, which their
// findings report.
std::vector<quarl::Finding> violations(const quarl::SourceDocument& document, const quarl::Schema& schema) {
    const quarl::Node* tree = nullptr;
    try {
        tree = &document.tree();
    } catch (const quarl::Error&) {
        return {};
    }
    return schema.validate(*tree);
}

}  // namespace

void bind_source_effective(nb::module_& m) {
    nb::class_<EffectiveValue>(m, "EffectiveValue", "What the effective tree holds at a path.")
        .def_ro("type", &EffectiveValue::type, "\"field\" or \"section\".")
        .def_ro("value", &EffectiveValue::value, "A field's value with its ${...} expanded; None for a section or a value that fails.")
        .def_ro("kind", &EffectiveValue::kind,
                "The kind a field's value reads as: \"integer\", \"number\", \"boolean\", \"string\", \"list\" or \"rows\".")
        .def_ro("error", &EffectiveValue::error, "Why a field's value does not read, else None.");
    nb::cpp_function_def([](SharedDocument& self, const std::string& path) { return effective_value(*self.hold(), path); },
                         nb::scope(nb::type<SharedDocument>()), nb::name("effective_value"),
                         nb::is_method(), "path"_a,
                         "What the effective tree holds at `path` (a field's value and kind, or a section), read\n"
                         "where it stands; None when nothing is there or the files do not parse.");
    nb::cpp_function_def(
        [](SharedDocument& self, const quarl::Schema& schema) {
            SharedDocument::Held document = self.hold();
            return violations(*document, schema);
        },
        nb::scope(nb::type<SharedDocument>()), nb::name("violations"),
                         nb::is_method(), "schema"_a,
                         "Every violation of `schema` by the effective tree (no copy of it); none when the files do\n"
                         "not parse, which findings() reports.");
}

}  // namespace quarl_python
