// A sweep is planned whole in memory (every variant's files, named and checked) and only then written.
#include "quarl/sweep.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "file_replacement.h"
#include "include_texts.h"
#include "read_tracking.h"
#include "typed_view.h"
#include "quarl/check.h"
#include "quarl/schema.h"
#include "quarl/json.h"
#include "quarl/path_lookup.h"
#include "quarl/source.h"

namespace quarl {

namespace {

namespace fs = std::filesystem;

fs::path identity_of(const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error) {
        return path.lexically_normal();
    }
    fs::path identity = fs::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : identity;
}

// The output directory, resolved once: a ".." after a link leads out of the directory the link names,
// which reading the path as text would not see; a path without ".." means the same as text.
fs::path resolved_out_dir(const fs::path& out_dir) {
    std::error_code error;
    if (out_dir.is_relative()) {
        static_cast<void>(fs::current_path(error));
        if (error) {
            throw Error("cannot write to '" + out_dir.string() + "': the working directory cannot be found (" +
                        error.message() + ")");
        }
    }
    bool climbs = std::any_of(out_dir.begin(), out_dir.end(), [](const fs::path& part) { return part == ".."; });
    if (!climbs) {
        return out_dir;
    }
    fs::path resolved = fs::weakly_canonical(fs::absolute(out_dir, error), error);
    if (error) {
        throw Error("cannot resolve the output directory '" + out_dir.string() + "': " + error.message());
    }
    return resolved;
}

// The indices into each axis's values, one list per variant.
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
        std::size_t rest = n;
        for (std::size_t a = axes.size(); a-- > 0;) {
            std::size_t size = axes[a].value_texts.size();
            points[n][a] = zip ? n : rest % size;
            rest /= zip ? 1 : size;
        }
    }
    return points;
}

// `value` as part of a file name: nothing in it can name another directory.
std::string safe_component(const std::string& value) {
    std::string out;
    for (char c : value) {
        bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '+' || c == '-';
        out += safe ? c : '_';
    }
    if (out.find_first_not_of('.') == std::string::npos) {
        std::replace(out.begin(), out.end(), '.', '_');
    }
    return out;
}

// The output name of one variant from the template.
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

// `name` as a path under the output directory; refused when it could lead anywhere else.
fs::path checked_name(const std::string& name) {
    fs::path path = fs::path(name).lexically_normal();
    bool escapes = path.empty() || path.is_absolute() || path.has_root_name() || path.has_root_directory() ||
                   !path.has_filename();
    for (const fs::path& part : path) {
        escapes = escapes || part == "..";
    }
    if (escapes) {
        throw Error("the output name '" + name + "' does not name a file inside the output directory");
    }
    if (std::any_of(name.begin(), name.end(), [](char c) { return (c >= 0 && c < 0x20) || c == 0x7f; })) {
        throw Error("the output name " + json_string(name) + " holds a control character");
    }
    return path;
}

// An include path as written after "!include": it ends at a line end or '#', and blanks around it go.
std::string include_text(const fs::path& path) {
    std::string text = path.generic_string();
    if (text.empty() || text.find_first_of("#\r\n") != std::string::npos || text.front() == ' ' ||
        text.front() == '\t' || text.back() == ' ' || text.back() == '\t') {
        throw Error("the path '" + text + "' cannot be written on an include line");
    }
    return text;
}

struct PlannedFile {
    fs::path path;
    std::string text;
};

struct Planned {
    SweepVariant variant;
    std::vector<PlannedFile> files;
};

// Rethrows `error` with every message placed in the variant it came from.
[[noreturn]] void fail_in_variant(const Error& error, std::size_t index, const std::string& point) {
    std::vector<ErrorMessage> messages = error.messages();
    for (ErrorMessage& message : messages) {
        message.message = "variant " + std::to_string(index) + " (" + point + "): " + message.message;
    }
    throw Error(messages);
}

class Planner {
public:
    Planner(const fs::path& base, const std::vector<SweepAxis>& axes, const SweepOptions& options)
        : _base(base), _axes(axes), _options(options), _document(SourceDocument::open(base)) {
        for (const SourceFile& file : _document.files()) {
            _protected.insert(identity_of(file.path()));
            _base_texts.emplace(file.path(), file.text());
        }
        fs::path schema = options.schema.empty() ? schema_reference(_document.tree()) : options.schema;
        if (!schema.empty()) {
            _schema = Schema::load(schema);
        }
        _template = options.name_template.empty() ? "{base}_{index}" + base.extension().string()
                                                  : options.name_template;
    }

