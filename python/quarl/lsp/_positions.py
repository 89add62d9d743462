"""Positions at the edge: the library counts bytes, the protocol counts lines and UTF-16 code units.
The library's line table converts both ways; this module only makes protocol types of its answers."""

from typing import Tuple, Union

from lsprotocol import types

import _quarl


class TextPositions:
    """Converts between byte offsets of one file's text and protocol positions."""

    __slots__ = ("_lines",)

    def __init__(self, lines: Union[bytes, _quarl.LineTable]) -> None:
        self._lines = _quarl.LineTable(lines) if isinstance(lines, bytes) else lines

    def position(self, offset: int) -> types.Position:
        """The position of byte ``offset``."""
        line, character = self._lines.position(max(0, offset))
        return types.Position(line=line, character=character)

    def range(self, span: Tuple[int, int]) -> types.Range:
        """The range of the byte span ``(begin, end)``."""
        return types.Range(start=self.position(span[0]), end=self.position(span[1]))

    def line_column(self, line: int, column: int) -> types.Position:
        """The position of a library location: ``line`` from 1 and ``column`` from 1 in bytes."""
        line, character = self._lines.location(line, column)
        return types.Position(line=line, character=character)

    def offset(self, position: types.Position) -> int:
        """The byte offset of ``position`` (clamped to its line, as the protocol says). Raises
        ``ValueError`` for a line past the end of the text."""
        found = self._lines.offset(position.line, position.character)
        if found is None:
            lines = self._lines.line_count()
            raise ValueError(f"line {position.line} is past the end of the text ({lines} lines)")
        return found

    def line_end(self, line: int) -> types.Position:
        """The position at the end of ``line`` (from 0), before its line ending."""
        line, character = self._lines.line_end(max(0, line))
        return types.Position(line=line, character=character)
