// Validating documents against a JSON Schema and learning schemas from documents.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "quarl/parse.h"
#include "quarl/schema.h"
#include "quarl/usage.h"
#include "support.h"

using namespace quarl;

namespace {

// Both sections and the top level set additionalProperties to false, which turns a misspelt name
// into a violation. Solver is optional and Mesh is not, so the shortest valid document has a Mesh
// with nx and kind.
const char* const kSchema = R"({
  "$schema": "https://json-schema.org/draft/2020-12/schema",
  "type": "object",
  "properties": {
    "title": {"type": "string", "description": "shown in the output"},
    "Mesh": {
      "type": "object",
      "properties": {
        "nx": {"type": "integer", "minimum": 1, "maximum": 1000},
        "xmax": {"type": "number", "exclusiveMinimum": 0},
        "kind": {"enum": ["structured_grid", "file"]},
        "ids": {"type": "array", "items": {"type": "integer"}}
      },
      "required": ["nx", "kind"],
      "additionalProperties": false
    },
    "Solver": {
      "type": "object",
      "properties": {"tolerance": {"type": "number"}, "verbose": {"type": "boolean"}},
      "additionalProperties": false
    }
  },
  "required": ["Mesh"],
  "additionalProperties": false
})";

// Reduces each finding to "line:column message" so that whole lists can be compared. The severity
// is checked on the way, with EXPECT because the ASSERT macros cannot be used in a function that
// returns a value.
std::vector<std::string> located(const std::vector<Finding>& findings) {
    std::vector<std::string> lines;
    for (const Finding& finding : findings) {
        EXPECT_EQ(finding.severity, Severity::Error);
        lines.push_back(std::to_string(finding.where.line) + ":" + std::to_string(finding.where.column) + " " +
                        finding.where.message);
    }
    return lines;
}

// The parsed tree is a temporary that lives until the end of the return expression, so it still
// exists while the findings are turned into strings.
std::vector<std::string> violations(const Schema& schema, const std::string& text) {
    return located(schema.validate(*parse_text(text)));
}

struct ViolationCase {
    const char* input;
    std::vector<std::string> expected;
};

}  // namespace

TEST(Schema, ReportsEachViolationAtTheFieldOrSectionConcerned) {
    Schema schema = Schema::from_text(kSchema, "s.json");
    const ViolationCase cases[] = {
        {"[Mesh]\n  nx = 40\n  kind = file\n[]\n", {}},
        {"[Mesh]\n  nx = abc\n  kind = file\n[]\n", {"2:3 'Mesh/nx' should be an integer, not the string 'abc'"}},
        {"[Mesh]\n  nx = 2.5\n  kind = file\n[]\n", {"2:3 'Mesh/nx' should be an integer, not the number 2.5"}},
        {"[Mesh]\n  nx = 0\n  kind = file\n[]\n", {"2:3 'Mesh/nx' is 0, out of range: the schema allows at least 1"}},
        {"[Mesh]\n  nx = 1001\n  kind = file\n[]\n",
         {"2:3 'Mesh/nx' is 1001, out of range: the schema allows at most 1000"}},
        {"[Mesh]\n  nx = 1\n  xmax = 0\n  kind = file\n[]\n",
         {"3:3 'Mesh/xmax' is 0, out of range: the schema allows more than 0"}},
        {"[Mesh]\n  nx = 1\n    kind = structured_gird\n[]\n",
         {"3:5 'Mesh/kind' is 'structured_gird', not one of the allowed values: 'structured_grid', 'file' (did you "
          "mean 'structured_grid'?)"}},
        {"[Mesh]\n  nx = 1\n  kind = file\n  ids = '1 2.5 3'\n[]\n",
         {"4:3 'Mesh/ids' (element 2) should be an integer, not the number 2.5"}},
        {"title = 'a'\n\n[Mesh]\n  kind = file\n[]\n", {"3:1 'Mesh/nx' is required but missing"}},
        {"title = 'a'\n", {"1:1 'Mesh' is required but missing"}},
        {"[Mesh]\n  nx = 1\n  kind = file\n[]\n[Solver]\n  tolerence = 1e-9\n  verbose = yes\n  tollerance = 1\n[]\n",
         {"6:3 unknown parameter 'Solver/tolerence' (did you mean 'tolerance'?)",
          "7:3 'Solver/verbose' should be a boolean, not the string 'yes'",
          "8:3 unknown parameter 'Solver/tollerance' (did you mean 'tolerance'?)"}},
        {"[Mesh]\n  nx = 1\n  kind = file\n[]\n[Mseh]\n[]\n", {"5:1 unknown section 'Mseh' (did you mean 'Mesh'?)"}},
        {"[Mesh]\n  nx = 1\n  kind = file\n[]\nMesh/nx := 0\n",
         {"5:1 'Mesh/nx' is 0, out of range: the schema allows at least 1"}},
        // A value whose expression fails is check_tree's to report, not a type error here.
        {"[Mesh]\n  nx = ${undefined}\n  kind = file\n[]\n", {}},
    };
    // The complete list is compared, so an extra finding or a changed order fails as well as a
    // missing one.
    for (const ViolationCase& c : cases) {
        EXPECT_EQ(violations(schema, c.input), c.expected) << c.input;
    }
}

