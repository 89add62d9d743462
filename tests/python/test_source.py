"""Documents as written: exact read-back of any bytes, and edits that change only their own lines."""

import difflib
import os
import pathlib
import stat
import subprocess

import pytest
from hypothesis import given, settings, strategies as st

import _quarl
import quarl

TOOL = pathlib.Path(os.environ.get("QUARL_TOOL", pathlib.Path(__file__).parents[2] / "build" / "tools" / "quarl"))

# Hand-written layouts: each is read, edited, and checked for a minimal diff.
LAYOUTS = {
    "inline comments": "x = 1  # s\n[a]\n  y = 2 # m\n[]\n",
    "crlf": "x = 1\r\n[a]\r\n  y = 2\r\n[]\r\n",
    "bom": "\ufeffx = 1\n[a]\n  y = 2\n[]\n",
    "tabs and trailing blanks": "x\t=\t1   \n[a]  \n\ty = 2\t\n[]\n",
    "aligned": "x      = 1\n[a]\n  y    = 2\n  long = 3\n[]\n",
    "multi-line array": "x = 1\n[a]\n  y = '1 2;\n       3 4'\n[]\n",
    "triple quotes": "x = 1\n[a]\n  t = '''two\nlines'''\n  y = 2\n[]\n",
    "overrides": "x = 0\n[a]\n  y = 1\n[]\nx := 1\na/y := 2\n",
    "paths": "x = 1\na/y = 2\na/z = 3\n",
    "header paths": "x = 1\n[a/b]\n  y = 2\n[]\n[a]\n[]\n",
    "sections opened twice": "x = 1\n[a]\n  y = 2\n[]\n[a]\n  z = 3\n[]\n",
    "no final line feed": "x = 1\n[a]\n  y = 2\n[]",
    "leading blank line": "\n\nx = 1\n[a]\n  y = 2\n[]\n",
    "two items on a line": "w = 0 x = 1\n[a]\n  y = 2\n[]\n",
}

EDITS = {
    "set": lambda d: d.set("x", 42),
    "set string": lambda d: d.set("x", "two words"),
    "add": lambda d: d.add("a/new", 7),
    "add after": lambda d: d.add("a/new", 7, after="y") if d.tree().find("a/y") else d.add("a/new", 7),
    "remove": lambda d: d.remove("x"),
    "rename": lambda d: d.rename("x", "renamed"),
    "add section": lambda d: d.add_section("fresh"),
    "add comment": lambda d: d.add_comment("a", "note"),
    "add before": lambda d: d.add("new", 7, before="x"),
    "add section before": lambda d: d.add_section("fresh", before="x"),
    "add comment before": lambda d: d.add_comment("", "note", before="x"),
}


def changed_lines(before, after):
    a = before.splitlines(keepends=True)
    b = after.splitlines(keepends=True)
    matcher = difflib.SequenceMatcher(a=a, b=b, autojunk=False)
    removed = sum(i2 - i1 for tag, i1, i2, _, _ in matcher.get_opcodes() if tag in ("replace", "delete"))
    added = sum(j2 - j1 for tag, _, _, j1, j2 in matcher.get_opcodes() if tag in ("replace", "insert"))
    return removed, added


@pytest.mark.parametrize("layout", LAYOUTS)
@pytest.mark.parametrize("edit", EDITS)
def test_each_edit_changes_only_its_lines(layout, edit):
    text = LAYOUTS[layout].encode()
    doc = _quarl.source_from_text(text)
    assert doc.text() == text
    EDITS[edit](doc)
    after = doc.text()
    # The edited text reads to the edited effective tree.
    assert _quarl.parse_text(after.decode("utf-8-sig")).render() == doc.tree().render()
    removed, added = changed_lines(text.decode("utf-8-sig"), after.decode("utf-8-sig"))
    # A set or rename rewrites one line; a remove takes every line writing the name; additions add
    # their lines (a section two, a comment one) and may end an unfinished last line, or split the
    # line of an item they go before that does not start its line.
    limits = {"set": (1, 1), "set string": (1, 1), "rename": (2, 2), "remove": (2, 0),
              "add": (1, 2), "add after": (1, 2), "add section": (1, 3), "add comment": (1, 2),
              "add before": (1, 3), "add section before": (1, 4), "add comment before": (1, 3)}
    assert (removed, added) <= limits[edit] or (removed <= limits[edit][0] and added <= limits[edit][1])
    # A byte-order mark stays first, whatever the edit does to the first line.
    assert after.startswith(b"\xef\xbb\xbf") == text.startswith(b"\xef\xbb\xbf")
    crlf = b"\r\n" in text
    if crlf:
        assert after.count(b"\n") == after.count(b"\r\n"), "a CRLF file stays CRLF"


