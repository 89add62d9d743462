// compare, explain, sweep and where values were written, on a base file with an include in a
// temporary directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// The umbrella header, as a program that uses all of quarl includes it.
#include "quarl/quarl.h"
#include "scratch_directory.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

const char* const kBase =
    "# base case\n"
    "n = 4\n"
    "[Mesh]\n"
    "  nx = ${n}\n"
    "  dx = 0.001\n"
    "  ids = '1 2 3'\n"
    "[]\n"
    "[Solver]\n"
    "  dt = 0.5  # step\n"
    "  !include solver_extra.i\n"
    "[]\n";

const char* const kSolverExtra = "tol = 1e-8\n";

class Studies : public ScratchDirectoryTest {
protected:
    void SetUp() override {
        ScratchDirectoryTest::SetUp();
        base = write("base.i", kBase);
        write("solver_extra.i", kSolverExtra);
    }

    // Reads in binary so that line endings come back untouched and a comparison with an expected
    // text is exact. A file that cannot be opened gives an empty string, not an error.
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The differences from the base to `new_text` as (kind, path) pairs.
    std::vector<std::pair<std::string, std::string>> changes_to(const std::string& new_text) {
        // The new text is written as new.i beside base.i, so its relative include finds the same
        // solver_extra.i. Only kind and path are kept, in the order compare() returns them, which
        // makes the expected lists sensitive to order.
        quarl::LoadedDocument old_document = quarl::LoadedDocument::load(base);
        quarl::LoadedDocument new_document = quarl::LoadedDocument::load(write("new.i", new_text));
        std::vector<std::pair<std::string, std::string>> out;
        for (const quarl::Difference& difference : quarl::compare(old_document, new_document)) {
            out.emplace_back(quarl::kind_name(difference.kind), difference.path);
        }
        return out;
    }

    fs::path base;
};

// Changes the first occurrence only, and works on its own copy of the text. If `from` is absent,
// find() gives npos and replace() throws std::out_of_range, so a pattern that no longer matches
// kBase fails the test instead of silently comparing unchanged text.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

using Changes = std::vector<std::pair<std::string, std::string>>;

TEST_F(Studies, CompareGoesByValueNotByHowItIsWritten) {
    const std::string base_text = kBase;
    // The first case reorders everything and rewrites 0.5 as 5e-1 and 0.001 as 1e-3, yet expects
    // no difference. Setting n to 5 reports Mesh/nx as well, because nx is ${n} and is compared by
    // its expanded value. An empty section counts as an addition, while overriding n with the same
    // 4 counts as nothing.
    const std::vector<std::pair<std::string, Changes>> cases = {
        {"[Solver]\n  !include solver_extra.i\n  dt = 5e-1\n[]\n[Mesh]\n  ids = '1  2 3' # moved\n"
         "  dx = 1e-3\n  nx = \"${n}\"\n[]\nn = 4\n",
         {}},
        {replaced(base_text, "n = 4", "n = 5"), {{"changed", "n"}, {"changed", "Mesh/nx"}}},
        {replaced(base_text, "dt = 0.5", "dt = 1"), {{"changed", "Solver/dt"}}},
        {replaced(replaced(base_text, "  dx = 0.001\n", ""), "[]\n[Solver]", "  ny = 2\n[]\n[Solver]"),
         {{"removed", "Mesh/dx"}, {"added", "Mesh/ny"}}},
        {base_text + "[Empty]\n[]\n", {{"added", "Empty"}}},
        {base_text + "n := 4\n", {}},
    };
    for (const auto& [new_text, expected] : cases) {
        EXPECT_EQ(changes_to(new_text), expected) << new_text;
    }
}

TEST_F(Studies, CompareNamesWhereEachSideWasWrittenAndReportsAsJson) {
    write("solver_extra2.i", "tol = 1e-6\n");
    quarl::LoadedDocument old_document = quarl::LoadedDocument::load(base);
    // The empty second argument stands for the lines put before the file, and the third holds
    // those put after it. The new side therefore differs twice: nx becomes 8 through the post
    // line, and tol becomes 1e-6 through the other include.
    quarl::LoadedDocument new_document =
        quarl::LoadedDocument::load(write("new.i", replaced(kBase, "solver_extra.i", "solver_extra2.i")), {},
                                    {"Mesh/nx := 8"});
    std::vector<quarl::Difference> differences = quarl::compare(old_document, new_document);
    // Must stop the test on a wrong size, since the checks below index both elements.
    ASSERT_EQ(differences.size(), 2u);
    EXPECT_EQ(differences[0].path, "Mesh/nx");
    EXPECT_EQ(differences[0].old_value->written_at.str(), (dir / "base.i").string() + ":4:3");
    EXPECT_EQ(differences[0].new_value->written_at.str(), "<post>:1:1");
    EXPECT_EQ(differences[0].new_value->typed_json, "8");
    EXPECT_EQ(differences[1].path, "Solver/tol");
    EXPECT_EQ(differences[1].new_value->written_at.str(), (dir / "solver_extra2.i").string() + ":1:1");
    EXPECT_EQ(differences[1].new_value->value, "1e-6");

    // With no differences at all the report says "equal": true; a single entry is enough to turn
    // it to false.
    EXPECT_EQ(quarl::differences_json({}), "{\n  \"equal\": true,\n  \"differences\": []\n}\n");
    const std::string json = quarl::differences_json(differences);
    EXPECT_NE(json.find("\"equal\": false"), std::string::npos) << json;
    EXPECT_NE(json.find("\"origin\": \"<post>:1:1\""), std::string::npos) << json;
}

