#include <nanobind/stl/string.h>
#include <nanobind/stl/string_view.h>
#include <nanobind/stl/vector.h>
#include <structmember.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <vector>

#include "bindings.h"

namespace quarl_python {

namespace {

// `pattern` with each "{}" replaced by the next of `words`.
std::string fill(std::string pattern, std::initializer_list<const char*> words) {
    std::size_t at = 0;
    for (const char* word : words) {
        at = pattern.find("{}", at);
        pattern.replace(at, 2, word);
        at += std::strlen(word);
    }
    return pattern;
}

// The node `object` stands for, or null when it is not a node, or one never initialised. One test
// of the class, where nanobind's own check of a Node argument compares type names and looks the
// class up on every call, since every node is of a class derived from Node.
const quarl::Node* ready_node(PyObject* object) {
    static PyTypeObject* const node_class = reinterpret_cast<PyTypeObject*>(nb::type<quarl::Node>().ptr());
    if (!PyObject_TypeCheck(object, node_class) || !nb::inst_ready(object)) {
        return nullptr;
    }
    return nb::inst_ptr<quarl::Node>(object);
}

// The node a param_* method is called on. These methods are read in tight loops, so they take
// `self` as a handle and check it here. Anything that is not a ready node goes on to the usual
// complaint about the arguments.
const quarl::Node& node_of(nb::handle self) {
    const quarl::Node* node = ready_node(self.ptr());
    if (node == nullptr) {
        throw nb::next_overload();
    }
    return *node;
}

// A method of Node reading the value at a path, bound with `self` taken as above.
template <class Result>
auto read_at_path(Result (quarl::Node::*read)(std::string_view) const) {
    return [read](nb::handle self, std::string_view relpath) { return (node_of(self).*read)(relpath); };
}

template <class Result, class Default>
auto read_at_path(Result (quarl::Node::*read)(std::string_view, const Default&) const) {
    return [read](nb::handle self, std::string_view relpath, const Default& default_val) {
        return (node_of(self).*read)(relpath, default_val);
    };
}

// Where a direct read finds its node: the object it is called on (the module's node classes), or
// that object's `_node` (the quarl package's node classes, which wrap the module's nodes).
enum class Holder { self, wrapper };

// The scalar reads are what study scripts call most, often in tight loops. Each is also a method of
// Python's own kind (a method descriptor, which the interpreter calls without making a bound method,
// a Python frame or a pass through a general dispatcher) for the usual call, `node.param_*(relpath)`.
// Every other form of call goes to the method it replaces (nanobind's binding, or the package's
// Python method), which stays the reference for what arguments are taken and how a wrong one is
// refused.
template <class Result, Result (quarl::Node::*read)(std::string_view) const, Holder holder>
class ScalarRead {
public:
    // Puts the direct method in place of the method `name` of the first of `classes`, and in each of
    // the classes after it (its subclasses): the interpreter calls a method descriptor its quickest
    // way only on an object of exactly the descriptor's class.
    static void install(const std::vector<nb::handle>& classes, const char* name) {
        nb::object replaced = classes.front().attr(name);
        if (Py_IS_TYPE(replaced.ptr(), &PyMethodDescr_Type)) {
            // Replaced already: this method would then call itself for every other form of call.
            throw nb::type_error((std::string(name) + " is a direct method already").c_str());
        }
        _doc = std::string(name) + "($self, /, relpath='')\n--\n\n" + doc_text(replaced);
        _general = replaced.release().ptr();
        _method = {name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&call)),
                   METH_FASTCALL | METH_KEYWORDS, _doc.c_str()};
        if constexpr (holder == Holder::wrapper) {
            _node_offset = node_slot_offset(classes.front());
        }
        for (nb::handle node_class : classes) {
            nb::object descriptor =
                nb::steal(PyDescr_NewMethod(reinterpret_cast<PyTypeObject*>(node_class.ptr()), &_method));
            if (!descriptor.is_valid()) {
                throw nb::python_error();
            }
            node_class.attr(name) = descriptor;
        }
    }

private:
    // Where the objects of `wrapper_class` keep `_node`: a slot, read in place rather than looked up.
    static Py_ssize_t node_slot_offset(nb::handle wrapper_class) {
        PyObject* slot = PyDict_GetItemString(reinterpret_cast<PyTypeObject*>(wrapper_class.ptr())->tp_dict, "_node");
        if (slot == nullptr || !Py_IS_TYPE(slot, &PyMemberDescr_Type) ||
            reinterpret_cast<PyMemberDescrObject*>(slot)->d_member->type != T_OBJECT_EX) {
            throw nb::type_error("the class must keep its node in a slot named _node");
        }
        return reinterpret_cast<PyMemberDescrObject*>(slot)->d_member->offset;
    }

