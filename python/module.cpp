#include "bindings.h"

NB_MODULE(_quarl, m) {
    m.doc() = "quarl: OSTREL-flavored QEL parser";
    quarl_python::bind_errors(m);
    quarl_python::bind_nodes(m);
    quarl_python::bind_parse_functions(m);
    quarl_python::bind_conversion_functions(m);
}
