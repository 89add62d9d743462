"""The editing features in real editors from Debian, each set up as the README shows: headless Neovim's
built-in client (inlay hints, semantic tokens and a quick fix applied to the buffer) and Emacs with
eglot (a quick fix applied through eglot's own code-action command). Each is skipped where the editor
is not installed."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

import pytest

NVIM = shutil.which("nvim")
EMACS = shutil.which("emacs")
HERE = pathlib.Path(__file__).parent
MAIN = "!include base.i\nMesh/nx := 30\nlabel = 'n${Mesh/nx}'\nalpha = 1\nb = ${alpa}\n"


def workspace(folder: pathlib.Path) -> pathlib.Path:
    (folder / "base.i").write_text("[Mesh]\n  nx = 10\n  ny = 20\n[]\n")
    main = folder / "main.i"
    main.write_text(MAIN)
    return main


def readme_block(language: str, holding: str, folder: pathlib.Path) -> pathlib.Path:
    """The README's code block in ``language`` that holds ``holding``, written to a file of ``folder``."""
    readme = (HERE.parents[1] / "README.md").read_text()
    (block,) = [b for b in re.findall(rf"```{language}\n(.*?)```", readme, re.DOTALL) if holding in b]
    # The server as this Python runs it: quarl-lsp is where the package is installed, not in a build tree.
    command = f'"{sys.executable}" "-m" "quarl.lsp"' if language == "elisp" else None
    if command:
        block = block.replace('"quarl-lsp"', command)
    path = folder / f"readme.{'el' if language == 'elisp' else 'lua'}"
    path.write_text(block)
    return path


def run_editor(command: list, main: pathlib.Path) -> subprocess.CompletedProcess:
    environment = dict(
        os.environ,
        QUARL_LSP_FILE=str(main),
        QUARL_LSP_PYTHON=sys.executable,
        QUARL_README_LUA=str(readme_block("lua", "QuarlHints", main.parent)),
        QUARL_README_ELISP=str(readme_block("elisp", "eglot-server-programs", main.parent)),
    )
    return subprocess.run(command, env=environment, capture_output=True, text=True, timeout=180, stdin=subprocess.DEVNULL)


@pytest.mark.skipif(NVIM is None, reason="Neovim (nvim) is not installed")
def test_neovim_hints_tokens_and_quick_fix(tmp_path: pathlib.Path):
    main = workspace(tmp_path)
    run = run_editor([NVIM, "--headless", "--clean", "-n", "-c", f"luafile {HERE / 'lsp_neovim_editing.lua'}"], main)
    assert run.returncode == 0, run.stderr + run.stdout


def eglot_available() -> bool:
    if EMACS is None:
        return False
    probe = subprocess.run([EMACS, "--batch", "--eval", "(require 'eglot)"], capture_output=True, timeout=60)
    return probe.returncode == 0


@pytest.mark.skipif(not eglot_available(), reason="Emacs with eglot is not installed")
def test_emacs_eglot_applies_a_quick_fix(tmp_path: pathlib.Path):
    main = workspace(tmp_path)
    # --batch reads no init file, but Debian's site start, which puts eglot on the load path.
    run = run_editor([EMACS, "--batch", "-l", str(HERE / "lsp_eglot.el")], main)
    assert run.returncode == 0, run.stderr + run.stdout
    assert main.read_text() == MAIN.replace("${alpa}", "${alpha}")
