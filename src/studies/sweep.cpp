// A sweep is planned whole in memory (every variant's files, named and checked) and only then written:
// the planning is here, the names in sweep_names, the writing and the manifests in sweep_output.
#include "quarl/sweep.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "include_texts.h"
#include "read_tracking.h"
#include "sweep_names.h"
#include "sweep_output.h"
#include "typed_view.h"
#include "quarl/check.h"
#include "quarl/schema.h"
#include "quarl/json.h"
#include "quarl/path_lookup.h"
#include "quarl/source.h"

namespace quarl {

namespace {

namespace fs = std::filesystem;
using quarl_detail::PlannedFile;
using Planned = quarl_detail::PlannedVariant;
using quarl_detail::checked_name;
using quarl_detail::expand_name;
using quarl_detail::include_text;
using quarl_detail::points_of;

// Gives one comparable form to the different spellings of a path. weakly_canonical also accepts a
// path whose last parts don't exist yet, which output files need. If the file system reports an
// error, the result falls back to a purely lexical clean-up, so this function compares by text in
// that case.
fs::path identity_of(const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error) {
        return path.lexically_normal();
    }
    fs::path identity = fs::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : identity;
}

// Rethrows `error` with every message placed in the variant it came from.
[[noreturn]] void fail_in_variant(const Error& error, std::size_t index, const std::string& point) {
    std::vector<ErrorMessage> messages = error.messages();
    for (ErrorMessage& message : messages) {
        // Only the message text gains the prefix, as in "variant 3 (speed=2, size=10): ...", and
        // the other parts of each ErrorMessage are kept.
        message.message = "variant " + std::to_string(index) + " (" + point + "): " + message.message;
    }
    throw Error(messages);
}

// Plans all variants from one open document: each is made by editing that document, checking it,
// collecting the resulting texts, and putting the base texts back. It keeps references to the
// constructor's arguments, so these must outlive it. Names claimed by reserve() and by earlier
// variants accumulate over its life, so reservations have to come before plan().
class Planner {
public:
    Planner(const fs::path& base, const std::vector<SweepAxis>& axes, const SweepOptions& options)
        : _base(base), _axes(axes), _options(options), _document(SourceDocument::open(base)) {
        // The original files are recorded before any edit: their identities so that no output can
        // replace them, and their texts so that each variant can be undone.
        for (const SourceFile& file : _document.files()) {
            _protected.insert(identity_of(file.path()));
            _base_texts.emplace(file.path(), file.text());
        }
        // A schema given in the options wins over one the document refers to. With neither,
        // _schema stays empty and check() skips the validation.
        fs::path schema = options.schema.empty() ? schema_reference(_document.tree()) : options.schema;
        if (!schema.empty()) {
            _schema = Schema::load(schema);
        }
        _template = options.name_template.empty() ? "{base}_{index}" + base.extension().u8string()
                                                  : options.name_template;
    }

    // Keeps `path` from every variant: the manifest is written there.
    void reserve(const fs::path& path) { claim(path); }

