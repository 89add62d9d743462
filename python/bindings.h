// The pieces of the _quarl module, registered by module.cpp in the module's documented order.
#pragma once

#include <nanobind/nanobind.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "owned_nodes.h"
#include "quarl/node.h"
#include "quarl/parse.h"
#include "quarl/value_text.h"

namespace quarl_python {

namespace nb = nanobind;

// ErrorMessage, the Error exception and the translation of quarl::Error into it.
void bind_errors(nb::module_& m);
// NodeType, Node (with the param_* methods in their place) and the five node classes.
void bind_nodes(nb::module_& m);
// The param_* methods of Node.
void bind_param_methods(nb::class_<quarl::Node>& node);
// Makes param_bool, param_int, param_float and param_str of Node and of each node class in
// `node_classes` (Node first) methods that the interpreter calls directly (see params.cpp).
void install_direct_scalar_reads(const std::vector<nb::handle>& node_classes);
// _install_direct_scalar_reads, which does the same for the quarl package's node classes.
void bind_wrapper_scalar_reads(nb::module_& m);
// parse_file and parse_text.
void bind_parse_functions(nb::module_& m);
// Finding, check_file, check_text and check_tree.
void bind_check_functions(nb::module_& m);
// Schema, validate_tree, validate_text, schema_reference and infer_schema.
void bind_schema_functions(nb::module_& m);
// parse_bool, parse_int, parse_double and parse_float.
void bind_conversion_functions(nb::module_& m);
// to_dict and dumps.
void bind_dict_functions(nb::module_& m);

// SourceDocument, open_source and source_from_text.
void bind_source_document(nb::module_& m);
// LineTable, and SourceDocument's line_table (after bind_source_document).
void bind_source_positions(nb::module_& m);
// EffectiveValue, and SourceDocument's effective_value (after bind_source_document).
void bind_source_effective(nb::module_& m);
// format_text.
void bind_format_functions(nb::module_& m);
// value_text and what the language server asks of a document beyond its model.
void bind_editor_functions(nb::module_& m);

// diff, explain and sweep with the classes they return.
void bind_study_functions(nb::module_& m);

// A Python value as the library's Value: a scalar, a list of scalars, or a list of lists (rows).
// Raises TypeError for anything else.
quarl::Value to_value(nb::handle value);

// Sets the pending Python exception to the _quarl.Error that `error` becomes, as for any call that
// throws it through nanobind.
void set_python_error(const quarl::Error& error);

// The UTF-8 text of the Python str `text`. Raises Error for a str that UTF-8 cannot hold (a lone
// surrogate), naming where it lies.
std::string utf8_of(nb::handle text);

// The include limits of a reader given `limit`: none without one, else only regular files of at most
// `limit` bytes (see quarl::IncludeLimits).
quarl::IncludeLimits include_limits(const std::optional<std::uintmax_t>& limit);

// A library text as a Python str; bytes that are not UTF-8 become backslash escapes, so that a
// diagnostic quoting such bytes still reaches the user.
nb::str decode_message(const std::string& text);

}  // namespace quarl_python
