/*
 * Formats QEL inputs in place or, with --check or --diff, tells what would change and leaves the
 * files alone; standard input is formatted to standard output. run_fmt first settles the options
 * in one FormatRun, then hands it the inputs in turn, expanding a directory into its matching
 * files. The run carries the worst exit status and the collected findings from one input to the
 * next, so a file that cannot be read or parsed does not stop the others. A report in a format
 * other than text is written once, after the last input.
 */
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <system_error>

#include "arguments.h"
#include "commands.h"
#include "configuration.h"
#include "file_replacement.h"
#include "unified_diff.h"
#include "diagnostics.h"
#include "document.h"
#include "editorconfig.h"
#include "finding_report.h"
#include "quarl/format.h"

namespace quarl_tool {

namespace fs = std::filesystem;

namespace {

struct FormatRun {
    bool check = false;
    bool diff = false;
    std::optional<std::string> indent_text;  // --indent-text, above the configuration and any .editorconfig
    std::optional<Alignment> alignment;      // --align, --no-align or --keep-alignment, above the configuration
    ReportFormat report = ReportFormat::Text;
    std::vector<ReportedFinding> records;  // what a report lists, for a format other than text
    int status = 0;

    // Keeps the highest code seen: 1 for text that does not format or would change under --check,
    // 2 for a failure to read, list or write. A 2 from an early file thus survives a later 1.
    void fail(int code) { status = std::max(status, code); }

    // Each setting comes from the first source that has one. Alignment goes from the command line
    // to the configuration to None, which leaves both flags false. Indentation goes from
    // --indent-text to the configuration to .editorconfig, and stays at the library's default when
    // none of them gives one. Standard input has no path from which to look up an .editorconfig,
    // so it skips that step.
    quarl::FormatOptions format_options(const std::string& file, const Configuration& configuration) const {
        const Alignment chosen = alignment.value_or(configuration.alignment.value_or(Alignment::None));
        quarl::FormatOptions options;
        options.align = chosen == Alignment::Align;
        options.keep_alignment = chosen == Alignment::Keep;
        if (indent_text) {
            options.indent_text = *indent_text;
        } else if (configuration.indent_text) {
            options.indent_text = *configuration.indent_text;
        } else if (file != "-") {
            options.indent_text = editorconfig_indent_text(file).value_or(options.indent_text);
        }
        return options;
    }

    // Formats one input ("-" for standard input) as the run asks: in place, as a diff, or only
    // listed when it would change.
    void format(const std::string& file) {
        // A mistake in the configuration stops the run (main reports it), unlike one in a file.
        const Configuration& configuration = configuration_for(file);
        const bool in_place = file != "-" && !check && !diff;
        Document document;
        try {
            // Asked only when the file itself may be replaced; --check and --diff just read it.
            if (in_place) {
                quarl_detail::require_regular_file(file);
            }
            document = read_document(file, {}, {});
        } catch (const std::exception& error) {
            std::cerr << "quarl: " << visible(error.what()) << '\n';
            fail(2);
            return;
        }
        const bool standard_streams = file == "-";
        std::string formatted;
        // Declared outside the try because the same options are needed again if the file has to be
        // reformatted under the lock.
        quarl::FormatOptions options;
        try {
            options = format_options(file, configuration);
            formatted = quarl::format_text(document.main_text, options,
                                           standard_streams ? fs::path() : fs::path(file));
        } catch (const quarl::Error& error) {
            if (report == ReportFormat::Text) {
                print_diagnostics(std::cerr, error.messages(), document, false);
            } else {
                // The findings are kept rather than printed, as the report is written as a whole
                // at the end of the run.
                SourceTexts sources(document);
                std::vector<ReportedFinding> found = reported_findings(findings_of(error.messages()), sources);
                std::move(found.begin(), found.end(), std::back_inserter(records));
            }
            fail(1);
            return;
        }
        const bool changed = formatted != document.main_text;
        if (diff && changed) {
            std::cout << quarl_detail::unified_diff(document.main_text, formatted, "a/" + document.display_name,
                                                    "b/" + document.display_name);
        }
        // With --diff alone a difference does not change the exit status; --check is what makes it
        // 1. When both are given, the diff already names the file, so the name is not listed as
        // well.
        if (check || diff) {
            if (check && changed) {
                if (report != ReportFormat::Text) {
                    report_unformatted(document, formatted);
                } else if (!diff) {
                    std::cout << document.display_name << '\n';
                }
                fail(1);
            }
            return;
        }
        // Written even when nothing changed, so that the command works as a filter.
        if (standard_streams) {
            std::cout << formatted;
            return;
        }
        if (changed) {
            try {
                // Under the writers' lock the file is formatted as it is now: another writer may have
                // changed it since it was read.
                std::vector<quarl_detail::FileReplacement> replacement;
                replacement.emplace_back(file);
                replacement.front().lock();
                const std::string& now = replacement.front().current_text();
                // If the text is no longer what was read, the earlier result belongs to old
                // contents, and writing it would undo the other writer's change.
                if (now != document.main_text) {
                    formatted = quarl::format_text(now, options, file);
                }
                // Compared with the current text, since the other writer may have left the file
                // already formatted.
                if (formatted != now) {
                    quarl_detail::replace_all(replacement, {formatted});
                }
            } catch (const quarl::Error& error) {
                std::cerr << "quarl: " << visible(error.what()) << '\n';
                fail(2);
            }
        }
    }

