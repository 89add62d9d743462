/*
 * Prints as JSON on standard output the configuration that applies to the one file named, or to
 * standard input ("-") when none is named.
 */
#include <iostream>

#include "arguments.h"
#include "commands.h"
#include "configuration.h"

namespace quarl_tool {

int run_config(const std::vector<std::string>& args) {
    Arguments parsed = parse_arguments(args, {});
    if (parsed.positional.size() > 1) {
        throw UsageError("config: takes at most one FILE");
    }
    const std::string input = parsed.positional.empty() ? "-" : parsed.positional.front();
    std::cout << configuration_json(configuration_for(input), input);
    return 0;
}

}  // namespace quarl_tool