    std::vector<Planned> plan() {
        std::vector<std::vector<std::size_t>> points = points_of(_axes, _options.zip);
        // The width is that of the highest index, not of the count: 10 points run from 0 to 9 and
        // need one digit, while 11 points need two and are numbered "00" to "10".
        std::size_t width = std::to_string(points.size() - 1).size();
        std::vector<Planned> planned;
        for (std::size_t n = 0; n < points.size(); ++n) {
            std::vector<std::string> texts;
            std::string point;
            for (std::size_t a = 0; a < _axes.size(); ++a) {
                texts.push_back(_axes[a].value_texts[points[n][a]]);
                // This description of the point, such as "speed=2, size=10", is used only to place
                // error messages.
                point += (a ? ", " : "") + _axes[a].path + "=" + texts.back();
            }
            std::string index = std::to_string(n);
            index.insert(0, width - index.size(), '0');
            try {
                planned.push_back(plan_variant(index, texts));
            } catch (const Error& error) {
                // The first variant that fails ends the planning, and its number is given without
                // the zero padding used in file names.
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
        // Runs when a variant is finished and also when planning it throws. The lookup with at()
        // relies on _base_texts having an entry for each file that can change.
        ~BaseRestored() {
            for (const fs::path& changed : _document.changed_files()) {
                _document.update_text(changed, _texts.at(changed));
            }
        }

    private:
        SourceDocument& _document;
        const std::map<fs::path, std::string>& _texts;
    };

    // Sets the swept values, checks the result, then decides names and file texts. The order
    // matters: the name is built from values that check() records, and the texts must be taken
    // while the edits are still in place.
    Planned plan_variant(const std::string& index, const std::vector<std::string>& texts) {
        // Every variant is the base document read once, with its own values set.
        SourceDocument& document = _document;
        // Declared before the first edit, so that a set_raw that throws halfway through the axes
        // is undone as well.
        BaseRestored restored(document, _base_texts);
        for (std::size_t a = 0; a < _axes.size(); ++a) {
            document.set_raw(_axes[a].path, texts[a]);
        }
        Planned planned;
        check(document, planned.variant);
        std::vector<std::string> values;
        // These are the values as read, not the texts set above, and they follow the order of
        // _axes, which is passed to expand_name beside them.
        for (const auto& [path, value] : planned.variant.values) {
            values.push_back(value);
        }
        fs::path name = checked_name(expand_name(_template, _base.stem().u8string(), index, _axes, values));
        planned.variant.file = (_options.out_dir / name).lexically_normal();
        const std::vector<SourceFile>& files = document.files();
        std::vector<std::vector<std::size_t>> includes = includes_of(document);
        std::vector<bool> copied = files_to_copy(document, includes);
        // All targets are settled before any text is rewritten, since an include line may name a
        // file that comes later in the list.
        std::vector<fs::path> targets(files.size());
        std::set<fs::path> copy_names;
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (i == 0) {
                targets[i] = planned.variant.file;
            } else if (copied[i]) {
                targets[i] = copy_target(planned.variant.file, files[i].path(), copy_names);
                planned.variant.copies.push_back(targets[i]);
            } else {
                // An uncopied file stays where the base has it, and the variant's include lines
                // point back to it.
                targets[i] = files[i].path();
            }
        }
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (copied[i]) {
                // Only files that will be written are claimed. An uncopied file's target is a base
                // file, which claim() would refuse.
                claim(targets[i]);
                planned.files.push_back({targets[i], rewritten(files[i], includes[i], targets, i)});
            }
        }
        return planned;
    }

    // Where the copy of the included file `included` goes beside `variant`: "<variant stem>.<file name>",
    // numbered ("<variant stem>.2.<file name>", ...) when another copy of the variant has that name.
    static fs::path copy_target(const fs::path& variant, const fs::path& included, std::set<fs::path>& taken) {
        const std::string stem = variant.stem().u8string();
        const std::string name = included.filename().u8string();
        fs::path target = variant.parent_path() / (stem + "." + name);
        // The insert both tests and takes the name. For the variant "run_1.txt", two included
        // files named "a.inc" from different folders become "run_1.a.inc" and "run_1.2.a.inc". The
        // set covers one variant, and clashes between variants are left to claim().
        for (int n = 2; !taken.insert(target).second; ++n) {
            target = variant.parent_path() / (stem + "." + std::to_string(n) + "." + name);
        }
        return target;
    }

    // The variant's files parse and its values read; the swept values are recorded as read.
    void check(const SourceDocument& document, SweepVariant& variant) {
        quarl_detail::UntrackedReads untracked;
        const Node& tree = document.tree();
        // Findings below the severity of an error are ignored here, and the first error ends the
        // check.
        for (const Finding& finding : check_tree(tree)) {
            if (finding.severity == Severity::Error) {
                throw Error(std::vector<ErrorMessage>{finding.where});
            }
        }
        if (_schema) {
            // Unlike the check above, every schema finding counts whatever its severity, and all
            // are gathered so that one error reports them together.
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
            // The dereference and the cast rely on the axis path naming a field, the same path
            // that was given to set_raw.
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
                // An include is resolved against the folder of the file that contains it, and then
                // compared by identity, so that different spellings still find the same file.
                fs::path target =
                    identity_of(quarl_detail::resolve_include(files[i].path(), std::string(files[i].slice(item.name))));
                auto found = std::find(identities.begin(), identities.end(), target);
                // An entry is added even when no file matches, because rewritten() pairs entries
                // with include lines by position. Converted to an unsigned type, -1 is larger than
                // any index, so the range tests of the later steps pass over it.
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
        // Copying spreads from a changed file up to its includers, since an includer's line must
        // name the new copy. If file 0 includes 1, 1 includes 2, and 2 includes a changed file 3,
        // the first pass marks 2, the second marks 1, and the third finds nothing and ends. Each
        // further pass needs a new mark, so the loop ends even if includes form a cycle.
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
            // The counter must advance for each include line, including those skipped below, or
            // later lines would be paired with the wrong file.
            std::size_t target = includes[n++];
            if (target >= targets.size()) {
                continue;
            }
            std::string written(file.slice(item.name));
            fs::path wanted = identity_of(targets[target]);
            // The path is tried from the new location, so a line that still leads to the right
            // file keeps its wording.
            if (identity_of(quarl_detail::resolve_include(targets[self], written)) == wanted) {
                continue;
            }
            // From "/out", the file "/base/a.inc" is written as "../base/a.inc". The relative path
            // is empty when none can be formed, as between different drives, and the full path is
            // used then.
            fs::path relative = wanted.lexically_relative(directory);
            edits.emplace_back(item.name, include_text(relative.empty() ? wanted : relative));
        }
        // The spans refer to the text before any edit. Replacing from the last to the first keeps
        // the earlier offsets right when a new path differs in length.
        for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
            text.replace(edit->first.begin, edit->first.size(), edit->second);
        }
        return text;
    }

