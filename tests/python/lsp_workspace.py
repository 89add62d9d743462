"""A language-server client started on a workspace of files written for the test."""

from typing import Dict, List

import pytest
from lsprotocol import types
from pygls import uris
from pytest_lsp import LanguageClient


async def start_in_workspace(client: LanguageClient, tmp_path_factory: pytest.TempPathFactory, files: Dict[str, str]) -> None:
    """Writes ``files`` into a new folder, which becomes ``client.root``, and initializes the session there."""
    root = tmp_path_factory.mktemp("workspace")
    for name, text in files.items():
        (root / name).parent.mkdir(parents=True, exist_ok=True)
        (root / name).write_text(text)
    client.root = root
    await client.initialize_session(
        types.InitializeParams(capabilities=types.ClientCapabilities(), root_uri=uris.from_fs_path(str(root)))
    )


def apply(text: str, edits: List[types.TextEdit]) -> str:
    """``text`` with ``edits`` (of one file) made."""
    lines = text.splitlines(keepends=True)
    offsets = [0]
    for line in lines:
        offsets.append(offsets[-1] + len(line))
    for edit in sorted(edits, key=lambda e: (e.range.start.line, e.range.start.character), reverse=True):
        begin = offsets[edit.range.start.line] + edit.range.start.character
        end = offsets[edit.range.end.line] + edit.range.end.character
        text = text[:begin] + edit.new_text + text[end:]
    return text
