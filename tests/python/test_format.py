"""Formatting: quarl.format_text on generated documents (meaning kept, idempotent) and quarl fmt as a
user runs it (in place, --check, --diff, standard streams, directories, .editorconfig, refusals)."""

import os
import pathlib
import re
import subprocess

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import quarl

TOOL = pathlib.Path(os.environ.get("QUARL_TOOL", pathlib.Path(__file__).parents[2] / "build" / "tools" / "quarl"))

# ---- generated documents -----------------------------------------------------------------------

blanks = st.sampled_from(["", " ", "  ", "\t", " \t "])
values = st.one_of(
    st.integers(-(10**6), 10**6).map(str),
    st.floats(allow_nan=False, allow_infinity=False, width=32).map(repr),
    st.sampled_from(["steel", "true", "off", "'two words'", "'x;y'", "''"]),
    st.lists(st.integers(0, 99).map(str), min_size=1, max_size=5).map(lambda xs: "'" + " ".join(xs) + "'"),
    # rows over several lines, with blanks of any kind at the line feeds
    st.lists(
        st.tuples(blanks, st.lists(st.integers(0, 9).map(str), min_size=1, max_size=3), blanks), min_size=2, max_size=4
    ).map(lambda rows: "'" + "\n".join(f"{a}{' '.join(r)}{b}" for a, r, b in rows) + "'"),
    st.sampled_from(["'''  kept  \n\tas is\n\n'''", '"""x\n  y"""']),
)


@st.composite
def items(draw, depth=0):
    lines = []
    names = iter(range(1000))
    for _ in range(draw(st.integers(0, 6))):
        indent = draw(blanks)
        kind = draw(st.sampled_from(["field", "field", "comment", "blank", "section"] if depth < 3 else ["field"]))
        if kind == "field":
            op = draw(st.sampled_from(["=", ":="]))
            comment = draw(st.sampled_from(["", "# note", "#x  "]))
            line = f"{indent}p{next(names)}{draw(blanks)}{op}{draw(blanks) or ' '}{draw(values)}"
            lines.append(line + (draw(blanks) + " " + comment if comment else draw(blanks)))
        elif kind == "comment":
            lines.append(f"{indent}# {draw(st.sampled_from(['a note', 'x = 1', '[s]']))}{draw(blanks)}")
        elif kind == "blank":
            lines.extend([draw(blanks)] * draw(st.integers(1, 3)))
        else:
            lines.append(f"{indent}[S{next(names)}]{draw(st.sampled_from(['', ' # sec']))}")
            lines.extend(draw(items(depth + 1)))
            lines.append(f"{draw(blanks)}[]")
    return lines


@st.composite
def documents(draw):
    ending = draw(st.sampled_from(["\n", "\r\n"]))
    text = ending.join(draw(items()))
    return text + draw(st.sampled_from(["", ending, ending * 3]))


def shape(node):
    """What a tree says: every node but blank lines, with a quoted value's blanks at its line feeds
    taken out and its typed reads as tokens."""
    out = []
    for child in node:
        if child.type() == quarl.NodeType.Blank:
            continue
        if isinstance(child, quarl.Field):
            raw = re.sub(r"[ \t\r]*\n[ \t\r]*", "\n", child.raw_val())
            tokens = child.param_list_str() if raw.startswith(("'", '"')) and not raw.startswith(("'''", '"""')) else []
            out.append(("field", child.path(), raw, tokens))
        elif isinstance(child, quarl.Comment):
            out.append(("comment", child.text().rstrip(" \t\r"), child.is_inline()))
        else:
            out.append(("section", child.path(), shape(child)))
    return out


