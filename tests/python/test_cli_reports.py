"""The tool's findings for other programs: --format json, github, gitlab and sarif on check and fmt
--check, the rule ids they share with the library, and colour on a terminal."""

import json
import os
import pathlib
import subprocess

import jsonschema
import pytest

import _quarl

TOOL = pathlib.Path(os.environ.get("QUARL_TOOL", pathlib.Path(__file__).parents[2] / "build" / "tools" / "quarl"))
SARIF_SCHEMA = pathlib.Path(__file__).parents[1] / "data" / "sarif-schema-2.1.0.json"

if not TOOL.exists():
    pytest.skip(f"the quarl tool is not built ({TOOL})", allow_module_level=True)

# One finding of each kind the checks make, and a note that explains one of them.
FLAWED = """\
[a]
  x = 1
  x = 2
  y = ${a/xx}
  z := 3
[]
q = ${env QUARL_TEST_SURELY_UNSET}
"""


def run(*args, cwd, env=None):
    result = subprocess.run([str(TOOL), *map(str, args)], cwd=cwd, capture_output=True, env=env)
    return result.returncode, result.stdout.decode(), result.stderr.decode()


@pytest.fixture
def flawed(tmp_path):
    (tmp_path / "flawed.i").write_text(FLAWED)
    (tmp_path / "clean.i").write_text("a = 1\n")
    return tmp_path


def test_json_records_carry_place_rule_and_notes(flawed):
    status, out, err = run("check", "flawed.i", "clean.i", "--format", "json", cwd=flawed)
    assert (status, err) == (1, "")
    records = json.loads(out)
    assert [(r["line"], r["severity"], r["rule"]) for r in records] == [
        (3, "error", "duplicate-field"),
        (4, "error", "unresolved-reference"),
        (5, "warning", "override-creates-field"),
        (7, "warning", "unset-environment-variable"),
    ]
    reference = records[1]
    assert (reference["file"], reference["column"], reference["end_line"], reference["end_column"]) == (
        "flawed.i", 7, 4, 14)
    assert reference["notes"] == [{"file": "flawed.i", "line": 4, "column": 7, "message": "did you mean 'a/x'?"}]


def test_rule_ids_are_the_library_findings_own(flawed):
    findings = _quarl.check_file(str(flawed / "flawed.i"))
    assert [(f.severity, f.rule) for f in findings] == [
        ("error", "duplicate-field"),
        ("error", "unresolved-reference"),
        ("note", "unresolved-reference"),
        ("warning", "override-creates-field"),
        ("warning", "unset-environment-variable"),
    ]
    assert _quarl.check_text("a = 1\nb c\n")[0].rule == "syntax-error"


def test_sarif_is_valid_and_lists_each_rule_once(flawed):
    status, out, _ = run("check", "flawed.i", "--format", "sarif", cwd=flawed)
    report = json.loads(out)
    jsonschema.validate(report, json.loads(SARIF_SCHEMA.read_text()))
    run_ = report["runs"][0]
    rules = [rule["id"] for rule in run_["tool"]["driver"]["rules"]]
    assert len(rules) == len(set(rules)) == 4
    result = run_["results"][1]
    assert rules[result["ruleIndex"]] == result["ruleId"] == "unresolved-reference"
    assert result["relatedLocations"][0]["message"]["text"] == "did you mean 'a/x'?"
    assert status == 1


def test_sarif_of_a_clean_run_and_of_odd_file_names(tmp_path):
    (tmp_path / "a b%.i").write_text("x = 1\nx = 2\n")
    schema = json.loads(SARIF_SCHEMA.read_text())
    _, out, _ = run("check", tmp_path / "a b%.i", "--format", "sarif", cwd=tmp_path)
    report = json.loads(out)
    jsonschema.validate(report, schema)
    uri = report["runs"][0]["results"][0]["locations"][0]["physicalLocation"]["artifactLocation"]["uri"]
    assert uri.startswith("file:///") and uri.endswith("/a%20b%25.i")
    (tmp_path / "ok.i").write_text("x = 1\n")
    status, out, _ = run("check", "ok.i", "--format", "sarif", cwd=tmp_path)
    jsonschema.validate(json.loads(out), schema)
    assert status == 0 and json.loads(out)["runs"][0]["results"] == []


def test_columns_count_characters_in_sarif_and_github_and_bytes_in_json(tmp_path):
    (tmp_path / "u.i").write_text("[s]\n  v = 1\n[]\nw = '\u00fc ${s/vv}'\n", encoding="utf-8")
    sarif = json.loads(run("check", "u.i", "--format", "sarif", cwd=tmp_path)[1])["runs"][0]
    assert sarif["columnKind"] == "unicodeCodePoints"
    result = sarif["results"][0]
    region = result["locations"][0]["physicalLocation"]["region"]
    assert (region["startColumn"], region["endColumn"]) == (8, 16)
    assert result["relatedLocations"][0]["physicalLocation"]["region"]["startColumn"] == 8
    assert ",col=8," in run("check", "u.i", "--format", "github", cwd=tmp_path)[1]
    record = json.loads(run("check", "u.i", "--format", "json", cwd=tmp_path)[1])[0]
    assert (record["column"], record["end_column"]) == (9, 17)


