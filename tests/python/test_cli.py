"""The quarl command-line tool, driven as a user would: exit status, standard output and error."""

import json
import os
import pathlib
import subprocess

import pytest

TOOL = pathlib.Path(os.environ.get("QUARL_TOOL", pathlib.Path(__file__).parents[2] / "build" / "tools" / "quarl"))

if not TOOL.exists():
    pytest.skip(f"the quarl tool is not built ({TOOL})", allow_module_level=True)

MAIN = """\
# run settings
n = 4
scale = 2.5
name = 'heat run'
on = true
ids = '1 2 3'
grid = '1 2; 3 4'
label = size${n}
[Mesh]
  nx = ${n}
  !include mesh_extra.i
[]
"""

MESH_EXTRA = "ny = 8\n"


@pytest.fixture
def files(tmp_path):
    (tmp_path / "main.i").write_text(MAIN)
    (tmp_path / "mesh_extra.i").write_text(MESH_EXTRA)
    (tmp_path / "broken.i").write_text("x = 1\nx = 2\n%\n")
    (tmp_path / "badref.i").write_text("a = ${missing}\n")
    return tmp_path


def run(*args, cwd=None, stdin=None):
    result = subprocess.run([str(TOOL), *map(str, args)], cwd=cwd, input=stdin, capture_output=True)
    return result.returncode, result.stdout.decode("utf-8", "replace"), result.stderr.decode("utf-8", "replace")


@pytest.mark.parametrize(
    "args, status, out",
    [
        (["get", "main.i", "n", "--type", "int"], 0, "4\n"),
        (["get", "main.i", "scale", "--type", "float"], 0, "2.5\n"),
        (["get", "main.i", "name"], 0, "heat run\n"),
        (["get", "main.i", "on", "--type", "bool"], 0, "true\n"),
        (["get", "main.i", "ids", "--type", "list-int"], 0, "1\n2\n3\n"),
        (["get", "main.i", "grid", "--type", "rows-float"], 0, "1.0 2.0\n3.0 4.0\n"),
        (["get", "main.i", "n", "--type", "float"], 0, "4.0\n"),
        (["get", "main.i", "label"], 0, "size4\n"),
        (["get", "main.i", "Mesh/nx", "--type=int"], 0, "4\n"),
        (["get", "main.i", "Mesh/ny", "--type", "int"], 0, "8\n"),
        (["get", "main.i", "missing", "--default", "7", "--type", "int"], 0, "7\n"),
        (["get", "main.i", "n", "--post", "n := 9", "--type", "int"], 0, "9\n"),
        (["get", "main.i", "n", "Mesh/ny", "name"], 0, "4\n8\nheat run\n"),
        (["get", "main.i", "ids", "n", "--type", "list-int", "--json"], 0, '{\n  "ids": [1, 2, 3],\n  "n": [4]\n}\n'),
        (["get", "main.i", "grid", "scale", "--type", "rows-float", "--json"], 0,
         '{\n  "grid": [[1, 2], [3, 4]],\n  "scale": [[2.5]]\n}\n'),
        (["get", "main.i", "name", "on", "--json"], 0, '{\n  "name": "heat run",\n  "on": "true"\n}\n'),
        (["get", "main.i", "n", "missing", "--json"], 1, ""),
        (["get", "main.i", "missing"], 1, ""),
        (["get", "main.i", "name", "--type", "int"], 1, ""),
        (["get", "main.i", "n", "--type", "complex"], 2, ""),
        (["get", "main.i"], 2, ""),
        (["check", "main.i"], 0, ""),
        (["check", "broken.i"], 1, ""),
        (["check", "badref.i"], 1, ""),
        (["check", "main.i", "nothere.i"], 2, ""),
        (["check", "main.i", "--bogus"], 2, ""),
        (["check"], 2, ""),
        (["frobnicate"], 2, ""),
        ([], 2, ""),
    ],
)
def test_exit_status_and_output(files, args, status, out):
    code, stdout, stderr = run(*args, cwd=files)
    assert code == status, stderr
    assert stdout == out
    if status == 2:
        assert len(stderr.splitlines()) == 1


