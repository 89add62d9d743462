// Writing a planned sweep: the variants' files, written only once every one is planned, and the
// manifests that list them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "quarl/sweep.h"

namespace quarl_detail {

struct PlannedFile {
    std::filesystem::path path;
    std::string text;
};

// One variant as planned: what sweep() reports of it and the files to write for it.
struct PlannedVariant {
    quarl::SweepVariant variant;
    std::vector<PlannedFile> files;
};

// The manifests: a CSV table of each variant's file and swept values, and the JSON form with typed
// values and the copies each variant made, file names relative to `out_dir`.
std::string manifest_csv(const std::vector<quarl::SweepVariant>& variants, const std::vector<quarl::SweepAxis>& axes,
                         const std::filesystem::path& out_dir);
std::string manifest_json(const std::vector<quarl::SweepVariant>& variants, const std::filesystem::path& base,
                          const std::filesystem::path& out_dir);

// Writes the planned files below `out_dir`, creating the directories they need. Nothing is written
// through a link below `out_dir` (a linked directory would take the file elsewhere); when a write
// fails, the directories made for it that stayed empty are removed again.
class SweepWriter {
public:
    explicit SweepWriter(const std::filesystem::path& out_dir) : _out_dir(out_dir.lexically_normal()) {}
    SweepWriter(const SweepWriter&) = delete;
    SweepWriter& operator=(const SweepWriter&) = delete;
    // Removes the directories it made unless finish() was called.
    ~SweepWriter();

    // Writes `text` to `path`, a path below the output directory, atomically. Throws quarl::Error.
    void write(const std::filesystem::path& path, const std::string& text);
    // The sweep is written: the directories stay.
    void finish() { _done = true; }

private:
    void make_directory(const std::filesystem::path& directory);

    std::filesystem::path _out_dir;
    std::vector<std::filesystem::path> _created;
    bool _done = false;
};

}  // namespace quarl_detail
