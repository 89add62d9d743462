"""Quick fixes for the diagnostics a client sends with a code action request, and quoting a value
that the reader split at a blank. Each fix names the rule of its diagnostic and is a workspace edit
of the lines concerned only, in the file that holds them (an included file too)."""

import json
import os
import re
from typing import Dict, List, Optional, Sequence, Tuple

from lsprotocol import types
from pygls import uris

import _quarl
import quarl

from . import _ranges
from ._analysis import Analysis

_SUGGESTION = re.compile(r"did you mean '([^']*)'\?")
_UNRESOLVED = re.compile(r"no parameter '([^']*)'")
_REQUIRED = re.compile(r"'([^']*)' is required but missing")
# A finding of an included file is shown at its include line, its own place written before it.
_PLACED_ELSEWHERE = re.compile(r"^(?P<file>.+?):(?P<line>\d+):(?P<column>\d+): (?P<message>.*)$", re.DOTALL)
# The placeholder of a required parameter with no default, by the type the schema gives it.
_PLACEHOLDERS = {"integer": 0, "number": 0.0, "boolean": False, "string": ""}


class _Place:
    """The file and byte offset a diagnostic is about: the main file's, or an included file's."""

    def __init__(self, analysis: Analysis, diagnostic: types.Diagnostic) -> None:
        self.message = diagnostic.message
        self.file: Optional[str] = None
        found = _PLACED_ELSEWHERE.match(diagnostic.message)
        if found is not None and analysis.document is not None:
            self.file = found.group("file")
            self.message = found.group("message")
            text = analysis.document.text(self.file)
            line_start = _line_start(text, int(found.group("line")))
            self.offset = line_start + int(found.group("column")) - 1
        else:
            self.offset = analysis.offset(diagnostic.range.start)


def code_actions(
    analysis: Analysis, params: types.CodeActionParams, schema: Optional[_quarl.Schema]
) -> List[types.CodeAction]:
    """The fixes of the diagnostics in ``params.context`` and of the range's lines."""
    if analysis.document is None:
        return []
    actions: List[types.CodeAction] = []
    diagnostics = params.context.diagnostics
    for diagnostic in diagnostics:
        rule = str(diagnostic.code) if diagnostic.code is not None else ""
        fix = _FIXES.get(rule)
        if fix is None:
            continue
        try:
            actions += fix(analysis, _Place(analysis, diagnostic), diagnostic, diagnostics, schema)
        except (quarl.Error, KeyError, ValueError):
            continue  # a fix that cannot be made is not offered
    begin, end = _ranges.offsets(analysis, params.range)
    syntax = [d for d in diagnostics if d.code == "syntax-error"]
    actions += _quote_split_values(analysis, begin, end, syntax)
    return actions


def _action(
    analysis: Analysis,
    title: str,
    rule: str,
    diagnostic: Optional[types.Diagnostic],
    edits: List[Tuple[Optional[str], Tuple[int, int], str]],
    preferred: bool = False,
) -> types.CodeAction:
    """A quick fix of ``edits``, each (file or None for the main file, byte span, new text)."""
    changes: Dict[str, List[types.TextEdit]] = {}
    for file, span, text in edits:
        location = analysis.location(file or "", span)
        changes.setdefault(location.uri, []).append(types.TextEdit(range=location.range, new_text=text))
    return types.CodeAction(
        title=title,
        kind=types.CodeActionKind.QuickFix,
        diagnostics=[diagnostic] if diagnostic is not None else None,
        is_preferred=preferred or None,
        edit=types.WorkspaceEdit(changes=changes),
        data={"rule": rule},
    )


def _item(analysis: Analysis, place: _Place) -> Tuple[int, quarl.SyntaxItem]:
    assert analysis.document is not None
    found = analysis.document.items_between(place.offset, place.offset, place.file)
    if not found:
        raise ValueError("no item there")
    return found[0]


def _text(analysis: Analysis, file: Optional[str]) -> bytes:
    assert analysis.document is not None
    return analysis.text if file is None else analysis.document.text(file)