TEST_F(Studies, WrittenAtCountsLinesOfEachFileAndOfPreAndPostLines) {
    quarl::LoadedDocument document = quarl::LoadedDocument::load(base, {"m = 1", "k = 2"}, {"Mesh/dx := 0.1"});
    const quarl::Node& tree = document.tree();
    EXPECT_EQ(document.written_at(*tree.find("k")).str(), "<pre>:2:1");
    EXPECT_EQ(document.written_at(*tree.find("n")).str(), base.string() + ":2:1");
    EXPECT_EQ(document.written_at(*tree.find("Solver/dt")).str(), base.string() + ":9:3");
    EXPECT_EQ(document.written_at(*tree.find("Solver/tol")).str(), (dir / "solver_extra.i").string() + ":1:1");
    EXPECT_EQ(document.written_at(*tree.find("Mesh/dx")).str(), "<post>:1:1");

    quarl::LoadedDocument from_content = quarl::LoadedDocument::from_content(dir / "other.i", "a = 1\n\nb = 2\n");
    EXPECT_EQ(from_content.written_at(*from_content.tree().find("b")).str(), (dir / "other.i").string() + ":3:1");
}

TEST_F(Studies, ExplainTracesWritesReferencesAndTheValue) {
    set_environment("QUARL_STUDIES_CASE", "c1");
    // Replaces the include written by SetUp, so it has to come before the loads. The label joins
    // an environment variable and a parameter from another section, which gives one reference of
    // each sort.
    write("solver_extra.i", "tol = 1e-8\nlabel = ${env QUARL_STUDIES_CASE}_${Mesh/dx}\n");
    fs::path study = write("study.i", "!include base.i\nSolver/tol := 1e-9\n");

    quarl::Explanation tol = quarl::explain(quarl::LoadedDocument::load(study, {}, {"Solver/tol := 1e-10"}), "Solver/tol");
    EXPECT_EQ(tol.type, "float");
    EXPECT_EQ(tol.value, "1e-10");
    // Writes are listed in the order they apply: 1e-8 from the innermost include, 1e-9 from
    // study.i, 1e-10 from the post line. The last one supplies the value checked above.
    ASSERT_EQ(tol.writes.size(), 3u);
    EXPECT_EQ(tol.writes[0].written_at.str() + " " + tol.writes[0].op + " " + tol.writes[0].value_text,
              (dir / "solver_extra.i").string() + ":1:1 = 1e-8");
    EXPECT_EQ(tol.writes[1].written_at.str() + " " + tol.writes[1].op, study.string() + ":2:1 :=");
    EXPECT_EQ(tol.writes[2].written_at.str() + " " + tol.writes[2].value_text, "<post>:1:1 1e-10");

    quarl::Explanation label = quarl::explain(quarl::LoadedDocument::load(study), "Solver/label");
    EXPECT_EQ(label.value, "c1_0.001");
    // References follow their order in the text: the variable gives c1, then Mesh/dx gives 0.001,
    // and with the underscore between them the value is c1_0.001.
    ASSERT_EQ(label.references.size(), 2u);
    EXPECT_TRUE(label.references[0].is_environment);
    EXPECT_EQ(label.references[0].name + "=" + label.references[0].value, "QUARL_STUDIES_CASE=c1");
    EXPECT_FALSE(label.references[1].is_environment);
    EXPECT_EQ(label.references[1].name + "=" + label.references[1].value, "Mesh/dx=0.001");
    EXPECT_EQ(label.references[1].written_at.str(), base.string() + ":5:3");
    set_environment("QUARL_STUDIES_CASE", nullptr);

    quarl::LoadedDocument document = quarl::LoadedDocument::load(base);
    // Neither path can be explained, and each must say why. ADD_FAILURE is reached only when
    // explain() returns without throwing.
    for (const auto& [path, message] : std::vector<std::pair<std::string, std::string>>{
             {"Mesh", "is a section"}, {"Mesh/none", "no parameter"}}) {
        try {
            quarl::explain(document, path);
            ADD_FAILURE() << path << " explained";
        } catch (const quarl::Error& error) {
            EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
        }
    }
}

