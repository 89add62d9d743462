// The document as Python data: dicts, lists, str, int, float and bool built straight from the tree.
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bindings.h"
#include "quarl/typed_reader.h"

namespace quarl_python {

namespace {

nb::object checked(PyObject* object) {
    if (object == nullptr) {
        throw nb::python_error();
    }
    return nb::steal(object);
}

nb::object text_object(std::string_view text) {
    return checked(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), nullptr));
}

// Builds the mapping `quarl json` prints: a name used more than once among siblings maps to a list of
// every occurrence, in document order, placed where the name first occurs.
class DictBuilder : public quarl::TypedReader {
public:
    DictBuilder() : _top(checked(PyDict_New())) { _dicts.push_back(_top.ptr()); }

    nb::object result() { return _top; }

    void begin_section(std::string_view name) override {
        nb::object section = checked(PyDict_New());
        place(key_object(name), section);
        _dicts.push_back(section.ptr());
    }
    void end_section() override { _dicts.pop_back(); }
    void field(std::string_view name) override { _key = key_object(name); }
    void string(std::string_view text) override { value(text_object(text)); }
    void boolean(bool value_read) override { value(nb::borrow(value_read ? Py_True : Py_False)); }
    void integer(long long value_read) override { value(checked(PyLong_FromLongLong(value_read))); }
    void real(double value_read) override { value(checked(PyFloat_FromDouble(value_read))); }
    void begin_list(std::size_t size) override {
        _lists.push_back({checked(PyList_New(static_cast<Py_ssize_t>(size))), 0});
    }
    void end_list() override {
        nb::object list = std::move(_lists.back().list);
        _lists.pop_back();
        value(std::move(list));
    }

private:
    // Names recur (every section of a list of sections has the same fields): one str per name, as
    // json.loads keeps one per key. The views point into the tree, which outlives the builder.
    nb::object key_object(std::string_view name) {
        auto [it, inserted] = _keys.try_emplace(name);
        if (inserted) {
            it->second = text_object(name);
        }
        return it->second;
    }

    struct OpenList {
        nb::object list;
        Py_ssize_t filled;
    };

    void value(nb::object object) {
        if (_lists.empty()) {
            place(std::move(_key), object);
            return;
        }
        OpenList& open = _lists.back();
        PyList_SET_ITEM(open.list.ptr(), open.filled++, object.release().ptr());
    }

    // `object` under `key` in the innermost open dict; a second occurrence turns the entry into a list.
    void place(nb::object key, nb::handle object) {
        PyObject* dict = _dicts.back();
        PyObject* held = PyDict_SetDefault(dict, key.ptr(), object.ptr());
        if (held == nullptr) {
            throw nb::python_error();
        }
        if (held == object.ptr()) {
            return;
        }
        if (_repeated.count(held) != 0) {
            if (PyList_Append(held, object.ptr()) != 0) {
                throw nb::python_error();
            }
            return;
        }
        nb::object occurrences = checked(PyList_New(2));
        PyList_SET_ITEM(occurrences.ptr(), 0, nb::borrow(held).release().ptr());
        PyList_SET_ITEM(occurrences.ptr(), 1, nb::borrow(object).release().ptr());
        if (PyDict_SetItem(dict, key.ptr(), occurrences.ptr()) != 0) {
            throw nb::python_error();
        }
        _repeated.insert(occurrences.ptr());
    }

    nb::object _top;
    std::vector<PyObject*> _dicts;       // the open dicts, innermost last (each held by its parent)
    std::vector<OpenList> _lists;        // the lists being filled, innermost last
    std::unordered_set<PyObject*> _repeated;  // the lists of repeated names (held by their dicts)
    nb::object _key;
    std::unordered_map<std::string_view, nb::object> _keys;
};

// Collection paused while the objects are made: they hold no cycles, and a collection started by
// their allocations would walk the whole growing result again and again.
class CollectionPaused {
public:
#if PY_VERSION_HEX >= 0x030A0000
    CollectionPaused() : _was_enabled(PyGC_Disable() != 0) {}
    ~CollectionPaused() {
        if (_was_enabled) {
            PyGC_Enable();
        }
    }
#else
    CollectionPaused() : _was_enabled(false) {}
#endif
    CollectionPaused(const CollectionPaused&) = delete;
    CollectionPaused& operator=(const CollectionPaused&) = delete;

private:
    bool _was_enabled;
};

}  // namespace

void bind_dict_functions(nb::module_& m) {
    using namespace nb::literals;
    m.def(
        "to_dict",
        [](const quarl::Node& node, bool typed) -> nb::typed<nb::dict, nb::str, nb::any> {
            CollectionPaused paused;
            DictBuilder builder;
            quarl::read_document(node, typed, builder);
            return nb::borrow<nb::typed<nb::dict, nb::str, nb::any>>(builder.result());
        },
        "node"_a, "typed"_a = false,
        "The children of `node` (a Root or Section) as the mapping to_json gives, built without a JSON "
        "text: sections become dicts, fields their values as str; a name used more than once among "
        "siblings maps to a list of every occurrence. `typed` gives int, float, bool and lists of numbers "
        "where to_json(typed=True) writes them. Raises Error for an expression that fails.");
}

}  // namespace quarl_python