@settings(max_examples=300, deadline=None)
@given(st.binary(max_size=300))
def test_any_bytes_write_back_exactly(data):
    doc = _quarl.source_from_text(data)
    assert doc.text() == data


@settings(max_examples=200, deadline=None)
@given(st.lists(st.sampled_from([
    "x = 1\n", "[a]\n", "[]\n", "  y = 'p q'  # c\n", "# c\n", "\n", "z := 2\r\n", "a/b = 3\n",
    "t = '''\nq'''\n", "=\n", "[\n", "w = ${x}\n", "\t\n", "v = '1;\n 2'\n",
]), max_size=12))
def test_fragments_write_back_and_edits_read_back(fragments):
    text = "".join(fragments).encode()
    doc = _quarl.source_from_text(text)
    assert doc.text() == text
    try:
        tree = doc.tree()
    except _quarl.Error:
        return
    for field in [n for n in tree.children(_quarl.NodeType.Field)][:2]:
        doc.set(field.path(), 5)
        assert _quarl.parse_text(doc.text().decode()).render() == doc.tree().render()
        assert doc.tree().param_int(field.path()) == 5


@pytest.mark.parametrize("value, accessor, expected", [
    (80, "param_int", 80),
    (2.5e-3, "param_float", 2.5e-3),
    (True, "param_bool", True),
    ("two words", "param_str", "two words"),
    ("run#1", "param_str", "run#1"),
    ("x\n[evil]", "param_str", "x\n[evil]"),
    ("it's \"quoted\"", "param_str", "it's \"quoted\""),
    ([1, 2, 3], "param_list_int", [1, 2, 3]),
    ([[1.5, 2], [3, 4]], "param_list_list_float", [[1.5, 2.0], [3.0, 4.0]]),
])
def test_values_read_back_as_given(value, accessor, expected):
    doc = _quarl.source_from_text("# keep\nv = 0  # note\n")
    doc.set("v", value)
    assert getattr(doc.tree(), accessor)("v") == expected
    assert doc.text().startswith(b"# keep\n")


@pytest.mark.parametrize("call", [
    lambda d: d.set("missing", 1),
    lambda d: d.set("a", 1),                          # a section
    lambda d: d.set("a/b", "'''\"\"\"'"),           # both triple quotes
    lambda d: d.set("a/b", float("nan")),
    lambda d: d.set_raw("a/b", "1 2"),
    lambda d: d.set_raw("a/b", "x\n[evil]"),
    lambda d: d.add("a/bad name", 1),
    lambda d: d.add("a/", 1),
    lambda d: d.add("a/b", 1),                        # exists
    lambda d: d.add("a/c", 1, before="nothing"),
    lambda d: d.rename("a/b", "c=d"),
    lambda d: d.remove("nothing"),
    lambda d: d.add_comment("a", "two\nlines"),
])
def test_refused_edits_change_nothing(call):
    text = b"[a]\n  b = 1\n[]\n"
    doc = _quarl.source_from_text(text)
    with pytest.raises((_quarl.Error, TypeError)):
        call(doc)
    assert doc.text() == text
    assert doc.changed_files() == []


@pytest.fixture
def study(tmp_path):
    (tmp_path / "materials.i").write_text("[Materials]\n  [steel]\n    density = 7850  # kg/m3\n  []\n[]\n")
    (tmp_path / "base.i").write_text(
        "# base run\n!include materials.i\n\n[Mesh]\n  nx = 40\n[]\n[Solver]\n  dt = 0.1\n[]\n")
    os.chmod(tmp_path / "base.i", 0o640)
    return tmp_path


def test_edits_go_to_the_file_that_holds_the_value(study):
    doc = _quarl.open_source(study / "base.i")
    assert [p.name for p in doc.files()] == ["base.i", "materials.i"]
    doc.set("Materials/steel/density", 7900)
    assert doc.changed_files() == [study / "materials.i"]
    assert "-    density = 7850  # kg/m3\n+    density = 7900  # kg/m3\n" in doc.diff()
    doc.write()
    assert (study / "materials.i").read_text().splitlines()[2] == "    density = 7900  # kg/m3"
    assert _quarl.parse_file(study / "base.i").param_int("Materials/steel/density") == 7900
    assert doc.changed_files() == []


def test_assign_keeps_the_kind_unless_retyped(study):
    doc = quarl.open_source(study / "base.i")
    doc.assign("Solver/dt", 1)
    assert "+  dt = 1.0\n" in doc.diff()
    with pytest.raises(quarl.Error, match="'Mesh/nx' holds an integer and '0.5' is a float"):
        doc.assign("Mesh/nx", 0.5)
    doc.assign("Mesh/nx", "coarse", retype=True)
    assert "+  nx = coarse\n" in doc.diff()


