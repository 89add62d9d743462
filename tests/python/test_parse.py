"""parse_file and parse_text as a Python user calls them."""

import os
import pathlib

import pytest

import _quarl


@pytest.fixture
def files(tmp_path):
    """Writes files under tmp_path: files("a.i", text) returns the path written."""

    def write(name, text):
        path = tmp_path / name
        path.parent.mkdir(parents=True, exist_ok=True)
        if isinstance(text, bytes):
            path.write_bytes(text)
        else:
            path.write_text(text)
        return path

    return write


def test_parse_text_returns_an_owning_root():
    root = _quarl.parse_text("a = 1\n")
    assert type(root) is _quarl.Root
    assert root.find("a").raw_val() == "1"
    assert root.render() == "a = 1\n"


def test_parse_text_defaults_are_empty_lists():
    root = _quarl.parse_text(input="x = 1")
    assert [c.path() for c in root.children()] == ["x"]


@pytest.mark.parametrize(
    "pre, post, rendered",
    [
        (["y = 2"], [], "y = 2\nx = 1\n"),
        (("y = 2",), (), "y = 2\nx = 1\n"),
        ([], ["z = 3"], "x = 1\nz = 3\n"),
        (["a = 1", "b = 2"], ["c = 3"], "a = 1\nb = 2\nx = 1\nc = 3\n"),
    ],
)
def test_pre_and_post_lines(pre, post, rendered):
    assert _quarl.parse_text("x = 1", pre=pre, post=post).render() == rendered


def test_pre_line_positions():
    root = _quarl.parse_text("x = 1", pre=["y = 2"])
    assert root.find("y").line() == 1
    assert root.find("x").line() == 2


def test_post_override_reaches_into_a_section():
    root = _quarl.parse_text("[a]\n  x = 1\n[]", post=["a/x := 2"])
    assert root.render() == "[a]\n  x = 2\n[]\n"


@pytest.mark.parametrize("bad", ["y = 2", b"y = 2", ["y = 2", 3], 5])
def test_pre_and_post_must_be_sequences_of_str(bad):
    with pytest.raises(TypeError):
        _quarl.parse_text("x = 1\n", pre=bad)
    with pytest.raises(TypeError):
        _quarl.parse_text("x = 1\n", post=bad)


def test_parse_text_rejects_non_str_input():
    with pytest.raises(TypeError):
        _quarl.parse_text(b"x = 1")


def test_failed_parse_lists_every_diagnostic_in_order():
    with pytest.raises(_quarl.Error) as info:
        _quarl.parse_text("%\nx = 1\nx = 2\n")
    error = info.value
    assert isinstance(error, RuntimeError)
    assert [(m.line, m.column, m.message) for m in error.messages] == [
        (1, 1, "unexpected character '%'"),
        (3, 1, "duplicate field 'x': use ':=' to override"),
    ]
    assert str(error) == "unexpected character '%'\nduplicate field 'x': use ':=' to override"


@pytest.mark.parametrize(
    "text, message, line, column",
    [
        ("x", "syntax error, unexpected end of file, expecting = or :=", 1, 1),
        ("[a]\nx=1\n", "syntax error, unexpected end of file", 2, 4),
        ("[]", "syntax error, unexpected [], expecting end of file", 1, 1),
        ("x = '1;'", 'syntax error, unexpected "\'", expecting integer or floating-point number or array element '
         "or brace expression", 1, 8),
        ("[a b]", "syntax error, unexpected section path, expecting ']'", 1, 4),
    ],
)
def test_syntax_errors(text, message, line, column):
    with pytest.raises(_quarl.Error) as info:
        _quarl.parse_text(text)
    entry = info.value.messages[0]
    assert (entry.message, entry.line, entry.column, entry.filename) == (message, line, column, pathlib.Path(""))
    assert [note.message for note in info.value.messages[1:]] == (["note: section 'a' opened here"] if text == "[a]\nx=1\n" else [])


@pytest.mark.parametrize("as_type", [str, os.fsencode, pathlib.Path])
def test_parse_file_accepts_str_bytes_and_pathlike(files, as_type):
    path = files("in.i", "[Mesh]\n  nx = 10\n[]\n")
    root = _quarl.parse_file(as_type(str(path)))
    assert type(root) is _quarl.Root
    assert root.find("Mesh/nx").raw_val() == "10"
    assert root.find("Mesh/nx").filename == path


def test_parse_file_with_pre_and_post(files):
    path = files("in.i", "[a]\n  x = 1\n[]\n")
    root = _quarl.parse_file(path, pre=["p = 0"], post=["a/x := 5"])
    assert root.find("a/x").raw_val() == "5"
    assert root.find("p").line() == 1


def test_parse_file_of_a_missing_file(tmp_path):
    missing = tmp_path / "missing.i"
    with pytest.raises(_quarl.Error) as info:
        _quarl.parse_file(missing)
    assert str(info.value) == f"cannot open file '{missing}'"
    assert info.value.messages[0].line == 0


