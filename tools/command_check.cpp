#include <algorithm>
#include <functional>
#include <iterator>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>

#include "arguments.h"
#include "check_plan.h"
#include "configuration.h"
#include "file_descriptor.h"
#include "parallel.h"
#include "lexical_rules.h"
#include "commands.h"
#include "diagnostics.h"
#include "document.h"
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

// Whether the document's first line (a --pre line, or the text's own) names a schema: only then is the
// effective tree of a document without --schema (or a configured schema) asked for.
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
    // The reading of the text checked, held from when it is read until its findings are had.
    std::optional<quarl::SourceDocument> source;
    std::vector<quarl::Finding> findings;
    std::set<std::filesystem::path> includes;  // what it includes (see check_plan.h), when asked for
    std::string failure;                       // printed as it is
    int failure_status = 0;
};

// Reads `document`, the text of `file`, as it is checked: the text read is the text checked, read
// once, by the document model, which gives the findings and the tree a schema is checked against.
// Lines joined before or after it join its main file's text as the parse joins them. With
// `includes`, also learns what it includes from that reading.
DocumentCheck read_for_check(Document document, const std::string& file, const CheckSettings& settings,
                             bool includes) {
    DocumentCheck result;
    result.document = std::move(document);
    try {
        result.source = quarl::SourceDocument::with_lines(file == "-" ? std::filesystem::path() : file_path(file),
                                                          settings.pre, result.document.main_text, settings.post);
    } catch (const quarl::Error& error) {
        for (const quarl::ErrorMessage& message : error.messages()) {
            result.findings.push_back({quarl::Severity::Error, message});
            result.findings.back().where.rule = "unreadable-input";
        }
        return result;
    }
    for (std::size_t i = 1; includes && i < result.source->files().size(); ++i) {
        result.includes.insert(file_identity(result.source->files()[i].path()));
    }
    return result;
}

// Has the findings of the document `result` read for `file`, schema violations included, and lets
// its reading go, keeping the texts of the included files they point into to show them.
void judge(DocumentCheck& result, const std::string& file, const CheckSettings& settings, SchemaCache& schemas) {
    if (!result.source) {
        return;
    }
    const quarl::SourceDocument& source = *result.source;
    result.findings = source.findings();
    const auto configured = configuration_for(file).schema_for(file);
    std::vector<quarl::Finding> violations =
        schema_findings(result.document, settings.pre, [&source]() -> const quarl::Node* {
            try {
                return &source.tree();
            } catch (const quarl::Error&) {
                return nullptr;
            }
        }, settings.forced_schema, configured, schemas);
    result.findings.insert(result.findings.end(), violations.begin(), violations.end());
    std::set<std::filesystem::path> shown;
    for (const quarl::Finding& finding : result.findings) {
        shown.insert(finding.where.filename);
    }
    for (std::size_t i = 1; i < source.files().size(); ++i) {
        if (shown.count(source.files()[i].path()) != 0) {
            result.document.included_texts.emplace(file_identity(source.files()[i].path()), source.files()[i].text());
        }
    }
    result.source.reset();
}

// Checks `file`; with `includes`, also learns what it includes, from the same reading.
DocumentCheck check_document(const std::string& file, const CheckSettings& settings, SchemaCache& schemas,
                             bool includes) {
    DocumentCheck result;
    try {
        result = read_for_check(read_document(file, settings.pre, settings.post), file, settings, includes);
    } catch (const CannotOpen& error) {
        result.failure = "quarl: " + visible(error.what()) + '\n';
        result.failure_status = 2;
        return result;
    }
    judge(result, file, settings, schemas);
    return result;
}

