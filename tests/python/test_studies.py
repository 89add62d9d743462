"""diff, explain and sweep, from the tool and from Python: documents compared by value with where each
value was written, a value traced through its overrides, and parameter studies written whole or not
at all."""

import json
import os
import pathlib
import shutil
import subprocess

import pytest

import quarl

TOOL = pathlib.Path(os.environ.get("QUARL_TOOL", pathlib.Path(__file__).parents[2] / "build" / "tools" / "quarl"))

if not TOOL.exists():
    pytest.skip(f"the quarl tool is not built ({TOOL})", allow_module_level=True)

BASE = """\
# base case
n = 4
[Mesh]
  nx = ${n}
  dx = 0.001
  ids = '1 2 3'
[]
[Solver]
  dt = 0.5  # step
  !include solver_extra.i
[]
"""

SOLVER_EXTRA = "tol = 1e-8\n"


def run(*args, cwd=None):
    return subprocess.run([str(TOOL), *map(str, args)], capture_output=True, text=True, cwd=cwd)


@pytest.fixture
def base(tmp_path):
    (tmp_path / "base.i").write_text(BASE)
    (tmp_path / "solver_extra.i").write_text(SOLVER_EXTRA)
    return tmp_path / "base.i"


# (new text, expected [(kind, path)]) against BASE; solver_extra.i is shared.
DIFF_CASES = [
    pytest.param(
        "[Solver]\n  !include solver_extra.i\n  dt = 5e-1\n[]\n[Mesh]\n  ids = '1  2 3' # moved\n"
        "  dx = 1e-3\n  nx = \"${n}\"\n[]\nn = 4\n",
        [],
        id="equal-under-order-spacing-quotes-and-number-form",
    ),
    pytest.param(BASE.replace("n = 4", "n = 5"), [("changed", "n"), ("changed", "Mesh/nx")], id="reference-follows"),
    pytest.param(BASE.replace("dt = 0.5", "dt = 1"), [("changed", "Solver/dt")], id="float-to-integer-differs"),
    pytest.param(
        BASE.replace("  dx = 0.001\n", "").replace("[]\n[Solver]", "  ny = 2\n[]\n[Solver]"),
        [("removed", "Mesh/dx"), ("added", "Mesh/ny")],
        id="added-and-removed",
    ),
    pytest.param(BASE + "[Empty]\n[]\n", [("added", "Empty")], id="empty-section"),
]


@pytest.mark.parametrize("new_text, expected", DIFF_CASES)
def test_diff_compares_values_not_text(base, new_text, expected):
    new = base.parent / "new.i"
    new.write_text(new_text)
    found = run("diff", base, new, "--json")
    assert found.returncode == (1 if expected else 0), found.stderr
    report = json.loads(found.stdout)
    assert report["equal"] == (not expected)
    assert [(d["kind"], d["path"]) for d in report["differences"]] == expected
    assert [(d.kind, d.path) for d in quarl.diff(base, new)] == expected


def test_diff_names_where_each_side_was_written(base, tmp_path):
    (tmp_path / "solver_extra2.i").write_text("tol = 1e-6\n")
    new = tmp_path / "new.i"
    new.write_text(BASE.replace("solver_extra.i", "solver_extra2.i"))
    found = run("diff", "base.i", "new.i", "--new-post", "Mesh/nx := 8", cwd=tmp_path)
    assert found.returncode == 1
    assert found.stdout.splitlines() == [
        "~ Mesh/nx = 4 -> 8  (base.i:4:3 -> <post>:1:1)",
        "~ Solver/tol = 1e-8 -> 1e-6  (solver_extra.i:1:1 -> solver_extra2.i:1:1)",
    ]
    (change,) = quarl.diff(base, base, pre=["m = 1"], new_post=["Solver/dt := 2.0"])
    assert (str(change.old.written_at), change.new.written_at.place, change.new.typed) == ("%s:9:3" % base, "post", 2.0)


