"""The tools' configuration file (quarl.toml, or [tool.quarl] of pyproject.toml) as the commands read
it, and files meant to be included checked through the files that include them."""

import json
import os
import pathlib
import subprocess

import pytest

TOOL = pathlib.Path(os.environ.get("QUARL_TOOL", pathlib.Path(__file__).parents[2] / "build" / "tools" / "quarl"))

if not TOOL.exists():
    pytest.skip(f"the quarl tool is not built ({TOOL})", allow_module_level=True)


def run(*args, cwd):
    result = subprocess.run([str(TOOL), *map(str, args)], cwd=cwd, capture_output=True)
    return result.returncode, result.stdout.decode(), result.stderr.decode()


def effective(cwd, *args):
    status, out, err = run(*args, "config", "sub/deep/x.i", cwd=cwd)
    assert (status, err) == (0, "")
    return json.loads(out)


@pytest.fixture
def project(tmp_path):
    (tmp_path / ".git").mkdir()
    (tmp_path / "sub" / "deep").mkdir(parents=True)
    (tmp_path / "sub" / "deep" / "x.i").write_text("a = 1\n")
    return tmp_path


@pytest.mark.parametrize(
    "files, found",
    [
        ({"quarl.toml": "indent = 4\n"}, "quarl.toml"),
        ({"sub/pyproject.toml": "[tool.quarl]\nindent = 3\n", "quarl.toml": "indent = 4\n"}, "sub/pyproject.toml"),
        ({"sub/quarl.toml": "indent = 1\n", "sub/pyproject.toml": "[tool.quarl]\nindent = 3\n"}, "sub/quarl.toml"),
        ({"sub/deep/pyproject.toml": "[tool.black]\nline-length = 99\n", "sub/quarl.toml": "indent = 1\n"}, "sub/quarl.toml"),
        ({"../quarl.toml": "indent = 8\n"}, None),  # above the repository's root
        ({}, None),
    ],
)
def test_the_nearest_configuration_up_to_the_repository_root(project, files, found):
    for name, text in files.items():
        (project / name).write_text(text)
    try:
        file = effective(project)["file"]
        assert file == (None if found is None else str(project / found))
    finally:
        (project.parent / "quarl.toml").unlink(missing_ok=True)


def test_config_and_no_config_on_the_command_line(project):
    (project / "quarl.toml").write_text("indent = 4\n")
    (project / "other.toml").write_text('indent = "\\t"\nalign = "keep"\n')
    assert effective(project, "--config", "other.toml")["indent"] == "\t"
    assert effective(project, "--no-config")["file"] is None
    status, _, err = run("--no-config", "--config", "other.toml", "config", cwd=project)
    assert status == 2 and "--no-config" in err


@pytest.mark.parametrize(
    "text, place, message",
    [
        ("indent = 2\nindnt = 4\n", "2:1", "unknown key 'indnt'"),
        ("[tool.quarl]\nalign = true\n", "2:9", "'align' takes"),
        ("extensions = 'inp'\n", "1:14", "'extensions' takes an array"),
        ("warnings-as-errors = 1\n", "1:22", "takes true or false"),
        ("indent = '--'\n", "1:10", "blanks and tabs"),
        ("[schemas]\n'*.i' = 3\n", "2:9", "'schemas.*.i' takes a string"),
        ("indent = [\n", "1:", ""),
    ],
)
def test_mistakes_are_located_in_the_configuration_file(project, text, place, message):
    name = "pyproject.toml" if text.startswith("[tool.quarl]") else "quarl.toml"
    (project / name).write_text(text)
    for command in (["fmt", "--check", "sub"], ["check", "sub/deep/x.i"]):
        status, _, err = run(*command, cwd=project)
        assert status == 2
        assert err.startswith(f"{project / name}:{place}") and message in err


def test_fmt_takes_indent_alignment_and_extensions_from_the_file_below_the_command_line(project):
    (project / "quarl.toml").write_text('indent = "\\t"\nalign = "keep"\nextensions = ["inp"]\n')
    (project / ".editorconfig").write_text("root = true\n[*]\nindent_size = 3\n")
    text = "[A]\nnx   = 1   # cells\nlong = 2\n[]\n"
    (project / "sub" / "a.inp").write_text(text)
    assert run("fmt", "sub", cwd=project)[0] == 0
    assert (project / "sub" / "a.inp").read_text() == "[A]\n\tnx   = 1   # cells\n\tlong = 2\n[]\n"
    (project / "sub" / "a.inp").write_text(text)
    run("fmt", "sub/a.inp", "--indent-text", " ", "--no-align", cwd=project)
    assert (project / "sub" / "a.inp").read_text() == "[A]\n nx = 1 # cells\n long = 2\n[]\n"


