"""Positions at the edge: the library counts bytes, the protocol counts lines and UTF-16 code units."""

import bisect
from typing import List, Tuple

from lsprotocol import types


class TextPositions:
    """Converts between byte offsets of one file's text and protocol positions."""

    __slots__ = ("_text", "_starts", "_ascii")

    def __init__(self, text: bytes) -> None:
        self._text = text
        # In ASCII text a byte is one UTF-16 code unit: columns need no decoding.
        self._ascii = text.isascii()
        starts: List[int] = [0]
        at = text.find(b"\n")
        while at != -1:
            starts.append(at + 1)
            at = text.find(b"\n", at + 1)
        self._starts = starts

    def position(self, offset: int) -> types.Position:
        """The position of byte ``offset``."""
        offset = max(0, min(offset, len(self._text)))
        line = bisect.bisect_right(self._starts, offset) - 1
        if self._ascii:
            return types.Position(line=line, character=offset - self._starts[line])
        before = self._text[self._starts[line] : offset].decode("utf-8", "replace")
        return types.Position(line=line, character=len(before.encode("utf-16-le")) // 2)

    def range(self, span: Tuple[int, int]) -> types.Range:
        """The range of the byte span ``(begin, end)``."""
        return types.Range(start=self.position(span[0]), end=self.position(span[1]))

    def line_column(self, line: int, column: int) -> types.Position:
        """The position of a library location: ``line`` from 1 and ``column`` from 1 in bytes."""
        if line < 1 or line > len(self._starts):
            return types.Position(line=max(0, min(line - 1, len(self._starts) - 1)), character=0)
        return self.position(self._starts[line - 1] + max(0, column - 1))

    def offset(self, position: types.Position) -> int:
        """The byte offset of ``position`` (clamped to its line, as the protocol says). Raises
        ``ValueError`` for a line past the end of the text."""
        if position.line >= len(self._starts):
            raise ValueError(f"line {position.line} is past the end of the text ({len(self._starts)} lines)")
        start = self._starts[position.line]
        end = self._starts[position.line + 1] if position.line + 1 < len(self._starts) else len(self._text)
        line = self._text[start:end].decode("utf-8", "replace").encode("utf-16-le")
        prefix = line[: 2 * position.character].decode("utf-16-le", "replace")
        return start + min(len(prefix.encode("utf-8")), end - start)

    def line_end(self, line: int) -> types.Position:
        """The position at the end of ``line`` (from 0), before its line ending."""
        end = self._starts[line + 1] - 1 if line + 1 < len(self._starts) else len(self._text)
        if end > self._starts[min(line, len(self._starts) - 1)] and self._text[end - 1 : end] == b"\r":
            end -= 1
        return self.position(end)