@pytest.mark.parametrize(
    "args, status, message",
    [
        (["missing.i", "base.i"], 2, "cannot open file 'missing.i'"),
        (["bad.i", "base.i"], 2, "duplicate field 'x'"),
        (["base.i"], 2, "needs OLD and NEW"),
        (["-", "-"], 2, "standard input can be only one of OLD and NEW"),
    ],
)
def test_diff_errors_exit_2(base, args, status, message):
    (base.parent / "bad.i").write_text("x = 1\nx = 2\n")
    found = run("diff", *args, cwd=base.parent)
    assert (found.returncode, found.stdout) == (status, "")
    assert message in found.stderr


def test_diff_as_git_driver_reads_a_temporary_copy_as_the_tracked_file(base, tmp_path):
    copy = tmp_path / "elsewhere"
    copy.mkdir()
    shutil.copy(base, copy / "tmp_old")
    found = run("diff", copy / "tmp_old", "base.i", "--read-as", "base.i", cwd=tmp_path)
    assert (found.returncode, found.stdout, found.stderr) == (0, "", "")
    found = run("diff", "/dev/null", "base.i", "--read-as", "base.i", cwd=tmp_path)
    assert found.returncode == 1 and "+ Solver/tol = 1e-8  (solver_extra.i:1:1)" in found.stdout


def test_git_diff_with_the_driver_never_fails_on_a_file_that_does_not_parse(tmp_path):
    def git(*args):
        return subprocess.run(["git", "-c", "user.name=t", "-c", "user.email=t@t", *args], cwd=tmp_path,
                              capture_output=True, text=True)

    if shutil.which("git") is None:
        pytest.skip("git is not installed")
    git("init", "-q")
    (tmp_path / "good.i").write_text("[a]\n  x = 1\n[]\n")
    (tmp_path / "bad.i").write_text("y = 1\n")
    git("add", ".")
    git("commit", "-qm", "first")
    (tmp_path / ".gitattributes").write_text("*.i diff=qel\n")
    git("config", "diff.qel.command", f"{TOOL} diff --git")
    (tmp_path / "good.i").write_text("[a]\n  x = 2\n[]\n")
    (tmp_path / "bad.i").write_text("y = \n")
    found = git("diff")
    assert (found.returncode, found.stderr) == (0, "")
    assert found.stdout.splitlines() == [
        "quarl diff bad.i",
        "note: the new version does not parse; the text diff follows",
        "--- a/bad.i", "+++ b/bad.i", "@@ -1 +1 @@", "-y = 1", "+y = ",
        "quarl diff good.i",
        "~ a/x = 1 -> 2  (good.i:2:3 -> good.i:2:3)",
    ]
    assert run("diff", "--git", "x.i", cwd=tmp_path).returncode == 2


def test_explain_traces_writes_references_and_value(base, monkeypatch):
    monkeypatch.setenv("QUARL_CASE", "c1")
    extra = base.parent / "solver_extra.i"
    extra.write_text("tol = 1e-8\nlabel = ${env QUARL_CASE}_${Mesh/dx}\n")
    with_overrides = base.parent / "study.i"
    with_overrides.write_text("!include base.i\nSolver/tol := 1e-9\n")
    found = run("explain", with_overrides, "Solver/tol", "--post", "Solver/tol := 1e-10", "--json")
    assert found.returncode == 0, found.stderr
    report = json.loads(found.stdout)
    assert (report["type"], report["typed"]) == ("float", 1e-10)
    assert [(w["origin"], w["op"], w["value"]) for w in report["writes"]] == [
        (f"{extra}:1:1", "=", "1e-8"),
        (f"{with_overrides}:2:1", ":=", "1e-9"),
        ("<post>:1:1", ":=", "1e-10"),
    ]
    explanation = quarl.explain(with_overrides, "Solver/label")
    assert explanation.value == "c1_0.001"
    assert [(r.name, r.is_environment, r.value, str(r.written_at) if r.written_at else None)
            for r in explanation.references] == [("QUARL_CASE", True, "c1", None), ("Mesh/dx", False, "0.001", f"{base}:5:3")]
    for path, message in [("Mesh", "is a section"), ("Mesh/none", "no parameter")]:
        found = run("explain", base, path)
        assert found.returncode == 1 and message in found.stderr