@pytest.mark.parametrize(
    "glob, matches",
    [
        ("sub/deep/x.i", True),
        ("*.i", False),  # "*" stays within one folder
        ("**/x.i", True),
        ("sub/**/*.i", True),
        ("sub/**/deep/x.i", True),  # "**" may match no folder at all
        ("sub/**", True),
        ("sub/*/x.?", True),
        ("sub/[a-c]*/x.i", False),
        ("sub/[!a-c]*/x.i", True),
        ("sub/de*p*/*", True),
        ("sub/deep", False),
        ("sub/deep/x.i/**", False),
    ],
)
def test_schema_globs(project, glob, matches):
    (project / "quarl.toml").write_text(f'[schemas]\n"{glob}" = "s.json"\n')
    assert effective(project)["schema"] == (str(project / "s.json") if matches else None)


def test_check_takes_schemas_by_glob_and_warnings_as_errors(project):
    (project / "schemas").mkdir()
    (project / "schemas" / "int.json").write_text('{"properties": {"a": {"type": "string"}}}')
    (project / "quarl.toml").write_text('warnings-as-errors = true\n[schemas]\n"sub/**/*.i" = "schemas/int.json"\n')
    status, _, err = run("check", "sub/deep/x.i", cwd=project)
    assert status == 1 and "'a' should be a string" in err
    (project / "w.i").write_text("a := 1\n")
    assert run("check", "w.i", cwd=project)[0] == 1
    assert run("--no-config", "check", "w.i", cwd=project)[0] == 0


MAIN = "!include parts/frag.i\nn = 2\n"
FRAG = "m = ${n}\nk = ${nothing}\n"


@pytest.fixture
def fragments(project):
    (project / "parts").mkdir()
    (project / "main.i").write_text(MAIN)
    (project / "parts" / "frag.i").write_text(FRAG)
    return project


@pytest.mark.parametrize("extra", [[], ["--post", "n := 3"]])
def test_a_fragment_given_with_its_includer_is_checked_through_it_and_reported_once(fragments, extra):
    status, _, err = run("check", "parts/frag.i", "main.i", *extra, cwd=fragments)
    assert status == 1
    assert err == (
        "parts/frag.i:2:5: brace expression: no parameter 'nothing' found in tree\n"
    )
    status, out, _ = run("check", "main.i", "parts/frag.i", "--format", "json", cwd=fragments)
    assert [(r["file"], r["line"]) for r in json.loads(out)] == [("parts/frag.i", 2)]


def test_a_fragment_checked_through_the_entry_points_of_its_configuration(fragments):
    (fragments / "quarl.toml").write_text('entry-points = ["*.i"]\n')
    status, _, err = run("check", "parts/frag.i", cwd=fragments)
    assert status == 1
    assert err == "parts/frag.i:2:5: brace expression: no parameter 'nothing' found in tree\n"
    (fragments / "parts" / "frag.i").write_text("m = ${n}\n")
    assert run("check", "parts/frag.i", cwd=fragments) == (0, "", "")


def test_a_fragment_no_entry_point_includes_is_checked_alone_with_warnings(fragments):
    (fragments / "quarl.toml").write_text('entry-points = ["main.i"]\n')
    (fragments / "main.i").write_text("n = 2\n")
    status, _, err = run("check", "parts/frag.i", cwd=fragments)
    assert status == 0
    lines = err.splitlines()
    assert lines[0] == "parts/frag.i:1:5: warning: brace expression: no parameter 'n' found in tree"
    assert lines[1].startswith("parts/frag.i:1:5: note: 'parts/frag.i' was checked alone")
    assert run("check", "--strict", "parts/frag.i", cwd=fragments)[0] == 1
    # Without entry points nothing says it is a fragment: a name that does not resolve is an error.
    (fragments / "quarl.toml").unlink()
    assert run("check", "parts/frag.i", cwd=fragments)[0] == 1