@settings(max_examples=300, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(documents(), st.booleans(), st.sampled_from(["  ", "\t", "", "    "]), st.booleans())
def test_formatting_keeps_meaning_and_is_idempotent(text, align, indent_text, keep_alignment):
    formatted = quarl.format_text(text, indent_text, align, keep_alignment=keep_alignment)
    assert shape(quarl.loads(formatted)) == shape(quarl.loads(text))
    assert quarl.format_text(formatted, indent_text, align, keep_alignment=keep_alignment) == formatted
    ending = "\r\n" if "\r\n" in text else "\n"
    assert formatted == "" or formatted.endswith(ending)


def test_bytes_in_bytes_out_and_refusals():
    assert quarl.format_text(b"a=1\r\n") == b"a = 1\r\n"
    with pytest.raises(quarl.Error, match="section header"):
        quarl.format_text("[a\nx = 1\n", filename="broken.i")
    with pytest.raises(quarl.Error, match="blanks and tabs"):
        quarl.format_text("a = 1\n", indent_text="--")


# ---- the tool ----------------------------------------------------------------------------------

UNFORMATTED = "[Mesh]\n\tnx=4   # cells\n      ny  :=  8\n\n\n[]\n"
FORMATTED = "[Mesh]\n  nx = 4 # cells\n  ny := 8\n\n[]\n"


def run(*args, cwd, stdin=None):
    result = subprocess.run([str(TOOL), "fmt", *map(str, args)], cwd=cwd, input=stdin, capture_output=True)
    return result.returncode, result.stdout.decode(), result.stderr.decode()


@pytest.fixture
def tree(tmp_path):
    if not TOOL.exists():
        pytest.skip(f"the quarl tool is not built ({TOOL})")
    (tmp_path / "a.i").write_text(UNFORMATTED)
    (tmp_path / "done.i").write_text(FORMATTED)
    (tmp_path / "sub").mkdir()
    (tmp_path / "sub" / "b.inp").write_text(UNFORMATTED)
    (tmp_path / "sub" / "notes.txt").write_text("not = input  \n")
    (tmp_path / ".hidden").mkdir()
    (tmp_path / ".hidden" / "c.i").write_text(UNFORMATTED)
    return tmp_path


def test_check_lists_what_would_change_and_writes_nothing(tree):
    assert run("--check", ".", "--ext", "inp", cwd=tree) == (1, "./a.i\n./sub/b.inp\n", "")
    assert (tree / "a.i").read_text() == UNFORMATTED
    assert run("--check", "done.i", cwd=tree) == (0, "", "")


def test_diff_prints_the_change_and_writes_nothing(tree):
    status, out, _ = run("--diff", "a.i", cwd=tree)
    assert status == 0 and "-\tnx=4   # cells\n" in out and "+  nx = 4 # cells\n" in out and out.startswith("--- a/a.i\n+++ b/a.i\n")
    assert (tree / "a.i").read_text() == UNFORMATTED
    assert run("--check", "--diff", "a.i", cwd=tree)[0] == 1


def test_formats_in_place_walking_directories_but_not_hidden_ones(tree):
    assert run(".", "--ext", ".inp", cwd=tree) == (0, "", "")
    assert (tree / "a.i").read_text() == FORMATTED
    assert (tree / "sub" / "b.inp").read_text() == FORMATTED
    assert (tree / "sub" / "notes.txt").read_text() == "not = input  \n"
    assert (tree / ".hidden" / "c.i").read_text() == UNFORMATTED


def test_standard_streams_and_options(tree):
    assert run("-", cwd=tree, stdin=UNFORMATTED.encode()) == (0, FORMATTED, "")
    status, out, _ = run("--indent-text", "\t", "--align", "-", cwd=tree, stdin=b"[A]\nx=1\nlong=2\n[]\n")
    assert (status, out) == (0, "[A]\n\tx    = 1\n\tlong = 2\n[]\n")
    assert run("--align", "--no-align", "a.i", cwd=tree)[0] == 2
    assert run("--indent-text", "#", "a.i", cwd=tree)[0] == 2


def test_editorconfig_sets_the_indentation_unless_given(tree):
    (tree / ".editorconfig").write_text("root = true\n[*.i]\nindent_style = tab\n[sub/*.inp]\nindent_size = 4\n")
    _, _, err = run(".", "--ext", "inp", cwd=tree)
    if "reads no .editorconfig files" in err:
        # A tool built without libeditorconfig (the wheels' tool) names the file it passes over, once.
        assert err.count("warning") == 1 and str(tree / ".editorconfig") in err
        assert (tree / "a.i").read_text() == FORMATTED
        return
    assert (tree / "a.i").read_text() == FORMATTED.replace("  ", "\t")
    assert (tree / "sub" / "b.inp").read_text() == FORMATTED.replace("  ", "    ")
    run("--indent-text", " ", "a.i", cwd=tree)
    assert (tree / "a.i").read_text() == FORMATTED.replace("  ", " ")


def test_file_with_errors_is_reported_and_left_untouched(tree):
    broken = "[Mesh\n  nx=4\n"
    (tree / "broken.i").write_text(broken)
    status, _, err = run("broken.i", "a.i", cwd=tree)
    assert status == 1 and "broken.i:1:" in err
    assert (tree / "broken.i").read_text() == broken
    assert (tree / "a.i").read_text() == FORMATTED
    assert run("missing.i", cwd=tree)[0] == 2
