// Which documents "quarl check" reads for the files it is given, so that a file meant to be included
// (a fragment, using names its includer defines) is checked where it is used. A file that another file
// given, or an entry point of its configuration, includes is not checked alone: the documents that
// include it are checked, and it reports the findings located in it, each once, at its own places.
// A file checked alone though its configuration names entry points (none of which includes it) is
// such a fragment too: the names it cannot resolve are warnings, with a note saying why.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "quarl/check.h"

namespace quarl_tool {

struct CheckPlan {
    // The files to check: files given that no other file given or entry point includes, in the order
    // given, then the entry points that include a file given.
    std::vector<std::string> documents;
    // For each file given, in order: the documents whose findings it reports.
    std::vector<std::vector<std::size_t>> sources;
    // For each file given: it stands for itself (reports its document's findings but those of other
    // files given) rather than being reported through includers.
    std::vector<bool> checked_itself;
    // For each file given: checked alone, though its configuration's entry points say it is a fragment.
    std::vector<bool> alone;
};

// The plan for `files` (as given; "-" is standard input, checked as itself). Files are read for their
// includes only when there are several or a configuration names entry points. Throws
// ConfigurationError (see configuration.h).
CheckPlan plan_checks(const std::vector<std::string>& files);

// The findings the file given at `index` reports, from `checked` (the findings of each document of
// `plan`, null for a document not checked), each error or warning with the notes that follow it and
// each such group once.
std::vector<quarl::Finding> findings_for(std::size_t index, const CheckPlan& plan, const std::vector<std::string>& files,
                                         const std::vector<const std::vector<quarl::Finding>*>& checked);

}  // namespace quarl_tool
