/*
 * Finds, reads and reports the settings that apply to an input file. read_configuration parses one
 * TOML file and passes its table to configuration_of, which checks each key and throws a
 * ConfigurationError at the place of a mistake. find_configuration climbs the folders to choose
 * that file, and configuration_for caches its answers by starting folder, under the mutex that
 * also guards the tool's choice. Cached answers are not dropped when the choice changes, so
 * set_configuration_choice has to come before the first lookup. Relative paths and globs resolve
 * against the folder of Configuration::file, which is therefore kept absolute.
 */
#include "configuration.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include <toml++/toml.h>

#include "document.h"
#include "path_glob.h"
#include "quarl/error.h"
#include "quarl/json.h"

namespace quarl_tool {

namespace fs = std::filesystem;

namespace {

// Shown in the unknown key message; a key added to configuration_of has to be added here too.
constexpr const char* kKeys = "indent, align, extensions, warnings-as-errors, entry-points, schemas";

// A mistake in the configuration file, at the place toml++ gives for `region`.
[[noreturn]] void refuse(const fs::path& file, const toml::source_region& region, const std::string& message) {
    throw ConfigurationError(std::vector<quarl::ErrorMessage>{
        {file, static_cast<int>(region.begin.line), static_cast<int>(region.begin.column), message, "configuration"}});
}

// The key's full name for messages: "indent" stays as it is in a quarl.toml and becomes
// "tool.quarl.indent" in a pyproject.toml.
std::string key_name(const std::string& prefix, const toml::key& key) { return prefix + std::string(key.str()); }

// refuse does not return, so the value dereferenced below is known to be there.
std::string text_of(const fs::path& file, const std::string& name, const toml::node& node) {
    if (!node.is_string()) {
        refuse(file, node.source(), "'" + name + "' takes a string");
    }
    return *node.value<std::string>();
}

std::vector<std::string> texts_of(const fs::path& file, const std::string& name, const toml::node& node) {
    const toml::array* array = node.as_array();
    if (array == nullptr) {
        refuse(file, node.source(), "'" + name + "' takes an array of strings");
    }
    std::vector<std::string> out;
    for (const toml::node& element : *array) {
        // Checking each element by itself puts the error at the wrong element rather than at the
        // start of the array.
        out.push_back(text_of(file, name, element));
    }
    return out;
}

std::string indent_of(const fs::path& file, const toml::node& node) {
    // value_exact takes an integer node without conversion, so 4 gives four spaces while 4.0 falls
    // through and is refused. 0 gives an empty text, which is a set indent and not the same as an
    // unset one.
    if (const auto columns = node.value_exact<std::int64_t>()) {
        if (*columns < 0 || *columns > 16) {
            refuse(file, node.source(), "'indent' takes a number of spaces from 0 to 16");
        }
        return std::string(static_cast<std::size_t>(*columns), ' ');
    }
    // The type test comes first because value<std::string>() is empty for a node of another type.
    // An empty string passes, with the same meaning as 0.
    if (!node.is_string() || node.value<std::string>()->find_first_not_of(" \t") != std::string::npos) {
        refuse(file, node.source(), "'indent' takes a number of spaces or a text of blanks and tabs");
    }
    return *node.value<std::string>();
}

Alignment alignment_of(const fs::path& file, const toml::node& node) {
    static const std::pair<const char*, Alignment> kAlignments[] = {
        {"none", Alignment::None}, {"align", Alignment::Align}, {"keep", Alignment::Keep}};
    // A node that is not a string becomes an empty word, which matches no name and so reaches the
    // same refusal as a misspelt one.
    const std::string word = node.is_string() ? *node.value<std::string>() : std::string();
    for (const auto& [name, alignment] : kAlignments) {
        if (word == name) {
            return alignment;
        }
    }
    refuse(file, node.source(), "'align' takes \"none\", \"align\" or \"keep\"");
}

std::string extension_of(const fs::path& file, const toml::node& element) {
    std::string ending = text_of(file, "extensions", element);
    if (ending.empty() || ending.find('/') != std::string::npos) {
        refuse(file, element.source(), "'extensions' takes file name endings such as \"inp\"");
    }
    // Endings are kept with their dot, so "inp" and ".inp" both become ".inp".
    return ending[0] == '.' ? ending : "." + ending;
}

// `prefix` serves the error messages only; the keys in `table` are matched without it. `file` has
// to be absolute, since its folder is the base for the schema paths.
Configuration configuration_of(const fs::path& file, const toml::table& table, const std::string& prefix) {
    Configuration out;
    out.file = file;
    const fs::path folder = file.parent_path();
    for (const auto& [key, node] : table) {
        const std::string name(key.str());
        if (name == "indent") {
            out.indent_text = indent_of(file, node);
        } else if (name == "align") {
            out.alignment = alignment_of(file, node);
        } else if (name == "extensions") {
            if (!node.is_array()) {
                refuse(file, node.source(), "'extensions' takes an array of strings");
            }
            for (const toml::node& element : *node.as_array()) {
                out.extensions.push_back(extension_of(file, element));
            }
        } else if (name == "warnings-as-errors") {
            if (!node.is_boolean()) {
                refuse(file, node.source(), "'warnings-as-errors' takes true or false");
            }
            out.warnings_as_errors = *node.value<bool>();
        } else if (name == "entry-points") {
            out.entry_points = texts_of(file, name, node);
        } else if (name == "schemas") {
            const toml::table* schemas = node.as_table();
            if (schemas == nullptr) {
                refuse(file, node.source(), "'schemas' takes a table from globs to schema files");
            }
            for (const auto& [glob, schema] : *schemas) {
                out.schemas.emplace_back(std::string(glob.str()),
                                         (folder / text_of(file, key_name("schemas.", glob), schema)).lexically_normal());
            }
        } else {
            refuse(file, key.source(), "unknown key '" + key_name(prefix, key) + "' (the keys are " + kKeys + ")");
        }
    }
    return out;
}

// `path` made absolute and normal; empty when it cannot be (the working directory is gone), which
// the command reports when it reads the path itself.
fs::path absolute_path(const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error).lexically_normal();
    // Normalizing "/a/dir/." leaves "/a/dir/", which has no file name; its parent path is
    // "/a/dir". The root "/" has no file name either, but no relative part, and is left alone.
    if (!absolute.has_filename() && absolute.has_relative_path()) {
        absolute = absolute.parent_path();  // "dir/." and "dir/" are the folder itself
    }
    return error ? fs::path() : absolute;
}

// `path` relative to `folder`, with '/' between components, for matching globs.
std::string relative_to(const fs::path& path, const fs::path& folder) {
    // For the folder "/p", "/p/cases/a.i" becomes "cases/a.i" and "/q/a.i" becomes "../q/a.i". The
    // comparison is by text alone, so symbolic links are not resolved.
    return absolute_path(path).lexically_relative(folder).generic_string();
}

// The folder where the search for `input`'s configuration begins; empty when there is none.
fs::path search_start(const fs::path& input) {
    const fs::path absolute = absolute_path(input.empty() || input == "-" ? fs::path(".") : input);
    std::error_code error;
    // A directory is its own start. Anything else, a file that does not exist yet included, starts
    // at its parent.
    return absolute.empty() || fs::is_directory(absolute, error) ? absolute : absolute.parent_path();
}

}  // namespace

