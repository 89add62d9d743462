/*
 * Holds the table that maps a C++ type to the function reading it from text, filled with the
 * built-in types. Readers with different return types fit one table because each is wrapped to
 * return std::any. The integer readers narrow the 64-bit result of parse_int, which itself throws
 * on text that is no integer or does not fit 64 bits. The remaining functions put together the
 * error messages for registration and parsing.
 */
#include "quarl/type_registry.h"

#include <climits>
#include <cstdint>
#include <cstddef>

#include "quarl/value.h"

namespace quarl {

namespace {

// The narrowing rules: every integer type is read as a 64-bit integer first and then range-checked,
// with the input text (quotes included) in the message.

int read_int(const std::string& s, const Node* node) {
    const long long v = parse_int(s, node);
    if (v < INT_MIN || v > INT_MAX) {
        throw Error("'" + s + "' overflows int", node);
    }
    return static_cast<int>(v);
}

unsigned int read_unsigned(const std::string& s, const Node* node) {
    const long long v = parse_int(s, node);
    if (v < 0) {
        throw Error("'" + s + "' cannot be read as unsigned int (value is negative)", node);
    }
    // The largest value accepted is 4294967295.
    if (v >= 4294967296LL) {
        throw Error("'" + s + "' overflows unsigned int", node);
    }
    return static_cast<unsigned int>(v);
}

std::size_t read_size(const std::string& s, const Node* node) {
    const long long v = parse_int(s, node);
    if (v < 0) {
        throw Error("'" + s + "' cannot be read as size_t (value is negative)", node);
    }
    // Where size_t is as wide as long long, every non-negative value fits and no check is needed.
    // Otherwise the casts are sound because negative values were rejected above.
    if constexpr (sizeof(std::size_t) < sizeof(long long)) {
        if (static_cast<unsigned long long>(v) > static_cast<unsigned long long>(SIZE_MAX)) {
            throw Error("'" + s + "' overflows size_t", node);
        }
    }
    return static_cast<std::size_t>(v);
}

// The std::any holds exactly T, so it must be taken out as that same type. emplace keeps an
// existing entry: where size_t is the same type as unsigned int, read_unsigned stays in place.
template <class T>
void add(std::unordered_map<std::type_index, TypeRegistry::Parser>& store, T (*read)(const std::string&, const Node*)) {
    store.emplace(std::type_index(typeid(T)),
                  [read](const std::string& text, const Node* node) -> std::any { return read(text, node); });
}

std::unordered_map<std::type_index, TypeRegistry::Parser> builtin_parsers() {
    std::unordered_map<std::type_index, TypeRegistry::Parser> store;
    add<bool>(store, &parse_bool);
    add<int>(store, &read_int);
    add<unsigned int>(store, &read_unsigned);
    add<long long>(store, &parse_int);
    add<std::size_t>(store, &read_size);
    add<double>(store, &parse_double);
    add<float>(store, &parse_float);
    // Strings come back as written, quotes included, while the bool and number parsers strip one
    // layer of quotes first.
    add<std::string>(store, +[](const std::string& text, const Node*) { return text; });
    return store;
}

}  // namespace

// The table is built on the first call, so code running during static initialisation already finds
// the built-in parsers. Callers share this one map and can change it through the reference.
std::unordered_map<std::type_index, TypeRegistry::Parser>& TypeRegistry::_store() {
    static std::unordered_map<std::type_index, Parser> store = builtin_parsers();
    return store;
}

void TypeRegistry::_throw_unregistered(const char* type_name) {
    throw Error(std::string("quarl::TypeRegistry: no parser registered for type '") + type_name +
                "'. Call quarl::TypeRegistry::register_parser<T>() before using param<T>().");
}

void TypeRegistry::_throw_already_registered(const char* type_name) {
    throw Error(std::string("quarl::TypeRegistry: type '") + type_name +
                "' is already registered (built-in types cannot be re-registered).");
}

// The node is passed along with the error, unlike in the two registration errors, which concern a
// type and not a place in a document.
void TypeRegistry::_throw_parse_error(const std::string& text, const char* type_name, const char* reason,
                                      const Node* node) {
    throw Error("failed to parse '" + text + "' as type '" + type_name + "': " + reason, node);
}

}  // namespace quarl
