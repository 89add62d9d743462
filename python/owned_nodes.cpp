/*
 * Makes a Python object own a node by tying it to a capsule that deletes the node.
 */
#include "owned_nodes.h"

namespace quarl_python {

namespace nb = nanobind;

nb::object hand_over(std::unique_ptr<quarl::Node> node) {
    quarl::Node* raw = node.get();
    nb::capsule owner(raw, [](void* memory) noexcept { delete static_cast<quarl::Node*>(memory); });
    // Released only once the capsule exists: if creating that throws, `node` still frees the
    // memory, and afterwards the capsule alone does.
    node.release();
    nb::object object = nb::cast(raw, nb::rv_policy::reference);
    nb::keep_alive_obj(object.ptr(), owner.ptr());
    return object;
}

}  // namespace quarl_python
