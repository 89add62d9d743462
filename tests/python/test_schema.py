"""Validating documents against a JSON Schema and learning one, from Python and from the tool."""

import json
import os
import pathlib
import subprocess

import pytest

import quarl

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"
TOOL = pathlib.Path(os.environ.get("QUARL_TOOL", pathlib.Path(__file__).parents[2] / "build" / "tools" / "quarl"))

SCHEMA = {
    "$schema": "https://json-schema.org/draft/2020-12/schema",
    "type": "object",
    "properties": {
        "Solver": {
            "type": "object",
            "properties": {"tolerance": {"type": "number"}, "method": {"enum": ["newton", "picard"]}},
            "required": ["method"],
            "additionalProperties": False,
        }
    },
    "additionalProperties": False,
}

BUFFER = """\
#:schema schemas/solver.json
[Solver]
  tolerence = 1e-9
  method = newtn
[]
"""


@pytest.fixture
def project(tmp_path):
    (tmp_path / "schemas").mkdir()
    (tmp_path / "schemas" / "solver.json").write_text(json.dumps(SCHEMA))
    (tmp_path / "run.i").write_text(BUFFER)
    return tmp_path


def located(findings):
    return [(f.severity, pathlib.Path(f.filename).name, f.line, f.column, f.message) for f in findings]


EXPECTED = [
    ("error", "run.i", 3, 3, "unknown parameter 'Solver/tolerence' (did you mean 'tolerance'?)"),
    ("error", "run.i", 4, 3,
     "'Solver/method' is 'newtn', not one of the allowed values: 'newton', 'picard' (did you mean 'newton'?)"),
]


def test_an_unsaved_buffer_is_validated_against_the_schema_its_first_line_names(project):
    # The text differs from the file on disk: what is judged is the text given.
    assert located(quarl.validate(BUFFER, filename=project / "run.i")) == EXPECTED
    fixed = BUFFER.replace("tolerence", "tolerance").replace("newtn", "newton")
    assert quarl.validate(fixed, filename=project / "run.i") == []


@pytest.mark.parametrize("as_path", [True, False])
def test_a_parsed_document_with_a_schema_path_or_object(project, as_path):
    schema_path = project / "schemas" / "solver.json"
    schema = schema_path if as_path else quarl.load_schema(schema_path)
    assert located(quarl.validate(quarl.load(project / "run.i"), schema)) == EXPECTED


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda p: quarl.validate("x = 1\n"), "no schema"),
        (lambda p: quarl.validate("[a\n", p / "schemas" / "solver.json"), "newline in section header"),
        (lambda p: quarl.load_schema(p / "missing.json"), "cannot read the schema"),
        (lambda p: quarl.Schema.from_text('{"type": "object",\n "x": }', "s.json"), "s.json:2:7: schema is not valid JSON"),
        (lambda p: quarl.Schema.from_text('{"$ref": "http://example.org/s"}'), "never fetched"),
        (lambda p: quarl.Schema.from_text('{"unevaluatedProperties": false}'), "'unevaluatedProperties' is not supported"),
        (lambda p: quarl.Schema.from_text('{"multipleOf": 0}'), "'multipleOf' must be greater than 0"),
        pytest.param(lambda p: quarl.Schema.from_text('{"pattern": "(a)\\\\1"}'), "invalid escape sequence",
                     marks=pytest.mark.patterns),
        (lambda p: quarl.infer_schema([quarl.loads("[a]\n[]\n[a]\n[]\n" + "[s]\n" * 130 + "[]\n" * 130)]),
         "no schema is learnt: schema nests JSON values more than 256 deep"),
    ],
)
def test_failures_are_errors(project, call, message):
    with pytest.raises(quarl.Error) as raised:
        call(project)
    assert message in str(raised.value)


def test_inferred_schema_validates_the_examples_and_catches_a_mutation(tmp_path):
    documents = [quarl.load(EXAMPLES / name) for name in ("heat_conduction.i", "fine_mesh.i")]
    schema = quarl.Schema.from_text(quarl.infer_schema(documents))
    assert all(quarl.validate(document, schema) == [] for document in documents)
    text = (EXAMPLES / "heat_conduction.i").read_text().replace("  ny = 8", "  ny = eight")
    [finding] = quarl.validate(text, schema, filename=EXAMPLES / "heat_conduction.i")
    assert (finding.line, finding.column, finding.message) == (10, 3, "'Mesh/ny' should be an integer, not the string 'eight'")


@pytest.mark.skipif(not TOOL.exists(), reason="the quarl tool is not built")
def test_the_tool_infers_and_checks_and_prints_each_warning_once(project):
    def run(*args):
        result = subprocess.run([str(TOOL), *map(str, args)], cwd=project, capture_output=True, text=True,
                                env={k: v for k, v in os.environ.items() if k != "NOTSET_VARIABLE"})
        return result.returncode, result.stdout, result.stderr

    (project / "a.i").write_text("[Solver]\n  method = newton\n  label = ${env NOTSET_VARIABLE}x\n[]\n")
    status, out, err = run("schema", "infer", "a.i")
    assert status == 0 and json.loads(out)["properties"]["Solver"]["required"] == ["method", "label"]
    (project / "a.schema.json").write_text(out)
    status, out, err = run("check", "--schema", "a.schema.json", "a.i")
    assert (status, err.count("warning: environment variable 'NOTSET_VARIABLE' is not set")) == (0, 1)
    status, out, err = run("check", "run.i")
    assert status == 1 and err.splitlines() == [f"run.i:{line}:{column}: {message}" for _, _, line, column, message in EXPECTED]
    status, out, err = run("check", "--schema", "missing.json", "a.i")
    assert status == 1 and "missing.json: cannot read the schema file" in err


def test_descriptions_and_names_by_path():
    schema = quarl.Schema.from_text(json.dumps({
        "$schema": "https://json-schema.org/draft/2020-12/schema",
        "type": "object",
        "properties": {
            "Mesh": {"type": "object", "description": "the mesh", "properties": {
                "nx": {"type": "integer", "description": "cells along x"}, "ny": {"$ref": "#/$defs/count"}}},
            "n": {"type": "integer"},
        },
        "$defs": {"count": {"type": "integer", "description": "a count"}},
    }))
    assert [schema.description(p) for p in ("Mesh", "Mesh/nx", "Mesh/ny", "n", "nope/x")] == [
        "the mesh", "cells along x", "a count", "", ""]
    assert (schema.names_at(""), schema.names_at("Mesh"), schema.names_at("n")) == (["Mesh", "n"], ["nx", "ny"], [])


@pytest.mark.patterns
def test_a_backtracking_pattern_is_matched_in_linear_time():
    schema = quarl.Schema.from_text('{"properties": {"a": {"pattern": "^(a|a)*$"}}}')
    findings = quarl.validate(quarl.loads("a = " + "a" * 60 + "!\n"), schema)
    assert [f.message for f in findings] == ["'a': Failed to match regex specified by 'pattern' constraint."]