// An entry point that no file given is, read for what it includes: only a regular file, and only
// when its text or the lines joined to it hold an include line (else it includes nothing, and is
// not read further). The reading is kept when it includes one of `given`, which it is then checked
// for; otherwise only its includes are.
DocumentCheck read_entry_point(const std::filesystem::path& entry, const CheckSettings& settings,
                               const std::set<std::filesystem::path>& given) {
    DocumentCheck result;
    const std::string file = entry.u8string();
    std::optional<std::string> text = read_regular_file(file);
    auto holds_include = [](const std::string& line) { return line.find("!include") != std::string::npos; };
    if (!text || (!holds_include(*text) && std::none_of(settings.pre.begin(), settings.pre.end(), holds_include) &&
                  std::none_of(settings.post.begin(), settings.post.end(), holds_include))) {
        return result;
    }
    result = read_for_check(document_of_text(file, std::move(*text), settings.pre, settings.post), file, settings, true);
    if (!result.source) {
        result.includes.clear();  // its includes cannot be known; checked alone, it reports why
    }
    if (std::none_of(result.includes.begin(), result.includes.end(),
                     [&given](const std::filesystem::path& included) { return given.count(included) != 0; })) {
        result.source.reset();
    }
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

// Checks documents[i] for every i in [first, documents.size()) into `results`, on a few threads; a
// document whose reading `results` holds already is judged from that reading.
void check_documents(const std::vector<std::string>& documents, std::size_t first, std::vector<DocumentCheck>& results,
                     const CheckSettings& settings, SchemaCache& schemas, bool includes) {
    results.resize(documents.size());
    const bool reads_stdin = std::find(documents.begin(), documents.end(), "-") != documents.end();
    run_in_parallel(documents.size() - first, reads_stdin, [&](std::size_t k) {
        DocumentCheck& result = results[first + k];
        try {
            if (result.source) {
                judge(result, documents[first + k], settings, schemas);
            } else {
                result = check_document(documents[first + k], settings, schemas, includes);
            }
        } catch (const std::bad_alloc&) {
            result.failure = "quarl: out of memory\n";
            result.failure_status = 1;
        } catch (const quarl::Error& error) {
            result.failure = visible(error.what()) + '\n';
            result.failure_status = 1;
        }
    });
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
    // Every file given is checked, on a few threads, learning what it includes from the same reading;
    // then the entry points no file given is are read for their includes, and those that include a
    // file given are checked too. Each file's diagnostics are printed whole, in the order given.
    const std::vector<std::string>& files = args.positional;
    const std::set<std::filesystem::path> entry_points = entry_points_of(files);
    const bool learn_includes = files.size() > 1 || !entry_points.empty();
    SchemaCache schemas;
    std::vector<DocumentCheck> results;
    check_documents(files, 0, results, settings, schemas, learn_includes);
    std::map<std::filesystem::path, std::set<std::filesystem::path>> includes;
    for (std::size_t i = 0; learn_includes && i < files.size(); ++i) {
        if (files[i] != "-") {
            includes.try_emplace(file_identity(files[i]), std::move(results[i].includes));
        }
    }
    std::vector<std::filesystem::path> unread;
    for (const std::filesystem::path& entry : entry_points) {
        if (includes.count(entry) == 0) {
            unread.push_back(entry);
        }
    }
    // An entry point read for its includes is checked from that reading when it includes a file given.
    std::set<std::filesystem::path> given;
    for (const std::string& file : files) {
        if (file != "-") {
            given.insert(file_identity(file));
        }
    }
    std::vector<DocumentCheck> entry_reads(unread.size());
    run_in_parallel(unread.size(), false, [&](std::size_t k) {
        try {
            entry_reads[k] = read_entry_point(unread[k], settings, given);
        } catch (const std::exception&) {
            entry_reads[k] = DocumentCheck();  // nothing known of its includes; if it is checked, it reports why
        }
    });
    for (std::size_t k = 0; k < unread.size(); ++k) {
        includes.emplace(unread[k], entry_reads[k].includes);
    }
    const CheckPlan plan = plan_checks(files, entry_points, includes);
    results.resize(plan.documents.size());
    for (std::size_t k = 0; k < unread.size(); ++k) {
        auto planned = std::find(plan.documents.begin() + static_cast<std::ptrdiff_t>(files.size()), plan.documents.end(),
                                 unread[k].u8string());
        if (planned != plan.documents.end() && entry_reads[k].source) {
            results[static_cast<std::size_t>(planned - plan.documents.begin())] = std::move(entry_reads[k]);
        }
    }
    check_documents(plan.documents, files.size(), results, settings, schemas, false);
    int status = 0;
    std::vector<ReportedFinding> records;
    for (std::size_t i = 0; i < files.size(); ++i) {
        FileReport report = report_file(i, plan, files, results, settings);
        std::cerr << report.printed;
        std::move(report.records.begin(), report.records.end(), std::back_inserter(records));
        status = std::max(status, report.status);
    }
    if (settings.format != ReportFormat::Text) {
        write_report(std::cout, settings.format, records);
    }
    return status;
}

}  // namespace quarl_tool
