/*
 * Decides which documents must be checked to report on the files given, and then picks each file's
 * findings out of the results. plan_checks sends a file that others include through its outermost
 * includers and lets any other file stand for itself. findings_for follows those indexes into
 * `checked`, filters by place and drops repeats. Both functions index by position in `files`, so
 * they must be given the same list in the same order.
 */
#include "check_plan.h"

#include <algorithm>
#include <filesystem>
#include <tuple>

#include "configuration.h"

namespace quarl_tool {

namespace fs = std::filesystem;

std::set<fs::path> entry_points_of(const std::vector<std::string>& files) {
    std::set<fs::path> entry_points;
    std::set<fs::path> configurations_read;
    for (const std::string& file : files) {
        const Configuration& configuration = configuration_for(file);
        // Files may share a configuration; its entry points are collected only for the first of
        // them.
        if (!configurations_read.insert(configuration.file).second) {
            continue;
        }
        for (const fs::path& entry : configuration.entry_point_files()) {
            entry_points.insert(file_identity(entry));
        }
    }
    return entry_points;
}

namespace {

// An error or warning and the notes that follow it.
using Group = std::vector<quarl::Finding>;

std::vector<Group> groups_of(const std::vector<quarl::Finding>& findings) {
    std::vector<Group> out;
    for (const quarl::Finding& finding : findings) {
        // A note joins the group before it. A note that comes first has none, so it opens a group
        // of its own instead of being lost.
        if (finding.severity != quarl::Severity::Note || out.empty()) {
            out.emplace_back();
        }
        out.back().push_back(finding);
    }
    return out;
}

// The key covers the notes too, so two errors that are equal but for their notes both stay.
auto key_of(const Group& group) {
    std::vector<std::tuple<int, std::string, int, int, std::string, std::string>> key;
    for (const quarl::Finding& finding : group) {
        const quarl::ErrorMessage& where = finding.where;
        key.emplace_back(static_cast<int>(finding.severity), where.filename.u8string(), where.line, where.column,
                         where.message, where.rule);
    }
    return key;
}

// A name its includer would define cannot be resolved in a fragment checked alone: a warning, and why.
void as_checked_alone(Group& group, const std::string& file) {
    // Only the leading finding decides: other errors in a file checked alone keep their severity.
    if (group.front().severity != quarl::Severity::Error || group.front().where.rule != "unresolved-reference") {
        return;
    }
    group.front().severity = quarl::Severity::Warning;
    quarl::ErrorMessage note = group.front().where;
    note.message = "'" + file +
                   "' was checked alone: no entry point of its configuration includes it, so the names its "
                   "includer defines are unknown here";
    group.push_back({quarl::Severity::Note, note});
}

}  // namespace

CheckPlan plan_checks(const std::vector<std::string>& files, const std::set<fs::path>& entry_points,
                      const std::map<fs::path, std::set<fs::path>>& includes) {
    CheckPlan plan;
    // The documents start as the files themselves, so file i is document i, and further includers
    // are appended behind them.
    plan.documents = files;
    plan.sources.resize(files.size());
    plan.alone.assign(files.size(), false);
    std::set<fs::path> included_anywhere;
    for (const auto& [includer, included] : includes) {
        included_anywhere.insert(included.begin(), included.end());
    }
    auto is_included = [&](const fs::path& file) { return included_anywhere.count(file) != 0; };
    std::vector<fs::path> given(files.size());
    std::map<fs::path, std::size_t> document_of;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Standard input has no identity: its path stays empty, which later marks it as neither
        // included nor checked alone.
        if (files[i] != "-") {
            given[i] = file_identity(files[i]);
            document_of.try_emplace(given[i], i);
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (given[i].empty() || !is_included(given[i])) {
            // Nothing includes it: it stands for itself.
            plan.sources[i] = {i};
            plan.alone[i] = !given[i].empty() && !entry_points.empty() && entry_points.count(given[i]) == 0 &&
                            !configuration_for(files[i]).entry_points.empty();
            continue;
        }
        // Checked through the includers that nothing includes in turn.
        for (const auto& [includer, included] : includes) {
            // An includer that is itself included is passed over. If a includes b and b includes
            // c, then c is found through a only when the set of a lists c as well.
            if (included.count(given[i]) == 0 || is_included(includer)) {
                continue;
            }
            // An includer that was also given, or already added, keeps its document. For files
            // {frag, main} with main including frag, both get sources {1} and no document is
            // added.
            auto [found, added] = document_of.try_emplace(includer, plan.documents.size());
            if (added) {
                plan.documents.push_back(includer.u8string());
            }
            plan.sources[i].push_back(found->second);
        }
    }
    return plan;
}

std::vector<quarl::Finding> findings_for(std::size_t index, const CheckPlan& plan, const std::vector<std::string>& files,
                                         const std::vector<const std::vector<quarl::Finding>*>& checked) {
    // Files given that are reported through their includers report what lies in them, and only they.
    std::map<std::string, fs::path> identities;
    // Remembers identities by name, as the same file turns up in many findings. The returned
    // references stay valid because a std::map does not move its elements on insertion.
    auto identity_of = [&](const fs::path& file) -> const fs::path& {
        auto [found, added] = identities.try_emplace(file.u8string());
        if (added && !file.empty()) {
            found->second = file_identity(file);
        }
        return found->second;
    };
    auto checked_itself = [&](std::size_t i) { return plan.sources[i] == std::vector<std::size_t>{i}; };
    std::set<fs::path> through_includers;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!checked_itself(i)) {
            through_includers.insert(identity_of(files[i]));
        }
    }
    // An empty `self` means that the file was checked as its own document; otherwise it is the one
    // place whose findings count.
    const fs::path self = checked_itself(index) ? fs::path() : identity_of(files[index]);
    std::vector<quarl::Finding> out;
    std::set<decltype(key_of(Group()))> seen;
    for (std::size_t document : plan.sources[index]) {
        if (checked[document] == nullptr) {
            continue;
        }
        for (Group& group : groups_of(*checked[document])) {
            const fs::path& place = identity_of(group.front().where.filename);
            // A file checked itself reports everything except what lies in given files that report
            // through their includers, which would otherwise appear twice. A finding without a
            // file name has an empty place and stays with the document.
            const bool reported = self.empty() ? place.empty() || through_includers.count(place) == 0 : place == self;
            if (!reported) {
                continue;
            }
            // Named as given, whichever includer named it otherwise.
            for (quarl::Finding& finding : group) {
                // Must come before the key is built: two includers may name this file differently,
                // and their equal findings would not match.
                if (!self.empty() && identity_of(finding.where.filename) == self) {
                    finding.where.filename = files[index];
                }
            }
            if (!seen.insert(key_of(group)).second) {
                continue;
            }
            // Comes after the key is taken, so repeats are compared by their original severity and
            // without the added note.
            if (plan.alone[index]) {
                as_checked_alone(group, files[index]);
            }
            out.insert(out.end(), group.begin(), group.end());
        }
    }
    return out;
}

}  // namespace quarl_tool
