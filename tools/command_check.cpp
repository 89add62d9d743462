#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <iterator>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>
#include <unistd.h>

#include "arguments.h"
#include "check_plan.h"
#include "configuration.h"
#include "lexical_rules.h"
#include "commands.h"
#include "diagnostics.h"
#include "finding_report.h"
#include "quarl/check.h"
#include "quarl/schema.h"
#include "quarl/source.h"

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

// The violations of the schema the document is checked against: `forced` (--schema), the one its
// first line names, or the one the configuration gives it; none when there is none or the document
// does not parse (the check reports why). A schema that cannot be loaded is one finding. The tree is
// had from `tree` (null when the document does not parse), asked only when a schema may apply.
std::vector<quarl::Finding> schema_findings(const Document& document, const std::vector<std::string>& pre,
                                            const std::function<const quarl::Node*()>& tree,
                                            const std::optional<std::filesystem::path>& forced,
                                            const std::optional<std::filesystem::path>& configured, SchemaCache& schemas) {
    if (!forced && !configured && !names_schema(document, pre)) {
        return {};
    }
    const quarl::Node* root = tree();
    if (root == nullptr) {
        return {};
    }
    std::filesystem::path path = forced ? *forced : quarl::schema_reference(*root);
    if (path.empty() && configured) {
        path = *configured;
    }
    if (path.empty()) {
        return {};
    }
    try {
        return schemas.get(path).validate(*root);
    } catch (const quarl::Error& error) {
        std::vector<quarl::Finding> findings;
        for (const quarl::ErrorMessage& message : error.messages()) {
            findings.push_back({quarl::Severity::Error, message});
            findings.back().where.rule = "schema-unusable";
        }
        return findings;
    }
}

struct CheckSettings {
    std::vector<std::string> pre;
    std::vector<std::string> post;
    std::optional<std::filesystem::path> forced_schema;
    bool context = false;
    bool strict = false;
    ReportFormat format = ReportFormat::Text;
};

// What checking one document gave: the text read and its findings, or why it could not be checked.
struct DocumentCheck {
    Document document;
    std::vector<quarl::Finding> findings;
    std::string failure;  // printed as it is
    int failure_status = 0;
};

DocumentCheck check_document(const std::string& file, const CheckSettings& settings, SchemaCache& schemas) {
    DocumentCheck result;
    try {
        result.document = read_document(file, settings.pre, settings.post);
    } catch (const CannotOpen& error) {
        result.failure = "quarl: " + visible(error.what()) + '\n';
        result.failure_status = 2;
        return result;
    }
    Document& document = result.document;
    // The text read is the text checked, read once: the document as written gives the findings and the
    // tree a schema is checked against. Lines joined before or after it are the parse's to place.
    std::vector<quarl::Finding> violations;
    const auto configured = configuration_for(file).schema_for(file);
    std::optional<quarl::SourceDocument> source;
    if (settings.pre.empty() && settings.post.empty()) {
        try {
            source = file == "-" ? quarl::SourceDocument::from_text(document.main_text)
                                 : quarl::SourceDocument::open(file, {{file, document.main_text}});
        } catch (const quarl::Error& error) {
            for (const quarl::ErrorMessage& message : error.messages()) {
                result.findings.push_back({quarl::Severity::Error, message});
                result.findings.back().where.rule = "unreadable-input";
            }
            return result;
        }
        result.findings = source->findings();
        violations = schema_findings(document, settings.pre, [&source]() -> const quarl::Node* {
            try {
                return &source->tree();
            } catch (const quarl::Error&) {
                return nullptr;
            }
        }, settings.forced_schema, configured, schemas);
    } else {
        result.findings = file == "-" ? quarl::check_text(document.main_text, settings.pre, settings.post)
                                      : quarl::check_file_content(file, document.main_text, settings.pre, settings.post);
        violations = schema_findings(document, settings.pre, [&]() -> const quarl::Node* {
            try {
                parse_document(document, settings.pre, settings.post);
            } catch (const quarl::Error&) {
                return nullptr;
            }
            return document.root.get();
        }, settings.forced_schema, configured, schemas);
    }
    result.findings.insert(result.findings.end(), violations.begin(), violations.end());
    return result;
}

// What one file given reports: its diagnostics as printed (or, for a report, as records), and the
// exit status it asks for.
struct FileReport {
    std::string printed;
    std::vector<ReportedFinding> records;
    int status = 0;
};