    // Keeps `path` from every variant: the manifest is written there.
    void reserve(const fs::path& path) { claim(path); }

    std::vector<Planned> plan() {
        std::vector<std::vector<std::size_t>> points = points_of(_axes, _options.zip);
        std::size_t width = std::to_string(points.size() - 1).size();
        std::vector<Planned> planned;
        for (std::size_t n = 0; n < points.size(); ++n) {
            std::vector<std::string> texts;
            std::string point;
            for (std::size_t a = 0; a < _axes.size(); ++a) {
                texts.push_back(_axes[a].value_texts[points[n][a]]);
                point += (a ? ", " : "") + _axes[a].path + "=" + texts.back();
            }
            std::string index = std::to_string(n);
            index.insert(0, width - index.size(), '0');
            try {
                planned.push_back(plan_variant(index, texts));
            } catch (const Error& error) {
                fail_in_variant(error, n, point);
            }
        }
        return planned;
    }

private:
    // Puts the base's text back into every file a variant changed: only those files are read again.
    class BaseRestored {
    public:
        BaseRestored(SourceDocument& document, const std::map<fs::path, std::string>& texts)
            : _document(document), _texts(texts) {}
        BaseRestored(const BaseRestored&) = delete;
        BaseRestored& operator=(const BaseRestored&) = delete;
        ~BaseRestored() {
            for (const fs::path& changed : _document.changed_files()) {
                _document.update_text(changed, _texts.at(changed));
            }
        }

    private:
        SourceDocument& _document;
        const std::map<fs::path, std::string>& _texts;
    };

