"""One open document as the library reads it, with positions converted at the edge."""

import os
import pathlib
from typing import Dict, Mapping, Optional, Set, Tuple

from lsprotocol import types
from pygls import uris

import quarl

from ._positions import TextPositions


class Analysis:
    """The source document of one editor buffer: its includes are read from the texts of ``overlays``
    (the other open buffers, by path), else from their files."""

    def __init__(self, uri: str, text: bytes, include_limit: int, overlays: Optional[Mapping[str, bytes]] = None) -> None:
        self.uri = uri
        path = uris.to_fs_path(uri)
        self.path: Optional[pathlib.Path] = pathlib.Path(path) if path else None
        self.text = text
        # Includes are read only from regular files of at most this many bytes: a line naming a
        # device, a FIFO or the server's own standard input must not block it or fill its memory.
        self.include_limit = include_limit
        self._positions: Dict[str, TextPositions] = {}
        self._included: Optional[Set[str]] = None
        self.document: Optional[quarl.SourceDocument]
        try:
            self.document = (
                quarl.open_source(self.path, text, include_limit, overlays=overlays or {})
                if self.path
                else quarl.source_from_text(text, include_limit)
            )
        except quarl.Error:
            self.document = None

    def includes(self, path: str) -> bool:
        """Whether the file ``path`` is one that the buffer includes (however the paths are written)."""
        if self._included is None:
            files = self.document.files()[1:] if self.document is not None else []
            self._included = {os.path.realpath(file) for file in files}
        return os.path.realpath(path) in self._included

    def positions(self, file: "Optional[os.PathLike[str]]" = None) -> TextPositions:
        """The position table of the main file, or of the included ``file``."""
        key = os.fspath(file) if file else ""
        if self.path is not None and key == os.fspath(self.path):
            key = ""
        if key not in self._positions:
            if self.document is None:
                self._positions[key] = TextPositions(self.text)
            else:
                self._positions[key] = TextPositions(self.document.line_table(key or None))
        return self._positions[key]

    def offset(self, position: types.Position) -> int:
        """The byte offset of ``position`` in the main file. Raises ``ValueError`` for a line past
        the end of the text."""
        return self.positions().offset(position)

    def location(self, file: "os.PathLike[str]", span: Tuple[int, int]) -> types.Location:
        """The protocol location of ``span`` of ``file``."""
        uri = self.uri if not os.fspath(file) or (self.path and pathlib.Path(file) == self.path) else uris.from_fs_path(os.fspath(file))
        return types.Location(uri=uri or self.uri, range=self.positions(file).range(span))

    def name_at(self, position: types.Position) -> Optional[quarl.NameOccurrence]:
        """The name written at ``position`` of the main file, if any."""
        if self.document is None:
            return None
        return self.document.name_at(self.offset(position))

    def tree(self) -> Optional[quarl.Root]:
        """The effective tree, or None while the files do not parse."""
        if self.document is None:
            return None
        try:
            return self.document.tree()
        except quarl.Error:
            return None
