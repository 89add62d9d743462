// The registry of value parsers.
//
// Typed reads (Node::param<T> and its list, rows and optional forms) convert each piece of value
// text with the parser registered for T. The registry is one process-wide map from a type to its
// parser, created on first use with parsers for bool, every standard integer type (so also
// std::size_t and the fixed-width types such as std::int64_t and std::uint8_t, whichever type they
// are on a platform), double, float and std::string. Integers are read as signed 64-bit values and
// checked against the range of the type. register_parser<T> adds a parser for a type of your own;
// register your types before reading from several threads, since the map has no lock. Messages
// name types as C++ writes them ("unsigned long"), where the compiler lets the library find out.
#pragma once

#include <any>
#include <functional>
#include <string>
#include <typeindex>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>

#include "quarl/error.h"
#include "quarl/value.h"

namespace quarl {

class Node;

class TypeRegistry {
public:
    // A parser gets one piece of text and the node it belongs to (only for locating errors; may be
    // null) and returns the value, holding exactly the registered type.
    using Parser = std::function<std::any(const std::string& text, const Node* node)>;

    // Makes `parser` the parser of T. Throws Error when T already has one (every built-in type has).
    template <class T>
    static void register_parser(std::function<T(const std::string& text, const Node* node)> parser);

    // `text` converted by the parser of T, with errors located at `node`. Throws Error when T has no
    // parser, and whatever the parser throws.
    template <class T>
    static T convert(const std::string& text, const Node* node);

    // The process-wide map, created and filled with the built-in parsers on first use.
    static std::unordered_map<std::type_index, Parser>& _store();
    // Throws the Error for a type without parser.
    [[noreturn]] static void _throw_unregistered(const char* type_name);
    // Throws the Error for registering a type twice.
    [[noreturn]] static void _throw_already_registered(const char* type_name);
    // Throws the Error that a parser of your own reports for text it cannot convert, located at
    // `node` when it is not null.
    [[noreturn]] static void _throw_parse_error(const std::string& text, const char* type_name, const char* reason,
                                                const Node* node);
};

template <class T>
void TypeRegistry::register_parser(std::function<T(const std::string& text, const Node* node)> parser) {
    auto& store = _store();
    const std::type_index key(typeid(T));
    if (store.count(key) != 0) {
        _throw_already_registered(typeid(T).name());
    }
    store.emplace(key, [parser = std::move(parser)](const std::string& text, const Node* node) -> std::any {
        return parser(text, node);
    });
}

template <class T>
T TypeRegistry::convert(const std::string& text, const Node* node) {
    // A type registers once, so the built-in parsers of the types read most are called directly,
    // without the lookup.
    if constexpr (std::is_same_v<T, std::string>) {
        return text;
    } else if constexpr (std::is_same_v<T, long long>) {
        return parse_int(text, node);
    } else if constexpr (std::is_same_v<T, double>) {
        return parse_double(text, node);
    } else if constexpr (std::is_same_v<T, bool>) {
        return parse_bool(text, node);
    } else {
        const auto& store = _store();
        const auto it = store.find(std::type_index(typeid(T)));
        if (it == store.end()) {
            _throw_unregistered(typeid(T).name());
        }
        return std::any_cast<T>(it->second(text, node));
    }
}

}  // namespace quarl