    Planned plan_variant(const std::string& index, const std::vector<std::string>& texts) {
        // Every variant is the base document read once, with its own values set.
        SourceDocument& document = _document;
        BaseRestored restored(document, _base_texts);
        for (std::size_t a = 0; a < _axes.size(); ++a) {
            document.set_raw(_axes[a].path, texts[a]);
        }
        Planned planned;
        check(document, planned.variant);
        std::vector<std::string> values;
        for (const auto& [path, value] : planned.variant.values) {
            values.push_back(value);
        }
        fs::path name = checked_name(expand_name(_template, _base.stem().string(), index, _axes, values));
        planned.variant.file = (_options.out_dir / name).lexically_normal();
        const std::vector<SourceFile>& files = document.files();
        std::vector<std::vector<std::size_t>> includes = includes_of(document);
        std::vector<bool> copied = files_to_copy(document, includes);
        std::vector<fs::path> targets(files.size());
        std::set<fs::path> copy_names;
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (i == 0) {
                targets[i] = planned.variant.file;
            } else if (copied[i]) {
                targets[i] = copy_target(planned.variant.file, files[i].path(), copy_names);
                planned.variant.copies.push_back(targets[i]);
            } else {
                targets[i] = files[i].path();
            }
        }
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (copied[i]) {
                claim(targets[i]);
                planned.files.push_back({targets[i], rewritten(files[i], includes[i], targets, i)});
            }
        }
        return planned;
    }

    // Where the copy of the included file `included` goes beside `variant`: "<variant stem>.<file name>",
    // numbered ("<variant stem>.2.<file name>", ...) when another copy of the variant has that name.
    static fs::path copy_target(const fs::path& variant, const fs::path& included, std::set<fs::path>& taken) {
        const std::string stem = variant.stem().string();
        const std::string name = included.filename().string();
        fs::path target = variant.parent_path() / (stem + "." + name);
        for (int n = 2; !taken.insert(target).second; ++n) {
            target = variant.parent_path() / (stem + "." + std::to_string(n) + "." + name);
        }
        return target;
    }

    // The variant's files parse and its values read; the swept values are recorded as read.
    void check(const SourceDocument& document, SweepVariant& variant) {
        quarl_detail::UntrackedReads untracked;
        const Node& tree = document.tree();
        for (const Finding& finding : check_tree(tree)) {
            if (finding.severity == Severity::Error) {
                throw Error(std::vector<ErrorMessage>{finding.where});
            }
        }
        if (_schema) {
            std::vector<ErrorMessage> violations;
            for (const Finding& finding : _schema->validate(tree)) {
                violations.push_back(finding.where);
            }
            if (!violations.empty()) {
                throw Error(violations);
            }
        }
        for (const SweepAxis& axis : _axes) {
            const Node* node = node_at(tree, axis.path);
            quarl_detail::TypedValue typed = quarl_detail::typed_value(static_cast<const Field&>(*node));
            variant.values.emplace_back(axis.path, typed.text);
            variant.typed_json.emplace_back(axis.path, quarl_detail::typed_json(typed));
        }
    }

    // For each file, the files its include lines name (indices into document.files(), -1 for none).
    static std::vector<std::vector<std::size_t>> includes_of(const SourceDocument& document) {
        const std::vector<SourceFile>& files = document.files();
        std::vector<fs::path> identities;
        for (const SourceFile& file : files) {
            identities.push_back(identity_of(file.path()));
        }
        std::vector<std::vector<std::size_t>> includes(files.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            for (const SyntaxItem& item : files[i].items()) {
                if (item.kind != ItemKind::Include) {
                    continue;
                }
                fs::path target =
                    identity_of(quarl_detail::resolve_include(files[i].path(), std::string(files[i].slice(item.name))));
                auto found = std::find(identities.begin(), identities.end(), target);
                includes[i].push_back(found == identities.end() ? static_cast<std::size_t>(-1)
                                                                : static_cast<std::size_t>(found - identities.begin()));
            }
        }
        return includes;
    }

    // The main file, every changed file, and every file that includes a copied one.
    static std::vector<bool> files_to_copy(const SourceDocument& document,
                                           const std::vector<std::vector<std::size_t>>& includes) {
        const std::vector<SourceFile>& files = document.files();
        std::vector<bool> copied(files.size(), false);
        copied[0] = true;
        for (std::size_t i = 0; i < files.size(); ++i) {
            copied[i] = copied[i] || files[i].changed();
        }
        for (bool grew = true; grew;) {
            grew = false;
            for (std::size_t i = 0; i < files.size(); ++i) {
                for (std::size_t target : includes[i]) {
                    if (!copied[i] && target < files.size() && copied[target]) {
                        copied[i] = grew = true;
                    }
                }
            }
        }
        return copied;
    }

    // The text of `file` written at targets[self], its include lines naming where each included
    // file now is: beside it for a copy, else the base's file, by the path as written when that
    // still finds it and by a relative path otherwise.
    static std::string rewritten(const SourceFile& file, const std::vector<std::size_t>& includes,
                                 const std::vector<fs::path>& targets, std::size_t self) {
        std::string text = file.text();
        std::vector<std::pair<Span, std::string>> edits;
        std::size_t n = 0;
        fs::path directory = identity_of(targets[self]).parent_path();
        for (const SyntaxItem& item : file.items()) {
            if (item.kind != ItemKind::Include) {
                continue;
            }
            std::size_t target = includes[n++];
            if (target >= targets.size()) {
                continue;
            }
            std::string written(file.slice(item.name));
            fs::path wanted = identity_of(targets[target]);
            if (identity_of(quarl_detail::resolve_include(targets[self], written)) == wanted) {
                continue;
            }
            fs::path relative = wanted.lexically_relative(directory);
            edits.emplace_back(item.name, include_text(relative.empty() ? wanted : relative));
        }
        for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
            text.replace(edit->first.begin, edit->first.size(), edit->second);
        }
        return text;
    }

    // Refuses a second variant file of one name, and any name of a file of the base document.
    void claim(const fs::path& path) {
        fs::path identity = identity_of(path);
        if (_protected.count(identity) != 0) {
            throw Error("the output file '" + path.string() + "' would replace a file of the base document");
        }
        if (!_claimed.insert(identity).second) {
            throw Error("two variants would be written to '" + path.string() +
                        "' (put {index} or the swept parameters in the name)");
        }
    }

    const fs::path& _base;
    const std::vector<SweepAxis>& _axes;
    const SweepOptions& _options;
    SourceDocument _document;
    std::map<fs::path, std::string> _base_texts;
    std::optional<Schema> _schema;
    std::string _template;
    std::set<fs::path> _protected;
    std::set<fs::path> _claimed;
};