def test_check_reports_every_diagnostic_with_context(files):
    code, _, stderr = run("check", "broken.i", "--context", cwd=files)
    assert code == 1
    assert stderr.splitlines() == [
        "broken.i:3:1: unexpected character '%'",
        "  %",
        "  ^",
        "broken.i:2:1: duplicate field 'x': use ':=' to override",
        "  x = 2",
        "  ^",
    ]
    code, _, stderr = run("check", "badref.i", cwd=files)
    assert stderr == "badref.i:1:5: brace expression: no parameter 'missing' found in tree\n"


def test_messages_show_control_bytes_of_the_input_escaped(tmp_path):
    # A hostile file must not reach the terminal with its escape sequences, bells or NULs.
    (tmp_path / "evil.i").write_bytes(b"x = ${y\x1b[2J\x00}\x07\n")
    code, _, stderr = run("check", "evil.i", "--context", cwd=tmp_path)
    assert code == 1
    assert stderr.splitlines() == [
        r"evil.i:1:5: brace expression: no parameter 'y\x1b[2J\x00' found in tree",
        r"  x = ${y\x1b[2J\x00}\x07",
        "      ^",
    ]
    code, _, stderr = run("check", "\x1b]0;title\x07.i", cwd=tmp_path)
    assert code == 2 and stderr == r"quarl: cannot open file '\x1b]0;title\x07.i'" + "\n"


def test_check_reports_duplicates_references_and_warnings_in_one_run(files):
    (files / "base.i").write_text("x = 1\ny = ${xx}\n[Solver]\n  end_time = 1\n[]\n")
    (files / "study.i").write_text("!include base.i\nx = 2\nz = ${env QUARL_NOT_SET}\nSolver/end_tme := 3\n")
    code, _, stderr = run("check", "study.i", cwd=files)
    assert code == 1
    assert stderr.splitlines() == [
        "study.i:2:1: duplicate field 'x': use ':=' to override",
        "base.i:1:1: note: 'x' was first assigned here",
        "base.i:2:5: brace expression: no parameter 'xx' found in tree",
        "base.i:2:5: note: did you mean 'x'?",
        "study.i:4:1: warning: 'Solver/end_tme' overrides nothing: no such field was set before, so this creates it",
        "study.i:4:1: note: did you mean 'Solver/end_time'?",
        "study.i:3:5: warning: environment variable 'QUARL_NOT_SET' is not set: '${env QUARL_NOT_SET}' reads as "
        "an empty text",
    ]
    # Warnings alone leave the status at 0, unless --strict.
    for strict, status in [([], 0), (["--strict"], 1)]:
        code, _, stderr = run("check", "main.i", "--post", "Mesh/nz := 3", *strict, cwd=files)
        assert (code, stderr.splitlines()[0]) == (
            status,
            "main.i:14:1: warning: 'Mesh/nz' overrides nothing: no such field was set before, so this creates it",
        )
    code, _, stderr = run("check", "-", "--post", "a := 2", cwd=files, stdin=b"a = 1\n")
    assert (code, stderr) == (0, "")
    # Post lines start after every line of the pre lines, one given with a line feed in it too: the
    # main text's last line is no post line.
    code, _, stderr = run("check", "-", "--pre", "x = 1\ny = 2", "--post", "a := 2", "--strict", cwd=files,
                          stdin=b"a = 1\nb = 2")
    assert (code, stderr) == (0, "")


def test_reads_standard_input(files):
    code, stdout, _ = run("get", "-", "a", "--type", "int", cwd=files, stdin=b"a = 5\n")
    assert (code, stdout) == (0, "5\n")
    code, _, stderr = run("check", "-", cwd=files, stdin=b"a = 5\nb\n")
    assert code == 1
    assert stderr == "<stdin>:2:2: syntax error, unexpected end of file, expecting = or :=\n"


def test_render_shows_effective_document_and_origins(files):
    code, stdout, _ = run("render", "main.i", "--post", "Mesh/nx := 6", cwd=files)
    assert code == 0
    assert "[Mesh]\n  ny = 8\n  nx = 6\n[]\n" in stdout
    code, stdout, _ = run("render", "main.i", "--show-origin", "--indent-text", "\t", cwd=files)
    assert "[Mesh]  # main.i:9:1\n\tnx = ${n}  # main.i:10:3\n\tny = 8  # mesh_extra.i:1:1\n[]\n" in stdout