    // Refuses a second variant file of one name, and any name of a file of the base document.
    void claim(const fs::path& path) {
        fs::path identity = identity_of(path);
        if (_protected.count(identity) != 0) {
            throw Error("the output file '" + path.u8string() + "' would replace a file of the base document");
        }
        if (!_claimed.insert(identity).second) {
            throw Error("two variants would be written to '" + path.u8string() +
                        "' (put {index} or the swept parameters in the name)");
        }
    }

    const fs::path& _base;
    const std::vector<SweepAxis>& _axes;
    const SweepOptions& _options;
    SourceDocument _document;
    // Keyed by the path as the document gives it, not by identity, because the lookups use paths
    // from changed_files().
    std::map<fs::path, std::string> _base_texts;
    std::optional<Schema> _schema;
    std::string _template;
    std::set<fs::path> _protected;
    // Identities of the manifests and of the variant files planned so far.
    std::set<fs::path> _claimed;
};

}  // namespace

// Nothing is given to the writer until each variant has been planned, so an error in a late
// variant leaves no earlier ones written.
std::vector<SweepVariant> sweep(const fs::path& base, const std::vector<SweepAxis>& axes, const SweepOptions& given) {
    // A copy is needed because the output folder is replaced by its resolved form. The planner
    // refers to this copy, so it must be declared first.
    SweepOptions options = given;
    options.out_dir = quarl_detail::resolved_out_dir(given.out_dir);
    Planner planner(base, axes, options);
    const fs::path csv = options.out_dir / "sweep.csv";
    const fs::path json = options.out_dir / "sweep.json";
    // Reserving the manifests before planning makes a variant that would take one of their names
    // fail, and also refuses a manifest that would replace a base file.
    planner.reserve(csv);
    planner.reserve(json);
    std::vector<Planned> planned = planner.plan();
    std::vector<SweepVariant> variants;
    quarl_detail::SweepWriter writer(options.out_dir);
    for (Planned& variant : planned) {
        for (const PlannedFile& file : variant.files) {
            writer.write(file.path, file.text);
        }
        // Only the description is moved out; the manifests below need the complete list of these.
        variants.push_back(std::move(variant.variant));
    }
    writer.write(csv, quarl_detail::manifest_csv(variants, axes, options.out_dir));
    writer.write(json, quarl_detail::manifest_json(variants, base, options.out_dir));
    writer.finish();
    return variants;
}

// Takes only the main file's path from `base`; the planner opens the files anew, so its edits
// never touch the caller's document.
std::vector<SweepVariant> sweep(const SourceDocument& base, const std::vector<SweepAxis>& axes,
                                const SweepOptions& options) {
    const fs::path& main = base.files().front().path();
    if (main.empty()) {
        throw Error("a sweep writes variants of a file: this document was read from a text with no file behind it");
    }
    if (!base.changed_files().empty()) {
        throw Error("the document has edits not yet written to '" + base.changed_files().front().u8string() +
                    "': write them first, since the variants read its files as they are on disk");
    }
    return sweep(main, axes, options);
}

}  // namespace quarl