TEST(Schema, RepeatedNamesAndIncludedFilesAreLocatedInTheirOwnPlace) {
    Schema schema = Schema::from_text(R"({"properties": {"a": {"type": "array",
        "items": {"properties": {"x": {"type": "integer"}}}}}})");
    EXPECT_EQ(violations(schema, "[a]\n  x = 1\n[]\n[a]\n  x = one\n[]\n"),
              (std::vector<std::string>{"5:3 'a/x' should be an integer, not the string 'one'"}));
}

TEST(Schema, DraftTwentyTwentyKeywordsAreMappedForTheValidator) {
    struct Case {
        const char* schema;
        const char* input;
        std::size_t violations;
    };
    // With prefixItems, "items" applies to the elements after the prefix: in '1 2 9' the 9 exceeds
    // the maximum of 5. Keywords beside a $ref count as well, so 4 breaks the maximum and x breaks
    // the referenced type. The draft-07 schema has the older array form of "items", where
    // additionalItems refuses the second element. A "format" refuses nothing here: 5 passes as a
    // date.
    const Case cases[] = {
        {R"({"properties": {"v": {"prefixItems": [{"type": "integer"}], "items": {"type": "integer", "maximum": 5}}}})",
         "v = '1 2 3'", 0},
        {R"({"properties": {"v": {"prefixItems": [{"type": "integer"}], "items": {"type": "integer", "maximum": 5}}}})",
         "v = '1 2 9'", 1},
        {R"({"properties": {"v": {"prefixItems": [{"type": "integer"}]}}})", "v = '1.5 2'", 1},
        {R"({"dependentRequired": {"a": ["b"]}})", "a = 1", 1},
        {R"({"dependentRequired": {"a": ["b"]}})", "a = 1\nb = 2", 0},
        {R"({"dependentSchemas": {"a": {"required": ["b"]}}})", "a = 1", 1},
        {R"({"$defs": {"n": {"type": "integer"}}, "properties": {"a": {"$ref": "#/$defs/n", "maximum": 3}}})",
         "a = 4", 1},
        {R"({"$defs": {"n": {"type": "integer"}}, "properties": {"a": {"$ref": "#/$defs/n", "maximum": 3}}})",
         "a = x", 1},
        {R"({"$schema": "http://json-schema.org/draft-07/schema#", "properties": {"v": {"items": [{"type": "integer"}],
            "additionalItems": false}}})",
         "v = '1 2'", 1},
        {R"({"properties": {"d": {"format": "date", "title": "t", "x-unit": "s", "$comment": "c"}}})", "d = 5", 0},
    };
    for (const Case& c : cases) {
        // Comparing the number of findings is enough to show whether a keyword took effect,
        // without tying the test to the wording of messages.
        EXPECT_EQ(Schema::from_text(c.schema).validate(*parse_text(c.input)).size(), c.violations)
            << c.schema << "\n" << c.input;
    }
}

