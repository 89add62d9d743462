#include <iostream>
#include <map>
#include <memory>

#include "arguments.h"
#include "commands.h"
#include "diagnostics.h"
#include "quarl/value_text.h"

namespace quarl_tool {

namespace {

std::string show(bool value) { return value ? "true" : "false"; }
std::string show(long long value) { return std::to_string(value); }
std::string show(double value) { return quarl::float_text(value); }
std::string show(const std::string& value) { return value; }

template <class T>
void print_scalar(const quarl::Node& node) {
    std::cout << show(node.param<T>()) << '\n';
}

template <class T>
void print_list(const quarl::Node& node) {
    for (const T& element : node.param_list<T>()) {
        std::cout << show(element) << '\n';
    }
}

template <class T>
void print_rows(const quarl::Node& node) {
    for (const std::vector<T>& row : node.param_rows<T>()) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            std::cout << (i ? " " : "") << show(row[i]);
        }
        std::cout << '\n';
    }
}

using Printer = void (*)(const quarl::Node&);

const std::map<std::string, Printer>& printers() {
    static const std::map<std::string, Printer> table = {
        {"bool", print_scalar<bool>},
        {"int", print_scalar<long long>},
        {"float", print_scalar<double>},
        {"str", print_scalar<std::string>},
        {"list-int", print_list<long long>},
        {"list-float", print_list<double>},
        {"list-str", print_list<std::string>},
        {"rows-int", print_rows<long long>},
        {"rows-float", print_rows<double>},
        {"rows-str", print_rows<std::string>},
    };
    return table;
}

}  // namespace

int run_get(const std::vector<std::string>& words) {
    Arguments args = parse_arguments(words, {{}, {"--type", "--default"}, {"--pre", "--post"}});
    if (args.positional.size() < 2) {
        throw UsageError(args.positional.empty() ? "get: missing FILE and PATH" : "get: missing PATH");
    }
    if (args.positional.size() > 2) {
        throw UsageError("get: unexpected argument '" + args.positional[2] + "'");
    }
    const std::string* type = args.value("--type");
    auto printer = printers().find(type ? *type : "str");
    if (printer == printers().end()) {
        throw UsageError("get: unknown type '" + *type + "'");
    }
    const std::string& path = args.positional[1];
    Document document;
    if (int status = load_document(document, args.positional[0], args.list("--pre"), args.list("--post"))) {
        return status;
    }
    try {
        const quarl::Node* target = document.root->find(path);
        if (target == nullptr && args.value("--default") != nullptr) {
            // The default is read by the same rules as a value written in the file, and in it: its
            // ${...} expressions refer to the document's parameters.
            auto fallback = std::make_unique<quarl::Field>(path, *args.value("--default"), false, '\'');
            const quarl::Node& placed = *fallback;
            document.root->add_child(std::move(fallback));
            printer->second(placed);
            return 0;
        }
        if (target == nullptr) {
            document.root->param<std::string>(path);  // reports the missing parameter
        }
        printer->second(*target);
    } catch (const quarl::Error& error) {
        print_diagnostics(std::cerr, error.messages(), document, false);
        return 1;
    }
    return 0;
}

}  // namespace quarl_tool
