/*
 * Prints the values at one or more paths of a document, as plain lines or as one JSON object keyed
 * by path. --type selects a Printer from a table: a pair of functions that read a node as that
 * type and turn it into text or JSON, used for each path of the call. run_get loads the document,
 * gathers the whole output in a string and prints it at the end; a value that cannot be read gives
 * diagnostics and status 1 instead.
 */
#include <cmath>
#include <iostream>
#include <map>
#include <memory>

#include "arguments.h"
#include "commands.h"
#include "diagnostics.h"
#include "quarl/json.h"
#include "quarl/path_lookup.h"
#include "quarl/value_text.h"

namespace quarl_tool {

namespace {

// The overload is picked by the argument's type. A plain int would be ambiguous here and a string
// literal would take the bool overload, so callers pass long long or std::string.
std::string show(bool value) { return value ? "true" : "false"; }
std::string show(long long value) { return std::to_string(value); }
std::string show(double value) { return quarl::float_text(value); }
std::string show(const std::string& value) { return value; }

// true, false and whole numbers are written the same way in JSON, so the plain text is reused.
std::string json(bool value) { return show(value); }
std::string json(long long value) { return show(value); }
// JSON has no infinities and no NaN: those stay text.
std::string json(double value) {
    return std::isfinite(value) ? quarl::json_number(value) : quarl::json_string(show(value));
}
std::string json(const std::string& value) { return quarl::json_string(value); }

// The json overloads have to stand above this template: for built-in types such as double, the
// call inside it finds just the functions declared before it.
template <class T>
std::string json_list(const std::vector<T>& list) {
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        out += (i ? ", " : "") + json(list[i]);
    }
    return out + "]";
}

// How a value of one type is printed: as lines of text, and as one JSON value.
struct Printer {
    // Plain function pointers, so the lambdas stored in them cannot capture; the value type
    // reaches them through the template parameter.
    std::string (*text)(const quarl::Node&);
    std::string (*json)(const quarl::Node&);
};

template <class T>
Printer scalar() {
    return {[](const quarl::Node& node) { return show(node.param<T>()) + '\n'; },
            [](const quarl::Node& node) { return json(node.param<T>()); }};
}

template <class T>
Printer list() {
    return {[](const quarl::Node& node) {
                // An empty list gives no text at all, where its JSON form is [].
                std::string out;
                for (const T& element : node.param_list<T>()) {
                    out += show(element) + '\n';
                }
                return out;
            },
            [](const quarl::Node& node) { return json_list(node.param_list<T>()); }};
}

template <class T>
Printer rows() {
    // One line for each row, with blanks between its elements: the integer rows {1, 2} and {3}
    // give the lines "1 2" and "3" as text, and [[1, 2], [3]] as JSON.
    return {[](const quarl::Node& node) {
                std::string out;
                for (const std::vector<T>& row : node.param_rows<T>()) {
                    for (std::size_t i = 0; i < row.size(); ++i) {
                        out += (i ? " " : "") + show(row[i]);
                    }
                    out += '\n';
                }
                return out;
            },
            [](const quarl::Node& node) {
                std::string out = "[";
                bool first = true;
                for (const std::vector<T>& row : node.param_rows<T>()) {
                    out += (first ? "" : ", ") + json_list(row);
                    first = false;
                }
                return out + "]";
            }};
}

const std::map<std::string, Printer>& printers() {
    static const std::map<std::string, Printer> table = {
        {"bool", scalar<bool>()},          {"int", scalar<long long>()},     {"float", scalar<double>()},
        {"str", scalar<std::string>()},    {"list-int", list<long long>()},  {"list-float", list<double>()},
        {"list-str", list<std::string>()}, {"rows-int", rows<long long>()},  {"rows-float", rows<double>()},
        {"rows-str", rows<std::string>()},
    };
    return table;
}

}  // namespace

int run_get(const std::vector<std::string>& words) {
    Arguments args = parse_arguments(words, {{"--json"}, {"--type", "--default"}, {"--pre", "--post"}});
    if (args.positional.size() < 2) {
        throw UsageError(args.positional.empty() ? "get: missing FILE and PATH" : "get: missing PATH");
    }
    const std::string* type = args.value("--type");
    // Without --type the lookup is for str, which the table holds, so a miss means that type is
    // set and can be dereferenced for the message.
    auto printer = printers().find(type ? *type : "str");
    if (printer == printers().end()) {
        throw UsageError("get: unknown type '" + *type + "'");
    }
    const bool as_json = args.has("--json");
    Document document;
    if (int status = load_document(document, args.positional[0], args.list("--pre"), args.list("--post"))) {
        return status;
    }
    // Every value is read before anything is printed: a failure prints no partial output.
    std::string out = as_json ? "{" : "";
    try {
        for (std::size_t i = 1; i < args.positional.size(); ++i) {
            const std::string& path = args.positional[i];
            const quarl::Node* target = quarl::node_at(*document.root, path);
            if (target == nullptr && args.value("--default") != nullptr) {
                // The default is read by the same rules as a value written in the file, and in it: its
                // ${...} expressions refer to the document's parameters.
                auto fallback = std::make_unique<quarl::Field>(path, *args.value("--default"), false, '\'');
                // The raw pointer is taken before the move, because fallback is null afterwards.
                target = fallback.get();
                document.root->add_child(std::move(fallback));
            }
            // The read below has to throw, because the lines after it dereference target.
            if (target == nullptr) {
                document.root->param<std::string>(path);  // reports the missing parameter
            }
            if (as_json) {
                out += (i > 1 ? ",\n  " : "\n  ") + quarl::json_string(path) + ": " + printer->second.json(*target);
            } else {
                out += printer->second.text(*target);
            }
        }
    } catch (const quarl::Error& error) {
        print_diagnostics(std::cerr, error.messages(), document, false);
        return 1;
    }
    std::cout << out << (as_json ? "\n}\n" : "");
    return 0;
}

}  // namespace quarl_tool