def _suggestion(diagnostic: types.Diagnostic, place: _Place) -> Optional[str]:
    found = _SUGGESTION.search(place.message)
    return found.group(1) if found else None


def _fix_unresolved(
    analysis: Analysis, place: _Place, diagnostic: types.Diagnostic, diagnostics: Sequence[types.Diagnostic], schema: Optional[_quarl.Schema]
) -> List[types.CodeAction]:
    """Replaces the path of a ${...} that names nothing by the path suggested for it."""
    suggestion = _suggestion(diagnostic, place)
    if suggestion is None:
        return []
    missing = None
    for other in diagnostics:
        found = _UNRESOLVED.search(other.message)
        if found and other.range == diagnostic.range:
            missing = found.group(1)
    index, item = _item(analysis, place)
    text = _text(analysis, place.file)
    if missing is None or item.kind != "field":
        return []
    written = re.compile(rb"\$\{\s*(" + re.escape(missing.encode()) + rb")\s*\}")
    edits = [
        (place.file, (m.start(1), m.end(1)), suggestion)
        for m in written.finditer(text, item.value[0], item.value[1])
    ]
    if not edits:
        return []
    return [_action(analysis, f"Change to '{suggestion}'", "unresolved-reference", diagnostic, edits, preferred=True)]


def _fix_override(
    analysis: Analysis, place: _Place, diagnostic: types.Diagnostic, diagnostics: Sequence[types.Diagnostic], schema: Optional[_quarl.Schema]
) -> List[types.CodeAction]:
    """A ":=" that overrides nothing: the path suggested for it, or the line removed."""
    index, item = _item(analysis, place)
    if item.kind != "field":
        return []
    suggestion = _suggestion(diagnostic, place)
    if suggestion is not None:
        assert analysis.document is not None
        block = analysis.document.block_path(index, place.file)
        relative = suggestion[len(block) + 1 :] if block and suggestion.startswith(block + "/") else suggestion
        edit = (place.file, item.name, relative)
        return [_action(analysis, f"Change to '{relative}'", "override-creates-field", diagnostic, [edit], preferred=True)]
    return [_action(analysis, "Remove the override", "override-creates-field", diagnostic, [(place.file, item.span, "")])]


def _fix_unknown_name(
    analysis: Analysis, place: _Place, diagnostic: types.Diagnostic, diagnostics: Sequence[types.Diagnostic], schema: Optional[_quarl.Schema]
) -> List[types.CodeAction]:
    """A name the schema does not allow: its last component changed to the name suggested."""
    suggestion = _suggestion(diagnostic, place)
    index, item = _item(analysis, place)
    if suggestion is None or item.kind not in ("field", "section_header"):
        return []
    name = _text(analysis, place.file)[item.name[0] : item.name[1]]
    slash = name.rstrip(b"/").rfind(b"/")
    begin = item.name[0] + slash + 1
    end = item.name[0] + len(name.rstrip(b"/"))
    edit = (place.file, (begin, end), suggestion)
    return [_action(analysis, f"Change to '{suggestion}'", "schema-unknown-name", diagnostic, [edit], preferred=True)]


def _fix_duplicate(
    analysis: Analysis, place: _Place, diagnostic: types.Diagnostic, diagnostics: Sequence[types.Diagnostic], schema: Optional[_quarl.Schema]
) -> List[types.CodeAction]:
    """The later of two "=" lines of one name: made an override, or removed."""
    index, item = _item(analysis, place)
    if item.kind != "field" or _text(analysis, place.file)[item.op[0] : item.op[1]] != b"=":
        return []
    return [
        _action(analysis, "Override with ':='", "duplicate-field", diagnostic, [(place.file, item.op, ":=")]),
        _action(analysis, "Remove the duplicate line", "duplicate-field", diagnostic, [(place.file, item.span, "")]),
    ]


