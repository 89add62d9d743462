/*
 * Carries failures of the library into Python and converts text between the two sides. bind_errors
 * creates the Error class, keeps it in error_class and registers translate_error; from then on a
 * quarl::Error leaving a bound function reaches set_python_error, which builds the instance,
 * attaches the diagnostics and makes it the pending exception. bind_errors must therefore run
 * before anything calls set_python_error. Text going out is decoded leniently, text coming in
 * strictly.
 */
#include <nanobind/stl/filesystem.h>
#include <nanobind/stl/string.h>

#include "bindings.h"

namespace quarl_python {

nb::str decode_message(const std::string& text) {
    // A message may quote bytes of a file that are not UTF-8. Byte 0xff becomes the four
    // characters \xff instead of a UnicodeDecodeError that would hide the message.
    PyObject* decoded = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "backslashreplace");
    if (decoded == nullptr) {
        throw nb::python_error();
    }
    return nb::steal<nb::str>(decoded);
}

std::string utf8_of(nb::handle text) {
    Py_ssize_t size = 0;
    const char* bytes = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
    if (bytes == nullptr) {
        // The UnicodeEncodeError says which character and where; it becomes the message of an Error.
        nb::python_error encoding;
        // Constructing `encoding` has already taken the pending exception from the interpreter, so
        // none is left set when the Error is thrown. A lone surrogate in the str is what leads
        // here.
        throw quarl::Error("the text is not valid Unicode: " + std::string(encoding.what()));
    }
    return std::string(bytes, static_cast<std::size_t>(size));
}

namespace {

// The exception class, created at import and kept for the life of the process.
PyObject* error_class = nullptr;

void translate_error(const std::exception_ptr& pending, void*) {
    try {
        std::rethrow_exception(pending);
    } catch (const quarl::Error& error) {
        set_python_error(error);
    }
}

}  // namespace

void set_python_error(const quarl::Error& error) {
    nb::object instance = nb::steal(PyObject_CallOneArg(error_class, decode_message(error.what()).ptr()));
    if (!instance.is_valid()) {
        return;  // the failure of the call is what propagates
    }
    try {
        nb::list messages;
        for (const quarl::ErrorMessage& entry : error.messages()) {
            // The cast copies the entry, so the list stays valid after the C++ exception is
            // destroyed.
            messages.append(nb::cast(entry));
        }
        instance.attr("messages") = messages;
    } catch (const nb::python_error&) {
        PyErr_Clear();
    }
    PyErr_SetObject(error_class, instance.ptr());
}

void bind_errors(nb::module_& m) {
    nb::class_<quarl::ErrorMessage>(m, "ErrorMessage",
                                    "One diagnostic: where it lies (file, line and column; empty or 0 when "
                                    "unknown) and what it says.")
        .def_prop_ro("line", [](const quarl::ErrorMessage& e) { return e.line; }, "The line; 0 when unknown.")
        .def_prop_ro("column", [](const quarl::ErrorMessage& e) { return e.column; }, "The column; 0 when unknown.")
        .def_prop_ro("message", [](const quarl::ErrorMessage& e) { return decode_message(e.message); },
                     "What the diagnostic says (bytes that are not UTF-8 as backslash escapes).")
        .def_prop_ro("filename", [](const quarl::ErrorMessage& e) { return e.filename; },
                     "The file; Path('.') when unknown.")
        .def("__str__", [](const quarl::ErrorMessage& e) { return decode_message(e.str()); },
             "The one-line form \"file:line:column: message\"; parts that are not known are left out, and "
             "without a file name it is the message alone.")
        .def("__repr__", [](const quarl::ErrorMessage& e) { return decode_message("<ErrorMessage " + e.str() + ">"); });

    nb::exception<quarl::Error> error(m, "Error", PyExc_RuntimeError);
    error.attr("__doc__") =
        "Every failure of the library: a failed parse raises one Error holding every diagnostic it found, "
        "any other operation an Error with exactly one. `messages` lists them (ErrorMessage, in the order "
        "found) on every Error the library raises; str(error) shows them one per line.";
    error_class = error.ptr();
    // `error` gives up its reference when this function returns, so the global pointer needs one
    // of its own.
    Py_INCREF(error_class);
    // nb::exception registers a translator too, one that passes on only the text. nanobind tries
    // the latest registration first, so this one must come after it for `messages` to be filled.
    nb::register_exception_translator(translate_error);
}

}  // namespace quarl_python
