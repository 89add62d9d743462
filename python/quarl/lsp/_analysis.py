"""One open document as the library reads it, with positions converted at the edge."""

import os
import pathlib
from typing import Dict, Mapping, Optional, Set, Tuple

from lsprotocol import types
from pygls import uris

import quarl

from ._positions import TextPositions


class Analysis:
    """The source document of one editor buffer, kept while the buffer is open: its includes are read
    from the texts of ``overlays`` (the other open buffers, by path), else from their files. A change
    reads again only the files whose text changed (``update``). The server changes an analysis in
    its worker thread and reads it in its event loop, never both at once."""

    def __init__(self, uri: str, text: bytes, include_limit: int, overlays: Optional[Mapping[str, bytes]] = None) -> None:
        self.uri = uri
        path = uris.to_fs_path(uri)
        self.path: Optional[pathlib.Path] = pathlib.Path(path) if path else None
        self.document: Optional[quarl.SourceDocument] = None
        self._read(text, include_limit, overlays or {})

    def _read(self, text: bytes, include_limit: int, overlays: Mapping[str, bytes]) -> None:
        """Reads the buffer and every file it includes afresh."""
        self._forget(text)
        # Includes are read only from regular files of at most this many bytes: a line naming a
        # device, a FIFO or the server's own standard input must not block it or fill its memory.
        self.include_limit = include_limit
        try:
            self.document = (
                quarl.open_source(self.path, text, include_limit, overlays=overlays)
                if self.path
                else quarl.source_from_text(text, include_limit)
            )
        except quarl.Error:
            self.document = None
        self._included = self._included_files()

    def update(self, text: bytes, include_limit: int, overlays: Mapping[str, bytes], afresh: bool = False) -> None:
        """The buffer now holds ``text`` and the other open buffers ``overlays``: the files of the
        document whose text changed are read again, the others kept. With ``afresh`` (files on disk may
        have changed, a buffer closed) every file is read again."""
        document = self.document
        if afresh or document is None or self.path is None or include_limit != self.include_limit:
            self._read(text, include_limit, overlays)
            return
        self._forget(self.text)
        try:
            if text != self.text:
                document.update_text(self.path, text)
            self.text = text
            # Included files whose buffer is open read that buffer; an include line just written may
            # name one, which the document then read from disk.
            buffers = {os.path.realpath(path): buffer for path, buffer in overlays.items()}
            for file in document.files()[1:]:
                buffer = buffers.get(os.path.realpath(file))
                if buffer is not None and buffer != document.text(file):
                    document.update_text(file, buffer)
        except quarl.Error:
            self._read(text, include_limit, overlays)
            return
        self._included = self._included_files()

    def _forget(self, text: bytes) -> None:
        """Drops what was computed from the texts before a change."""
        self.text = text
        self._positions: Dict[str, TextPositions] = {}

    def _included_files(self) -> Set[str]:
        files = self.document.files()[1:] if self.document is not None else []
        return {os.path.realpath(file) for file in files}

    def includes(self, path: str) -> bool:
        """Whether the file ``path`` is one that the buffer includes (however the paths are written);
        known without the document, so that it can be asked while the document changes."""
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
