/*
 * Writes findings in the formats that other tools read: JSON, GitHub workflow commands, GitLab
 * code quality and SARIF. The path runs from parser messages through findings_of, when they are
 * not findings yet, to reported_findings, which groups notes under their finding and works out end
 * positions, and on to write_report, which picks the writer. The writers look up no sources
 * themselves, so every position they need must already be in the record. Two kinds of column
 * travel side by side: byte columns for JSON, character columns for GitHub and SARIF.
 */
#include "finding_report.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <map>

#include "quarl/json.h"

namespace quarl_tool {

namespace {

// The rule a record is reported under: every finding has one, a failure outside the checks too.
std::string rule_of(const quarl::Finding& finding) {
    return finding.where.rule.empty() ? "error" : finding.where.rule;
}

std::string file_of(const quarl::Finding& finding) {
    return finding.where.filename.empty() ? kStdinName : finding.where.filename.generic_string();
}

std::string json_number(int value) { return std::to_string(value); }

void write_json(std::ostream& out, const std::vector<ReportedFinding>& records) {
    out << '[';
    for (std::size_t i = 0; i < records.size(); ++i) {
        const ReportedFinding& record = records[i];
        const quarl::ErrorMessage& where = record.finding.where;
        // The separator goes before each record but the first, so no comma trails. With no records
        // the output is "[]", closed by the shorter ending below.
        out << (i ? ",\n " : "\n ") << "{\"file\": " << quarl::json_string(file_of(record.finding))
            << ", \"line\": " << where.line << ", \"column\": " << where.column << ", \"end_line\": " << record.end_line
            << ", \"end_column\": " << record.end_column << ", \"severity\": \""
            << quarl::severity_name(record.finding.severity) << "\", \"rule\": " << quarl::json_string(rule_of(record.finding))
            << ", \"message\": " << quarl::json_string(where.message) << ", \"notes\": [";
        for (std::size_t n = 0; n < record.notes.size(); ++n) {
            const quarl::ErrorMessage& note = record.notes[n].where;
            out << (n ? ", " : "") << "{\"file\": " << quarl::json_string(file_of(record.notes[n]))
                << ", \"line\": " << note.line << ", \"column\": " << note.column
                << ", \"message\": " << quarl::json_string(note.message) << '}';
        }
        out << "]}";
    }
    out << (records.empty() ? "]\n" : "\n]\n");
}

// A workflow command's message or property value, with the characters its syntax gives a meaning to
// escaped (a property value also stops at ':' and ',').
std::string github_escaped(const std::string& text, bool property) {
    // Each input character is looked at once, so the '%' of an inserted escape is not escaped
    // again. "a:50%" becomes "a%3A50%25" as a property and "a:50%25" as a message.
    std::string out;
    for (char c : text) {
        switch (c) {
            case '%': out += "%25"; break;
            case '\r': out += "%0D"; break;
            case '\n': out += "%0A"; break;
            case ':': out += property ? "%3A" : ":"; break;
            case ',': out += property ? "%2C" : ","; break;
            default: out += c;
        }
    }
    return out;
}

void write_github(std::ostream& out, const std::vector<ReportedFinding>& records) {
    // Indexed by the numeric value of the severity, so the order here must follow quarl::Severity;
    // the same goes for kSeverity and kLevel below.
    static const char* const kCommand[] = {"error", "warning", "notice"};
    for (const ReportedFinding& record : records) {
        const quarl::ErrorMessage& where = record.finding.where;
        out << "::" << kCommand[static_cast<int>(record.finding.severity)] << " file="
            << github_escaped(visible(file_of(record.finding)), true);
        // A finding without a line names only its file, and a column is given only together with a
        // line.
        if (where.line > 0) {
            out << ",line=" << where.line << ",endLine=" << record.end_line;
            if (record.character_column > 0) {
                out << ",col=" << record.character_column;
            }
        }
        out << ",title=" << github_escaped("quarl " + rule_of(record.finding), true) << "::";
        // A log shows the message: its control bytes are shown, not obeyed.
        std::string message = visible(where.message);
        for (const quarl::Finding& note : record.notes) {
            // Message and notes pass through visible() one by one, before they are joined. A line
            // feed inside them is already "\x0a" by then, so only the joining ones become "%0A"
            // and break the line in the log.
            message += "\n" + visible(note.str());
        }
        out << github_escaped(message, false) << '\n';
    }
}

// A fingerprint that stays the same while a finding does: FNV-1a over its file, rule, place and message.
std::string fingerprint(const ReportedFinding& record) {
    const quarl::ErrorMessage& where = record.finding.where;
    // The zero bytes keep neighbouring fields apart: file "a" with rule "bc" and file "ab" with
    // rule "c" would otherwise give the same key. Changing the order or content of the key changes
    // every fingerprint.
    std::string key = file_of(record.finding) + '\0' + rule_of(record.finding) + '\0' + std::to_string(where.line) +
                      ':' + std::to_string(where.column) + '\0' + where.message;
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : key) {
        // Unsigned multiplication wraps at 64 bits, which the hash relies on.
        hash = (hash ^ c) * 1099511628211ull;
    }
    // Sixteen hex digits, padded with zeros, and the terminating zero.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

void write_gitlab(std::ostream& out, const std::vector<ReportedFinding>& records) {
    static const char* const kSeverity[] = {"major", "minor", "info"};
    out << '[';
    for (std::size_t i = 0; i < records.size(); ++i) {
        const ReportedFinding& record = records[i];
        std::string description = record.finding.where.message;
        for (const quarl::Finding& note : record.notes) {
            // The format's records written here have no field for notes, so each is added to the
            // description as a line with its own place.
            description += "\n" + note.str();
        }
        out << (i ? ",\n " : "\n ") << "{\"description\": " << quarl::json_string(description)
            << ", \"check_name\": " << quarl::json_string(rule_of(record.finding))
            << ", \"fingerprint\": \"" << fingerprint(record) << "\", \"severity\": \""
            << kSeverity[static_cast<int>(record.finding.severity)]
            << "\", \"location\": {\"path\": " << quarl::json_string(file_of(record.finding))
            << ", \"lines\": {\"begin\": " << std::max(record.finding.where.line, 1) << "}}}";
    }
    out << (records.empty() ? "]\n" : "\n]\n");
}

// A file name as a URI reference: relative names stay relative, absolute ones become file: URIs,
// and every byte outside the unreserved characters and '/' is percent-encoded.
std::string uri_of(const std::string& file) {
    std::string out = !file.empty() && file[0] == '/' ? "file://" : "";
    // The unsigned type matters: std::isalnum must not get a negative value, and "%02X" would
    // print a sign-extended byte with more than two digits.
    for (unsigned char c : file) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

// A place in SARIF's terms; its columns are counted in characters (the run's columnKind).
std::string sarif_location(const quarl::Finding& finding, int column, int end_line, int end_column) {
    const quarl::ErrorMessage& where = finding.where;
    std::string out = "{\"physicalLocation\": {\"artifactLocation\": {\"uri\": " +
                      quarl::json_string(uri_of(file_of(finding))) + "}";
    // Without a line there is no region at all, and the location covers the whole file.
    if (where.line > 0) {
        out += ", \"region\": {\"startLine\": " + json_number(where.line);
        if (column > 0) {
            out += ", \"startColumn\": " + json_number(column);
        }
        // An end_line of 0 means that no end is known, as for notes, and leaves both end
        // properties out.
        if (end_line > 0) {
            out += ", \"endLine\": " + json_number(end_line) + ", \"endColumn\": " + json_number(end_column);
        }
        out += '}';
    }
    // These braces close physicalLocation and then the location itself; write_sarif removes the
    // last one to add more properties, so the text must end with it.
    return out + "}}";
}

void write_sarif(std::ostream& out, const std::vector<ReportedFinding>& records) {
    static const char* const kLevel[] = {"error", "warning", "note"};
    std::map<std::string, std::size_t> rule_index;
    std::vector<std::string> rules;
    for (const ReportedFinding& record : records) {
        std::string rule = rule_of(record.finding);
        // Only the first emplace of a rule succeeds, and its index is then the place where
        // push_back puts it. Findings with rules a, b, a give the list a, b and the indexes 0, 1,
        // 0.
        if (rule_index.emplace(rule, rules.size()).second) {
            rules.push_back(rule);
        }
    }
    out << "{\n  \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n  \"version\": \"2.1.0\",\n"
           "  \"runs\": [{\n    \"tool\": {\"driver\": {\"name\": \"quarl\", \"version\": \""
        << QUARL_VERSION << "\", \"rules\": [";
    for (std::size_t i = 0; i < rules.size(); ++i) {
        out << (i ? ", " : "") << "{\"id\": " << quarl::json_string(rules[i]) << '}';
    }
    out << "]}},\n    \"columnKind\": \"unicodeCodePoints\",\n    \"results\": [";
    for (std::size_t i = 0; i < records.size(); ++i) {
        const ReportedFinding& record = records[i];
        std::string rule = rule_of(record.finding);
        out << (i ? ",\n      " : "\n      ") << "{\"ruleId\": " << quarl::json_string(rule)
            << ", \"ruleIndex\": " << rule_index[rule] << ", \"level\": \""
            << kLevel[static_cast<int>(record.finding.severity)]
            << "\", \"message\": {\"text\": " << quarl::json_string(record.finding.where.message)
            << "}, \"locations\": [" << sarif_location(record.finding, record.character_column, record.end_line,
                                                     record.end_character_column) << ']';
        if (!record.notes.empty()) {
            out << ", \"relatedLocations\": [";
            for (std::size_t n = 0; n < record.notes.size(); ++n) {
                // The columns of notes are kept in a parallel vector, so both must have the same
                // length. The zeros leave out the end of the region.
                std::string location = sarif_location(record.notes[n], record.note_character_columns[n], 0, 0);
                location.pop_back();  // the note's message goes inside the location object
                out << (n ? ", " : "") << location << ", \"id\": " << n + 1
                    << ", \"message\": {\"text\": " << quarl::json_string(record.notes[n].where.message) << "}}";
            }
            out << ']';
        }
        out << '}';
    }
    out << (records.empty() ? "]\n  }]\n}\n" : "\n    ]\n  }]\n}\n");
}

// The byte column `column` of `line` counted in characters: the bytes before it that begin a UTF-8
// sequence (any byte but a continuation byte), plus one; past the end of the line, a byte a column.
int character_column(const std::optional<std::string>& line, int column) {
    // A missing position, or a line that could not be read, leaves the column as it is.
    if (column <= 0 || !line) {
        return column;
    }
    const std::size_t before = std::min(line->size(), static_cast<std::size_t>(column - 1));
    const auto starts = std::count_if(line->begin(), line->begin() + static_cast<std::ptrdiff_t>(before),
                                      [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    // In "é=x" the x stands at byte column 4: three bytes lie before it, two of them starting a
    // character, so 4 - 3 + 2 = 3. If the line were only "é", byte column 5 would have two bytes
    // before it within the line and give 5 - 2 + 1 = 4.
    return column - static_cast<int>(before) + static_cast<int>(starts);
}

}  // namespace

ReportFormat report_format(const Arguments& args) {
    const std::string* name = args.value("--format");
    // "text" is settled here and is therefore absent from the map below.
    if (name == nullptr || *name == "text") {
        return ReportFormat::Text;
    }
    static const std::map<std::string, ReportFormat> kFormats = {{"json", ReportFormat::Json},
                                                                 {"github", ReportFormat::Github},
                                                                 {"gitlab", ReportFormat::Gitlab},
                                                                 {"sarif", ReportFormat::Sarif}};
    auto it = kFormats.find(*name);
    if (it == kFormats.end()) {
        throw UsageError("unknown format '" + *name + "' (text, json, github, gitlab or sarif)");
    }
    return it->second;
}

std::vector<ReportedFinding> reported_findings(const std::vector<quarl::Finding>& findings, SourceTexts& sources) {
    std::vector<ReportedFinding> out;
    for (const quarl::Finding& finding : findings) {
        std::optional<std::string> line = finding.where.line > 0 ? sources.line_of(finding.where) : std::nullopt;
        // A note belongs to the finding before it, so the order of the input matters. A note that
        // comes first has nothing to join and becomes a record of its own.
        if (finding.severity == quarl::Severity::Note && !out.empty()) {
            out.back().notes.push_back(finding);
            // Pushed together with the note, which keeps the two vectors in step for write_sarif.
            out.back().note_character_columns.push_back(character_column(line, finding.where.column));
            continue;
        }
        ReportedFinding record;
        record.finding = finding;
        if (finding.where.line > 0) {
            record.end_line = finding.where.line;
            // The range runs to the end of the line, with the end column just past the last byte:
            // a line of 10 bytes and column 4 give 11. If the line is unknown or the column lies
            // beyond it, the range is empty and ends where it starts.
            record.end_column = std::max(finding.where.column, line ? static_cast<int>(line->size()) + 1 : 0);
            record.character_column = character_column(line, finding.where.column);
            // This converts the byte end column, so it has to follow the line that sets it.
            record.end_character_column = character_column(line, record.end_column);
        }
        out.push_back(std::move(record));
    }
    return out;
}

std::vector<quarl::Finding> findings_of(const std::vector<quarl::ErrorMessage>& messages) {
    static const std::string kNote = "note: ";
    std::vector<quarl::Finding> out;
    for (const quarl::ErrorMessage& message : messages) {
        out.push_back({quarl::Severity::Error, message});
        // compare() looks at no more than the prefix's length and copes with shorter messages. The
        // prefix is erased because the severity now carries it; messages that open otherwise stay
        // errors with their text unchanged.
        if (message.message.compare(0, kNote.size(), kNote) == 0) {
            out.back().severity = quarl::Severity::Note;
            out.back().where.message.erase(0, kNote.size());
        }
    }
    return out;
}

void write_report(std::ostream& out, ReportFormat format, const std::vector<ReportedFinding>& records) {
    switch (format) {
        case ReportFormat::Json:
            return write_json(out, records);
        case ReportFormat::Github:
            return write_github(out, records);
        case ReportFormat::Gitlab:
            return write_gitlab(out, records);
        case ReportFormat::Sarif:
            return write_sarif(out, records);
        case ReportFormat::Text:
            // Text is not written here, so a caller that chose it has to print the findings by
            // other means.
            return;
    }
}

}  // namespace quarl_tool
