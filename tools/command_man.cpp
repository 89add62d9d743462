// Man pages, made from the help texts: one for the tool and one per command, in section 1.
#include <filesystem>
#include <iostream>

#include "arguments.h"
#include "commands.h"
#include "file_replacement.h"

namespace quarl_tool {

namespace {

// `text` as roff: backslashes escaped, and a line that starts with a control character kept as text.
std::string roff_text(const std::string& text) {
    std::string out;
    bool line_start = true;
    for (char c : text) {
        if (line_start && (c == '.' || c == '\'')) {
            out += "\\&";
        }
        out += c == '\\' ? std::string("\\e") : std::string(1, c);
        line_start = c == '\n';
    }
    return out;
}

// The page titled `title` whose NAME line says `summary`: the help's usage line as the synopsis, the
// rest as written (the help texts are laid out for a terminal already).
std::string page(const std::string& title, const std::string& summary, const std::string& help) {
    std::size_t usage_end = help.find("\n\n");
    std::string usage = help.substr(0, usage_end);
    if (usage.rfind("usage: ", 0) == 0) {
        usage.erase(0, 7);
    }
    std::string body = usage_end == std::string::npos ? std::string() : help.substr(usage_end + 2);
    std::string upper;
    for (char c : title) {
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return ".TH " + upper + " 1 \"\" \"quarl " QUARL_VERSION "\" \"User Commands\"\n.SH NAME\n" + title + " \\- " +
           roff_text(summary) + "\n.SH SYNOPSIS\n.nf\n" + roff_text(usage) + "\n.fi\n.SH DESCRIPTION\n.nf\n" +
           roff_text(body) + ".fi\n";
}

std::string command_page(const Command& command) {
    return page(std::string("quarl-") + command.name, command.summary, command.help);
}

std::string tool_page() {
    std::string see_also;
    for (const Command& command : commands()) {
        see_also += (see_also.empty() ? "" : ",\n") + std::string(".BR quarl-") + command.name + " (1)";
    }
    return page("quarl", "check, query, edit and format QEL input files", main_help()) + ".SH SEE ALSO\n" +
           see_also + "\n";
}

}  // namespace

int run_man(const std::vector<std::string>& words) {
    Arguments args = parse_arguments(words, {{}, {"--out"}, {}});
    if (const std::string* out = args.value("--out")) {
        if (!args.positional.empty()) {
            throw UsageError("man: --out writes every page; no COMMAND with it");
        }
        std::filesystem::create_directories(*out);
        quarl_detail::write_file_atomically(std::filesystem::path(*out) / "quarl.1", tool_page());
        for (const Command& command : commands()) {
            quarl_detail::write_file_atomically(std::filesystem::path(*out) / ("quarl-" + std::string(command.name) + ".1"),
                                                command_page(command));
        }
        return 0;
    }
    if (args.positional.empty()) {
        std::cout << tool_page();
        return 0;
    }
    for (const Command& command : commands()) {
        if (args.positional.size() == 1 && args.positional[0] == command.name) {
            std::cout << command_page(command);
            return 0;
        }
    }
    throw UsageError("man: expected one COMMAND, e.g. 'quarl man check'");
}

}  // namespace quarl_tool
