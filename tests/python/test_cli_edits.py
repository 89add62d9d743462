"""Editing files in place from the tool: set with values that look like options, add, remove and
rename with --diff and --json, and the hints given for a path that names nothing."""

import json
import os
import pathlib
import subprocess

import pytest

TOOL = pathlib.Path(os.environ.get("QUARL_TOOL", pathlib.Path(__file__).parents[2] / "build" / "tools" / "quarl"))

if not TOOL.exists():
    pytest.skip(f"the quarl tool is not built ({TOOL})", allow_module_level=True)

LOADS = """\
[Loads]
  gravity = 9.81  # m/s2
  steps = 10
  label = ${Loads/steps}x
[]
"""


def run(*args, cwd):
    result = subprocess.run([str(TOOL), *map(str, args)], cwd=cwd, capture_output=True, text=True)
    return result.returncode, result.stdout, result.stderr


@pytest.fixture
def loads(tmp_path):
    (tmp_path / "loads.i").write_text(LOADS)
    return tmp_path


@pytest.mark.parametrize(
    "args, line",
    [
        (["Loads/gravity", "-9.80665"], "  gravity = -9.80665  # m/s2"),
        (["Loads/steps", "--raw", "-5"], "  steps = -5"),
        (["Loads/steps", "-5", "--raw"], "  steps = -5"),
        (["--", "Loads/gravity", "-1"], "  gravity = -1.00  # m/s2"),
        (["Loads/gravity", "-x y", "--retype"], "  gravity = '-x y'  # m/s2"),
    ],
)
def test_set_takes_values_that_start_with_a_dash(loads, args, line):
    status, _, err = run("set", "loads.i", *args, cwd=loads)
    assert (status, err) == (0, "")
    assert line in (loads / "loads.i").read_text().splitlines()


def test_an_unknown_option_where_no_value_stands_is_still_a_usage_error(loads):
    status, _, err = run("set", "loads.i", "Loads/steps", "3", "--dif", cwd=loads)
    assert status == 2 and "unknown option '--dif'" in err
    assert (loads / "loads.i").read_text() == LOADS


@pytest.mark.parametrize(
    "args, expected",
    [
        (["add", "loads.i", "Loads/mass", "-2.5", "--after", "gravity"],
         LOADS.replace("  steps", "  mass = -2.5\n  steps")),
        (["add", "loads.i", "Output/every", "5"], LOADS + "[Output]\n  every = 5\n[]\n"),
        (["remove", "loads.i", "Loads/gravity"], LOADS.replace("  gravity = 9.81  # m/s2\n", "")),
        (["rename", "loads.i", "Loads/steps", "count"], LOADS.replace("steps", "count")),
    ],
)
def test_add_remove_rename_write_in_place(loads, args, expected):
    diff_status, diff, _ = run(*args, "--diff", cwd=loads)
    assert diff_status == 0 and diff.startswith("--- a/loads.i\n")
    assert (loads / "loads.i").read_text() == LOADS
    status, _, err = run(*args, cwd=loads)
    assert (status, err) == (0, "")
    assert (loads / "loads.i").read_text() == expected


@pytest.mark.parametrize(
    "args, message",
    [
        (["add", "loads.i", "Loads/steps", "3"], "'Loads/steps' already exists"),
        (["remove", "loads.i", "Loads/stesp"], "note: did you mean 'Loads/steps'?"),
        (["rename", "loads.i", "Loads/steps", "a b"], "cannot write \"a b\" as a field name"),
        (["set", "loads.i", "Loads/stesp", "3"], "note: did you mean 'Loads/steps'?"),
        (["set", "loads.i", "Loads/mass", "3"], "note: to add a new parameter, use 'quarl add loads.i Loads/mass VALUE'"),
        (["explain", "loads.i", "Loads/gravty"], "note: did you mean 'Loads/gravity'?"),
    ],
)
def test_failed_edits_write_nothing_and_say_why(loads, args, message):
    status, _, err = run(*args, cwd=loads)
    assert status == 1 and message in err
    assert (loads / "loads.i").read_text() == LOADS


