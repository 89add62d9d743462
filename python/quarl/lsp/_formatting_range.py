"""Range formatting: the lines of a range as ``quarl fmt`` writes them, the rest left as it is."""

import difflib
from typing import List

from lsprotocol import types

from . import _editing
from ._analysis import Analysis


def range_formatting(analysis: Analysis, where: types.Range, options: types.FormattingOptions) -> List[types.TextEdit]:
    """The edits that format the lines from ``where``'s first to its last, as formatting the whole
    buffer would write them (with the configuration file's options). Raises ``quarl.Error`` when the
    text does not parse."""
    old = analysis.text.splitlines(keepends=True)
    new = _editing.formatted(analysis, options).splitlines(keepends=True)
    last = where.end.line - (1 if where.end.character == 0 and where.end.line > where.start.line else 0)
    # Formatting keeps every line that is not blank (it changes blanks within lines and folds blank
    # runs): the range's lines from its first to its last that is not blank are compared with their
    # counterparts alone, found by counting.
    old_first, new_first = where.start.line, 0
    if _written(old) == _written(new):
        while old_first <= last and old_first < len(old) and not old[old_first].strip():
            old_first += 1
        while last >= old_first and last < len(old) and not old[last].strip():
            last -= 1
        skipped = _written(old[:old_first])
        new_first = _after_written(new, skipped)
        while new_first < len(new) and not new[new_first].strip():
            new_first += 1
        new_last = _after_written(new, skipped + _written(old[old_first : last + 1]))
        old, new = old[: last + 1], new[:new_last]
    edits: List[types.TextEdit] = []
    matcher = difflib.SequenceMatcher(None, old[old_first:], new[new_first:], autojunk=False)
    for tag, old_begin, old_end, new_begin, new_end in matcher.get_opcodes():
        old_begin, old_end = old_begin + old_first, old_end + old_first
        # A change is taken when it lies within the range: one that reaches out of it is left whole.
        if tag == "equal" or old_begin < old_first or max(old_end - 1, old_begin) > last:
            continue
        edits.append(
            types.TextEdit(
                range=types.Range(
                    start=types.Position(line=old_begin, character=0), end=types.Position(line=old_end, character=0)
                ),
                new_text=b"".join(new[new_first + new_begin : new_first + new_end]).decode("utf-8", "surrogateescape"),
            )
        )
    return edits


def _written(lines: List[bytes]) -> int:
    return sum(1 for line in lines if line.strip())


def _after_written(lines: List[bytes], count: int) -> int:
    """The index of the line after the ``count``-th line that is not blank (0 for none)."""
    if count == 0:
        return 0
    for index, line in enumerate(lines):
        if line.strip():
            count -= 1
            if count == 0:
                return index + 1
    return len(lines)
