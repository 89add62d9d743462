"""The language server in a real editor: headless Neovim's built-in client shows the diagnostic of a
broken reference and goes to a definition in the included file (skipped where nvim is absent)."""

import os
import pathlib
import shutil
import subprocess
import sys

import pytest

NVIM = shutil.which("nvim")


@pytest.mark.skipif(NVIM is None, reason="Neovim (nvim) is not installed")
def test_diagnostic_and_definition_across_an_include(tmp_path: pathlib.Path):
    (tmp_path / "base.i").write_text("[Mesh]\n  nx = 10\n[]\n")
    main = tmp_path / "main.i"
    main.write_text("!include base.i\n[Output]\n  cells = ${Mesh/nx}\n  other = ${Mesh/nz}\n[]\n")
    script = pathlib.Path(__file__).with_name("lsp_neovim.lua")
    environment = dict(os.environ, QUARL_LSP_FILE=str(main), QUARL_LSP_LINE="3", QUARL_LSP_PYTHON=sys.executable)
    run = subprocess.run(
        [NVIM, "--headless", "--clean", "-n", "-c", f"luafile {script}"],
        env=environment,
        capture_output=True,
        text=True,
        timeout=120,
        stdin=subprocess.DEVNULL,
    )
    assert run.returncode == 0, run.stderr + run.stdout