def test_json_reports_the_edits_and_whether_they_were_written(loads):
    status, out, _ = run("set", "loads.i", "Loads/steps", "20", "Loads/gravity", "-1", "--json", "--diff", cwd=loads)
    report = json.loads(out)
    assert status == 0 and report["written"] is False and report["files"] == ["loads.i"]
    assert report["edits"] == [{"op": "set", "path": "Loads/steps", "value": "20"},
                               {"op": "set", "path": "Loads/gravity", "value": "-1"}]
    assert "+  steps = 20\n" in report["diff"]
    _, out, _ = run("rename", "loads.i", "Loads/steps", "n", "--json", cwd=loads)
    assert json.loads(out) == {"written": True, "files": ["loads.i"],
                               "edits": [{"op": "rename", "path": "Loads/steps", "new_name": "n"}]}


STAGES = """\
[Stage]
  duration = 1
[]
[Stage]
  duration = 2
[]
output = x
[output]
  dir = ./res
[]
"""


@pytest.fixture
def stages(tmp_path):
    (tmp_path / "a.i").write_text(STAGES)
    (tmp_path / "b.i").write_text(STAGES.replace("= 2", "= 3").replace("./res", "./out"))
    return tmp_path


def test_every_path_diff_prints_is_taken_by_the_other_commands(stages):
    _, out, _ = run("diff", "a.i", "b.i", cwd=stages)
    paths = [line.split()[1] for line in out.splitlines()]
    assert paths == ["Stage[2]/duration", "output[2]/dir"]
    assert run("get", "a.i", *paths, "output/dir", cwd=stages)[1] == "2\n./res\n./res\n"
    status, out, _ = run("explain", "a.i", "Stage[2]/duration", cwd=stages)
    assert status == 0 and "written    a.i:5:3: = 2" in out and "a.i:2:3" not in out
    status, _, err = run("set", "a.i", "Stage[2]/duration", "2.5", cwd=stages)
    assert status == 1 and "float" in err and "quarl add" not in err
    status, out, _ = run("sweep", "a.i", "Stage[2]/duration=7,8", "--out", "study", cwd=stages)
    assert status == 0 and (stages / "study" / "sweep.csv").read_text().splitlines()[1:] == ["a_0.i,7", "a_1.i,8"]
    assert run("set", "a.i", "Stage[2]/duration", "3", "output/dir", "./out", cwd=stages)[0] == 0
    assert (stages / "a.i").read_text() == (stages / "b.i").read_text()


@pytest.mark.parametrize(
    "args, expected",
    [
        (["add", "a.i", "Stage[2]/dt", "0.5"], STAGES.replace("= 2\n", "= 2\n  dt = 0.5\n")),
        (["add", "a.i", "output/keep", "3"], STAGES.replace("./res\n", "./res\n  keep = 3\n")),
        (["remove", "a.i", "Stage[1]"], STAGES.replace("[Stage]\n  duration = 1\n[]\n", "")),
        (["remove", "a.i", "output/dir"], STAGES.replace("  dir = ./res\n", "")),
        (["rename", "a.i", "Stage[2]", "Phase"], STAGES.replace("[Stage]\n  duration = 2", "[Phase]\n  duration = 2")),
        (["rename", "a.i", "output/dir", "folder"], STAGES.replace("dir =", "folder =")),
    ],
)
def test_edits_reach_one_occurrence_and_a_section_behind_a_field(stages, args, expected):
    status, _, err = run(*args, cwd=stages)
    assert (status, err) == (0, "")
    assert (stages / "a.i").read_text() == expected


def test_a_path_naming_two_places_is_refused_with_the_names_of_each(stages):
    status, _, err = run("set", "a.i", "Stage/duration", "4", cwd=stages)
    assert status == 1 and "'Stage' names 2 places" in err and "'Stage[1]', 'Stage[2]'" in err
    assert (stages / "a.i").read_text() == STAGES
