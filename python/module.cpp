/*
 * Builds the extension module by running each binder once on it. Errors and nodes come first, so
 * that the Error class and the node types exist before the binders after them run.
 */
#include "bindings.h"

NB_MODULE(_quarl, m) {
    m.doc() = "quarl: OSTREL-flavored QEL parser";
    m.attr("__version__") = QUARL_VERSION;
    quarl_python::bind_errors(m);
    quarl_python::bind_nodes(m);
    quarl_python::bind_parse_functions(m);
    quarl_python::bind_check_functions(m);
    quarl_python::bind_schema_functions(m);
    quarl_python::bind_conversion_functions(m);
    quarl_python::bind_dict_functions(m);
    quarl_python::bind_source_document(m);
    quarl_python::bind_source_positions(m);
    quarl_python::bind_source_effective(m);
    quarl_python::bind_format_functions(m);
    quarl_python::bind_study_functions(m);
    quarl_python::bind_editor_functions(m);
}
