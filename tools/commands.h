// The subcommands of the quarl tool. Each takes the words after its name and returns the exit
// status: 0 success, 1 diagnostics or a failed query, 2 a usage error or a file that cannot be opened
// (main turns any status into 2 when standard output could not be written).
#pragma once

#include <string>
#include <vector>

namespace quarl_tool {

// One subcommand: its name, the line the main help lists it with, and its help text, which is the one
// description of its options: completions and man pages are made from it.
struct Command {
    const char* name;
    const char* summary;
    const char* help;
    int (*run)(const std::vector<std::string>& args);
};

int run_check(const std::vector<std::string>& args);
int run_get(const std::vector<std::string>& args);
int run_render(const std::vector<std::string>& args);
int run_json(const std::vector<std::string>& args);
int run_set(const std::vector<std::string>& args);
int run_add(const std::vector<std::string>& args);
int run_remove(const std::vector<std::string>& args);
int run_rename(const std::vector<std::string>& args);
int run_fmt(const std::vector<std::string>& args);
int run_diff(const std::vector<std::string>& args);
int run_explain(const std::vector<std::string>& args);
int run_sweep(const std::vector<std::string>& args);
int run_schema(const std::vector<std::string>& args);
int run_from_json(const std::vector<std::string>& args);
int run_from_toml(const std::vector<std::string>& args);
int run_config(const std::vector<std::string>& args);

int run_completion(const std::vector<std::string>& args);
int run_man(const std::vector<std::string>& args);

// Every subcommand, in the order the help lists them.
const std::vector<Command>& commands();

// The main help: what the tool does, its commands with their summaries, and the options all take.
std::string main_help();

// The options `command`'s help names ("--schema", ...), in order of first mention.
std::vector<std::string> options_of(const Command& command);

}  // namespace quarl_tool
