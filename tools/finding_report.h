// Findings in the forms other programs read: one JSON record per finding, GitHub workflow commands,
// a GitLab code-quality report and SARIF 2.1.0 for code scanning. Each record carries the file, the
// start and end of the place, the severity, the message, the notes that explain it and its rule.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "arguments.h"
#include "diagnostics.h"
#include "quarl/check.h"

namespace quarl_tool {

enum class ReportFormat { Text, Json, Github, Gitlab, Sarif };

// The format --format names (text when it is not given); throws UsageError for any other word.
ReportFormat report_format(const Arguments& args);

// One finding as reported: an error or warning with the notes that follow it, and where it ends.
struct ReportedFinding {
    quarl::Finding finding;
    int end_line = 0;    // 0 when the place is not known
    int end_column = 0;
    std::vector<quarl::Finding> notes;
    // The columns counted in characters (Unicode code points) instead of bytes, as SARIF (which says
    // so with its columnKind) and GitHub's annotations count them; 0 where the byte column is 0.
    int character_column = 0;
    int end_character_column = 0;
    std::vector<int> note_character_columns;
};

// `findings` as records: each note joins the error or warning before it (a note with none before it
// is a record of its own). A place ends at the end of its line, as far as `sources` can read it.
std::vector<ReportedFinding> reported_findings(const std::vector<quarl::Finding>& findings, SourceTexts& sources);

// The diagnostics of a failure as findings: an entry that begins with "note: " is a note.
std::vector<quarl::Finding> findings_of(const std::vector<quarl::ErrorMessage>& messages);

// Writes `records` in `format` (not Text, which is the compilers' form print_diagnostics writes).
void write_report(std::ostream& out, ReportFormat format, const std::vector<ReportedFinding>& records);

}  // namespace quarl_tool