    // The docstring of the replaced method, without the signature line nanobind puts first.
    static std::string doc_text(nb::handle method) {
        nb::object doc = method.attr("__doc__");
        std::string text = doc.is_none() ? std::string() : nb::cast<std::string>(doc);
        if (std::size_t body = text.find("\n\n"); holder == Holder::self && body != std::string::npos) {
            text.erase(0, body + 2);
        }
        return text;
    }

    // The interpreter has checked the class of `self`; whether its node was ever made is checked here.
    static PyObject* call(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
        if (kwnames != nullptr || nargs > 1 || (nargs == 1 && !PyUnicode_Check(args[0]))) {
            return call_general(self, args, nargs, kwnames);
        }
        const quarl::Node* node = nullptr;
        nb::object kept;  // the wrapper's node, held while it is read
        if constexpr (holder == Holder::wrapper) {
            // The interpreter has checked that `self` is of the wrapper class or below it, so the slot
            // is where the class put it.
            PyObject* held = *reinterpret_cast<PyObject**>(reinterpret_cast<char*>(self) + _node_offset);
            node = held == nullptr ? nullptr : ready_node(held);
            kept = nb::borrow(held);
        } else {
            node = nb::inst_ready(self) ? nb::inst_ptr<quarl::Node>(self) : nullptr;
        }
        if (node == nullptr) {
            return call_general(self, args, nargs, kwnames);
        }
        Py_ssize_t size = 0;
        const char* path = nargs == 0 ? "" : PyUnicode_AsUTF8AndSize(args[0], &size);
        if (path == nullptr) {
            PyErr_Clear();  // a str that is not UTF-8, which the binding refuses in its own words
            return call_general(self, args, nargs, kwnames);
        }
        try {
            return to_python((node->*read)(std::string_view(path, static_cast<std::size_t>(size))));
        } catch (const quarl::Error& error) {
            set_python_error(error);
            return nullptr;
        } catch (...) {
            // Anything else (memory, for one) is for nanobind to translate, as for every other call.
            PyErr_Clear();
            return call_general(self, args, nargs, kwnames);
        }
    }

    static PyObject* to_python(const Result& value) {
        if constexpr (std::is_same_v<Result, long long>) {
            return PyLong_FromLongLong(value);
        } else if constexpr (std::is_same_v<Result, double>) {
            return PyFloat_FromDouble(value);
        } else if constexpr (std::is_same_v<Result, bool>) {
            return PyBool_FromLong(value);
        } else {
            // As nanobind makes a str: a value that is not UTF-8 raises UnicodeDecodeError.
            return PyUnicode_FromStringAndSize(value.data(), static_cast<Py_ssize_t>(value.size()));
        }
    }

    // The same call through the replaced method, with `self` as its first argument.
    static PyObject* call_general(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
        const Py_ssize_t count = nargs + (kwnames != nullptr ? PyTuple_GET_SIZE(kwnames) : 0);
        std::vector<PyObject*> with_self(static_cast<std::size_t>(count) + 1);
        with_self[0] = self;
        std::copy(args, args + count, with_self.begin() + 1);
        return PyObject_Vectorcall(_general, with_self.data(), static_cast<std::size_t>(nargs) + 1, kwnames);
    }

    static inline PyObject* _general = nullptr;
    static inline Py_ssize_t _node_offset = 0;
    static inline std::string _doc;
    static inline PyMethodDef _method{};
};

template <Holder holder>
void install_scalar_reads(const std::vector<nb::handle>& classes) {
    using quarl::Node;
    ScalarRead<bool, &Node::param<bool>, holder>::install(classes, "param_bool");
    ScalarRead<long long, &Node::param<long long>, holder>::install(classes, "param_int");
    ScalarRead<double, &Node::param<double>, holder>::install(classes, "param_float");
    ScalarRead<std::string, &Node::param<std::string>, holder>::install(classes, "param_str");
}