    // A file that would change, as one finding at the first line formatting changes.
    void report_unformatted(const Document& document, const std::string& formatted) {
        const std::string& text = document.main_text;
        std::size_t same = std::mismatch(text.begin(), text.end(), formatted.begin(), formatted.end()).first - text.begin();
        int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(same), '\n'));
        std::string name = document.display_name == kStdinName ? std::string() : document.display_name;
        quarl::Finding finding{quarl::Severity::Error,
                               {name, line, 1, "not formatted: 'quarl fmt' would change this line", "formatting"}};
        SourceTexts sources(document);
        std::vector<ReportedFinding> found = reported_findings({finding}, sources);
        // front() relies on the one finding passed in giving at least one record back.
        records.push_back(std::move(found.front()));
    }
};

// The files under `directory` whose names end in one of `extensions`, in a stable order. Hidden
// directories (.git and the like) are not entered, and links to directories are not followed.
std::vector<std::string> files_under(const fs::path& directory, const std::vector<std::string>& extensions,
                                     FormatRun& run) {
    std::vector<std::string> found;
    std::error_code error;
    // A removed working directory still lists, as empty: that would pass for a tree with nothing to format.
    if (directory.is_relative()) {
        static_cast<void>(fs::current_path(error));
    }
    fs::recursive_directory_iterator walk;
    if (!error) {
        walk = fs::recursive_directory_iterator(directory, error);
    }
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        const fs::path& path = walk->path();
        const std::string name = path.filename().string();
        if (walk->is_directory(error)) {
            // The starting directory is not an entry of its own walk, so a hidden one named on the
            // command line is still listed.
            if (name.size() > 1 && name[0] == '.') {
                walk.disable_recursion_pending();
            }
            continue;
        }
        if (walk->is_regular_file(error) &&
            std::any_of(extensions.begin(), extensions.end(), [&](const std::string& extension) {
                // The name must be longer than the ending, so a file called just ".i" is passed
                // over, while "mesh.i" matches: its last 2 characters, from position 4, equal
                // ".i".
                return name.size() > extension.size() && name.compare(name.size() - extension.size(), extension.size(),
                                                                       extension) == 0;
            })) {
            found.push_back(path.string());
        }
    }
    // Files found before the failure are still returned and formatted; the status records that the
    // list may be incomplete.
    if (error) {
        std::cerr << "quarl: cannot list '" << directory.string() << "': " << error.message() << '\n';
        run.fail(2);
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

int run_fmt(const std::vector<std::string>& args) {
    Arguments parsed = parse_arguments(
        args, {{"--check", "--diff", "--align", "--no-align", "--keep-alignment"}, {"--indent-text", "--format"}, {"--ext"}});
    if (parsed.positional.empty()) {
        throw UsageError("fmt: missing FILE");
    }
    // The flags are added up as 0 or 1, so a sum above 1 means that at least two were given.
    if (parsed.has("--align") + parsed.has("--no-align") + parsed.has("--keep-alignment") > 1) {
        throw UsageError("fmt: --align, --no-align and --keep-alignment exclude each other");
    }
    FormatRun run;
    run.report = report_format(parsed);
    if (run.report != ReportFormat::Text && (!parsed.has("--check") || parsed.has("--diff"))) {
        throw UsageError("fmt: --format reports what --check finds, without --diff");
    }
    run.check = parsed.has("--check");
    run.diff = parsed.has("--diff");
    if (parsed.has("--align") || parsed.has("--no-align") || parsed.has("--keep-alignment")) {
        run.alignment = parsed.has("--align")      ? Alignment::Align
                        : parsed.has("--no-align") ? Alignment::None
                                                   : Alignment::Keep;
    }
    if (const std::string* indent_text = parsed.value("--indent-text")) {
        // An empty value passes this test and is kept as a chosen empty indentation, distinct from
        // no option at all.
        if (indent_text->find_first_not_of(" \t") != std::string::npos) {
            throw UsageError("fmt: --indent-text takes blanks and tabs only");
        }
        run.indent_text = *indent_text;
    }
    std::vector<std::string> extensions{".i"};
    for (const std::string& extension : parsed.list("--ext")) {
        // Endings are compared with bare file names, so one holding a slash could never match. A
        // missing dot is added: "inp" and ".inp" both become ".inp".
        if (extension.empty() || extension.find('/') != std::string::npos) {
            throw UsageError("fmt: --ext takes a file name ending such as 'inp'");
        }
        extensions.push_back(extension[0] == '.' ? extension : "." + extension);
    }
    for (const std::string& input : parsed.positional) {
        std::error_code error;
        // A path that does not exist is no directory either, so it goes on to format, which
        // reports it.
        if (input != "-" && fs::is_directory(input, error)) {
            // A fresh copy for each directory, so the endings one directory's configuration adds
            // do not carry over to the next. A file named directly is formatted whatever its
            // ending.
            std::vector<std::string> endings = extensions;
            const std::vector<std::string>& configured = configuration_for(input).extensions;
            endings.insert(endings.end(), configured.begin(), configured.end());
            for (const std::string& file : files_under(input, endings, run)) {
                run.format(file);
            }
        } else {
            run.format(input);
        }
    }
    if (run.report != ReportFormat::Text) {
        write_report(std::cout, run.report, run.records);
    }
    // Flushing first brings a failed write, such as one to a full disk, into the stream's state,
    // which then turns the status into 2.
    std::cout.flush();
    return std::cout ? run.status : 2;
}

}  // namespace quarl_tool
