// The tools' configuration file: the nearest quarl.toml, or [tool.quarl] table of a pyproject.toml,
// above a file, read with toml++. It sets what the command line would for the files below it (the
// command line wins, and the file wins over .editorconfig):
//
//   indent = 4                      # or a text of blanks and tabs: indent = "\t"
//   align = "keep"                  # "none", "align" or "keep" (hand-aligned columns stay)
//   extensions = ["inp"]            # fmt formats *.inp in directories too
//   warnings-as-errors = true       # check exits with status 1 on warnings, as with --strict
//   entry-points = ["cases/*.i"]    # files that include others: included files are checked through them
//   [schemas]                       # check validates the files a glob matches against a schema
//   "cases/**/*.i" = "schemas/case.schema.json"
//
// Paths and globs are relative to the configuration file's folder. Programs that use the library
// (parse_file, load, check_file, SourceDocument) never read it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarl/error.h"

namespace quarl_tool {

// A configuration file that cannot be read or holds a mistake: the command stops, exit status 2.
struct ConfigurationError : quarl::Error {
    using quarl::Error::Error;
};

enum class Alignment { None, Align, Keep };

struct Configuration {
    std::filesystem::path file;  // the file read (absolute); empty when no configuration applies
    std::optional<std::string> indent_text;
    std::optional<Alignment> alignment;
    std::vector<std::string> extensions;  // endings with their dot (".inp")
    bool warnings_as_errors = false;
    std::vector<std::string> entry_points;  // globs (or paths), relative to the file's folder
    std::vector<std::pair<std::string, std::filesystem::path>> schemas;  // glob, schema (absolute)

    // The schema of the first glob that matches `input`, if any.
    std::optional<std::filesystem::path> schema_for(const std::filesystem::path& input) const;
    // The files the entry points name, absolute, in a stable order (directories below the folder are
    // searched for the globs, hidden ones skipped). Throws ConfigurationError, naming the configuration
    // file, for a path with no glob that names no file.
    std::vector<std::filesystem::path> entry_point_files() const;
};

// Where configurations come from: the nearest file above each input (the default), one file for
// every input (--config PATH), or none (--no-config).
struct ConfigurationChoice {
    enum class Source { Search, File, None };
    Source source = Source::Search;
    std::filesystem::path file;
};

// The configuration in `file`: a quarl.toml, or the [tool.quarl] table of a file named
// pyproject.toml (nothing when it has no such table). Throws ConfigurationError with the file, line and
// column for text that is not TOML, an unknown key or a value of the wrong type, and naming the file
// when it cannot be read.
std::optional<Configuration> read_configuration(const std::filesystem::path& file);

// The configuration for `input` (a file or a directory; "-" stands for the current directory) as
// `choice` says: searched from its folder up to a folder holding .git or the file system's root, a
// quarl.toml winning over a pyproject.toml in the same folder and a pyproject.toml without the table
// passed over. An empty Configuration when none applies. Throws as read_configuration.
Configuration find_configuration(const std::filesystem::path& input, const ConfigurationChoice& choice);

// The tool's choice (from --config and --no-config), set once before a command runs.
void set_configuration_choice(ConfigurationChoice choice);

// find_configuration with the tool's choice, each folder's answer read once (safe from any thread).
const Configuration& configuration_for(const std::filesystem::path& input);

// The effective configuration for `input` as a JSON object, for editors and scripts: "file",
// "indent", "align", "extensions", "warnings_as_errors", "entry_points" (the files) and "schema" (the
// one for `input`), null where unset.
std::string configuration_json(const Configuration& configuration, const std::filesystem::path& input);

}  // namespace quarl_tool