FileReport report_file(std::size_t index, const CheckPlan& plan, const std::vector<std::string>& files,
                       const std::vector<DocumentCheck>& checked, const CheckSettings& settings) {
    FileReport result;
    std::vector<const std::vector<quarl::Finding>*> findings_of(checked.size(), nullptr);
    for (std::size_t document : plan.sources[index]) {
        result.printed += checked[document].failure;
        result.status = std::max(result.status, checked[document].failure_status);
        if (checked[document].failure.empty()) {
            findings_of[document] = &checked[document].findings;
        }
    }
    if (!result.printed.empty()) {
        return result;
    }
    const std::vector<quarl::Finding> findings = findings_for(index, plan, files, findings_of);
    const Document& document = checked[plan.sources[index].front()].document;
    if (settings.format == ReportFormat::Text) {
        std::ostringstream out;
        print_diagnostics(out, as_diagnostics(findings), document, settings.context);
        result.printed = out.str();
    } else {
        SourceTexts sources(document);
        result.records = reported_findings(findings, sources);
    }
    const bool strict = settings.strict || configuration_for(files[index]).warnings_as_errors;
    for (const quarl::Finding& finding : findings) {
        if (finding.severity == quarl::Severity::Error || (finding.severity == quarl::Severity::Warning && strict)) {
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
    settings.context = args.has("--context") || isatty(STDERR_FILENO);
    settings.strict = args.has("--strict");
    settings.format = report_format(args);
    settings.pre = args.list("--pre");
    settings.post = args.list("--post");
    if (const std::string* schema = args.value("--schema")) {
        settings.forced_schema = *schema;
    }
    const std::vector<std::string>& files = args.positional;
    const CheckPlan plan = plan_checks(files);
    const std::vector<std::string>& documents = plan.documents;
    // Documents are checked on a few threads, the calling one included; each file's diagnostics are
    // printed whole, in the order of the arguments, as soon as the documents it reports from and every
    // file before it are done. Standard input is read by the calling thread alone.
    std::vector<DocumentCheck> results(documents.size());
    std::vector<char> done(documents.size(), 0);
    std::vector<std::size_t> uses(documents.size(), 0);
    for (const std::vector<std::size_t>& sources : plan.sources) {
        for (std::size_t document : sources) {
            ++uses[document];
        }
    }
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<std::size_t> next{0};
    SchemaCache schemas;
    auto check_at = [&](std::size_t i) {
        DocumentCheck result;
        try {
            result = check_document(documents[i], settings, schemas);
        } catch (const std::bad_alloc&) {
            result.failure = "quarl: out of memory\n";
            result.failure_status = 1;
        } catch (const quarl::Error& error) {
            result.failure = visible(error.what()) + '\n';
            result.failure_status = 1;
        }
        std::lock_guard<std::mutex> lock(mutex);
        results[i] = std::move(result);
        done[i] = 1;
        finished.notify_all();
    };
    const bool reads_stdin = std::find(documents.begin(), documents.end(), "-") != documents.end();
    const std::size_t helpers =
        reads_stdin ? 0
                    : std::min<std::size_t>({documents.size() - 1, std::max(2u, std::thread::hardware_concurrency()) - 1, 3});
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < helpers; ++t) {
        threads.emplace_back([&] {
            for (std::size_t i = next++; i < documents.size(); i = next++) {
                check_at(i);
            }
        });
    }
    int status = 0;
    std::vector<ReportedFinding> records;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // One document of its own between prints: the documents of every file before `i` are taken.
        if (std::size_t mine = next++; mine < documents.size()) {
            check_at(mine);
        }
        std::unique_lock<std::mutex> lock(mutex);
        for (std::size_t document : plan.sources[i]) {
            while (done[document] == 0) {
                if (std::size_t mine = next++; mine < documents.size()) {
                    lock.unlock();
                    check_at(mine);
                    lock.lock();
                    continue;
                }
                finished.wait(lock, [&] { return done[document] != 0; });
            }
        }
        FileReport report = report_file(i, plan, files, results, settings);
        std::cerr << report.printed;
        std::move(report.records.begin(), report.records.end(), std::back_inserter(records));
        status = std::max(status, report.status);
        for (std::size_t document : plan.sources[i]) {
            if (--uses[document] == 0) {
                results[document] = DocumentCheck{};
            }
        }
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
