#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <iterator>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>

#include "arguments.h"
#include "file_descriptor.h"
#include "lexical_rules.h"
#include "commands.h"
#include "diagnostics.h"
#include "document.h"
#include "finding_report.h"
#include "quarl/check.h"
#include "quarl/schema.h"

namespace quarl_tool {

namespace {

// The findings as diagnostics to print: warnings and notes say so before their message. As a parse
// does, lists the first quarl::kMaxDiagnostics and then only how many more there were (a parse's own
// list, already cut to that length and a line saying so, is printed as it is).
std::vector<quarl::ErrorMessage> as_diagnostics(const std::vector<quarl::Finding>& findings) {
    std::vector<quarl::ErrorMessage> out;
    for (const quarl::Finding& finding : findings) {
        if (out.size() == quarl::kMaxDiagnostics && findings.size() > quarl::kMaxDiagnostics + 1) {
            std::size_t unlisted = findings.size() - out.size();
            out.push_back(quarl::ErrorMessage{{}, 0, 0,
                                              std::to_string(unlisted) + " more diagnostic" +
                                                  (unlisted == 1 ? "" : "s") + " not listed"});
            break;
        }
        quarl::ErrorMessage message = finding.where;
        if (finding.severity == quarl::Severity::Warning) {
            message.message = "warning: " + message.message;
        } else if (finding.severity == quarl::Severity::Note) {
            message.message = "note: " + message.message;
        }
        out.push_back(std::move(message));
    }
    return out;
}

// Schemas by the path they were loaded from: files naming one schema load it once, whichever thread
// checks them. A loaded schema is only read from then on.
class SchemaCache {
public:
    const quarl::Schema& get(const std::filesystem::path& path) {
        std::lock_guard<std::mutex> lock(_mutex);
        auto it = _loaded.find(path);
        if (it == _loaded.end()) {
            it = _loaded.emplace(path, quarl::Schema::load(path)).first;
        }
        return it->second;
    }

private:
    std::mutex _mutex;
    std::map<std::filesystem::path, quarl::Schema> _loaded;
};

// Whether the document's first line (a --pre line, or the text's own) names a schema: only then is a
// document without --schema parsed once more for its tree.
bool names_schema(const Document& document, const std::vector<std::string>& pre) {
    std::string_view first = pre.empty() ? std::string_view(document.main_text) : std::string_view(pre.front());
    first.remove_prefix(quarl_detail::byte_order_mark_size(first));
    return first.substr(0, 8) == "#:schema";
}

// The violations of the schema the document is checked against: `forced` (--schema) or the one its
// first line names; none when neither is given or the document does not parse (the check reports
// why). A schema that cannot be loaded is one finding.
std::vector<quarl::Finding> schema_findings(Document& document, const std::vector<std::string>& pre,
                                            const std::vector<std::string>& post,
                                            const std::optional<std::filesystem::path>& forced, SchemaCache& schemas) {
    if (!forced && !names_schema(document, pre)) {
        return {};
    }
    try {
        parse_document(document, pre, post);
    } catch (const quarl::Error&) {
        return {};
    }
    std::filesystem::path path = forced ? *forced : quarl::schema_reference(*document.root);
    if (path.empty()) {
        return {};
    }
    try {
        return schemas.get(path).validate(*document.root);
    } catch (const quarl::Error& error) {
        std::vector<quarl::Finding> findings;
        for (const quarl::ErrorMessage& message : error.messages()) {
            findings.push_back({quarl::Severity::Error, message});
            findings.back().where.rule = "schema-unusable";
        }
        return findings;
    }
}

// What checking one file gave: its diagnostics as printed (or, for a report, as records), and the
// exit status it asks for.
struct FileCheck {
    std::string printed;
    std::vector<ReportedFinding> records;
    int status = 0;
};

struct CheckSettings {
    std::vector<std::string> pre;
    std::vector<std::string> post;
    std::optional<std::filesystem::path> forced_schema;
    bool context = false;
    bool strict = false;
    ReportFormat format = ReportFormat::Text;
};

FileCheck check_one(const std::string& file, const CheckSettings& settings, SchemaCache& schemas) {
    FileCheck result;
    Document document;
    try {
        document = read_document(file, settings.pre, settings.post);
    } catch (const CannotOpen& error) {
        result.printed = "quarl: " + visible(error.what()) + '\n';
        result.status = 2;
        return result;
    }
    // The text read is the text checked: no input is read a second time.
    std::vector<quarl::Finding> findings =
        file == "-" ? quarl::check_text(document.main_text, settings.pre, settings.post)
                    : quarl::check_file_content(file_path(file), document.main_text, settings.pre, settings.post);
    std::vector<quarl::Finding> violations =
        schema_findings(document, settings.pre, settings.post, settings.forced_schema, schemas);
    findings.insert(findings.end(), violations.begin(), violations.end());
    if (settings.format == ReportFormat::Text) {
        std::ostringstream out;
        print_diagnostics(out, as_diagnostics(findings), document, settings.context);
        result.printed = out.str();
    } else {
        SourceTexts sources(document);
        result.records = reported_findings(findings, sources);
    }
    for (const quarl::Finding& finding : findings) {
        if (finding.severity == quarl::Severity::Error ||
            (finding.severity == quarl::Severity::Warning && settings.strict)) {
            result.status = std::max(result.status, 1);
        }
    }
    return result;
}

}  // namespace

int run_check(const std::vector<std::string>& words) {
    Arguments args =
        parse_arguments(words, {{"--context", "--strict"}, {"--schema", "--format"}, {"--pre", "--post"}});
    if (args.positional.empty()) {
        throw UsageError("check: missing FILE");
    }
    CheckSettings settings;
    settings.context = args.has("--context") || quarl_detail::is_terminal(2);
    settings.strict = args.has("--strict");
    settings.format = report_format(args);
    settings.pre = args.list("--pre");
    settings.post = args.list("--post");
    if (const std::string* schema = args.value("--schema")) {
        settings.forced_schema = file_path(*schema);
    }
    // Files are checked on a few threads, the calling one included; each file's diagnostics are printed
    // whole, in the order of the arguments, as soon as it and every file before it are done. Standard
    // input is read by the calling thread alone.
    const std::vector<std::string>& files = args.positional;
    std::vector<FileCheck> results(files.size());
    std::vector<char> done(files.size(), 0);
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<std::size_t> next{0};
    SchemaCache schemas;
    auto check_at = [&](std::size_t i) {
        FileCheck result;
        try {
            result = check_one(files[i], settings, schemas);
        } catch (const std::bad_alloc&) {
            result = {"quarl: out of memory\n", {}, 1};
        } catch (const quarl::Error& error) {
            result = {visible(error.what()) + '\n', {}, 1};
        }
        std::lock_guard<std::mutex> lock(mutex);
        results[i] = std::move(result);
        done[i] = 1;
        finished.notify_all();
    };
    const bool reads_stdin = std::find(files.begin(), files.end(), "-") != files.end();
    const std::size_t helpers =
        reads_stdin ? 0
                    : std::min<std::size_t>({files.size() - 1, std::max(2u, std::thread::hardware_concurrency()) - 1, 3});
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < helpers; ++t) {
        threads.emplace_back([&] {
            for (std::size_t i = next++; i < files.size(); i = next++) {
                check_at(i);
            }
        });
    }
    int status = 0;
    std::vector<ReportedFinding> records;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // One file of its own between prints: every file before `i` is taken, so this one is `i` or later.
        if (std::size_t mine = next++; mine < files.size()) {
            check_at(mine);
        }
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [&] { return done[i] != 0; });
        std::cerr << results[i].printed;
        std::move(results[i].records.begin(), results[i].records.end(), std::back_inserter(records));
        status = std::max(status, results[i].status);
        results[i] = FileCheck{};
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    if (settings.format != ReportFormat::Text) {
        write_report(std::cout, settings.format, records);
    }
    return status;
}

}  // namespace quarl_tool