def test_render_origins_name_pre_and_post_lines(files):
    code, stdout, _ = run("render", "main.i", "--show-origin", "--pre", "z = 1", "--pre", "w = 2",
                          "--post", "v = 3", "--post", "n := 5", cwd=files)
    assert code == 0
    assert stdout.startswith("z = 1  # <pre>:1:1\nw = 2  # <pre>:2:1\n# run settings\n")
    assert "scale = 2.5  # main.i:3:1\n" in stdout
    assert "ny = 8  # mesh_extra.i:1:1\n" in stdout
    assert stdout.endswith("v = 3  # <post>:1:1\nn = 5  # <post>:2:1\n")


# A byte-order mark opens the text, not the language: skipped, with positions as if it were not there.
@pytest.mark.parametrize("how", ["file", "stdin", "include", "pre"])
def test_byte_order_mark_is_skipped(tmp_path, how):
    (tmp_path / "marked.i").write_bytes(b"\xef\xbb\xbfx = 1\ny = ${nn}\n")
    (tmp_path / "includer.i").write_text("!include marked.i\n")
    args = {"file": ["marked.i"], "stdin": ["-"], "include": ["includer.i"], "pre": ["marked.i", "--pre", "n = 1"]}[how]
    stdin = (tmp_path / "marked.i").read_bytes() if how == "stdin" else None
    code, _, stderr = run("check", *args, cwd=tmp_path, stdin=stdin)
    assert code == 1
    line = 3 if how == "pre" else 2
    assert f":{line}:5: brace expression: no parameter 'nn' found in tree" in stderr
    assert "unexpected character" not in stderr


def test_render_passes_bytes_through(tmp_path):
    raw = "v = caf\u00e9\nw = '''a\x01\xff\n'''\n".encode("latin-1")
    (tmp_path / "bytes.i").write_bytes(raw)
    result = subprocess.run([str(TOOL), "render", "bytes.i"], cwd=tmp_path, capture_output=True)
    assert result.returncode == 0
    assert result.stdout == raw


def test_json(files):
    code, stdout, _ = run("json", "main.i", cwd=files)
    assert code == 0
    data = json.loads(stdout)
    assert data["n"] == "4" and data["ids"] == "1 2 3" and data["Mesh"] == {"nx": "4", "ny": "8"}
    code, stdout, _ = run("json", "main.i", "--typed", "--compact", cwd=files)
    data = json.loads(stdout)
    assert len(stdout.splitlines()) == 1
    assert (data["n"], data["scale"], data["on"], data["name"]) == (4, 2.5, True, "heat run")
    assert (data["ids"], data["grid"], data["label"]) == ([1, 2, 3], [[1, 2], [3, 4]], "size4")


def test_json_keeps_repeated_names_and_escapes_bytes(tmp_path):
    text = b"[a]\nx = 1\n[]\n[a]\nx = 2\n[]\nc = '''tab\there\x01'''\nd = '''\xff\xfe'''\n"
    (tmp_path / "rep.i").write_bytes(text)
    code, stdout, _ = run("json", "rep.i", cwd=tmp_path)
    assert code == 0
    data = json.loads(stdout)
    assert data["a"] == [{"x": "1"}, {"x": "2"}]
    assert data["c"] == "tab\there\x01"
    assert data["d"] == "\ufffd\ufffd"


def test_help_and_version():
    for args in (["--help"], ["check", "--help"], ["get", "--help"], ["render", "--help"], ["json", "--help"]):
        code, stdout, _ = run(*args)
        assert code == 0 and stdout.startswith("usage: quarl")
    code, stdout, _ = run("--version")
    assert code == 0 and stdout.startswith("quarl ")


# Child processes that could hang get a timeout: a hang fails the test instead of the run.
def run_bounded(args, **kwargs):
    return subprocess.run([str(TOOL), *map(str, args)], capture_output=True, timeout=60, **kwargs)


