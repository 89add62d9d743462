// The editing commands beside set: add, remove and rename, each over the library's edit of the same
// name and written as set writes.
#include "arguments.h"
#include "commands.h"
#include "edit_command.h"

namespace quarl_tool {

namespace {

// FILE PATH VALUE: the third word is the value.
bool third_is_value(std::size_t count) { return count == 2; }

}  // namespace

// The edit happens in the callback handed to run_edit. It captures this frame's locals by
// reference, so it has to be called before run_add returns. The record goes into made after
// add_raw, so an add that throws leaves no record.
int run_add(const std::vector<std::string>& args) {
    OptionSpec options{kEditFlags, {"--before", "--after"}, {}, third_is_value};
    // --raw joins the flags here alone; remove and rename pass kEditFlags as it is.
    options.flags.insert("--raw");
    Arguments parsed = parse_arguments(args, options);
    if (parsed.positional.size() != 3) {
        throw UsageError("add needs FILE, PATH and VALUE");
    }
    const std::string* before = parsed.value("--before");
    const std::string* after = parsed.value("--after");
    // Each pointer is null when its option was not given, and add_raw then gets an empty string in
    // its place.
    if (before != nullptr && after != nullptr) {
        throw UsageError("add: --before and --after exclude each other");
    }
    const std::string& path = parsed.positional[1];
    return run_edit(parsed.positional[0], parsed, [&](quarl::SourceDocument& document, std::vector<EditMade>& made) {
        std::string text = edit_value_text(parsed.positional[2], parsed);
        document.add_raw(path, text, before ? *before : std::string(), after ? *after : std::string());
        made.push_back({"add", path, text});
    });
}

int run_remove(const std::vector<std::string>& args) {
    Arguments parsed = parse_arguments(args, {kEditFlags, {}, {}});
    if (parsed.positional.size() < 2) {
        throw UsageError("remove needs FILE and one or more PATHs");
    }
    return run_edit(parsed.positional[0], parsed, [&](quarl::SourceDocument& document, std::vector<EditMade>& made) {
        // Index 0 is FILE. The paths are taken in the order given, each against the document as
        // the earlier removals left it.
        for (std::size_t i = 1; i < parsed.positional.size(); ++i) {
            document.remove(parsed.positional[i]);
            made.push_back({"remove", parsed.positional[i], {}});
        }
    });
}

int run_rename(const std::vector<std::string>& args) {
    Arguments parsed = parse_arguments(args, {kEditFlags, {}, {}});
    if (parsed.positional.size() != 3) {
        throw UsageError("rename needs FILE, PATH and NEW_NAME");
    }
    return run_edit(parsed.positional[0], parsed, [&](quarl::SourceDocument& document, std::vector<EditMade>& made) {
        document.rename(parsed.positional[1], parsed.positional[2], true);
        // The third member holds the new name here, where add puts the value text and remove
        // leaves it empty.
        made.push_back({"rename", parsed.positional[1], parsed.positional[2]});
    });
}

}  // namespace quarl_tool
