// Shell completion scripts, made from the table of commands and their help texts: the commands with
// their summaries, each command's options, and file names for everything else.
#include <algorithm>
#include <cctype>
#include <iostream>

#include "arguments.h"
#include "commands.h"

namespace quarl_tool {

namespace {

// Every command completes the options every command takes besides its own.
std::vector<std::string> completed_options(const Command& command) {
    // The command's own options come first; a shared one that its help already lists is not added
    // again, so no option is offered twice.
    std::vector<std::string> options = options_of(command);
    for (const char* common : {"--help", "--color", "--config", "--no-config"}) {
        if (std::find(options.begin(), options.end(), common) == options.end()) {
            options.push_back(common);
        }
    }
    return options;
}

// The separator goes in only once something has been written, so the result never starts with one:
// "a" and "b" with " " give "a b", and no words give an empty string.
std::string joined(const std::vector<std::string>& words, const std::string& separator) {
    std::string out;
    for (const std::string& word : words) {
        out += (out.empty() ? "" : separator) + word;
    }
    return out;
}

// `text` inside single quotes for a shell.
std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        // A shell allows no escape inside single quotes, so each quote in the text closes the
        // string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// The first word after quarl completes to a command name, --help or --version. For later words the
// case arms set the options of the command in place, offered when the word starts with a dash;
// other words complete to file names. Command names are written unquoted as case patterns, so they
// must hold no blanks or pattern characters.
void print_bash() {
    std::vector<std::string> names;
    for (const Command& command : commands()) {
        names.push_back(command.name);
    }
    std::cout << "# bash completion for quarl\n_quarl() {\n"
                 "    local cur=${COMP_WORDS[COMP_CWORD]} options=\n"
                 "    if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
                 "        COMPREPLY=($(compgen -W " << shell_quoted(joined(names, " ") + " --help --version")
              << " -- \"$cur\"))\n        return\n    fi\n    case ${COMP_WORDS[1]} in\n";
    for (const Command& command : commands()) {
        std::cout << "        " << command.name << ") options=" << shell_quoted(joined(completed_options(command), " "))
                  << " ;;\n";
    }
    std::cout << "    esac\n    if [[ $cur == -* ]]; then\n"
                 "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n    else\n"
                 "        COMPREPLY=($(compgen -f -- \"$cur\"))\n    fi\n}\n"
                 "complete -o filenames -F _quarl quarl\n";
}

void print_zsh() {
    std::cout << "#compdef quarl\n# zsh completion for quarl\n_quarl() {\n    local -a commands\n    commands=(\n";
    for (const Command& command : commands()) {
        // _describe takes the text before the first colon as the name and the rest as its
        // description, so a command name must not hold a colon.
        std::cout << "        " << shell_quoted(std::string(command.name) + ":" + command.summary) << '\n';
    }
    // zsh counts words from 1, with quarl itself as the first, so the command is word 2.
    std::cout << "    )\n    if (( CURRENT == 2 )); then\n        _describe command commands\n        return\n    fi\n"
                 "    case $words[2] in\n";
    for (const Command& command : commands()) {
        std::cout << "        " << command.name << ") _arguments";
        for (const std::string& option : completed_options(command)) {
            std::cout << ' ' << shell_quoted(option);
        }
        std::cout << " '*:file:_files' ;;\n";
    }
    std::cout << "    esac\n}\n_quarl \"$@\"\n";
}

void print_fish() {
    // The -f here turns file names off for quarl as a whole, so that they don't mix with the
    // command names; the -F line printed for each command turns them on again after it.
    std::cout << "# fish completion for quarl\ncomplete -c quarl -f\n";
    for (const Command& command : commands()) {
        std::cout << "complete -c quarl -n __fish_use_subcommand -a " << command.name << " -d "
                  << shell_quoted(command.summary) << '\n';
        for (const std::string& option : completed_options(command)) {
            // fish's -l wants the long name without its dashes. Each option here starts with "--",
            // so substr(2) is the bare name.
            std::cout << "complete -c quarl -n " << shell_quoted(std::string("__fish_seen_subcommand_from ") + command.name)
                      << " -l " << option.substr(2) << '\n';
        }
        std::cout << "complete -c quarl -n " << shell_quoted(std::string("__fish_seen_subcommand_from ") + command.name)
                  << " -F\n";
    }
}

}  // namespace

// Works in two passes: the first gathers into `listed` the parts of the help where options are
// declared, the second picks the distinct option names out of it in order of appearance.
std::vector<std::string> options_of(const Command& command) {
    // Options stand in the usage paragraph and at the start of the lines that describe them; the
    // prose around mentions other commands' options too.
    const std::string help = command.help;
    std::string listed = help.substr(0, help.find("\n\n"));
    for (std::size_t start = 0; start < help.size();) {
        std::size_t end = std::min(help.find('\n', start), help.size());
        std::size_t first = help.find_first_not_of(' ', start);
        if (first < end && help.compare(first, 2, "--") == 0) {
            // The names end where the description begins, after a run of blanks.
            std::size_t names_end = std::min(help.find("  ", first), end);
            // The blank keeps the names apart from the text before them: "FILE" followed directly
            // by "--pre" would fail the word_start test below and the option would be lost.
            listed += ' ' + help.substr(first, names_end - first);
        }
        start = end + 1;
    }
    std::vector<std::string> found;
    for (std::size_t at = listed.find("--"); at != std::string::npos; at = listed.find("--", at + 2)) {
        std::size_t end = at + 2;
        // A name is lower-case letters and dashes, so it stops at a blank, "=" or "]":
        // "[--pre=LINE]" gives "--pre".
        while (end < listed.size() && (std::islower(static_cast<unsigned char>(listed[end])) || listed[end] == '-')) {
            ++end;
        }
        bool word_start = at == 0 || !std::isalnum(static_cast<unsigned char>(listed[at - 1]));
        std::string option = listed.substr(at, end - at);
        // Drops a bare "--", a cut-off name such as "--old-" from "--old-*", and repeats.
        if (word_start && option.size() > 2 && option.back() != '-' &&
            std::find(found.begin(), found.end(), option) == found.end()) {
            found.push_back(option);
        }
        // The loop adds 2 before searching again, so the search resumes exactly at `end`, past the
        // whole name.
        at = end - 2;
    }
    return found;
}

int run_completion(const std::vector<std::string>& words) {
    Arguments args = parse_arguments(words, {});
    if (args.positional.size() != 1) {
        throw UsageError("completion needs the shell: bash, zsh or fish");
    }
    const std::string& shell = args.positional[0];
    if (shell == "bash") {
        print_bash();
    } else if (shell == "zsh") {
        print_zsh();
    } else if (shell == "fish") {
        print_fish();
    } else {
        throw UsageError("completion: unknown shell '" + shell + "' (bash, zsh or fish)");
    }
    return 0;
}

}  // namespace quarl_tool