@pytest.mark.posix
def test_every_input_is_read_once(tmp_path):
    fifo = tmp_path / "pipe.i"
    os.mkfifo(fifo)
    writer = subprocess.Popen(["sh", "-c", f"printf 'x = 1\\n' > '{fifo}'"])
    result = run_bounded(["render", fifo])
    writer.wait(timeout=60)
    assert (result.returncode, result.stdout) == (0, b"x = 1\n")

    result = run_bounded(["check", "/dev/stdin"], input=b"x = 1\nx = 2\n")
    assert result.returncode == 1
    assert result.stderr == b"/dev/stdin:2:1: duplicate field 'x': use ':=' to override\n"

    # An included pipe too: the line a finding shows is the one the check read.
    (tmp_path / "main.i").write_text("!include pipe.i\n")
    writer = subprocess.Popen(["sh", "-c", f"printf 'k = ${{nothing}}\\n' > '{fifo}'"])
    result = run_bounded(["check", "--context", "main.i"], cwd=tmp_path)
    writer.wait(timeout=60)
    assert result.stderr == b"pipe.i:1:5: brace expression: no parameter 'nothing' found in tree\n  k = ${nothing}\n      ^\n"

    read_end, write_end = os.pipe()
    os.write(write_end, b"y = 2\n")
    os.close(write_end)
    try:
        result = run_bounded(["render", f"/dev/fd/{read_end}"], pass_fds=[read_end])
    finally:
        os.close(read_end)
    assert (result.returncode, result.stdout) == (0, b"y = 2\n")


def test_unreadable_standard_input_is_an_error(tmp_path):
    result = subprocess.run(["sh", "-c", f"'{TOOL}' check - <&-"], capture_output=True, timeout=60)
    assert (result.returncode, result.stderr) == (2, b"quarl: cannot read standard input\n")
    directory = os.open(tmp_path, os.O_RDONLY)
    try:
        result = run_bounded(["check", "-"], stdin=directory)
    finally:
        os.close(directory)
    assert (result.returncode, result.stderr) == (2, b"quarl: cannot read standard input\n")


@pytest.mark.parametrize(
    "args", [["render", "main.i"], ["get", "main.i", "n"], ["json", "main.i"], ["--help"], ["check", "--help"]]
)
def test_output_that_cannot_be_written_fails(files, args):
    with open("/dev/full", "wb") as full:
        result = subprocess.run([str(TOOL), *args], cwd=files, stdout=full, stderr=subprocess.PIPE, timeout=60)
    assert (result.returncode, result.stderr) == (2, b"quarl: cannot write standard output\n")
    result = subprocess.run(["sh", "-c", f"'{TOOL}' {' '.join(args)} >&-"], cwd=files, capture_output=True, timeout=60)
    assert (result.returncode, result.stderr) == (2, b"quarl: cannot write standard output\n")


def test_diagnostics_are_listed_up_to_a_limit(tmp_path):
    (tmp_path / "stray.i").write_text("%" * 10_000)
    result = run_bounded(["check", "stray.i"], cwd=tmp_path)
    lines = result.stderr.decode().splitlines()
    assert result.returncode == 1
    assert lines[:2] == ["stray.i:1:1: unexpected character '%'", "stray.i:1:2: unexpected character '%'"]
    assert lines[100:] == ["stray.i: 9900 more diagnostics not listed"]
    (tmp_path / "refs.i").write_text("".join(f"v{i} = ${{nothing}}\n" for i in range(150)))
    result = run_bounded(["check", "refs.i"], cwd=tmp_path)
    lines = result.stderr.decode().splitlines()
    assert lines[99] == "refs.i:100:7: brace expression: no parameter 'nothing' found in tree"
    assert lines[100:] == ["50 more diagnostics not listed"]


@pytest.mark.parametrize(
    "args, status, out",
    [
        # the default is read like a value in the file, so it may refer to the document
        (["get", "main.i", "missing", "--default", "${n}", "--type", "int"], 0, "4\n"),
        # the word after an option that takes a value is that value, even "--help"
        (["get", "main.i", "missing", "--default", "--help"], 0, "--help\n"),
        (["get", "main.i", "n", "--type", "int", "--type", "str"], 2, ""),
        (["render", "main.i", "--indent-text", "a", "--indent-text=b"], 2, ""),
    ],
)
def test_option_values(files, args, status, out):
    code, stdout, stderr = run(*args, cwd=files)
    assert (code, stdout) == (status, out), stderr


