"""Hover, go to definition, find references and rename: each the name under the cursor, asked of the
library's occurrences of the path it names."""

import os
from typing import Dict, List, Optional

from lsprotocol import types
from pygls import uris

import _quarl
import quarl

from ._analysis import Analysis

def hover(
    analysis: Analysis, position: types.Position, schema: Optional[_quarl.Schema] = None
) -> Optional[types.Hover]:
    """What the name under the cursor stands for: its value, type, where it is written and what the
    schema says of it."""
    name = analysis.name_at(position)
    document = analysis.document
    if name is None or document is None:
        return None
    where = analysis.location(name.file, name.span)
    if name.kind == "include":
        text = f"includes `{_target(analysis, name)}`"
        return types.Hover(contents=types.MarkupContent(kind=types.MarkupKind.Markdown, value=text), range=where.range)
    lines = [f"**{name.path}**"]
    effective = document.effective_value(name.path)
    if effective is not None and effective.type == "field":
        lines += _value_lines(effective)
    elif effective is not None:
        lines.append("section")
    for occurrence in document.occurrences(name.path):
        if occurrence.path != name.path or occurrence.kind not in ("field", "override", "section"):
            continue
        line = analysis.positions(occurrence.file).position(occurrence.span[0]).line + 1
        label = {"field": "set at", "override": "overridden at", "section": "section at"}[occurrence.kind]
        lines.append(f"{label} {_shown(analysis, occurrence.file)}:{line}")
    description = schema.description(name.path) if schema is not None else ""
    if description:
        lines.append(description)
    text = "\n\n".join(lines)
    return types.Hover(contents=types.MarkupContent(kind=types.MarkupKind.Markdown, value=text), range=where.range)


def _value_lines(field: _quarl.EffectiveValue) -> List[str]:
    if field.value is None:
        return [f"value fails to read: {field.error}"]
    return [f"```\n{field.value}\n```", f"type: {field.kind}"]


def _shown(analysis: Analysis, file: "os.PathLike[str]") -> str:
    name = os.fspath(file)
    if analysis.path is not None and name:
        try:
            return os.path.relpath(name, analysis.path.parent)
        except ValueError:
            return name
    return name or "<buffer>"


def _target(analysis: Analysis, name: quarl.NameOccurrence) -> str:
    assert analysis.document is not None
    return os.fspath(analysis.document.include_target(name.item))


def definition(analysis: Analysis, position: types.Position) -> Optional[types.Location]:
    """Where the name under the cursor is defined: the line writing the effective value, the included file."""
    name = analysis.name_at(position)
    document = analysis.document
    if name is None or document is None:
        return None
    if name.kind == "include":
        uri = uris.from_fs_path(_target(analysis, name))
        start = types.Position(line=0, character=0)
        return types.Location(uri=uri or analysis.uri, range=types.Range(start=start, end=start))
    found = document.definition(name.path)
    return analysis.location(found.file, found.span) if found is not None else None


def references(analysis: Analysis, position: types.Position, include_declaration: bool) -> List[types.Location]:
    """Every ${...} that looks up the name under the cursor and every override of it (with the lines that
    define it when asked)."""
    name = analysis.name_at(position)
    if name is None or analysis.document is None or name.kind == "include":
        return []
    kinds = ("reference", "override") + (("field", "section") if include_declaration else ())
    return [
        analysis.location(occurrence.file, occurrence.span)
        for occurrence in analysis.document.occurrences(name.path)
        if occurrence.kind in kinds
    ]


def prepare_rename(analysis: Analysis, position: types.Position) -> Optional[types.Range]:
    """The name that a rename at ``position`` would change."""
    name = analysis.name_at(position)
    if name is None or name.kind == "include":
        return None
    return analysis.location(name.file, name.span).range


def rename(analysis: Analysis, position: types.Position, new_name: str) -> Optional[types.WorkspaceEdit]:
    """One workspace edit renaming the name under the cursor everywhere it is written or looked up."""
    name = analysis.name_at(position)
    if name is None or analysis.document is None or name.kind == "include":
        return None
    changes: Dict[str, List[types.TextEdit]] = {}
    for edit in analysis.document.renaming(name.path, new_name):
        location = analysis.location(edit.file, edit.span)
        changes.setdefault(location.uri, []).append(types.TextEdit(range=location.range, new_text=edit.text))
    return types.WorkspaceEdit(changes=changes)
