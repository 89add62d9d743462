// Documents as Python data and back: to_dict builds dicts, lists, str, int, float and bool straight
// from the tree; dumps writes such data as QEL text.
#include <nanobind/stl/string.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "bindings.h"
#include "quarl/document_writer.h"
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
    void numbers(const quarl::TypedNumber* first, std::size_t count) override {
        nb::object list = checked(PyList_New(static_cast<Py_ssize_t>(count)));
        for (std::size_t i = 0; i < count; ++i) {
            PyObject* number = first[i].is_integer ? PyLong_FromLongLong(first[i].integer) : PyFloat_FromDouble(first[i].real);
            if (number == nullptr) {
                throw nb::python_error();
            }
            PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i), number);
        }
        value(std::move(list));
    }

private:
    // Names recur (every section of a list of sections has the same fields): one str per name, as
    // json.loads keeps one per key, which also keeps its hash for the dicts. A slot per hash of the
    // name's bytes holds the str last made there; a name that is not ASCII is made anew each time.
    nb::object key_object(std::string_view name) {
        std::uint32_t hash = 2166136261u;  // FNV-1a
        for (char c : name) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        }
        nb::object& held = _keys[hash % _keys.size()];
        if (!held.is_valid() || !holds_ascii(held.ptr(), name)) {
            held = text_object(name);
        }
        return held;
    }

    static bool holds_ascii(PyObject* text, std::string_view name) {
        return PyUnicode_IS_COMPACT_ASCII(text) && static_cast<std::size_t>(PyUnicode_GET_LENGTH(text)) == name.size() &&
               std::memcmp(PyUnicode_DATA(text), name.data(), name.size()) == 0;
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
    std::array<nb::object, 1024> _keys;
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

// What the value `item` of `name` gives DocumentWriter::field: a scalar, a list of scalars or rows
// (the writer refuses what would not read back); anything else is refused here, naming the path.
quarl::Scalar scalar_of(nb::handle item, const std::string& name, const quarl::DocumentWriter& writer) {
    if (PyBool_Check(item.ptr())) {
        return item.ptr() == Py_True;
    }
    if (PyLong_Check(item.ptr())) {
        int overflow = 0;
        long long value = PyLong_AsLongLongAndOverflow(item.ptr(), &overflow);
        if (overflow != 0) {
            writer.refuse(name, "the integer " + nb::cast<std::string>(nb::str(item)) +
                                    " is beyond the range of a 64-bit integer");
        }
        return value;
    }
    if (PyFloat_Check(item.ptr())) {
        return PyFloat_AS_DOUBLE(item.ptr());
    }
    if (PyUnicode_Check(item.ptr())) {
        return nb::cast<std::string>(item);
    }
    if (item.is_none()) {
        writer.refuse(name, "None has no value to write");
    }
    writer.refuse(name, std::string("a value of type '") + Py_TYPE(item.ptr())->tp_name + "' cannot be written");
}

bool is_sequence(nb::handle item) { return PyList_Check(item.ptr()) || PyTuple_Check(item.ptr()); }

quarl::Value value_of(nb::handle item, const std::string& name, const quarl::DocumentWriter& writer) {
    if (!is_sequence(item)) {
        return std::visit([](auto&& held) { return quarl::Value(held); }, scalar_of(item, name, writer));
    }
    nb::sequence sequence = nb::borrow<nb::sequence>(item);
    if (nb::len(sequence) == 0 || !is_sequence(sequence[0])) {
        quarl::Value::List list;
        for (nb::handle element : sequence) {
            list.push_back(scalar_of(element, name, writer));
        }
        return quarl::Value(std::move(list));
    }
    quarl::Value::Rows rows;
    for (nb::handle row : sequence) {
        if (!is_sequence(row)) {
            writer.refuse(name, "rows are written only of lists of numbers");
        }
        rows.emplace_back();
        for (nb::handle element : row) {
            rows.back().push_back(scalar_of(element, name, writer));
        }
    }
    return quarl::Value(std::move(rows));
}

// A list of two or more mappings: sections of one name.
bool is_sections(nb::handle item) {
    if (!is_sequence(item) || nb::len(item) == 0) {
        return false;
    }
    for (nb::handle element : item) {
        if (!PyMapping_Check(element.ptr()) || is_sequence(element) || PyUnicode_Check(element.ptr())) {
            return false;
        }
    }
    return true;
}

// A mapping's items as a list of (key, value) pairs, its keys checked to be str.
nb::list items_of(nb::handle mapping, const quarl::DocumentWriter& writer, const std::string& name) {
    nb::list items = nb::steal<nb::list>(PyMapping_Items(mapping.ptr()));
    if (!items.is_valid()) {
        throw nb::python_error();
    }
    for (nb::handle pair : items) {
        nb::handle key = nb::borrow<nb::tuple>(pair)[0];
        if (!PyUnicode_Check(key.ptr())) {
            writer.refuse(name.empty() ? nb::cast<std::string>(nb::repr(key)) : name + "/" + nb::cast<std::string>(nb::repr(key)),
                          "names are strings");
        }
    }
    return items;
}

bool is_mapping(nb::handle item) {
    return PyDict_Check(item.ptr()) ||
           (PyMapping_Check(item.ptr()) && !is_sequence(item) && !PyUnicode_Check(item.ptr()) &&
            !PyBytes_Check(item.ptr()));
}

std::string dumps(nb::handle data) {
    quarl::DocumentWriter writer;
    if (!is_mapping(data)) {
        throw quarl::Error(std::string("only a mapping of names becomes a document, not a value of type '") +
                           Py_TYPE(data.ptr())->tp_name + "'");
    }
    // An explicit stack of mappings, so that data of any depth converts; each but the top one is a
    // section, opened when it is first reached and closed when it is done.
    struct Open {
        nb::list items;
        std::size_t next;
        std::string section;
        bool opened;
    };
    std::vector<Open> stack;
    stack.push_back({items_of(data, writer, ""), 0, "", true});
    while (!stack.empty()) {
        if (!stack.back().opened) {
            writer.begin_section(stack.back().section);
            stack.back().opened = true;
        }
        Open& top = stack.back();
        if (top.next == nb::len(top.items)) {
            bool section = stack.size() > 1;
            stack.pop_back();
            if (section) {
                writer.end_section();
            }
            continue;
        }
        nb::tuple pair = nb::borrow<nb::tuple>(top.items[top.next++]);
        const std::string name = nb::cast<std::string>(pair[0]);
        nb::handle item = pair[1];
        if (is_mapping(item)) {
            stack.push_back({items_of(item, writer, name), 0, name, false});
        } else if (is_sections(item)) {
            writer.check_occurrences(name, nb::len(item));
            nb::sequence occurrences = nb::borrow<nb::sequence>(item);
            for (std::size_t i = nb::len(item); i-- > 0;) {
                stack.push_back({items_of(occurrences[i], writer, name), 0, name, false});
            }
        } else {
            writer.field(name, value_of(item, name, writer));
        }
    }
    return writer.text();
}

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
    m.def("dumps", &dumps, "data"_a,
          "QEL text that to_dict(typed=True) reads back as `data`: a mapping of str names to mappings "
          "(sections), lists of two or more mappings (sections of one name), int, float, bool, str that "
          "does not read as a number or truth value, lists of two or more numbers and lists of two or "
          "more lists of numbers (rows). Raises Error naming the path of anything else.");
}

}  // namespace quarl_python
