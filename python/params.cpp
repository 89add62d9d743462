#include "bindings.h"

namespace quarl_python {

void bind_param_methods(nb::class_<quarl::Node>&) {}

}  // namespace quarl_python
