// Command-line parsing shared by the quarl subcommands: options with values, repeatable options,
// flags and positional arguments, with the one-line usage errors the tool reports.
#pragma once

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace quarl_tool {

// A usage error: reported on one line, exit status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "--help" or "-h" among the options: the command's help is printed instead of running it.
struct HelpRequested {};

struct OptionSpec {
    std::set<std::string> flags;             // --name
    std::set<std::string> single_values;     // --name VALUE, at most once
    std::set<std::string> repeated_values;   // --name VALUE, any number of times
    // Whether the positional word that would come next, after `count` of them, is a value that may
    // start with '-' (a negative number, say): there a word that is no known option is positional.
    bool (*dash_value_at)(std::size_t count) = nullptr;
};

struct Arguments {
    std::vector<std::string> positional;
    std::set<std::string> flags;
    std::map<std::string, std::string> values;
    std::map<std::string, std::vector<std::string>> lists;

    bool has(const std::string& flag) const { return flags.count(flag) != 0; }
    const std::string* value(const std::string& name) const;
    std::vector<std::string> list(const std::string& name) const;
};

// Parses `args` (the words after the subcommand) against `known`; "--name=value" and "--name value"
// are both accepted, "--" ends the options and "-" is a positional argument (standard input), as is
// any word where known.dash_value_at says a value stands that is not one of the known options. The
// word after an option that takes a value is that value, whatever it looks like. Throws HelpRequested
// when "--help" or "-h" stands among the options (before any usage error), UsageError for an unknown
// option, a missing value or a single-value option given twice.
Arguments parse_arguments(const std::vector<std::string>& args, const OptionSpec& known);

}  // namespace quarl_tool