std::optional<fs::path> Configuration::schema_for(const fs::path& input) const {
    // Without a configuration file there is no folder to match against, and standard input has no
    // path to match.
    if (file.empty() || input.empty() || input == "-") {
        return std::nullopt;
    }
    const std::string relative = relative_to(input, file.parent_path());
    for (const auto& [glob, schema] : schemas) {
        if (glob_matches(glob, relative)) {
            return schema;
        }
    }
    return std::nullopt;
}

// Entries without a glob are checked one by one and must exist, while a glob that matches nothing
// adds nothing. All globs share a single walk of the folder.
std::vector<fs::path> Configuration::entry_point_files() const {
    const fs::path folder = file.parent_path();
    std::vector<fs::path> found;
    std::vector<std::string> globs;
    for (const std::string& entry : entry_points) {
        if (is_glob(entry)) {
            globs.push_back(fs::path(entry).lexically_normal().generic_string());
            continue;
        }
        std::error_code error;
        const fs::path path = (folder / entry).lexically_normal();
        if (!fs::is_regular_file(path, error)) {
            throw ConfigurationError(file.string() + ": the entry point '" + entry + "' names no file");
        }
        found.push_back(path);
    }
    std::error_code error;
    fs::recursive_directory_iterator walk;
    if (!globs.empty()) {
        // Without globs `walk` stays the end iterator and the loop below does not run, which
        // spares listing the whole tree.
        walk = fs::recursive_directory_iterator(folder, error);
    }
    // A failure to open or advance ends the loop with `error` set and is thrown after it, so the
    // caller does not take a partial list for a full one.
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        const std::string name = walk->path().filename().string();
        if (walk->is_directory(error)) {
            if (name.size() > 1 && name[0] == '.') {
                // This has to happen before the next increment, which would otherwise enter the
                // hidden directory. Hidden files are still matched.
                walk.disable_recursion_pending();
            }
            continue;
        }
        const std::string relative = walk->path().lexically_relative(folder).generic_string();
        if (walk->is_regular_file(error) &&
            std::any_of(globs.begin(), globs.end(), [&](const std::string& glob) { return glob_matches(glob, relative); })) {
            found.push_back(walk->path().lexically_normal());
        }
    }
    if (error) {
        throw ConfigurationError(file.string() + ": cannot list '" + folder.string() + "' for the entry points: " +
                                 error.message());
    }
    // Directory order is unspecified, so sorting makes the result stable. It also brings together
    // a file named by both a path and a glob, as unique removes adjacent duplicates only.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

