#include "bindings.h"

namespace quarl_python {

void bind_parse_functions(nb::module_&) {}

}  // namespace quarl_python
