"""Writing files in place (set, fmt, SourceDocument.write, sweep) as an editor does: through links, keeping
owner and mode, refusing what is not a regular file, taking turns with other writers without losing
their edits, and every file of an edit written or none."""

import os
import pathlib
import stat
import subprocess

import pytest

import quarl

TOOL = pathlib.Path(os.environ.get("QUARL_TOOL", pathlib.Path(__file__).parents[2] / "build" / "tools" / "quarl"))

if not TOOL.exists():
    pytest.skip(f"the quarl tool is not built ({TOOL})", allow_module_level=True)


def run(*args, cwd=None):
    return subprocess.run([str(TOOL), *map(str, args)], capture_output=True, text=True, cwd=cwd, timeout=60)


@pytest.mark.posix
@pytest.mark.parametrize(
    "command, written", [(["set", "link.i", "a", "2"], "a  =  2\n"), (["fmt", "link.i"], "a = 1\n")]
)
def test_writes_through_a_link_to_its_target(tmp_path, command, written):
    (tmp_path / "real.i").write_text("a  =  1\n")
    (tmp_path / "link.i").symlink_to("real.i")
    assert run(*command, cwd=tmp_path).returncode == 0
    assert (tmp_path / "link.i").is_symlink()
    assert (tmp_path / "real.i").read_text() == written


@pytest.mark.posix
def test_source_document_writes_an_included_file_through_its_link(tmp_path):
    (tmp_path / "shared").mkdir()
    (tmp_path / "shared" / "inc.i").write_text("b = 1\n")
    (tmp_path / "inc.i").symlink_to("shared/inc.i")
    (tmp_path / "main.i").write_text("!include inc.i\n")
    document = quarl.open_source(tmp_path / "main.i")
    document.set("b", 5)
    document.write()
    assert (tmp_path / "inc.i").is_symlink()
    assert (tmp_path / "shared" / "inc.i").read_text() == "b = 5\n"


@pytest.mark.posix
def test_keeps_mode_and_owner(tmp_path):
    path = tmp_path / "run.i"
    path.write_text("a = 1\n")
    os.chmod(path, 0o640 | stat.S_ISGID)
    owner = (os.getuid(), os.getgid())
    if os.geteuid() == 0:
        owner = (65534, 65534)
        os.chown(path, *owner)
    assert run("set", path, "a", "2").returncode == 0
    info = path.stat()
    assert path.read_text() == "a = 2\n"
    assert stat.S_IMODE(info.st_mode) == 0o640 | stat.S_ISGID
    assert (info.st_uid, info.st_gid) == owner


@pytest.mark.posix
@pytest.mark.parametrize("command", [["set", "pipe.i", "a", "1"], ["fmt", "pipe.i"]])
def test_refuses_what_is_not_a_regular_file(tmp_path, command):
    os.mkfifo(tmp_path / "pipe.i")
    found = run(*command, cwd=tmp_path)
    assert found.returncode != 0
    assert "not a regular file" in found.stderr
    assert stat.S_ISFIFO((tmp_path / "pipe.i").stat().st_mode)


def test_parallel_sets_of_distinct_values_all_succeed_and_all_are_kept(tmp_path):
    path = tmp_path / "many.i"
    path.write_text("".join(f"p{i} = 0\n" for i in range(50)))
    runs = [subprocess.Popen([str(TOOL), "set", str(path), f"p{i}", str(i + 1)], stderr=subprocess.PIPE, text=True)
            for i in range(50)]
    failures = [(r.wait(), r.stderr.read()) for r in runs]
    assert [f for f in failures if f[0] != 0] == []
    assert path.read_text() == "".join(f"p{i} = {i + 1}\n" for i in range(50))
    assert [p.name for p in tmp_path.iterdir()] == ["many.i"]  # no temporary file left


def test_edits_are_carried_over_to_a_file_changed_since_it_was_read(tmp_path):
    path = tmp_path / "run.i"
    path.write_text("a = 1\nb = 2\n")
    document = quarl.open_source(path)
    document.set("a", 5)
    with open(path, "a") as other_writer:
        other_writer.write("c = 3\n")
    document.write()
    assert path.read_text() == "a = 5\nb = 2\nc = 3\n"
    assert document.text() == b"a = 5\nb = 2\nc = 3\n"


def test_a_buffer_is_saved_as_it_stands(tmp_path):
    path = tmp_path / "run.i"
    path.write_text("a = 1\nb = 2\n")
    document = quarl.open_source(path, b"a = 1\nb = 3\n")  # an editor's unsaved buffer
    document.set("a", 5)
    document.write()
    assert path.read_text() == "a = 5\nb = 3\n"


def replace_by_fifo(path):
    path.unlink()
    os.mkfifo(path)


@pytest.mark.parametrize(
    "spoil, message",
    [
        (lambda path: path.write_text("b = 7\n"), r"inc\.i' changed since it was read \(line 1"),
        (replace_by_fifo, "not a regular file"),
    ],
    ids=["line-changed-meanwhile", "now-a-fifo"],
)
def test_an_edit_over_two_files_writes_neither_when_one_cannot_be_written(tmp_path, spoil, message):
    (tmp_path / "main.i").write_text("a = 1\n!include inc.i\n")
    (tmp_path / "inc.i").write_text("b = 1\n")
    document = quarl.open_source(tmp_path / "main.i")
    document.set("a", 2)
    document.set("b", 2)
    spoil(tmp_path / "inc.i")
    with pytest.raises(quarl.Error, match=message):
        document.write()
    assert (tmp_path / "main.i").read_text() == "a = 1\n!include inc.i\n"


@pytest.mark.parametrize("length", [248, 255])
def test_files_of_the_longest_names_are_written(tmp_path, length):
    path = tmp_path / ("n" * (length - 2) + ".i")
    path.write_text("a  =  1\n")
    assert run("set", path, "a", "2").returncode == 0
    assert run("fmt", path).returncode == 0
    assert path.read_text() == "a = 2\n"


@pytest.mark.posix
def test_fmt_of_a_removed_working_directory_is_an_error(tmp_path):
    gone = tmp_path / "gone"
    gone.mkdir()
    found = subprocess.run(f"cd {gone} && rmdir {gone} && exec {TOOL} fmt .", shell=True, capture_output=True,
                           text=True)
    assert found.returncode == 2
    assert "cannot list '.'" in found.stderr
