// Parameter studies: one input file per point of a set of swept values, written from a base file
// through the source-preserving view (see source.h).
//
// Each variant differs from the base only in the lines that hold the swept values, and keeps its
// comments and include lines. Included files are shared: a variant's include lines name the base's
// files (rewritten relative to the variant when it is written elsewhere), unless a swept value lives
// in an included file; then that file (and every file on the include chain down to it) is copied
// beside the variant as "<variant stem>.<file name>", and the include line points at the copy.
//
// Every variant is made and checked (its files parse, its ${...} references resolve) before anything
// is written; one failing variant stops the sweep with nothing written. Each file is written
// atomically, and a manifest lists the variants: "sweep.csv" (a header "file" and the swept paths,
// then one row per variant with the values as read) and "sweep.json".
//
// Output names come from a template: "{index}" (the variant's number from 0, padded to one width),
// "{base}" (the base file's name without its extension), and "{PATH}" for the value (as read) of a swept path,
// named in full ("{Mesh/nx}") or by its last component when that names one swept path ("{nx}").
// Values are made safe for a file name: every character but letters, digits and . _ + - becomes
// '_', and a value of dots only becomes underscores. A name that is absolute, holds "..", names a
// file of the base document, or is given to two variants is refused.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "quarl/error.h"
#include "quarl/source.h"

namespace quarl {

// The most variants one sweep makes.
constexpr std::size_t kMaxSweepVariants = 100000;

// One swept parameter: its path and its values as QEL value text (to_qel_text of a Value gives it).
struct SweepAxis {
    std::string path;
    std::vector<std::string> value_texts;
};

struct SweepOptions {
    // Pair the n-th values of every axis (they must have one length) instead of taking every combination.
    bool zip = false;
    // The directory the variants and the manifest are written to (created when missing).
    std::filesystem::path out_dir = ".";
    // The template of each variant's path under out_dir; empty for "{base}_{index}" with the base's
    // extension. It may name subdirectories.
    std::string name_template;
    // The JSON schema every variant must satisfy; empty for the one the base names in a "#:schema"
    // first line, if any (see schema.h).
    std::filesystem::path schema;
};

struct SweepVariant {
    std::filesystem::path file;                                   // the variant written
    std::vector<std::filesystem::path> copies;                    // included files copied for it
    std::vector<std::pair<std::string, std::string>> values;      // each swept path and its value as read
    std::vector<std::pair<std::string, std::string>> typed_json;  // each swept path and its typed value as JSON
};

// Writes the variants of `base` for the points of `axes` (every combination, the first axis varying
// slowest, or the zipped lists), then the manifest, and returns the variants in order. Throws Error,
// with nothing written, when an axis is empty or names no parameter, when zipped axes differ in
// length, when there would be more than kMaxSweepVariants, when a variant does not read back or does
// not check or breaks the schema, and for a name refused (see above); throws Error when a file cannot be written.
std::vector<SweepVariant> sweep(const std::filesystem::path& base, const std::vector<SweepAxis>& axes,
                                const SweepOptions& options = {});
// As sweep of the main file of `base`, which must be as written on disk: the variants share its
// included files there. Throws Error for a document with edits not yet written, or one read from a
// text with no file behind it, and as sweep.
std::vector<SweepVariant> sweep(const SourceDocument& base, const std::vector<SweepAxis>& axes,
                                const SweepOptions& options = {});

}  // namespace quarl
