"""Inlay hints of what a file means once its includes and overrides are read: after a ${...} value the
value it expands to; on a line overridden later (by a ":=" or by a file that includes this one) the
value that wins and where; on an include line how many parameters it brings and how many of them
override earlier ones."""

import os
import pathlib
from typing import List, Optional, Sequence, Tuple

from lsprotocol import types

import _quarl

from . import _ranges
from ._analysis import Analysis

# A hint longer than this is cut: it stands on the line of the text it explains.
_LONGEST = 60


def inlay_hints(analysis: Analysis, where: types.Range, others: Sequence[Analysis]) -> List[types.InlayHint]:
    """The hints of the lines of ``where``; ``others`` are the other open buffers, whose documents may
    include this one and override its lines."""
    document = analysis.document
    if document is None:
        return []
    begin, end = _ranges.offsets(analysis, where)
    includers = [other for other in others if _includes(other, analysis)]
    positions = analysis.positions()
    hints: List[types.InlayHint] = []
    for index, item in document.items_between(begin, end):
        if item.kind == "field":
            hint = _field_hint(analysis, index, item, includers)
            if hint is not None:
                hints.append(types.InlayHint(position=positions.position(hint[0]), label=hint[1], padding_left=True))
        elif item.kind == "include":
            label = _include_hint(analysis, index)
            if label is not None:
                hints.append(types.InlayHint(position=positions.position(item.name[1]), label=label, padding_left=True))
    return hints


def _field_hint(
    analysis: Analysis, index: int, item: _quarl.SyntaxItem, includers: Sequence[Analysis]
) -> Optional[Tuple[int, str]]:
    """(offset, label) of the hint of a field line, if it has one."""
    assert analysis.document is not None
    written = analysis.document.name_at(item.name[1])
    if written is None:
        return None
    for source, path, file in [(analysis, written.path, None)] + [
        (other, _path_in(other, analysis, index), analysis.path) for other in includers
    ]:
        found = _effective(source, path)
        if found is None:
            continue
        value, origin_file, origin_item, line, op = found
        if _same_file(source, origin_file, file) and origin_item == index:
            if b"${" in analysis.text[item.value[0] : item.value[1]] and value is not None:
                return item.value[1], _shortened(f"= {value}")
            continue
        if op != "=" or not _same_file(source, origin_file, file):
            shown = value if value is not None else "?"
            place = f"line {line}" if _same_file(source, origin_file, file) else f"{_shown(analysis, origin_file)}:{line}"
            return item.value[1], _shortened(f"→ {shown}") + f" ({place})"
    return None


def _include_hint(analysis: Analysis, index: int) -> Optional[str]:
    """"N parameters, K overrides": what the file an include line reads writes."""
    assert analysis.document is not None
    try:
        target = analysis.document.include_target(index)
        items = analysis.document.items(target)
    except _quarl.Error:
        return None
    text = analysis.document.text(target)
    fields = [item for item in items if item.kind == "field"]
    overrides = sum(1 for item in fields if text[item.op[0] : item.op[1]] != b"=")
    label = f"{len(fields)} parameter{'s' if len(fields) != 1 else ''}"
    return f"{label}, {overrides} override{'s' if overrides != 1 else ''}" if overrides else label


def _effective(source: Analysis, path: Optional[str]) -> Optional[Tuple[Optional[str], pathlib.Path, int, int, str]]:
    if path is None or source.document is None:
        return None
    try:
        return _quarl.effective_field(source.document._source, path)
    except _quarl.Error:
        return None  # the files do not parse: there is no effective value to show


def _includes(other: Analysis, analysis: Analysis) -> bool:
    """True when ``other``'s document reads the file of ``analysis`` as it stands in the buffer."""
    if analysis.path is None or other.document is None or other.path == analysis.path:
        return False
    if analysis.path not in other.document.files():
        return False
    return other.document.text(analysis.path) == analysis.text


def _path_in(other: Analysis, analysis: Analysis, index: int) -> Optional[str]:
    """The effective path in ``other``'s document of the field item ``index`` of ``analysis``'s file."""
    assert other.document is not None
    item = other.document.items(analysis.path)[index]
    written = other.document.name_at(item.name[1], analysis.path)
    return written.path if written is not None else None


def _same_file(source: Analysis, origin: pathlib.Path, file: Optional[pathlib.Path]) -> bool:
    """True when ``origin`` (a file of ``source``'s document) is ``file`` (None: its main file)."""
    if file is not None:
        return origin == file
    return origin == source.path if source.path is not None else os.fspath(origin) in ("", ".")


def _shown(analysis: Analysis, file: pathlib.Path) -> str:
    if analysis.path is not None:
        try:
            return os.path.relpath(file, analysis.path.parent)
        except ValueError:
            pass
    return os.fspath(file)


def _shortened(label: str) -> str:
    label = label.replace("\n", "⏎")
    return label if len(label) <= _LONGEST else label[: _LONGEST - 1] + "…"