def test_json_typed_numbers_follow_the_integer_rule_of_get(tmp_path):
    (tmp_path / "n.i").write_text(
        "hex = 0x10\nbig = 12345678901234567890\nsmall = -42\nreal = 2.5e3\nlist = '1 0x2'\n"
        "whole = 100.0\ntiny = 1.2e-5\nrow = '1 2.0'\n"
    )
    code, stdout, _ = run("json", "n.i", "--typed", cwd=tmp_path)
    assert code == 0
    assert json.loads(stdout) == {
        "hex": "0x10",
        "big": "12345678901234567890",
        "small": -42,
        "real": 2500.0,
        "list": "1 0x2",
        "whole": 100.0,
        "tiny": 1.2e-5,
        "row": [1, 2.0],
    }
    # A number written as a float reads back as one: 100.0 is not the integer 100.
    assert '"whole": 100.0,' in stdout and '"tiny": 1.2e-5,' in stdout and '"row": [1, 2.0]' in stdout
    assert run("get", "n.i", "big", "--type", "int", cwd=tmp_path)[0] == 1


def test_check_of_many_files_prints_in_argument_order(tmp_path):
    """Files are checked on several threads; what is printed follows the arguments."""
    names = []
    for i in range(60):
        (tmp_path / f"f{i}.i").write_text(f"a = 1\nb = ${{missing{i}}}\n" if i % 3 else "a = 1\n")
        names.append(f"f{i}.i")
    names.insert(7, "nothere.i")
    code, _, stderr = run("check", *names, cwd=tmp_path)
    assert code == 2
    expected = [f"f{i}.i:2:5: brace expression: no parameter 'missing{i}' found in tree" for i in range(60) if i % 3]
    lines = stderr.splitlines()
    assert [line for line in lines if "missing" in line] == expected
    assert lines.index("quarl: cannot open file 'nothere.i'") == 4


def test_from_json_prints_a_document_that_reads_back(tmp_path):
    data = {"Mesh": {"nx": 40, "dx": 0.5, "ids": [1, 2, 3]}, "Stage": [{"t": 1.0}, {"t": 2.0}], "name": "heat run"}
    (tmp_path / "in.json").write_text(json.dumps(data))
    code, stdout, _ = run("from-json", "in.json", cwd=tmp_path)
    assert code == 0 and "[Mesh]\n  nx = 40\n  dx = 0.5\n  ids = '1 2 3'\n[]\n" in stdout
    (tmp_path / "out.i").write_text(stdout)
    assert json.loads(run("json", "--typed", "out.i", cwd=tmp_path)[1]) == data
    for text, message in [('{"a": {"b": null}}', "<stdin>: cannot write 'a/b': null"), ("[1]", "not an object"),
                          ("{", "<stdin>:1:2: the text is not JSON: syntax error while parsing object key"),
                          ('{"s": "3E3333",\n "a": 3E3333}',
                           "<stdin>:2:7: the text is not JSON: number overflow parsing '3E3333'\n")]:
        code, stdout, stderr = run("from-json", "-", cwd=tmp_path, stdin=text.encode())
        assert (code, stdout) == (1, "") and message in stderr


def test_from_toml_prints_what_from_json_prints_in_the_order_of_the_file(tmp_path):
    (tmp_path / "in.toml").write_text(
        'name = "heat run"\n[Mesh]\nnx = 40\ndx = 0.5\nids = [1, 2, 3]\n[[Stage]]\nt = 1.0\n[[Stage]]\nt = 2.0\n'
        "[Grid]\nrows = [[1, 2], [3, 4]]\n")
    data = {"name": "heat run", "Mesh": {"nx": 40, "dx": 0.5, "ids": [1, 2, 3]}, "Stage": [{"t": 1.0}, {"t": 2.0}],
            "Grid": {"rows": [[1, 2], [3, 4]]}}
    (tmp_path / "in.json").write_text(json.dumps(data))
    code, stdout, _ = run("from-toml", "in.toml", cwd=tmp_path)
    assert code == 0 and stdout == run("from-json", "in.json", cwd=tmp_path)[1]
    for text, message in [("[a]\nwhen = 1979-05-27\n", "<stdin>: cannot write 'a/when': a date or time"),
                          ("a = [\"x\", \"y\"]\n", "cannot write 'a'"), ("a = = 1\n", "<stdin>:1:5: ")]:
        code, stdout, stderr = run("from-toml", "-", cwd=tmp_path, stdin=text.encode())
        assert (code, stdout) == (1, "") and message in stderr
