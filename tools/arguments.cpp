/*
 * Sorts the words of a command line into positionals, flags, single values and repeated values, as
 * the given OptionSpec directs. A first pass looks only for a help request, so that help wins over
 * usage errors; the second fills Arguments from left to right and throws at the first word that
 * does not fit.
 */
#include "arguments.h"

namespace quarl_tool {

// Null means the option was not given, unlike "--name=", which stores an empty string. The pointer
// leads into `values` and lives no longer than that entry.
const std::string* Arguments::value(const std::string& name) const {
    auto it = values.find(name);
    return it == values.end() ? nullptr : &it->second;
}

std::vector<std::string> Arguments::list(const std::string& name) const {
    auto it = lists.find(name);
    return it == lists.end() ? std::vector<std::string>{} : it->second;
}

namespace {

bool takes_value(const std::string& name, const OptionSpec& known) {
    return known.single_values.count(name) != 0 || known.repeated_values.count(name) != 0;
}

// True when "--help" or "-h" stands where an option may, not as the value of the option before it.
bool asks_for_help(const std::vector<std::string>& args, const OptionSpec& known) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--") {
            return false;
        }
        if (word == "--help" || word == "-h") {
            return true;
        }
        if (takes_value(word, known)) {
            // Skips the option's value, so in "--name -h" the -h is not a request for help.
            ++i;
        }
    }
    return false;
}

}  // namespace

Arguments parse_arguments(const std::vector<std::string>& args, const OptionSpec& known) {
    if (asks_for_help(args, known)) {
        throw HelpRequested{};
    }
    Arguments out;
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        // The size test makes "-" and an empty word positional.
        if (options_done || word.size() < 2 || word[0] != '-') {
            out.positional.push_back(word);
            continue;
        }
        if (word == "--") {
            options_done = true;
            continue;
        }
        std::string name = word;
        std::string inline_value;
        bool has_inline_value = false;
        // Splits at the first '=', so "--a=b=c" gives "b=c". Words with a single dash are never
        // split.
        if (auto eq = word.find('='); eq != std::string::npos && word.rfind("--", 0) == 0) {
            name = word.substr(0, eq);
            inline_value = word.substr(eq + 1);
            has_inline_value = true;
        }
        if (known.flags.count(name) && !has_inline_value) {
            out.flags.insert(name);
            continue;
        }
        if (!takes_value(name, known)) {
            // Asked only after the known options, which therefore win over a value that starts
            // with '-'.
            if (known.dash_value_at != nullptr && known.dash_value_at(out.positional.size())) {
                out.positional.push_back(word);
                continue;
            }
            throw UsageError("unknown option '" + word + "'");
        }
        std::string value;
        if (has_inline_value) {
            value = inline_value;
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            throw UsageError("option '" + name + "' requires a value");
        }
        if (known.repeated_values.count(name)) {
            // emplace keeps an existing entry and reports false, which reveals the repetition.
            out.lists[name].push_back(value);
        } else if (!out.values.emplace(name, value).second) {
            throw UsageError("option '" + name + "' given more than once");
        }
    }
    return out;
}

}  // namespace quarl_tool