def test_parse_file_of_a_directory(tmp_path):
    with pytest.raises(_quarl.Error) as info:
        _quarl.parse_file(tmp_path)
    assert str(info.value) == f"cannot read file '{tmp_path}'"


def test_includes(files):
    files("sub/inc.i", "b = 2\n")
    main = files("main.i", "a = 1\n!include sub/inc.i\n")
    root = _quarl.parse_file(main)
    assert root.render() == "a = 1\nb = 2\n"


def test_overrides_reach_into_included_files(files):
    files("plate.i", "[Materials]\n  [steel]\n    density = 7850\n  []\n[]\nx = 1\n")
    study = files("study.i", "!include plate.i\nx := 2\n")
    root = _quarl.parse_file(study, post=["Materials/steel/density := 1"])
    assert (root.param_int("x"), root.param_int("Materials/steel/density")) == (2, 1)
    assert len(root.children(_quarl.NodeType.Section)) == 1
    files("study.i", "!include plate.i\nx = 2\n")
    with pytest.raises(_quarl.Error) as info:
        _quarl.parse_file(study)
    duplicate, note = info.value.messages
    assert (duplicate.line, duplicate.message) == (2, "duplicate field 'x': use ':=' to override")
    assert (note.filename, note.line, note.column, note.message) == (
        study.parent / "plate.i", 6, 1, "note: 'x' was first assigned here")


def test_missing_include_is_located(files):
    main = files("main.i", "a = 1\n!include nope.i\n")
    with pytest.raises(_quarl.Error) as info:
        _quarl.parse_file(main)
    [entry] = info.value.messages
    assert (entry.line, entry.column, entry.message) == (2, 1, "cannot open include file 'nope.i'")
    assert str(info.value) == f"{main}:2:1: cannot open include file 'nope.i'"


def test_include_cycle_is_an_error(files):
    main = files("a.i", "!include b.i\n")
    b = files("b.i", "!include a.i\n")
    with pytest.raises(_quarl.Error) as info:
        _quarl.parse_file(main)
    assert str(info.value) == f"{b}:1:1: include cycle: {main} -> {b} -> {main}"


def test_parse_text_include_resolves_in_working_directory(files, tmp_path, monkeypatch):
    files("inc.i", "v = 1\n")
    monkeypatch.chdir(tmp_path)
    root = _quarl.parse_text("!include inc.i\n")
    assert root.find("v").raw_val() == "1"


def test_undecodable_bytes_in_diagnostics_are_escaped(files):
    """A Latin-1 file: the diagnostic quotes a byte that is not UTF-8, and still reaches the user."""
    path = files("latin1.i", b"x = 1\n\xe9\n")
    with pytest.raises(_quarl.Error) as info:
        _quarl.parse_file(path)
    assert str(info.value) == f"{path}:2:1: unexpected character '\\xe9'"
    [entry] = info.value.messages
    assert entry.message == "unexpected character '\\xe9'"


def test_raw_bytes_in_values_survive_a_parse(files):
    path = files("latin1.i", b"name = caf\xe9\n")
    root = _quarl.parse_file(path)
    with pytest.raises(UnicodeDecodeError):
        root.find("name").raw_val()


def test_deeply_nested_document():
    depth = 100_000
    text = "[s]\n" * depth + "x = 1\n" + "[]\n" * depth
    root = _quarl.parse_text(text)
    node = root.find("/".join(["s"] * depth) + "/x")
    assert node.raw_val() == "1"


def test_shipped_example_parses_with_its_override():
    example = pathlib.Path(__file__).resolve().parents[2] / "examples" / "heat_conduction.i"
    root = _quarl.parse_file(example, post=["Solver/end_time := 2.0"])
    assert root.find("Solver/end_time").raw_val() == "2.0"
    assert root.find("Materials/copper/block").raw_val() == "2"
    assert root.find("Materials/copper/block").filename == example.parent / "materials.i"
    assert root.find("Variables/T/order").raw_val() == "first"


def test_threads_parse_in_parallel_and_get_their_own_results():
    """The parse and check functions run without the GIL: threads must each get their own tree,
    errors and findings, whatever they interleave with."""
    from concurrent.futures import ThreadPoolExecutor

    def work(i):
        text = f"base = {i}\n" + "".join(f"[s{k}]\n  v = {i * 1000 + k}\n  r = ${{base}}\n[]\n" for k in range(200))
        root = _quarl.parse_text(text)
        assert root.param_int("s199/v") == i * 1000 + 199 and root.param_int("s199/r") == i
        try:
            _quarl.parse_text(text + f"dup{i} = 1\ndup{i} = 2\n")
            raise AssertionError("parsed")
        except _quarl.Error as error:
            assert f"duplicate field 'dup{i}'" in str(error)
        findings = _quarl.check_text(text + f"x{i} := 1\n")
        assert findings[0].severity == "warning" and f"x{i}" in findings[0].message
        return i

    with ThreadPoolExecutor(max_workers=4) as pool:
        assert sorted(pool.map(work, range(40))) == list(range(40))
