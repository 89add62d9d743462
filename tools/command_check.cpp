#include <iostream>
#include <map>
#include <optional>
#include <unistd.h>

#include "arguments.h"
#include "commands.h"
#include "diagnostics.h"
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

// Schemas by the path they were loaded from: files naming one schema load it once.
class SchemaCache {
public:
    const quarl::Schema& get(const std::filesystem::path& path) {
        auto it = _loaded.find(path);
        if (it == _loaded.end()) {
            it = _loaded.emplace(path, quarl::Schema::load(path)).first;
        }
        return it->second;
    }

private:
    std::map<std::filesystem::path, quarl::Schema> _loaded;
};

// The violations of the schema the document is checked against: `forced` (--schema) or the one its
// first line names; none when neither is given or the document does not parse (the check reports
// why). A schema that cannot be loaded is one finding.
std::vector<quarl::Finding> schema_findings(Document& document, const std::vector<std::string>& pre,
                                            const std::vector<std::string>& post,
                                            const std::optional<std::filesystem::path>& forced, SchemaCache& schemas) {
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
        }
        return findings;
    }
}

}  // namespace

int run_check(const std::vector<std::string>& words) {
    Arguments args = parse_arguments(words, {{"--context", "--strict"}, {"--schema"}, {"--pre", "--post"}});
    if (args.positional.empty()) {
        throw UsageError("check: missing FILE");
    }
    bool context = args.has("--context") || isatty(STDERR_FILENO);
    std::vector<std::string> pre = args.list("--pre");
    std::vector<std::string> post = args.list("--post");
    std::optional<std::filesystem::path> forced_schema;
    if (const std::string* schema = args.value("--schema")) {
        forced_schema = *schema;
    }
    SchemaCache schemas;
    int status = 0;
    for (const std::string& file : args.positional) {
        Document document;
        try {
            document = read_document(file, pre, post);
        } catch (const CannotOpen& error) {
            std::cerr << "quarl: " << error.what() << '\n';
            status = 2;
            continue;
        }
        // The text read is the text checked: no input is read a second time.
        std::vector<quarl::Finding> findings = file == "-"
                                                   ? quarl::check_text(document.main_text, pre, post)
                                                   : quarl::check_file_content(file, document.main_text, pre, post);
        std::vector<quarl::Finding> violations = schema_findings(document, pre, post, forced_schema, schemas);
        findings.insert(findings.end(), violations.begin(), violations.end());
        print_diagnostics(std::cerr, as_diagnostics(findings), document, context);
        for (const quarl::Finding& finding : findings) {
            if (finding.severity == quarl::Severity::Error ||
                (finding.severity == quarl::Severity::Warning && args.has("--strict"))) {
                status = std::max(status, 1);
            }
        }
    }
    return status;
}

}  // namespace quarl_tool