# Sections written as headers with the same name stay apart: a write in one never overrides the
# field of another. (text, [(line, op, value)] of the writes of s/x, the field of the first [s])
SAME_NAME_SECTIONS = [
    pytest.param("[s]\n  x = 1\n[]\n[s]\n  x = 2\n[]\n", [(2, "=", "1")], id="plain-write-in-second"),
    pytest.param("[s]\n  x = 1\n  x := 5\n[]\n[s]\n  x = 2\n  x := 3\n[]\n", [(2, "=", "1"), (3, ":=", "5")],
                 id="override-in-each"),
    pytest.param("[s]\n  x = 1\n[]\n[s]\n  x = 2\n[]\ns/x := 3\n", [(2, "=", "1")], id="path-override-of-second"),
]


@pytest.mark.parametrize("text, writes", SAME_NAME_SECTIONS)
def test_explain_keeps_same_name_sections_apart(tmp_path, text, writes):
    (tmp_path / "two.i").write_text(text)
    found = run("explain", tmp_path / "two.i", "s/x", "--json")
    assert found.returncode == 0, found.stderr
    report = json.loads(found.stdout)
    assert [(w["origin"], w["op"], w["value"]) for w in report["writes"]] == [
        (f"{tmp_path / 'two.i'}:{line}:3", op, value) for line, op, value in writes]
    assert report["value"] == writes[-1][2]


def test_explain_follows_a_file_included_in_two_sections(tmp_path):
    (tmp_path / "p.i").write_text("x = 1\n")
    main = tmp_path / "m.i"
    main.write_text("[a]\n  !include p.i\n[]\n[b]\n  !include p.i\n  x := 3\n[]\n")
    writes = {path: [(str(w.written_at), w.op, w.value_text) for w in quarl.explain(main, path).writes]
              for path in ("a/x", "b/x")}
    assert writes == {"a/x": [(f"{tmp_path / 'p.i'}:1:1", "=", "1")],
                      "b/x": [(f"{tmp_path / 'p.i'}:1:1", "=", "1"), (f"{main}:6:3", ":=", "3")]}


def test_json_origins(base):
    found = run("json", base, "--origins", "--typed", "--pre", "m = 1")
    assert found.returncode == 0, found.stderr
    document = json.loads(found.stdout)
    assert document["m"] == {"value": 1, "origin": "<pre>:1:1"}
    assert document["Solver"]["dt"] == {"value": 0.5, "origin": f"{base}:9:3"}
    assert document["Solver"]["tol"]["origin"] == f"{base.parent / 'solver_extra.i'}:1:1"


def read_manifest(out):
    rows = (out / "sweep.csv").read_text().splitlines()
    return rows, json.loads((out / "sweep.json").read_text())


# (sweep words, expected csv rows)
SWEEP_CASES = [
    pytest.param(
        ["n=1,2", "Solver/dt=0.1,0.2"],
        ["file,n,Solver/dt", "base_0.i,1,0.1", "base_1.i,1,0.2", "base_2.i,2,0.1", "base_3.i,2,0.2"],
        id="product",
    ),
    pytest.param(
        ["n=1,2", "Solver/dt=0.1,0.2", "--zip", "--name", "run_{n}_{Solver/dt}.i"],
        ["file,n,Solver/dt", "run_1_0.1.i,1,0.1", "run_2_0.2.i,2,0.2"],
        id="zip-with-names",
    ),
    pytest.param(
        ["Mesh/ids=1 2,3 4", "--name", "{ids}/input.i"],
        ["file,Mesh/ids", "1_2/input.i,1 2", "3_4/input.i,3 4"],
        id="values-made-safe-as-names",
    ),
]