std::string csv_cell(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string out = "\"";
    for (char c : text) {
        out += c == '"' ? "\"\"" : std::string(1, c);
    }
    return out + '"';
}

std::string relative_name(const fs::path& path, const fs::path& out_dir) {
    return path.lexically_relative(out_dir).generic_string();
}

std::string manifest_csv(const std::vector<SweepVariant>& variants, const std::vector<SweepAxis>& axes,
                         const fs::path& out_dir) {
    std::string out = "file";
    for (const SweepAxis& axis : axes) {
        out += "," + csv_cell(axis.path);
    }
    out += '\n';
    for (const SweepVariant& variant : variants) {
        out += csv_cell(relative_name(variant.file, out_dir));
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

// Writes the planned files below `out_dir`, creating the directories they need. Nothing is written
// through a link below `out_dir` (a linked directory would take the file elsewhere); when a write
// fails, the directories made for it that stayed empty are removed again.
class Writer {
public:
    explicit Writer(const fs::path& out_dir) : _out_dir(out_dir.lexically_normal()) {}

    ~Writer() {
        if (!_done) {
            for (auto directory = _created.rbegin(); directory != _created.rend(); ++directory) {
                std::error_code ignored;
                fs::remove(*directory, ignored);
            }
        }
    }

    void write(const fs::path& path, const std::string& text) {
        fs::path at = _out_dir;
        const fs::path below = path.lexically_relative(_out_dir);
        make_directory(at);
        for (auto part = below.begin(); part != below.end(); ++part) {
            at /= *part;
            std::error_code error;
            if (fs::is_symlink(fs::symlink_status(at, error))) {
                throw Error("cannot write '" + path.string() + "': '" + at.string() +
                            "' is a link, and a sweep writes only inside its output directory");
            }
            if (std::next(part) != below.end()) {
                make_directory(at);
            }
        }
        quarl_detail::write_file_atomically(path, text);
    }

    // The sweep is written: the directories stay.
    void finish() { _done = true; }

private:
    void make_directory(const fs::path& directory) {
        std::error_code error;
        if (fs::is_directory(directory, error)) {
            return;
        }
        if (directory.has_parent_path() && directory.parent_path() != directory) {
            make_directory(directory.parent_path());
        }
        if (fs::create_directory(directory, error)) {
            _created.push_back(directory);
        } else if (error) {
            throw Error("cannot create the directory '" + directory.string() + "': " + error.message());
        }
    }

    fs::path _out_dir;
    std::vector<fs::path> _created;
    bool _done = false;
};

}  // namespace

std::vector<SweepVariant> sweep(const fs::path& base, const std::vector<SweepAxis>& axes, const SweepOptions& given) {
    SweepOptions options = given;
    options.out_dir = resolved_out_dir(given.out_dir);
    Planner planner(base, axes, options);
    const fs::path csv = options.out_dir / "sweep.csv";
    const fs::path json = options.out_dir / "sweep.json";
    planner.reserve(csv);
    planner.reserve(json);
    std::vector<Planned> planned = planner.plan();
    std::vector<SweepVariant> variants;
    Writer writer(options.out_dir);
    for (Planned& variant : planned) {
        for (const PlannedFile& file : variant.files) {
            writer.write(file.path, file.text);
        }
        variants.push_back(std::move(variant.variant));
    }
    writer.write(csv, manifest_csv(variants, axes, options.out_dir));
    writer.write(json, manifest_json(variants, base, options.out_dir));
    writer.finish();
    return variants;
}

std::vector<SweepVariant> sweep(const SourceDocument& base, const std::vector<SweepAxis>& axes,
                                const SweepOptions& options) {
    const fs::path& main = base.files().front().path();
    if (main.empty()) {
        throw Error("a sweep writes variants of a file: this document was read from a text with no file behind it");
    }
    if (!base.changed_files().empty()) {
        throw Error("the document has edits not yet written to '" + base.changed_files().front().string() +
                    "': write them first, since the variants read its files as they are on disk");
    }
    return sweep(main, axes, options);
}

}  // namespace quarl
