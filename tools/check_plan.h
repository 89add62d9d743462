// Which documents "quarl check" reads for the files it is given, so that a file meant to be included
// (a fragment, using names its includer defines) is checked where it is used. A file that another file
// given, or an entry point of its configuration, includes is not checked alone: the documents that
// include it are checked, and it reports the findings located in it, each once, at its own places.
// A file checked alone though its configuration names entry points (none of which includes it) is
// such a fragment too: the names it cannot resolve are warnings, with a note saying why.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "document.h"
#include "quarl/check.h"

namespace quarl_tool {

// The files the configurations of `files` name as entry points (by file_identity). Throws
// ConfigurationError (see configuration.h).
std::set<std::filesystem::path> entry_points_of(const std::vector<std::string>& files);

struct CheckPlan {
    // The documents to check: the files given, in order, then the entry points that include one of
    // them that no file given includes.
    std::vector<std::string> documents;
    // For each file given, in order: the documents whose findings it reports (itself, or the
    // documents that include it and that nothing includes in turn).
    std::vector<std::vector<std::size_t>> sources;
    // For each file given: checked alone, though its configuration's entry points say it is a fragment.
    std::vector<bool> alone;
};

// The plan for `files` (as given; "-" is standard input) with `entry_points`, from `includes`, what
// each file given (but standard input) and each entry point includes, by file_identity.
CheckPlan plan_checks(const std::vector<std::string>& files, const std::set<std::filesystem::path>& entry_points,
                      const std::map<std::filesystem::path, std::set<std::filesystem::path>>& includes);

// The findings the file given at `index` reports, from `checked` (the findings of each document of
// `plan`, null for a document that could not be checked), each error or warning with the notes that
// follow it and each such group once.
std::vector<quarl::Finding> findings_for(std::size_t index, const CheckPlan& plan, const std::vector<std::string>& files,
                                         const std::vector<const std::vector<quarl::Finding>*>& checked);

}  // namespace quarl_tool