def test_write_is_atomic_and_keeps_the_mode(study):
    doc = _quarl.open_source(study / "base.i")
    doc.set("Mesh/nx", 80)
    doc.write()
    assert stat.S_IMODE(os.stat(study / "base.i").st_mode) == 0o640
    assert sorted(p.name for p in study.iterdir()) == ["base.i", "materials.i"]
    os.chmod(study, 0o500)
    try:
        doc.set("Mesh/nx", 90)
        if os.geteuid() != 0:
            with pytest.raises(_quarl.Error, match="cannot write"):
                doc.write()
            assert "nx = 80" in (study / "base.i").read_text()
    finally:
        os.chmod(study, 0o700)


def test_parameter_study_variants_differ_only_in_edited_lines(study, tmp_path):
    base = (study / "base.i").read_text()
    written = []
    for nx in (20, 40, 80, 160):
        for dt in (0.1, 0.05, 0.025):
            doc = _quarl.open_source(study / "base.i")
            doc.set("Mesh/nx", nx)
            doc.set("Solver/dt", dt)
            variant = study / f"run_nx{nx}_dt{dt}.i"
            variant.write_bytes(doc.text())
            written.append(variant)
            removed, added = changed_lines(base, variant.read_text())
            assert removed == added <= 2
            run = _quarl.parse_file(variant)
            assert (run.param_int("Mesh/nx"), run.param_float("Solver/dt")) == (nx, dt)
    assert len(written) == 12


@pytest.mark.skipif(not TOOL.exists(), reason="the quarl tool is not built")
def test_quarl_set_writes_in_place_and_refuses_bad_values(study):
    base = study / "base.i"
    before = base.read_text()
    diff = subprocess.run([TOOL, "set", base, "Mesh/nx", "64", "--diff"], capture_output=True, text=True)
    assert diff.returncode == 0 and "+  nx = 64" in diff.stdout
    assert base.read_text() == before
    kept = subprocess.run([TOOL, "set", base, "Solver/dt", "a b"], capture_output=True, text=True)
    assert kept.returncode == 1 and "holds a float and 'a b' is a string" in kept.stderr
    assert base.read_text() == before
    done = subprocess.run([TOOL, "set", base, "Mesh/nx", "64", "Solver/dt", "a b", "--retype"], capture_output=True,
                          text=True)
    assert done.returncode == 0, done.stderr
    assert _quarl.parse_file(base).param_str("Solver/dt") == "a b"
    as_float = subprocess.run([TOOL, "set", base, "Materials/steel/density", "7900.0"], capture_output=True, text=True)
    assert as_float.returncode == 1 and "holds an integer" in as_float.stderr
    bad = subprocess.run([TOOL, "set", base, "Mesh/nx", "1 2", "--raw"], capture_output=True, text=True)
    assert bad.returncode == 1 and "does not read back" in bad.stderr
    missing = subprocess.run([TOOL, "set", base, "Mesh/nothing", "1"], capture_output=True, text=True)
    assert missing.returncode == 1 and "Mesh/nothing" in missing.stderr
    usage = subprocess.run([TOOL, "set", base, "Mesh/nx"], capture_output=True, text=True)
    assert usage.returncode == 2


def test_a_missing_include_is_reported_by_the_tree_not_by_reading(tmp_path):
    (tmp_path / "main.i").write_text("!include missing.i\nx = 1\n")
    doc = _quarl.open_source(tmp_path / "main.i")
    assert doc.text() == b"!include missing.i\nx = 1\n"
    with pytest.raises(_quarl.Error, match="cannot open include file 'missing.i'"):
        doc.tree()
    with pytest.raises(_quarl.Error):
        doc.set("x", 2)


def test_rename_rewrites_references_and_overrides_in_every_file(tmp_path):
    (tmp_path / "materials.i").write_text("[steel]\n  kappa = 45\n[]\nlabel = k${steel/kappa}\n")
    (tmp_path / "main.i").write_text(
        "!include materials.i\nsteel/kappa := 50\n[solver]\n  k = '${steel/kappa} ${replace steel/kappa}'\n[]\n")
    doc = _quarl.open_source(tmp_path / "main.i")
    doc.rename("steel/kappa", "conductivity")
    doc.write()
    tree = _quarl.parse_file(tmp_path / "main.i")
    assert tree.param_int("steel/conductivity") == 50
    assert tree.param_str("label") == "k50"
    assert tree.param_str("solver/k") == "50 50"
    assert "kappa" not in (tmp_path / "main.i").read_text() + (tmp_path / "materials.i").read_text()
    # Renaming a section rewrites the paths through it as well.
    doc.rename("steel", "metal")
    assert doc.tree().param_str("label") == "k50" and doc.tree().param_str("solver/k") == "50 50"
    assert b"metal/conductivity := 50" in doc.text()