def test_github_commands_escape_what_their_syntax_reads(tmp_path):
    (tmp_path / "a,b.i").write_text("[s]\n  v = ${s/vv}\n[]\n")
    status, out, _ = run("check", "a,b.i", "--format", "github", cwd=tmp_path)
    assert status == 1
    assert out == (
        "::error file=a%2Cb.i,line=2,endLine=2,col=7,title=quarl unresolved-reference::"
        "brace expression: no parameter 's/vv' found in tree%0Aa,b.i:2:7: note: did you mean 's/v'?\n"
    )


def test_gitlab_code_quality_report(flawed):
    _, out, _ = run("check", "flawed.i", "--format", "gitlab", cwd=flawed)
    issues = json.loads(out)
    assert [(i["check_name"], i["severity"], i["location"]) for i in issues][:1] == [
        ("duplicate-field", "major", {"path": "flawed.i", "lines": {"begin": 3}})]
    assert issues[2]["severity"] == "minor"
    fingerprints = [i["fingerprint"] for i in issues]
    assert len(set(fingerprints)) == len(fingerprints)
    _, again, _ = run("check", "flawed.i", "--format", "gitlab", cwd=flawed)
    assert [i["fingerprint"] for i in json.loads(again)] == fingerprints


def test_fmt_check_reports_files_that_would_change_and_files_with_errors(tmp_path):
    (tmp_path / "tidy.i").write_text("a = 1\n")
    (tmp_path / "untidy.i").write_text("a = 1\n[s]\nb   =  2\n[]\n")
    (tmp_path / "broken.i").write_text("a =\n")
    status, out, _ = run("fmt", "--check", "--format", "json", "tidy.i", "untidy.i", "broken.i", cwd=tmp_path)
    assert status == 1
    assert [(r["file"], r["line"], r["rule"]) for r in json.loads(out)] == [
        ("untidy.i", 3, "formatting"), ("broken.i", 1, "syntax-error")]
    assert run("fmt", "--format", "json", "tidy.i", cwd=tmp_path)[0] == 2


@pytest.mark.parametrize("args", [["check", "flawed.i", "--format", "xml"], ["check", "flawed.i", "--color=sometimes"]])
def test_unknown_format_or_colour_is_a_usage_error(flawed, args):
    assert run(*args, cwd=flawed)[0] == 2


@pytest.mark.parametrize(
    "args, env, coloured",
    [
        (["--color=always"], {}, True),
        (["--color", "always"], {"NO_COLOR": "1"}, True),
        ([], {}, False),  # standard error is a pipe here
        (["--color=never"], {}, False),
    ],
)
def test_colour(flawed, args, env, coloured):
    _, _, err = run("check", "flawed.i", "--context", *args, cwd=flawed, env={**os.environ, **env})
    assert ("\033[" in err) == coloured
    if coloured:
        assert err.startswith("\033[1;31mflawed.i:3:3:\033[0m duplicate field")
        assert "\033[1;35mwarning:\033[0m" in err and "\033[1;36mnote:\033[0m" in err


def test_colour_on_a_terminal_unless_no_color(flawed):
    pty = pytest.importorskip("pty")

    def on_terminal(env):
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(flawed)
            os.execve(str(TOOL), [str(TOOL), "check", "flawed.i"], env)
        output = b""
        while True:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            output += chunk
        os.waitpid(pid, 0)
        return output.decode()

    assert "\033[1;31m" in on_terminal({k: v for k, v in os.environ.items() if k != "NO_COLOR"})
    assert "\033[" not in on_terminal({**os.environ, "NO_COLOR": "1"})


def test_check_and_the_library_report_the_same_findings_each_once(tmp_path, monkeypatch):
    # A duplicate field in a file that includes another, with an override that creates a field.
    (tmp_path / "one.i").write_text("a = 1\n")
    (tmp_path / "main.i").write_text("!include one.i\nS/y := 2\n[S]\ndt = 1\ndt = 0.5\n[]\n")
    status, _, err = run("check", "main.i", cwd=tmp_path)
    assert status == 1
    assert err.splitlines() == [
        "main.i:5:1: duplicate field 'dt': use ':=' to override",
        "main.i:2:1: warning: 'S/y' overrides nothing: no such field was set before, so this creates it",
    ]
    monkeypatch.chdir(tmp_path)
    assert [str(f) for f in _quarl.open_source("main.i").findings()] == err.splitlines()
    assert [str(f) for f in _quarl.check_file("main.i")] == err.splitlines()
