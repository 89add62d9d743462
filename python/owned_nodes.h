// How a node that C++ hands over (a parsed root, a clone, a removed child) becomes a Python object.
//
// Node memory is the library's own (see quarl/node.h), so the library must be the one to free it: the
// Python object is made as a plain view of the node, and a capsule that deletes the node is tied to
// that object's life. Nothing else changes: one Python object per node, typed by the node's class.
#pragma once

#include <nanobind/nanobind.h>

#include <memory>

#include "quarl/node.h"

namespace quarl_python {

// The Python object for `node`, which from now on owns it. An object that already stands for the
// node (a view of a node just removed from its tree) becomes its owner.
nanobind::object hand_over(std::unique_ptr<quarl::Node> node);

}  // namespace quarl_python

NAMESPACE_BEGIN(NB_NAMESPACE)
NAMESPACE_BEGIN(detail)

// Returning std::unique_ptr<Node> from a bound function hands the node over as above. Nodes are
// never taken from Python this way: methods that store a node store a copy.
template <>
struct type_caster<std::unique_ptr<quarl::Node>> {
    using Value = std::unique_ptr<quarl::Node>;
    static constexpr auto Name = make_caster<quarl::Node>::Name;
    template <typename T_>
    using Cast = Value;

    static handle from_cpp(Value&& value, rv_policy, cleanup_list*) noexcept {
        if (!value) {
            return none().release();
        }
        try {
            return quarl_python::hand_over(std::move(value)).release();
        } catch (python_error& error) {
            error.restore();
        } catch (const std::exception& error) {
            PyErr_SetString(PyExc_RuntimeError, error.what());
        }
        return handle();
    }
};

NAMESPACE_END(detail)
NAMESPACE_END(NB_NAMESPACE)