@pytest.mark.parametrize("words, rows", SWEEP_CASES)
def test_sweep_writes_variants_and_manifest(base, tmp_path, words, rows):
    out = tmp_path / "runs"
    found = run("sweep", base, *words, "--out", out)
    assert found.returncode == 0, found.stderr
    assert read_manifest(out)[0] == rows
    for row in rows[1:]:
        variant = out / row.split(",")[0]
        changed = [line for line in variant.read_text().splitlines() if line not in BASE.splitlines()]
        include = [line for line in changed if "!include" in line]
        # Only the swept lines differ, and the include line now reaches the shared file from the variant.
        assert len(changed) - len(include) <= 2 and all("solver_extra.i" in line for line in include)
        assert quarl.load(variant)["Solver/tol"].param_float() == 1e-8


def test_sweep_copies_an_included_file_holding_a_swept_value(base, tmp_path):
    variants = quarl.sweep(base, {"Solver/tol": [1e-6, 1e-7], "n": [3]}, out=tmp_path / "runs")
    assert [v.values for v in variants] == [{"Solver/tol": 1e-6, "n": 3}, {"Solver/tol": 1e-7, "n": 3}]
    first = variants[0]
    assert first.copies == [tmp_path / "runs" / "base_0.solver_extra.i"]
    assert "!include base_0.solver_extra.i" in first.file.read_text()
    assert quarl.load(first.file)["Solver/tol"].param_float() == 1e-6
    assert (base.parent / "solver_extra.i").read_text() == SOLVER_EXTRA
    _, manifest = read_manifest(tmp_path / "runs")
    assert manifest["variants"][1] == {"file": "base_1.i", "values": {"Solver/tol": 1e-7, "n": 3},
                                      "copies": ["base_1.solver_extra.i"]}


@pytest.mark.parametrize(
    "words, message",
    [
        (["Solver/dt=0.1,'x y", "--raw"], "variant 1"),  # the second variant does not read back
        (["n=1,${missing}", "--raw"], "variant 1 (n=${missing}): "),  # its reference is broken
        (["Mesh/none=1"], "Mesh/none"),
        (["n=1,2", "Solver/dt=1", "--zip"], "differ in number"),
        (["n=1,2", "--name", "same.i"], "two variants"),
        (["n=1", "--name", "../escape_{index}.i"], "inside the output directory"),
        (["n=1", "--name", "/tmp/abs_{index}.i"], "inside the output directory"),
        (["n=1", "--name", "{nope}.i"], "names no swept parameter"),
        (["n=1", "--name", "a\nb_{index}.i"], "control character"),
        (["n=1", "--name", "deeper/" + "x" * 300 + "_{index}.i"], "File name too long"),  # fails on writing
    ],
)
def test_sweep_failure_writes_nothing(base, tmp_path, words, message):
    out = tmp_path / "runs"
    found = run("sweep", base, *words, "--out", out)
    assert found.returncode == 1
    assert message in found.stderr
    assert not out.exists()


def test_sweep_copies_same_named_included_files_under_distinct_names(tmp_path):
    for directory, name in [("d1", "x"), ("d2", "y")]:
        (tmp_path / directory).mkdir()
        (tmp_path / directory / "inc.i").write_text(f"{name} = 1\n")
    (tmp_path / "base.i").write_text("[a]\n  !include d1/inc.i\n[]\n[b]\n  !include d2/inc.i\n[]\n")
    (variant,) = quarl.sweep(tmp_path / "base.i", {"a/x": [2], "b/y": [3]}, out=tmp_path / "runs")
    assert sorted(p.name for p in variant.copies) == ["base_0.2.inc.i", "base_0.inc.i"]
    assert quarl.load(variant.file)["a/x"].param_int() == 2
    assert quarl.load(variant.file)["b/y"].param_int() == 3


