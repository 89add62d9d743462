/*
 * Renders the manifests of a sweep as strings and puts its files on disk. SweepWriter::write makes
 * the directories a file needs, and make_directory records those it creates in _created. The
 * destructor walks that list backwards unless finish() was called, so finish() belongs after the
 * last write. Files already written are not taken back.
 */
#include "sweep_output.h"

#include <iterator>
#include <system_error>

#include "file_replacement.h"
#include "quarl/error.h"
#include "quarl/json.h"

namespace quarl_detail {

namespace fs = std::filesystem;
using quarl::SweepAxis;
using quarl::SweepVariant;
using quarl::json_string;

namespace {

std::string csv_cell(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string out = "\"";
    for (char c : text) {
        // A quote inside a quoted cell is doubled: a"b becomes "a""b".
        out += c == '"' ? "\"\"" : std::string(1, c);
    }
    return out + '"';
}

std::string relative_name(const fs::path& path, const fs::path& out_dir) {
    return path.lexically_relative(out_dir).generic_string();
}

}  // namespace

std::string manifest_csv(const std::vector<SweepVariant>& variants, const std::vector<SweepAxis>& axes,
                         const fs::path& out_dir) {
    std::string out = "file";
    for (const SweepAxis& axis : axes) {
        out += "," + csv_cell(axis.path);
    }
    out += '\n';
    for (const SweepVariant& variant : variants) {
        out += csv_cell(relative_name(variant.file, out_dir));
        // Cells follow the order of variant.values while the header follows `axes`, so both must
        // list the parameters in the same order.
        for (const auto& [path, value] : variant.values) {
            out += "," + csv_cell(value);
        }
        out += '\n';
    }
    return out;
}

std::string manifest_json(const std::vector<SweepVariant>& variants, const fs::path& base, const fs::path& out_dir) {
    std::string out = "{\n  \"base\": " + json_string(base.generic_string()) + ",\n  \"variants\": [";
    for (std::size_t i = 0; i < variants.size(); ++i) {
        const SweepVariant& variant = variants[i];
        out += (i ? ",\n    " : "\n    ") + std::string("{\"file\": ") +
               json_string(relative_name(variant.file, out_dir)) + ", \"values\": {";
        for (std::size_t v = 0; v < variant.typed_json.size(); ++v) {
            // The second member goes in as it is, without quoting, so it must already be JSON
            // text.
            out += (v ? ", " : "") + json_string(variant.typed_json[v].first) + ": " + variant.typed_json[v].second;
        }
        out += "}, \"copies\": [";
        for (std::size_t c = 0; c < variant.copies.size(); ++c) {
            out += (c ? ", " : "") + json_string(relative_name(variant.copies[c], out_dir));
        }
        out += "]}";
    }
    out += variants.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

SweepWriter::~SweepWriter() {
    if (!_done) {
        // Parents are recorded before their children, so going backwards removes the children
        // first. fs::remove refuses a directory that still holds something, and ignoring that
        // error leaves it in place.
        for (auto directory = _created.rbegin(); directory != _created.rend(); ++directory) {
            std::error_code ignored;
            fs::remove(*directory, ignored);
        }
    }
}

void SweepWriter::write(const fs::path& path, const std::string& text) {
    fs::path at = _out_dir;
    const fs::path below = path.lexically_relative(_out_dir);
    make_directory(at);
    for (auto part = below.begin(); part != below.end(); ++part) {
        at /= *part;
        std::error_code error;
        // symlink_status looks at the link itself. The test must come before make_directory, whose
        // is_directory follows links and would accept a linked directory. The last component is
        // tested too; one that does not exist yet passes.
        if (fs::is_symlink(fs::symlink_status(at, error))) {
            throw quarl::Error("cannot write '" + path.u8string() + "': '" + at.u8string() +
                               "' is a link, and a sweep writes only inside its output directory");
        }
        if (std::next(part) != below.end()) {
            make_directory(at);
        }
    }
    write_file_atomically(path, text);
}

void SweepWriter::make_directory(const fs::path& directory) {
    std::error_code error;
    if (fs::is_directory(directory, error)) {
        return;
    }
    // The recursion ends at an existing directory, or at a root, which is its own parent.
    if (directory.has_parent_path() && directory.parent_path() != directory) {
        make_directory(directory.parent_path());
    }
    // False without an error means the directory exists by now, made by someone else; it is not
    // recorded and so not removed later.
    if (fs::create_directory(directory, error)) {
        _created.push_back(directory);
    } else if (error) {
        throw quarl::Error("cannot create the directory '" + directory.u8string() + "': " + error.message());
    }
}

}  // namespace quarl_detail