def test_rename_refuses_a_lookup_it_cannot_rewrite(tmp_path):
    text = b"case = alpha\nwhich = case\nlabel = ${replace ${which}}_x\nother = ${replace ${which}}\n"
    (tmp_path / "run.i").write_bytes(text)
    doc = _quarl.open_source(tmp_path / "run.i")
    with pytest.raises(_quarl.Error, match=r":3:9: '\$\{replace \$\{which\}\}' looks up 'case' by a computed name"):
        doc.rename("case", "case_name")
    assert doc.text() == text and doc.changed_files() == []
    doc.rename("other", "fine")
    assert b"fine = ${replace ${which}}" in doc.text()


def test_overlays_updates_and_findings_of_buffers(study):
    # An unsaved buffer of the included file stands in for it; its findings are the document's.
    buffers = {study / "materials.i": "[Materials]\n  [steel]\n    kappa = 45\n    kappa = 46\n  []\n[]\n"}
    doc = quarl.open_source(study / "base.i", overlays=buffers)
    assert doc.text(study / "materials.i") == buffers[study / "materials.i"].encode()
    assert [f"{pathlib.Path(f.filename).name}:{f.line} {f.rule}" for f in doc.findings()] == [
        "materials.i:4 duplicate-field"
    ]
    assert doc.update_text(study / "materials.i", b"[Materials]\n  [steel]\n    kappa = 47\n  []\n[]\n")
    assert doc.findings() == [] and doc.tree().param_int("Materials/steel/kappa") == 47
    assert not doc.update_text(study / "nowhere.i", "x = 1\n")
    assert doc.update_text(study / "base.i", "y = 1\n") and [p.name for p in doc.files()] == ["base.i"]


@pytest.mark.parametrize(
    "text, message",
    [
        (b"case = alpha\nwhich = case\nlabel = ${replace ${which}}_x\n",
         r"'\$\{replace \$\{which\}\}' looks up 'case' by a computed name, which renaming 'case' cannot rewrite"),
        # A lookup that reads nothing today would read the renamed value.
        (b"case = alpha\nwhich = case_name\nlabel = ${replace ${which}}\n",
         r"looks up 'case_name' by a computed name, which would read 'case_name' once 'case' is renamed"),
    ],
)
def test_renaming_refuses_what_rename_refuses(text, message):
    doc = _quarl.source_from_text(text)
    with pytest.raises(_quarl.Error, match=message):
        doc.renaming("case", "case_name")
    with pytest.raises(_quarl.Error, match=message):
        doc.rename("case", "case_name")
    assert doc.text() == text


def test_one_document_shared_by_threads_reading_and_editing(tmp_path):
    """Readers and editors of one document take turns, also where a call releases the GIL: every
    answer is one of a state the document was in, and nothing crashes."""
    import threading

    def text(value, extra):
        lines = "".join(f"  k{i} = {i}  # {i}\n" for i in range(extra))
        return f"a = {value}\n[S]\n  x = ${{a}}\n{lines}[]\n!include inc.i\n"

    (tmp_path / "inc.i").write_text("[T]\n  y = ${a}\n[]\n")
    main = tmp_path / "main.i"
    states = {1: text(1, 3), 2: text(2, 300)}
    main.write_text(states[1])
    document = _quarl.open_source(main)
    values = {"1", "2", "5"}
    texts = {states[v].replace(f"a = {v}\n", f"a = {w}\n", 1).encode() for v in states for w in (v, 5)}
    failures = []
    stop = threading.Event()

    def update():
        for v in (2, 1):
            document.update_text(main, states[v])

    def edit():
        document.set("a", 5)

    def read():
        assert document.findings() == []
        assert document.text() in texts
        assert document.effective_value("S/x").value in values
        assert document.effective_value("T/y").value in values
        assert {name.kind for name in document.occurrences("a")} == {"field", "reference"}
        assert document.tree().param_str("T/y") in values

    def run(work, rounds):
        try:
            for _ in range(rounds):
                if stop.is_set():
                    break
                work()
        except BaseException as error:  # a wrong answer or an Error ends the test
            failures.append(error)
            stop.set()

    readers = [threading.Thread(target=run, args=(read, 3000)) for _ in range(2)]
    editors = [threading.Thread(target=run, args=(work, 10**9)) for work in (update, edit)]
    for thread in readers + editors:
        thread.start()
    for thread in readers:
        thread.join()
    stop.set()
    for thread in editors:
        thread.join()
    assert failures == []