std::optional<Configuration> read_configuration(const fs::path& file) {
    const fs::path absolute = absolute_path(file);
    std::optional<std::string> text = read_regular_file(absolute.string());
    if (absolute.empty() || !text) {
        throw ConfigurationError("cannot read the configuration file '" + file.string() + "'");
    }
    toml::table document;
    try {
        document = toml::parse(*text, absolute.string());
    } catch (const toml::parse_error& error) {
        refuse(absolute, error.source(), std::string(error.description()));
    }
    // A file of any other name is read as a quarl.toml, its keys at the top level.
    if (absolute.filename() != "pyproject.toml") {
        return configuration_of(absolute, document, "");
    }
    const toml::node* tool = document.get("tool");
    // A `tool` that is not a table counts as having no quarl table, and the empty result lets the
    // search climb on.
    const toml::node* table = tool != nullptr && tool->is_table() ? tool->as_table()->get("quarl") : nullptr;
    if (table == nullptr) {
        return std::nullopt;
    }
    if (!table->is_table()) {
        refuse(absolute, table->source(), "'tool.quarl' should be a table");
    }
    return configuration_of(absolute, *table->as_table(), "tool.quarl.");
}

// A chosen file has to hold a configuration, so a pyproject.toml without the table is an error
// here, while the search passes it by. The first configuration found is returned whole; those of
// folders further up are not merged in.
Configuration find_configuration(const fs::path& input, const ConfigurationChoice& choice) {
    if (choice.source == ConfigurationChoice::Source::None) {
        return {};
    }
    if (choice.source == ConfigurationChoice::Source::File) {
        std::optional<Configuration> chosen = read_configuration(choice.file);
        if (!chosen) {
            throw ConfigurationError("'" + choice.file.string() + "' has no [tool.quarl] table");
        }
        return *chosen;
    }
    std::error_code error;
    fs::path folder = search_start(input);
    if (folder.empty()) {
        return {};
    }
    for (;; folder = folder.parent_path()) {
        for (const char* name : {"quarl.toml", "pyproject.toml"}) {
            if (fs::is_regular_file(folder / name, error)) {
                if (std::optional<Configuration> found = read_configuration(folder / name)) {
                    return *found;
                }
            }
        }
        // Tested after the folder's own files, so a configuration beside .git is still found. A
        // root is its own parent path, which ends the climb where there is no .git.
        if (fs::exists(folder / ".git", error) || folder == folder.parent_path()) {
            return {};
        }
    }
}