def _fix_required(
    analysis: Analysis, place: _Place, diagnostic: types.Diagnostic, diagnostics: Sequence[types.Diagnostic], schema: Optional[_quarl.Schema]
) -> List[types.CodeAction]:
    """A parameter the schema requires: added with its default, else a placeholder of its type."""
    found = _REQUIRED.search(place.message)
    if found is None or schema is None:
        return []
    path = found.group(1)
    text = schema.subschema(path)
    described = json.loads(text) if text else {}
    source = _copy(analysis)
    if described.get("type") == "object" or "properties" in described:
        source.add_section(path)
        title = f"Add section '{path}'"
    else:
        value = described.get("default", _PLACEHOLDERS.get(str(described.get("type")), ""))
        source.add(path, value)
        title = f"Add '{path} = {_quarl.value_text(value)}'"
    return [_action(analysis, title, "schema-required", diagnostic, _changes(analysis, source))]


def _copy(analysis: Analysis) -> quarl.SourceDocument:
    """A document over the same texts, to edit without touching the analysis."""
    limit = analysis.include_limit
    if analysis.path is not None:
        return quarl.open_source(analysis.path, analysis.text, limit)
    return quarl.source_from_text(analysis.text, limit)


def _changes(analysis: Analysis, edited: quarl.SourceDocument) -> List[Tuple[Optional[str], Tuple[int, int], str]]:
    """The edits that turn each file of the analysis into its text in ``edited``: per file the one span
    between what both texts start and end with, so that only the lines concerned change."""
    assert analysis.document is not None
    out: List[Tuple[Optional[str], Tuple[int, int], str]] = []
    main = os.fspath(analysis.path) if analysis.path else None
    for path in edited.files():
        name = os.fspath(path)
        file = None if not name or name == main else name
        old, new = _text(analysis, file), edited.text(path if name else None)
        if old == new:
            continue
        head = 0
        while head < min(len(old), len(new)) and old[head] == new[head]:
            head += 1
        tail = 0
        while tail < min(len(old), len(new)) - head and old[-1 - tail] == new[-1 - tail]:
            tail += 1
        # Whole lines: the edit starts at a line start, so that a client shows one line added.
        head = old.rfind(b"\n", 0, head) + 1
        out.append((file, (head, len(old) - tail), new[head : len(new) - tail].decode("utf-8", "surrogateescape")))
    return out


def _quote_split_values(
    analysis: Analysis, begin: int, end: int, syntax: List[types.Diagnostic]
) -> List[types.CodeAction]:
    """A field whose value the reader ended at a blank, the rest of its line broken: the whole value
    quoted, when that line then reads."""
    assert analysis.document is not None
    items = analysis.document.items_between(begin, end)
    if items:
        last = items[-1][1].span[1]
        items += analysis.document.items_between(last, last)[:1]
    actions: List[types.CodeAction] = []
    for (_, item), (_, after) in zip(items, items[1:]):
        if item.kind != "field" or after.kind != "broken" or item.line_end[0] != item.line_end[1]:
            continue
        line_end = analysis.text.find(b"\n", after.span[0])
        rest_end = len(analysis.text) if line_end == -1 else line_end
        # A comment after the value stays a comment.
        whole = analysis.text[item.value[0] : rest_end].split(b"#", 1)[0].rstrip(b" \t\r")
        try:
            quoted = _quarl.value_text(whole.decode("utf-8"))
            _quarl.parse_text(f"x = {quoted}\n")
        except (UnicodeDecodeError, _quarl.Error):
            continue
        title = f"Quote the value: {quoted}"
        diagnostic = syntax[0] if syntax else None
        actions.append(_action(analysis, title, "syntax-error", diagnostic, [(None, (item.value[0], item.value[0] + len(whole)), quoted)]))
    return actions


_FIXES = {
    "unresolved-reference": _fix_unresolved,
    "override-creates-field": _fix_override,
    "schema-unknown-name": _fix_unknown_name,
    "duplicate-field": _fix_duplicate,
    "schema-required": _fix_required,
}


def _line_start(text: bytes, line: int) -> int:
    """The offset of line ``line`` (from 1) of ``text``."""
    at = 0
    for _ in range(line - 1):
        at = text.find(b"\n", at) + 1
        if at == 0:
            return len(text)
    return at