TEST(Schema, SchemasThatCannotBeHonouredAreRefusedWithTheirPlace) {
    // Broken JSON is located by line and column, an unusable keyword by its path inside the
    // schema. Misspelt keywords such as "propertys" are errors, because ignoring them would
    // silently drop a check. A reference is refused when following it returns to the same schema
    // without moving to another part of the document, since judging it would not end.
    const std::pair<const char*, const char*> cases[] = {
        {"{\"type\": \"object\",\n  \"properties\": {,}}", "s.json:2:18: schema is not valid JSON: syntax error"},
        {"", "s.json:1:1: schema is not valid JSON"},
        {R"({"maximum": 3E3333})", "s.json:1:13: schema is not valid JSON: number overflow parsing '3E3333'"},
        {R"({"properties": {"a": {"unevaluatedProperties": false}}})",
         "s.json: schema at '/properties/a/unevaluatedProperties': keyword 'unevaluatedProperties' is not supported"},
        {R"({"propertys": {}})", "keyword 'propertys' is not supported"},
        {R"({"minContains": 1})", "keyword 'minContains' is not supported"},
        {R"({"$ref": "https://example.org/s.json"})", "'$ref' to 'https://example.org/s.json' is refused: schemas are never fetched"},
        {R"({"$ref": "common.json#/a"})", "a reference must point into the schema"},
        {R"({"$schema": "http://json-schema.org/draft-04/schema#"})", "is not supported: schemas are read as draft 2020-12"},
        {R"({"properties": 3})", "expects an object of schemas"},
        {R"({"properties": {"a": {"$ref": "#/$defs/none"}}})", "schema cannot be used"},
        {R"({"$ref": "#"})", "'$ref' leads back to '' without going into a property or an element"},
        {R"({"$defs": {"a": {"anyOf": [{"type": "integer"}, {"$ref": "#/$defs/a"}]}}, "properties": {"b": {"$ref": "#/$defs/a"}}})",
         "leads back to '/$defs/a'"},
    };
    for (const auto& [text, expected] : cases) {
        std::string message = error_of([&] { Schema::from_text(text, "s.json"); });
        EXPECT_NE(message.find(expected), std::string::npos) << text << "\n" << message;
    }
    std::string deep;
    // Builds 230 schemas, one inside the other, closed by as many braces, to go past the limit on
    // nested schemas.
    for (int i = 0; i < 230; ++i) {
        deep += "{\"not\": ";
    }
    deep += "true" + std::string(230, '}');
    EXPECT_NE(error_of([&] { Schema::from_text(deep); }).find("nests schemas more than"), std::string::npos);
    // The brackets sit inside an "enum", so they are plain JSON values and not schemas, and a
    // separate limit of 256 applies. Reading 100000 levels recursively could exhaust the stack.
    std::string deep_value = "{\"enum\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_NE(error_of([&] { Schema::from_text(deep_value); }).find("nests JSON values more than 256 deep"),
              std::string::npos);
    EXPECT_NE(error_of([] { Schema::load("/nonexistent/s.json"); }).find("/nonexistent/s.json: cannot read"),
              std::string::npos);
}

TEST(Schema, DeepDocumentsAreRefusedNotOverflowed) {
    std::string text;
    // The sections are opened here and closed by the second loop. Parsing 400 levels succeeds; it
    // is validation that refuses them.
    for (int i = 0; i < 400; ++i) {
        text += "[s" + std::to_string(i) + "]\n";
    }
    for (int i = 0; i < 400; ++i) {
        text += "[]\n";
    }
    auto root = parse_text(text);
    // The empty schema accepts any document, so the depth alone can cause this error.
    EXPECT_NE(error_of([&] { Schema::from_text("{}").validate(*root); }).find("nested more than"), std::string::npos);
}

TEST(Schema, RecursionThatFollowsTheDocumentIsAllowed) {
    // Unlike the refused {"$ref": "#"}, this reference sits under a property, so each use goes one
    // section deeper and the recursion ends with the document. For a/a/n the root schema is
    // applied three times, and the third finds the string x.
    Schema schema = Schema::from_text(R"({"properties": {"a": {"$ref": "#"}, "n": {"type": "integer"}}})");
    EXPECT_EQ(violations(schema, "[a]\n  [a]\n    n = x\n  []\n[]\n"),
              (std::vector<std::string>{"3:5 'a/a/n' should be an integer, not the string 'x'"}));
}

// Patterns run in time linear in the text: ones that backtrack exponentially elsewhere, and long
// texts, are matched like any other. Characters are those of UTF-8.
TEST(Schema, PatternsMatchInLinearTime) {
#ifdef QUARL_WITHOUT_RE2
    // Builds without the engine still get a check: a schema with a pattern must be refused with
    // this message before the rest is skipped.
    EXPECT_EQ(error_of([] { Schema::from_text(R"({"properties": {"a": {"pattern": "^a$"}}})"); }),
              "schema at '/properties/a/pattern': the pattern '^a$' cannot be used: this build of quarl has no "
              "pattern engine (it was built without RE2)");
    GTEST_SKIP() << "built without RE2: patterns are refused when a schema is loaded";
#endif
    Schema schema = Schema::from_text(R"({
      "properties": {"a": {"pattern": "^(a+)+$"}, "b": {"pattern": "^(x|y)+$"}, "c": {"pattern": "^.$"}},
      "patternProperties": {"^n[0-9]+$": {"type": "integer"}},
      "additionalProperties": false})");
    // The final '!' makes ^(a+)+$ fail. An engine that backtracks could try each way of splitting
    // 40 letters into groups, which is 2^39 ways, before giving up.
    const std::string slow = std::string(40, 'a') + "!";
    // The value of c is one character in two bytes of UTF-8 and matches ^.$. The names n1 and n2
    // fall under patternProperties, where x is not an integer, and m matches neither a property
    // nor the pattern, so it is unknown.
    EXPECT_EQ(violations(schema, "a = " + slow + "\nb = " + std::string(200000, 'x') + "\nc = \xc3\xa9\nn1 = 1\nn2 = x\nm = 1\n"),
              (std::vector<std::string>{"1:1 'a': Failed to match regex specified by 'pattern' constraint.",
                                        "5:1 'n2' has a type the schema does not allow: the string 'x'",
                                        "6:1 unknown parameter 'm' (did you mean 'a'?)"}));
    // A name that propertyNames refuses is reported, each at its place.
    EXPECT_EQ(violations(Schema::from_text(R"({"propertyNames": {"pattern": "^[a-z]+$"}})"), "ok = 1\nNo = 2\n[S]\n[]\n"),
              (std::vector<std::string>{"2:1 'No': Its name is not allowed by 'propertyNames'.",
                                        "3:1 'S': Its name is not allowed by 'propertyNames'."}));
}

TEST(Schema, PatternsAndDivisorsTheValidatorCannotUseAreRefusedAtLoad) {
#ifdef QUARL_WITHOUT_RE2
    // The skip comes first because several expected texts below are the pattern engine's own error
    // messages.
    GTEST_SKIP() << "built without RE2: every pattern is refused when a schema is loaded";
#endif
    // Repeat counts are looked for in the syntax, not in the bare characters: within brackets or
    // after a backslash, the braces are literal text, and that schema must load. The huge count
    // 2147483648 does not fit an int and must still be reported as too large. One entry uses the
    // raw string delimiter j because its text contains )" and would otherwise end early.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"properties": {"n": {"multipleOf": 0}}})", "schema at '/properties/n/multipleOf': 'multipleOf' must be greater than 0"},
        {R"({"multipleOf": -0.5})", "'multipleOf' must be greater than 0"},
        {R"({"pattern": "(a)\\1"})", "schema at '/pattern': the pattern '(a)\\1' cannot be used: invalid escape sequence: \\1"},
        {R"({"pattern": "(?=a)b"})", "cannot be used: invalid perl operator: (?="},
        {R"({"pattern": "(?<!a)b"})", "cannot be used"},
        {R"j({"patternProperties": {"(?=x)": true}})j", "schema at '/patternProperties/(?=x)': the pattern '(?=x)' cannot be used"},
        {R"({"pattern": "a{2147483648}"})", "the pattern 'a{2147483648}' repeats more than 1000 times"},
        {R"({"pattern": "a{2,1001}"})", "repeats more than 1000 times"},
        {R"({"pattern": "[a{2000}]\\{2000}"})", ""},
        {"{\"pattern\": \"" + std::string(100000, 'a') + "\"}", "the pattern '" + std::string(60, 'a') + "...' is 100000 bytes long (at most 10000)"},
        {"{\"pattern\": \"" + std::string(4000, '(') + std::string(4000, ')') + "\"}", "nests groups more than 100 deep"},
    };
    for (const auto& [text, expected] : cases) {
        // An empty expectation means that the schema must load. It needs its own branch, since
        // find("") succeeds on any message and would prove nothing.
        if (expected.empty()) {
            EXPECT_NO_THROW(Schema::from_text(text, "s.json")) << text;
            continue;
        }
        std::string message = error_of([&] { Schema::from_text(text, "s.json"); });
        // The output is cut short because one of the patterns is 100000 bytes long.
        EXPECT_NE(message.find(expected), std::string::npos) << text.substr(0, 80) << "\n" << message.substr(0, 200);
    }
    // 0.75 / 0.5 is 1.5, which is not a whole number, so the value is refused.
    EXPECT_EQ(violations(Schema::from_text(R"({"properties": {"n": {"multipleOf": 0.5}}})"), "n = 0.75\n"),
              (std::vector<std::string>{"1:1 'n': Value should be a multiple of 0.5"}));
    // Very small divisors must not be lost to a tolerance: 1.5e-7 is one and a half times 1e-7 and
    // is still refused.
    EXPECT_EQ(violations(Schema::from_text(R"({"properties": {"n": {"multipleOf": 1e-7}}})"), "n = 1.5e-7\n"),
              (std::vector<std::string>{"1:1 'n': Value should be a multiple of 1e-07"}));
}

// Each level reaches the next twice: judged as often as reached, 60 levels would take 2^60 steps.
TEST(Schema, NestedCombinatorsJudgeEachSubschemaOnce) {
    for (const std::string combinator : {"allOf", "anyOf", "oneOf"}) {
        std::string defs;
        for (int i = 0; i < 60; ++i) {
            const std::string next = "{\"$ref\": \"#/$defs/d" + std::to_string(i + 1) + "\"}";
            // The second branch negates the next level twice, so it accepts exactly what the first
            // one accepts, but as a separate route to the same definition.
            defs += "\"d" + std::to_string(i) + "\": {\"" + combinator + "\": [" + next + ", {\"not\": {\"not\": " + next + "}}]},";
        }
        // The last definition ends the chain with a real type check, and it has no comma because
        // it closes the list.
        defs += "\"d60\": {\"type\": \"integer\"}";
        Schema schema = Schema::from_text("{\"$defs\": {" + defs + "}, \"properties\": {\"n\": {\"$ref\": \"#/$defs/d0\"}}}");
        // Both branches agree at each level, so allOf and anyOf pass the integer down the whole
        // chain. For oneOf, d59 sees two matches where exactly one is allowed and fails; the
        // levels above then see no match and fail as well.
        EXPECT_EQ(violations(schema, "n = 1\n").empty(), combinator != "oneOf") << combinator;
        std::vector<std::string> found = violations(schema, "n = x\n");
        ASSERT_FALSE(found.empty()) << combinator;
        EXPECT_EQ(found.front(), "1:1 'n' has a type the schema does not allow: the string 'x'") << combinator;
    }
}

TEST(Schema, FirstLineNamesTheSchemaRelativeToTheFile) {
    // The blank after the path is dropped, and a relative path is joined to the directory of the
    // document. The ".." stays in the result, which matters because path comparison works on the
    // text and does not resolve it.
    auto named = parse_file_content("/data/runs/a.i", "#:schema ../schemas/heat.json \n[Mesh]\n[]\n");
    EXPECT_EQ(schema_reference(*named), std::filesystem::path("/data/runs/../schemas/heat.json"));
    EXPECT_EQ(schema_reference(*parse_text("#:schema /abs/s.json\n")), std::filesystem::path("/abs/s.json"));
    // The reference counts on the first line alone, so one blank line before it is enough to
    // disable it. The next two cases show that the marker must match exactly: neither "#:schemas"
    // nor an ordinary comment counts.
    EXPECT_TRUE(schema_reference(*parse_text("\n#:schema s.json\n")).empty());
    EXPECT_TRUE(schema_reference(*parse_text("#:schemas s.json\n")).empty());
    EXPECT_TRUE(schema_reference(*parse_text("# schema s.json\n")).empty());
}

TEST(Schema, ValidatingAndLearningLeaveReadFlagsAlone) {
    // The document holds a single parameter that no typed read has touched. If learning or
    // validating marked it as read, the count at the end would be 0 instead of 1.
    auto root = parse_text("[Solver]\n  tolerence = 1e-9\n[]\n");
    infer_schema({root.get()});
    Schema::from_text(kSchema).validate(*root);
    EXPECT_EQ(unused_parameters(*root).size(), 1u);
}

namespace {

// Documents of one application, varied as users write them: optional fields and sections, a
// solver chosen from a few, numbers written as integers or decimals, lists and rows.
std::vector<std::string> generated_corpus(std::size_t count) {
    // The seed is fixed, and the standard prescribes the numbers mt19937 produces. The remainder
    // is used in place of a standard distribution, whose results may differ between libraries.
    std::mt19937 random(7);
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const char* const methods[] = {"newton", "picard", "jfnk"};
    std::vector<std::string> corpus;
    for (std::size_t i = 0; i < count; ++i) {
        std::string text = "# run " + std::to_string(i) + "\nname = case" + std::to_string(i) + "\n";
        text += "[Mesh]\n  # elements along x\n  nx = " + std::to_string(10 + pick(90)) + "\n";
        // Whole and decimal numbers are mixed under one name, so a schema learnt from them has to
        // allow both.
        text += "  xmax = " + std::to_string(1 + pick(5)) + (pick(2) ? ".5" : "") + "\n";
        // About half the documents have this field, which makes it the example of an optional
        // name. Where it is present, the lines after it move down by one.
        if (pick(2)) {
            text += "  refine = true\n";
        }
        // The semicolon separates rows, so ids is a list of two rows with two integers each.
        text += "  ids = '1 2; 3 " + std::to_string(pick(9)) + "'\n[]\n";
        text += "[Solver]\n  method = " + std::string(methods[pick(3)]) + "\n";
        text += "  tolerances = '1e-" + std::to_string(6 + pick(4)) + " 1e-10'\n[]\n";
        if (pick(3) == 0) {
            text += "[Output]\n  every = " + std::to_string(pick(20)) + "\n[]\n";
        }
        corpus.push_back(text);
    }
    return corpus;
}

// Owns the parsed trees. The pointers it hands out are borrowed and become invalid when the Corpus
// is destroyed.
struct Corpus {
    std::vector<std::unique_ptr<Node>> roots;
    std::vector<const Node*> pointers() const {
        std::vector<const Node*> out;
        for (const auto& root : roots) {
            out.push_back(root.get());
        }
        return out;
    }
};

// The example files add hand-written documents to the 40 generated ones. Returning the Corpus
// moves the trees without relocating the nodes, so pointers taken from the result are good.
Corpus examples_and_generated() {
    Corpus corpus;
    for (const char* example : {"heat_conduction.i", "fine_mesh.i"}) {
        corpus.roots.push_back(parse_file(std::filesystem::path(QUARL_EXAMPLES_DIR) / example));
    }
    for (const std::string& text : generated_corpus(40)) {
        corpus.roots.push_back(parse_text(text));
    }
    return corpus;
}

}  // namespace

TEST(SchemaInference, EveryDocumentLearntFromValidatesAgainstTheSchema) {
    Corpus corpus = examples_and_generated();
    // The learnt schema is text and goes through the normal loader, so inference must limit itself
    // to keywords that the loader supports.
    Schema schema = Schema::from_text(infer_schema(corpus.pointers()));
    for (const Node* root : corpus.pointers()) {
        EXPECT_EQ(located(schema.validate(*root)), std::vector<std::string>{}) << root->render();
    }
}

TEST(SchemaInference, LearnsTypesEnumsRangesDescriptionsAndRequiredNames) {
    std::vector<std::string> texts = generated_corpus(40);
    std::vector<std::unique_ptr<Node>> roots;
    std::vector<const Node*> pointers;
    for (const std::string& text : texts) {
        roots.push_back(parse_text(text));
        pointers.push_back(roots.back().get());
    }
    std::string schema = infer_schema(pointers);
    // Some of these fragments span several lines and include indentation, so the layout of the
    // written schema is tested too. The nested "items" come from ids, whose rows make it an array
    // of arrays.
    for (const char* expected : {
             R"("description": "elements along x (seen: )",
             R"("type": "integer")",
             R"("enum": [)",
             R"("required": [
        "nx",
        "xmax",
        "ids"
      ])",
             R"("type": "boolean")",
             R"("items": {
            "type": "array",
            "items": {
              "type": "integer")",
         }) {
        EXPECT_NE(schema.find(expected), std::string::npos) << expected << "\n" << schema;
    }
    EXPECT_EQ(schema.find("\"refine\",\n"), std::string::npos);  // not in every file, so not required
    // The 40 names run from case0 to case39 without a repeat. Listing them as an enum would refuse
    // the next run's name, so a plain string type is expected.
    EXPECT_EQ(schema.find("\"name\": {\n      \"type\": \"string\",\n      \"enum\""), std::string::npos);  // all distinct
}

TEST(SchemaInference, AMutatedFieldIsExactlyWhatIsReported) {
    Corpus corpus = examples_and_generated();
    Schema schema = Schema::from_text(infer_schema(corpus.pointers()));
    // The same seed makes this equal to the first document of the corpus, so any finding comes
    // from the mutation.
    const std::string base = generated_corpus(1).front();
    struct Mutation {
        const char* from;
        const char* to;
        std::vector<std::string> expected;
    };
    const Mutation mutations[] = {
        {"  nx = ", "  nx = many", {"5:3 'Mesh/nx' should be an integer, not the string 'many"}},
        {"  method = ", "  method = 3", {"10:3 'Solver/method' should be a string, not the integer 3"}},
        {"  nx = ", "  mx = 55", {"3:1 'Mesh/nx' is required but missing", "5:3 unknown parameter 'Mesh/mx' (did you mean 'nx'?)"}},
        {"[Solver]", "[Solvers]", {"1:1 'Solver' is required but missing", "9:1 unknown section 'Solvers' (did you mean 'Solver'?)"}},
    };
    for (const Mutation& mutation : mutations) {
        std::string text = base;
        std::size_t at = text.find(mutation.from);
        ASSERT_NE(at, std::string::npos);
        // Replaces from the match to the end of its line, so the old value goes as well: "  nx = "
        // followed by any number becomes "  nx = many".
        text.replace(at, text.find('\n', at) - at, mutation.to);
        std::vector<std::string> found = violations(schema, text);
        // The sizes must agree before the loop uses one index for both lists, so this check stops
        // the test on a mismatch.
        ASSERT_EQ(found.size(), mutation.expected.size()) << text;
        for (std::size_t i = 0; i < found.size(); ++i) {
            // rfind with position 0 tests whether the message starts with the expected text, so
            // endings that are not listed, such as a closing quote, may follow.
            EXPECT_EQ(found[i].rfind(mutation.expected[i], 0), 0u) << found[i];
        }
    }
}
