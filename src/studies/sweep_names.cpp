/*
 * Turns the axes of a sweep into index tuples, and templates, values and paths into text fit for a
 * file name or an include line. The functions share no state, and input they cannot honour ends in
 * a quarl::Error. points_of says which value of each axis a variant takes; expand_name puts values
 * into a template. It cleans only the base and the values, not the literal template text, so
 * checked_name has to judge the finished name as a whole.
 */
#include "sweep_names.h"

#include <algorithm>
#include <set>

#include "quarl/error.h"
#include "quarl/json.h"

namespace quarl_detail {

namespace fs = std::filesystem;
using quarl::Error;
using quarl::SweepAxis;
using quarl::kMaxSweepVariants;
using quarl::json_string;

namespace {

// `value` as part of a file name: nothing in it can name another directory.
std::string safe_component(const std::string& value) {
    std::string out;
    for (char c : value) {
        // Tests bytes, not characters, so a two-byte UTF-8 letter becomes two underscores.
        // Different values can end up alike: "a/b" and "a_b" both give "a_b".
        bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '+' || c == '-';
        out += safe ? c : '_';
    }
    // A value of dots alone, such as "..", would name a directory, so it becomes "__", while "1.5"
    // keeps its dot. An empty value also enters this branch and stays empty.
    if (out.find_first_not_of('.') == std::string::npos) {
        std::replace(out.begin(), out.end(), '.', '_');
    }
    return out;
}

}  // namespace

fs::path resolved_out_dir(const fs::path& out_dir) {
    std::error_code error;
    if (out_dir.is_relative()) {
        // Called only for its error: a relative path has no meaning without a working directory,
        // even when it holds no "..".
        static_cast<void>(fs::current_path(error));
        if (error) {
            throw Error("cannot write to '" + out_dir.u8string() + "': the working directory cannot be found (" +
                        error.message() + ")");
        }
    }
    bool climbs = std::any_of(out_dir.begin(), out_dir.end(), [](const fs::path& part) { return part == ".."; });
    if (!climbs) {
        return out_dir;
    }
    // weakly_canonical follows links in the part of the path that exists and treats the rest as
    // text, so the directory need not exist yet.
    fs::path resolved = fs::weakly_canonical(fs::absolute(out_dir, error), error);
    if (error) {
        throw Error("cannot resolve the output directory '" + out_dir.u8string() + "': " + error.message());
    }
    return resolved;
}

std::vector<std::vector<std::size_t>> points_of(const std::vector<SweepAxis>& axes, bool zip) {
    if (axes.empty()) {
        throw Error("a sweep needs at least one swept parameter");
    }
    std::set<std::string> paths;
    for (const SweepAxis& axis : axes) {
        if (axis.value_texts.empty()) {
            throw Error("no values given for '" + axis.path + "'");
        }
        if (!paths.insert(axis.path).second) {
            throw Error("'" + axis.path + "' is swept twice");
        }
    }
    std::size_t count = zip ? axes.front().value_texts.size() : 1;
    for (const SweepAxis& axis : axes) {
        if (zip && axis.value_texts.size() != count) {
            throw Error("zipped values differ in number: '" + axes.front().path + "' has " + std::to_string(count) +
                        ", '" + axis.path + "' has " + std::to_string(axis.value_texts.size()));
        }
        // Dividing first keeps the product from overflowing; the loop above has ruled out empty
        // axes, so the divisor is not zero. One past the limit is enough to trigger the error
        // below.
        if (!zip && count > kMaxSweepVariants / axis.value_texts.size()) {
            count = kMaxSweepVariants + 1;
            break;
        }
        count = zip ? count : count * axis.value_texts.size();
    }
    if (count > kMaxSweepVariants) {
        throw Error("a sweep makes at most " + std::to_string(kMaxSweepVariants) + " variants");
    }
    std::vector<std::vector<std::size_t>> points(count, std::vector<std::size_t>(axes.size()));
    for (std::size_t n = 0; n < count; ++n) {
        // Reads n as a number with one digit per axis, the last changing fastest. With sizes 2 and
        // 3, n = 4 gives 4 % 3 = 1 for the last axis, then 4 / 3 = 1 and 1 % 2 = 1 for the first:
        // {1, 1}. Zipped axes all take n itself.
        std::size_t rest = n;
        for (std::size_t a = axes.size(); a-- > 0;) {
            std::size_t size = axes[a].value_texts.size();
            points[n][a] = zip ? n : rest % size;
            rest /= zip ? 1 : size;
        }
    }
    return points;
}

std::string expand_name(const std::string& name_template, const std::string& base, const std::string& index,
                        const std::vector<SweepAxis>& axes, const std::vector<std::string>& values) {
    std::string out;
    std::size_t at = 0;
    while (at < name_template.size()) {
        std::size_t open = name_template.find('{', at);
        if (open == std::string::npos) {
            out += name_template.substr(at);
            break;
        }
        std::size_t close = name_template.find('}', open);
        if (close == std::string::npos) {
            throw Error("unclosed '{' in the name template '" + name_template + "'");
        }
        out += name_template.substr(at, open - at);
        std::string key = name_template.substr(open + 1, close - open - 1);
        at = close + 1;
        if (key == "index") {
            out += index;
            continue;
        }
        if (key == "base") {
            out += safe_component(base);
            continue;
        }
        std::vector<std::size_t> matches;
        for (std::size_t a = 0; a < axes.size(); ++a) {
            const std::string& path = axes[a].path;
            std::size_t slash = path.rfind('/');
            // A key is a full path or its last component: "{tol}" finds "solver/tol", but
            // "{b/tol}" does not find "a/b/tol". Every match is collected so that an ambiguous
            // short key can be refused.
            if (path == key || (slash != std::string::npos && path.compare(slash + 1, std::string::npos, key) == 0)) {
                matches.push_back(a);
            }
        }
        if (matches.size() != 1) {
            throw Error("'{" + key + "}' in the name template " +
                        (matches.empty() ? "names no swept parameter (nor index or base)"
                                         : "names more than one swept parameter; give the full path"));
        }
        out += safe_component(values[matches.front()]);
    }
    return out;
}

fs::path checked_name(const std::string& name) {
    // Normalising first lets "a/../b" through as "b"; a ".." that survives, as in "a/../../b",
    // leads above the output directory.
    fs::path path = fs::path(name).lexically_normal();
    bool escapes = path.empty() || path.is_absolute() || path.has_root_name() || path.has_root_directory() ||
                   !path.has_filename();
    for (const fs::path& part : path) {
        escapes = escapes || part == "..";
    }
    if (escapes) {
        throw Error("the output name '" + name + "' does not name a file inside the output directory");
    }
    // Where char is signed, the bytes of multi-byte UTF-8 are negative; without c >= 0 they would
    // count as control characters.
    if (std::any_of(name.begin(), name.end(), [](char c) { return (c >= 0 && c < 0x20) || c == 0x7f; })) {
        throw Error("the output name " + json_string(name) + " holds a control character");
    }
    return path;
}

// An include path ends at a line end or '#', and blanks around it go.
std::string include_text(const fs::path& path) {
    std::string text = path.generic_string();
    // The empty test comes first because front() and back() are undefined on an empty string.
    if (text.empty() || text.find_first_of("#\r\n") != std::string::npos || text.front() == ' ' ||
        text.front() == '\t' || text.back() == ' ' || text.back() == '\t') {
        throw Error("the path '" + text + "' cannot be written on an include line");
    }
    return text;
}

}  // namespace quarl_detail
