#include "arguments.h"
#include "commands.h"
#include "edit_command.h"
#include "value_word.h"
#include "quarl/path_lookup.h"

namespace quarl_tool {

namespace {

// PATH VALUE pairs follow FILE: every second word from the third on is a value.
bool value_follows(std::size_t count) { return count >= 2 && count % 2 == 0; }

// `error` from setting `path`, with a pointer to "quarl add" when the path names nothing: set changes
// values, it never makes a parameter that a misspelt path would create unnoticed.
quarl::Error with_add_hint(const quarl::Error& error, const quarl::SourceDocument& document, const std::string& path,
                           const std::string& file) {
    try {
        if (quarl::node_at(document.tree(), path) != nullptr) {
            return error;
        }
    } catch (const quarl::Error&) {
        return error;
    }
    std::vector<quarl::ErrorMessage> messages = error.messages();
    messages.push_back({{}, 0, 0, "note: to add a new parameter, use 'quarl add " + file + " " + path + " VALUE'"});
    return quarl::Error(messages);
}

}  // namespace

int run_set(const std::vector<std::string>& args) {
    OptionSpec options{kEditFlags, {}, {}, value_follows};
    options.flags.insert({"--raw", "--retype"});
    Arguments parsed = parse_arguments(args, options);
    if (parsed.positional.size() < 3 || parsed.positional.size() % 2 == 0) {
        throw UsageError("set needs FILE and one or more PATH VALUE pairs");
    }
    return run_edit(parsed.positional[0], parsed, [&](quarl::SourceDocument& document, std::vector<EditMade>& made) {
        for (std::size_t i = 1; i + 1 < parsed.positional.size(); i += 2) {
            const std::string& path = parsed.positional[i];
            const std::string& value = parsed.positional[i + 1];
            std::string text = parsed.has("--raw") ? value : value_text_of_word(value);
            try {
                if (parsed.has("--raw")) {
                    document.set_raw(path, text);
                } else {
                    document.assign_raw(path, text, parsed.has("--retype"));
                }
            } catch (const quarl::Error& error) {
                throw with_add_hint(error, document, path, parsed.positional[0]);
            }
            made.push_back({"set", path, text});
        }
    });
}

}  // namespace quarl_tool
