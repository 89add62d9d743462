"""The tool at a shell: completion scripts for bash, zsh and fish and man pages, all made from the
tool's help texts, so that what they offer is what the commands accept."""

import os
import pathlib
import re
import shutil
import subprocess

import pytest

TOOL = pathlib.Path(os.environ.get("QUARL_TOOL", pathlib.Path(__file__).parents[2] / "build" / "tools" / "quarl"))

if not TOOL.exists():
    pytest.skip(f"the quarl tool is not built ({TOOL})", allow_module_level=True)


def run(*args, cwd=None):
    return subprocess.run([str(TOOL), *map(str, args)], capture_output=True, text=True, cwd=cwd)


def commands():
    listed = run("--help").stdout.split("commands:\n")[1].split("\n\n")[0]
    return [line.split()[0] for line in listed.splitlines()]


def bash_complete(*words):
    """What the bash script offers for the command line `words` (the last one being completed)."""
    script = run("completion", "bash").stdout
    line = " ".join(f"'{w}'" for w in words)
    program = f'{script}\nCOMP_WORDS=(quarl {line}); COMP_CWORD={len(words)}; _quarl; printf "%s\\n" "${{COMPREPLY[@]}}"'
    return subprocess.run(["bash", "-c", program], capture_output=True, text=True).stdout.split()


def test_bash_completes_commands_then_their_options():
    assert {"check", "add", "remove", "rename", "completion", "man"} <= set(bash_complete(""))
    assert bash_complete("check", "--f") == ["--format"]
    assert bash_complete("fmt", "--no") == ["--no-align", "--no-config"]


def test_every_completed_option_is_one_its_command_accepts(tmp_path):
    for command in commands():
        for option in bash_complete(command, "--"):
            found = run(command, option, cwd=tmp_path)
            assert "unknown option" not in found.stderr, (command, option)


@pytest.mark.parametrize("shell, check", [("zsh", ["zsh", "-n"]), ("fish", ["fish", "--no-execute"])])
def test_zsh_and_fish_scripts_parse_and_list_every_command(tmp_path, shell, check):
    script = run("completion", shell).stdout
    for command in commands():
        assert re.search(rf"\b{re.escape(command)}\b", script), command
    if shutil.which(check[0]) is None:
        pytest.skip(f"{check[0]} is not installed")
    (tmp_path / "script").write_text(script)
    assert subprocess.run([*check, tmp_path / "script"], capture_output=True).returncode == 0


def test_unknown_shell_is_a_usage_error():
    assert run("completion", "tcsh").returncode == 2


def test_man_pages_render_and_say_what_help_says(tmp_path):
    assert run("man", "--out", tmp_path).returncode == 0
    pages = sorted(p.name for p in tmp_path.iterdir())
    assert pages == sorted(["quarl.1"] + [f"quarl-{c}.1" for c in commands()])
    if shutil.which("groff") is None:
        pytest.skip("groff is not installed")
    # groff is not ours: the sanitizer runtime that a test run may preload reports faults of its own.
    groff_env = {name: value for name, value in os.environ.items() if name != "LD_PRELOAD"}
    shown = subprocess.run(["groff", "-man", "-Tutf8", "-ww", tmp_path / "quarl-set.1"], capture_output=True,
                           text=True, env={**groff_env, "GROFF_NO_SGR": "1"})
    assert shown.stderr == ""
    text = re.sub(r"\s+", " ", re.sub(".\b", "", shown.stdout))
    assert "quarl-set - change values in place" in text
    assert "--retype let a value change its kind" in text
    assert run("man", "check").stdout == (tmp_path / "quarl-check.1").read_text()