// The docstrings of the param_* methods, in the order they are bound.
const std::string* param_docs() {
    // Python's float methods read double; only parse_float narrows to single precision.
    constexpr const char* scalar_doc =
        "The value of the field at `relpath` (this node for an empty path): one pair of outer quotes "
        "removed, ${...} expressions expanded, converted to {}. Raises Error when nothing is at `relpath`, "
        "when the node is not a field, when the text does not convert, and for a non-string read of a "
        "verbatim (triple-quoted) field.";
    constexpr const char* list_doc =
        "The value at `relpath` split at blanks, each piece converted to {}. Raises as param_{}, and for "
        "a verbatim field whatever the type.";
    constexpr const char* rows_doc =
        "The value at `relpath` cut into rows at ';' (rows without pieces are dropped), each row split at "
        "blanks and each piece converted to {}. Raises as param_list_{}.";
    constexpr const char* optional_doc =
        "param_{}(relpath), or `default_val` when nothing is at `relpath`. A value that exists but does "
        "not convert raises Error rather than giving the default.";
    static const std::string docs[] = {
        fill(scalar_doc, {"true or false"}),
        fill(scalar_doc, {"a signed 64-bit integer"}),
        fill(scalar_doc, {"a double-precision number"}),
        fill(scalar_doc, {"a string"}),
        fill(list_doc, {"true or false", "bool"}),
        fill(list_doc, {"an integer", "int"}),
        fill(list_doc, {"a number", "float"}),
        fill(list_doc, {"a string", "str"}),
        fill(rows_doc, {"an integer", "int"}),
        fill(rows_doc, {"a number", "float"}),
        fill(rows_doc, {"a string", "str"}),
        fill(optional_doc, {"bool"}),
        fill(optional_doc, {"int"}),
        fill(optional_doc, {"float"}),
        fill(optional_doc, {"str"}),
    };
    return docs;
}

}  // namespace

void bind_param_methods(nb::class_<quarl::Node>& node) {
    using namespace nb::literals;
    using quarl::Node;
    const std::string* docs = param_docs();
    node.def("param_bool", read_at_path(&Node::param<bool>), "relpath"_a = "", docs[0].c_str())
        .def("param_int", read_at_path(&Node::param<long long>), "relpath"_a = "", docs[1].c_str())
        .def("param_float", read_at_path(&Node::param<double>), "relpath"_a = "", docs[2].c_str())
        .def("param_str", read_at_path(&Node::param<std::string>), "relpath"_a = "", docs[3].c_str())
        .def("param_list_bool", read_at_path(&Node::param_list<bool>), "relpath"_a = "", docs[4].c_str())
        .def("param_list_int", read_at_path(&Node::param_list<long long>), "relpath"_a = "", docs[5].c_str())
        .def("param_list_float", read_at_path(&Node::param_list<double>), "relpath"_a = "", docs[6].c_str())
        .def("param_list_str", read_at_path(&Node::param_list<std::string>), "relpath"_a = "", docs[7].c_str())
        .def("param_list_list_int", read_at_path(&Node::param_rows<long long>), "relpath"_a = "", docs[8].c_str())
        .def("param_list_list_float", read_at_path(&Node::param_rows<double>), "relpath"_a = "", docs[9].c_str())
        .def("param_list_list_str", read_at_path(&Node::param_rows<std::string>), "relpath"_a = "", docs[10].c_str())
        .def("param_optional_bool", read_at_path(&Node::param_optional<bool>), "relpath"_a, "default_val"_a, docs[11].c_str())
        .def("param_optional_int", read_at_path(&Node::param_optional<long long>), "relpath"_a, "default_val"_a, docs[12].c_str())
        .def("param_optional_float", read_at_path(&Node::param_optional<double>), "relpath"_a, "default_val"_a, docs[13].c_str())
        .def("param_optional_str", read_at_path(&Node::param_optional<std::string>), "relpath"_a, "default_val"_a,
             docs[14].c_str());
}

void install_direct_scalar_reads(const std::vector<nb::handle>& node_classes) {
    install_scalar_reads<Holder::self>(node_classes);
}

void bind_wrapper_scalar_reads(nb::module_& m) {
    m.def("_install_direct_scalar_reads", &install_scalar_reads<Holder::wrapper>, nb::arg("classes"),
          nb::sig("def _install_direct_scalar_reads(classes: list[type]) -> None"),
          "For the quarl package: makes param_bool, param_int, param_float and param_str of `classes` (a "
          "node class first, then its subclasses), whose objects hold a Node in `_node`, methods that the "
          "interpreter calls directly. Every other form of call goes to the classes' own methods. Call it "
          "once per class.");
}

}  // namespace quarl_python
