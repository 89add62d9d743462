"""The tools' configuration file (quarl.toml, or [tool.quarl] of pyproject.toml) for a buffer, as the
quarl command reads it: the server asks the command (``quarl config FILE``), so that the file is read
in one place and means the same to the editor, the command line and the pre-commit hooks."""

import json
import logging
import os
import pathlib
import shutil
import subprocess
import sysconfig
import time
from typing import Any, Dict, Optional, Tuple

import quarl

# An answer is taken again after this long, or at once when its configuration file changed.
_FRESH_SECONDS = 5.0
_cache: Dict[str, Tuple[float, Optional[int], Dict[str, Any]]] = {}
_told_missing = False


def _tool() -> Optional[str]:
    """The quarl command: $QUARL_TOOL, else the one installed with this package, else one on PATH."""
    named = os.environ.get("QUARL_TOOL")
    if named:
        return named
    name = "quarl.exe" if os.name == "nt" else "quarl"
    for scheme in (sysconfig.get_default_scheme(), f"{os.name}_user"):
        try:
            candidate = pathlib.Path(sysconfig.get_path("scripts", scheme)) / name
        except KeyError:
            continue
        if candidate.is_file():
            return str(candidate)
    return shutil.which("quarl")


def _stamp(file: Optional[str]) -> Optional[int]:
    try:
        return os.stat(file).st_mtime_ns if file else None
    except OSError:
        return None


def configuration_for(path: Optional[pathlib.Path]) -> Dict[str, Any]:
    """The configuration that applies to the file ``path`` (to the working directory for a buffer with
    no file), as ``quarl config`` prints it: "indent", "align", "schema", ... (None where unset).
    Empty when the quarl command is not installed. Raises ``quarl.Error`` with the command's message
    when the configuration file holds a mistake."""
    global _told_missing
    key = os.fspath(path) if path is not None else "-"
    cached = _cache.get(key)
    if cached is not None and time.monotonic() - cached[0] < _FRESH_SECONDS and _stamp(cached[2].get("file")) == cached[1]:
        return cached[2]
    tool = _tool()
    if tool is None:
        if not _told_missing:
            logging.getLogger(__name__).warning("quarl-lsp: the quarl command is not installed: no quarl.toml is read")
            _told_missing = True
        # Looked for again only once the answer is stale, not on every change of a buffer.
        _cache[key] = (time.monotonic(), None, {})
        return {}
    try:
        found = subprocess.run([tool, "--color=never", "config", key], capture_output=True, timeout=30)
    except (OSError, subprocess.TimeoutExpired) as error:
        raise quarl.Error(f"cannot ask '{tool}' for the configuration: {error}") from error
    if found.returncode != 0:
        raise quarl.Error(found.stderr.decode("utf-8", "replace").strip())
    answer: Dict[str, Any] = json.loads(found.stdout)
    _cache[key] = (time.monotonic(), _stamp(answer["file"]), answer)
    return answer