namespace {

// Guards both the choice and the cache in configuration_for. Being a local static, it is
// initialized on first use, safely from several threads.
std::mutex& choice_mutex() {
    static std::mutex mutex;
    return mutex;
}

ConfigurationChoice& the_choice() {
    static ConfigurationChoice choice;
    return choice;
}

}  // namespace

void set_configuration_choice(ConfigurationChoice choice) {
    std::lock_guard<std::mutex> lock(choice_mutex());
    the_choice() = std::move(choice);
}

// The returned reference stays valid after the lock is released, since entries are neither erased
// nor replaced.
const Configuration& configuration_for(const fs::path& input) {
    static std::map<fs::path, std::unique_ptr<Configuration>> by_folder;
    std::lock_guard<std::mutex> lock(choice_mutex());
    // With one file for every input, or none, the answer does not depend on the input, so all
    // share the empty path as key.
    const fs::path folder = the_choice().source == ConfigurationChoice::Source::Search ? search_start(input) : fs::path();
    auto found = by_folder.find(folder);
    if (found == by_folder.end()) {
        // The configuration is built before emplace runs, so when find_configuration throws
        // nothing is stored and the next call tries again. The lock is held while reading, which
        // keeps two threads from reading for the same folder twice.
        found = by_folder.emplace(folder, std::make_unique<Configuration>(find_configuration(input, the_choice()))).first;
    }
    return *found->second;
}

std::string configuration_json(const Configuration& configuration, const fs::path& input) {
    // Indexed by the value of Alignment, so the order has to match the enum: Keep is 2 and gives
    // "keep".
    static const char* const kAlignments[] = {"none", "align", "keep"};
    auto text_or_null = [](const std::optional<std::string>& text) {
        return text ? quarl::json_string(*text) : std::string("null");
    };
    auto strings = [](const auto& items) {
        std::string out = "[";
        for (const auto& item : items) {
            // A size above 1 means an item already follows the "[", so a comma is due.
            out += (out.size() > 1 ? ", " : "") + quarl::json_string(fs::path(item).generic_string());
        }
        return out + "]";
    };
    std::optional<std::string> schema;
    if (std::optional<fs::path> path = configuration.schema_for(input)) {
        schema = path->generic_string();
    }
    // Listing the entry points walks the folder and can throw ConfigurationError. With no
    // configuration file there is no folder to resolve them against, so the list is empty.
    return "{\"file\": " +
           text_or_null(configuration.file.empty() ? std::nullopt : std::optional<std::string>(configuration.file.generic_string())) +
           ", \"indent\": " + text_or_null(configuration.indent_text) + ", \"align\": " +
           (configuration.alignment ? std::string("\"") + kAlignments[static_cast<int>(*configuration.alignment)] + "\""
                                    : std::string("null")) +
           ", \"extensions\": " + strings(configuration.extensions) +
           ", \"warnings_as_errors\": " + (configuration.warnings_as_errors ? "true" : "false") +
           ", \"entry_points\": " + strings(configuration.file.empty() ? std::vector<fs::path>() : configuration.entry_point_files()) +
           ", \"schema\": " + text_or_null(schema) + "}\n";
}

}  // namespace quarl_tool