TEST_F(Studies, SweepWritesEveryCombinationAndTheManifest) {
    quarl::SweepOptions options;
    options.out_dir = dir / "runs";
    // Without zip the axes are crossed, 2 x 2 = 4 variants, and the last axis changes fastest:
    // index 1 is n=1 with dt=0.2, index 2 is n=2 with dt=0.1. File names and manifest rows both
    // follow this order.
    std::vector<quarl::SweepVariant> variants =
        quarl::sweep(base, {{"n", {"1", "2"}}, {"Solver/dt", {"0.1", "0.2"}}}, options);
    ASSERT_EQ(variants.size(), 4u);
    EXPECT_EQ(read(dir / "runs" / "sweep.csv"),
              "file,n,Solver/dt\nbase_0.i,1,0.1\nbase_1.i,1,0.2\nbase_2.i,2,0.1\nbase_3.i,2,0.2\n");
    // Only the swept lines differ, and the include line reaches the shared file from the variant.
    EXPECT_EQ(read(variants[3].file),
              replaced(replaced(replaced(kBase, "n = 4", "n = 2"), "dt = 0.5", "dt = 0.2"), "!include solver_extra.i",
                       "!include ../solver_extra.i"));
    // Both swept parameters stand in base.i itself, so no included file has to be copied.
    EXPECT_TRUE(variants[3].copies.empty());

    // With zip the axes advance together, pairing 1 with 0.1 and 2 with 0.2, so two variants
    // remain. The slash in {Solver/dt} belongs to the parameter's path and makes no subdirectory:
    // the second name is run_2_0.2.i.
    options.zip = true;
    options.out_dir = dir / "zipped";
    options.name_template = "run_{n}_{Solver/dt}.i";
    variants = quarl::sweep(base, {{"n", {"1", "2"}}, {"Solver/dt", {"0.1", "0.2"}}}, options);
    ASSERT_EQ(variants.size(), 2u);
    EXPECT_EQ(variants[1].file, dir / "zipped" / "run_2_0.2.i");
}

TEST_F(Studies, SweepCopiesAnIncludedFileHoldingASweptValue) {
    quarl::SweepOptions options;
    options.out_dir = dir / "runs";
    // Here the swept value stands in the include, which the variants cannot share. Each gets a
    // copy prefixed with its own name, and its include line is pointed at that copy, while the
    // original file keeps its text.
    std::vector<quarl::SweepVariant> variants = quarl::sweep(base, {{"Solver/tol", {"1e-6", "1e-7"}}}, options);
    ASSERT_EQ(variants.size(), 2u);
    ASSERT_EQ(variants[0].copies, std::vector<fs::path>{dir / "runs" / "base_0.solver_extra.i"});
    EXPECT_EQ(read(variants[0].copies[0]), "tol = 1e-6\n");
    EXPECT_NE(read(variants[0].file).find("!include base_0.solver_extra.i"), std::string::npos);
    EXPECT_EQ(read(dir / "solver_extra.i"), kSolverExtra);
}

TEST_F(Studies, AFailingSweepWritesNothing) {
    struct Case {
        std::vector<quarl::SweepAxis> axes;
        bool zip;
        std::string name_template;
        std::string message;
    };
    // Several cases start with a valid value, so variant 0 could be produced and only variant 1
    // fails; that shows nothing is written before all variants are checked. The others fail as a
    // whole: an unknown path, an axis without values, zipped axes of 2 and 1 values, or a template
    // that repeats a name, leaves the directory or uses an unknown placeholder.
    const std::vector<Case> cases = {
        {{{"Solver/dt", {"0.1", "'x y"}}}, false, "", "variant 1"},
        {{{"n", {"1", "${missing}"}}}, false, "", "variant 1 (n=${missing}): "},
        {{{"Mesh/none", {"1"}}}, false, "", "Mesh/none"},
        {{{"n", {}}}, false, "", "n"},
        {{{"n", {"1", "2"}}, {"Solver/dt", {"1"}}}, true, "", "differ in number"},
        {{{"n", {"1", "2"}}}, false, "same.i", "two variants"},
        {{{"n", {"1"}}}, false, "../escape_{index}.i", "inside the output directory"},
        {{{"n", {"1"}}}, false, "{nope}.i", "names no swept parameter"},
    };
    for (const Case& sweep_case : cases) {
        quarl::SweepOptions options;
        options.out_dir = dir / "runs";
        options.zip = sweep_case.zip;
        options.name_template = sweep_case.name_template;
        try {
            quarl::sweep(base, sweep_case.axes, options);
            ADD_FAILURE() << sweep_case.message << ": no Error";
        } catch (const quarl::Error& error) {
            EXPECT_NE(std::string(error.what()).find(sweep_case.message), std::string::npos) << error.what();
        }
        // Even the output directory must not appear. The cases share one path, so a directory left
        // by one would also fail those after it.
        EXPECT_FALSE(fs::exists(dir / "runs")) << sweep_case.message;
    }

    // Here the output directory is the one holding the inputs, and the template names the included
    // file. The sweep has to refuse before writing, which the final read of solver_extra.i
    // confirms.
    quarl::SweepOptions over_the_base;
    over_the_base.out_dir = dir;
    over_the_base.name_template = "solver_extra.i";
    EXPECT_THROW(quarl::sweep(base, {{"n", {"1"}}}, over_the_base), quarl::Error);
    EXPECT_EQ(read(dir / "solver_extra.i"), kSolverExtra);
}

}  // namespace
