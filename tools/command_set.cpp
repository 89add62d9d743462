#include <iostream>

#include "arguments.h"
#include "commands.h"
#include "file_replacement.h"
#include "diagnostics.h"
#include "quarl/source.h"
#include "value_word.h"

namespace quarl_tool {

int run_set(const std::vector<std::string>& args) {
    Arguments parsed = parse_arguments(args, {{"--diff", "--raw", "--retype"}, {}, {}});
    if (parsed.positional.size() < 3 || parsed.positional.size() % 2 == 0) {
        throw UsageError("set needs FILE and one or more PATH VALUE pairs");
    }
    const std::string& file = parsed.positional[0];
    if (file == "-") {
        throw UsageError("set edits a file in place; standard input cannot be edited");
    }
    try {
        quarl_detail::require_regular_file(file);
        quarl::SourceDocument document = quarl::SourceDocument::open(file);
        for (std::size_t i = 1; i + 1 < parsed.positional.size(); i += 2) {
            const std::string& path = parsed.positional[i];
            const std::string& value = parsed.positional[i + 1];
            if (parsed.has("--raw")) {
                document.set_raw(path, value);
            } else {
                document.assign_raw(path, value_text_of_word(value), parsed.has("--retype"));
            }
        }
        if (parsed.has("--diff")) {
            std::cout << document.diff();
        } else {
            document.write();
        }
        std::cout.flush();
        return std::cout ? 0 : 1;
    } catch (const quarl::Error& error) {
        for (const quarl::ErrorMessage& message : error.messages()) {
            std::cerr << display_form(message) << '\n';
        }
        return 1;
    }
}

}  // namespace quarl_tool