def test_sweep_writes_variants_and_manifest_to_one_resolved_directory(base, tmp_path):
    (tmp_path / "elsewhere").mkdir()
    (tmp_path / "elsewhere" / "inner").mkdir()
    (tmp_path / "lnk").symlink_to(tmp_path / "elsewhere" / "inner")
    found = run("sweep", base, "n=1", "--out", tmp_path / "lnk" / ".." / "o2")
    assert found.returncode == 0, found.stderr
    out = tmp_path / "elsewhere" / "o2"
    assert sorted(p.name for p in out.iterdir()) == ["base_0.i", "sweep.csv", "sweep.json"]
    assert not (tmp_path / "o2").exists()


def test_sweep_writes_through_no_link_inside_its_output_directory(base, tmp_path):
    (tmp_path / "victim").mkdir()
    (tmp_path / "victim" / "0.i").write_text("keep\n")
    (tmp_path / "runs").mkdir()
    (tmp_path / "runs" / "sub").symlink_to(tmp_path / "victim")
    found = run("sweep", base, "n=1", "--out", tmp_path / "runs", "--name", "sub/{index}.i")
    assert found.returncode == 1 and "is a link" in found.stderr
    assert (tmp_path / "victim" / "0.i").read_text() == "keep\n"


def test_sweep_in_a_removed_working_directory_is_an_error(base, tmp_path, monkeypatch):
    gone = tmp_path / "gone"
    gone.mkdir()
    found = subprocess.run(f"cd {gone} && rmdir {gone} && exec {TOOL} sweep {base} n=1", shell=True,
                           capture_output=True, text=True)
    assert found.returncode == 1 and "working directory" in found.stderr
    gone.mkdir()
    monkeypatch.chdir(gone)
    gone.rmdir()
    with pytest.raises(quarl.Error, match="working directory"):
        quarl.sweep(base, {"n": [1]})


def test_sweep_never_writes_over_the_base(base):
    found = run("sweep", "base.i", "n=1", "--name", "solver_extra.i", cwd=base.parent)
    assert found.returncode == 1 and "replace a file of the base document" in found.stderr
    assert (base.parent / "solver_extra.i").read_text() == SOLVER_EXTRA


SCHEMA = {
    "type": "object",
    "properties": {"n": {"type": "integer", "minimum": 1}, "Mesh": {"type": "object"}, "Solver": {"type": "object"}},
}


def test_sweep_validates_every_variant_against_the_schema(base, tmp_path):
    (tmp_path / "s.json").write_text(json.dumps(SCHEMA))
    out = tmp_path / "runs"
    found = run("sweep", base, "n=2,0", "--schema", tmp_path / "s.json", "--out", out)
    assert found.returncode == 1 and "variant 1 (n=0)" in found.stderr and "at least 1" in found.stderr
    assert not out.exists()
    # The schema the base names on its first line applies without --schema; Python takes it too.
    base.write_text("#:schema s.json\n" + BASE)
    with pytest.raises(quarl.Error, match="at least 1"):
        quarl.sweep(base, {"n": [0]}, out=out)
    assert not out.exists()
    written = quarl.sweep(base, {"n": [3]}, out=out, schema=tmp_path / "s.json")
    assert [variant.values for variant in written] == [{"n": 3}]


def test_sweep_json_lists_each_variant_with_its_typed_values(tmp_path):
    (tmp_path / "base.i").write_text("[Mesh]\n  nx = 10\n[]\nlabel = a\n")
    found = run("sweep", "base.i", "Mesh/nx=10,20", "label=x y", "--out", "out", "--json", cwd=tmp_path)
    assert found.returncode == 0
    assert json.loads(found.stdout) == [
        {"file": "out/base_0.i", "copies": [], "values": {"Mesh/nx": 10, "label": "x y"}},
        {"file": "out/base_1.i", "copies": [], "values": {"Mesh/nx": 20, "label": "x y"}},
    ]
