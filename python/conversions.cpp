#include "bindings.h"

namespace quarl_python {

void bind_conversion_functions(nb::module_&) {}

}  // namespace quarl_python
