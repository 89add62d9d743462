#include "quarl/type_registry.h"

#include <cstddef>
#include <cstdlib>
#include <limits>
#include <memory>
#include <type_traits>
#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#endif

#include "quarl/value.h"

namespace quarl {

namespace {

// The narrowing rules: every integer type is read as a signed 64-bit integer first and then
// range-checked, with the input text (quotes included) and the type's name in the message.
template <class T>
T read_integer(const std::string& s, const Node* node, const char* name) {
    const long long v = parse_int(s, node);
    if constexpr (std::is_unsigned_v<T>) {
        if (v < 0) {
            throw Error("'" + s + "' cannot be read as " + name + " (value is negative)", node);
        }
        if (static_cast<unsigned long long>(v) > std::numeric_limits<T>::max()) {
            throw Error("'" + s + "' overflows " + name, node);
        }
    } else if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) {
        throw Error("'" + s + "' overflows " + name, node);
    }
    return static_cast<T>(v);
}

template <class T>
void add(std::unordered_map<std::type_index, TypeRegistry::Parser>& store, T (*read)(const std::string&, const Node*)) {
    store.emplace(std::type_index(typeid(T)),
                  [read](const std::string& text, const Node* node) -> std::any { return read(text, node); });
}

// Registers the integer type T unless it is already there: std::size_t and the fixed-width types
// are each one of the standard integer types, and which one differs between platforms.
template <class T>
void add_integer(std::unordered_map<std::type_index, TypeRegistry::Parser>& store, const char* name) {
    store.emplace(std::type_index(typeid(T)), [name](const std::string& text, const Node* node) -> std::any {
        return read_integer<T>(text, node, name);
    });
}

// The name a reader knows a type by; `mangled` is what typeid gives.
std::string readable_type_name(const char* mangled) {
#if __has_include(<cxxabi.h>)
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    if (status == 0 && name) {
        return name.get();
    }
#endif
    return mangled;
}

std::unordered_map<std::type_index, TypeRegistry::Parser> builtin_parsers() {
    std::unordered_map<std::type_index, TypeRegistry::Parser> store;
    add<bool>(store, &parse_bool);
    add<long long>(store, &parse_int);
    add_integer<std::size_t>(store, "size_t");
    add_integer<signed char>(store, "signed char");
    add_integer<unsigned char>(store, "unsigned char");
    add_integer<short>(store, "short");
    add_integer<unsigned short>(store, "unsigned short");
    add_integer<int>(store, "int");
    add_integer<unsigned int>(store, "unsigned int");
    add_integer<long>(store, "long");
    add_integer<unsigned long>(store, "unsigned long");
    add_integer<unsigned long long>(store, "unsigned long long");
    add<double>(store, &parse_double);
    add<float>(store, &parse_float);
    add<std::string>(store, +[](const std::string& text, const Node*) { return text; });
    return store;
}

}  // namespace

std::unordered_map<std::type_index, TypeRegistry::Parser>& TypeRegistry::_store() {
    static std::unordered_map<std::type_index, Parser> store = builtin_parsers();
    return store;
}

void TypeRegistry::_throw_unregistered(const char* type_name) {
    throw Error(std::string("quarl::TypeRegistry: no parser registered for type '") + readable_type_name(type_name) +
                "'. Call quarl::TypeRegistry::register_parser<T>() before using param<T>().");
}

void TypeRegistry::_throw_already_registered(const char* type_name) {
    throw Error("quarl::TypeRegistry: type '" + readable_type_name(type_name) +
                "' is already registered (built-in types cannot be re-registered).");
}

void TypeRegistry::_throw_parse_error(const std::string& text, const char* type_name, const char* reason,
                                      const Node* node) {
    throw Error("failed to parse '" + text + "' as type '" + type_name + "': " + reason, node);
}

}  // namespace quarl
