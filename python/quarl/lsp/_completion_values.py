"""Completion of values and of paths: after "=" the values the schema allows for the field (its enum
or const, true and false for a boolean, a number's bounds in the detail); inside ${ the paths that
start with what is typed; on a ":=" line the paths of the effective tree that such a line can
override. Paths come from the document's own tree, a bounded number at a time."""

import json
import re
from typing import Any, Dict, List, Optional, Tuple

from lsprotocol import types

import _quarl

from ._analysis import Analysis
from ._outline import _block_at

# A line up to the cursor: its name and operator when the cursor stands after them.
_AFTER_OPERATOR = re.compile(rb"^[ \t]*(?P<name>[^\s=:#\[]+)[ \t]*(?P<op>=|:=|:override=)[ \t]*(?P<typed>[^\s]*)$")
# A line whose name is being written and which overrides (its operator follows the cursor).
_OVERRIDE_NAME = re.compile(rb"^[ \t]*(?P<typed>[^\s=:#\[]*)$")
_OVERRIDE_REST = re.compile(rb"^[^\s=:#]*[ \t]*(:=|:override=)")


def completion(
    analysis: Analysis, position: types.Position, schema: Optional[_quarl.Schema]
) -> Optional[types.CompletionList]:
    """The values or paths offered at ``position``, marked incomplete when more paths than one answer
    offers start with what is typed (the client asks again as more is typed); None where none
    belongs (the start of a name), which the completion of names answers."""
    items = _offered(analysis, position, schema)
    if items is None:
        return None
    return types.CompletionList(is_incomplete=len(items) >= _PATH_LIMIT, items=items)


def _offered(
    analysis: Analysis, position: types.Position, schema: Optional[_quarl.Schema]
) -> Optional[List[types.CompletionItem]]:
    if analysis.document is None:
        return None
    offset = analysis.offset(position)
    line_start = analysis.text.rfind(b"\n", 0, offset) + 1
    line_end = analysis.text.find(b"\n", offset)
    before = analysis.text[line_start:offset]
    after = analysis.text[offset : len(analysis.text) if line_end == -1 else line_end]
    opened = before.rfind(b"${")
    if opened > before.rfind(b"}"):
        return _references(analysis, before[opened + 2 :].decode("utf-8", "replace"))
    value = _AFTER_OPERATOR.match(before)
    if value is not None:
        written = analysis.document.name_at(line_start + value.end("name"))
        if written is not None:
            return _values(analysis, written.path, schema)
        # A line whose value is not written yet does not read: its path is the sections open there
        # and its name.
        block = _block_at(analysis, line_start)
        name = value.group("name").decode("utf-8", "replace").strip("/")
        return _values(analysis, f"{block}/{name}" if block else name, schema)
    name = _OVERRIDE_NAME.match(before)
    if name is not None and _OVERRIDE_REST.match(after) is not None:
        return _override_paths(analysis, line_start, name.group("typed").decode("utf-8", "replace"))
    return None


def _values(analysis: Analysis, path: str, schema: Optional[_quarl.Schema]) -> List[types.CompletionItem]:
    described: Dict[str, Any] = {}
    if schema is not None:
        text = schema.subschema(path)
        described = json.loads(text) if text else {}
    detail = _detail(described)
    offered: List[Any] = []
    if "const" in described:
        offered.append(described["const"])
    offered += [value for value in described.get("enum", []) if value not in offered]
    if not offered and _is_boolean(analysis, path, described):
        offered = [True, False]
    if not offered and "default" in described:
        offered = [described["default"]]
    return [
        types.CompletionItem(
            label=_qel_text(value),
            kind=types.CompletionItemKind.EnumMember if "enum" in described else types.CompletionItemKind.Value,
            detail=detail,
            sort_text=f"{index:04d}",
        )
        for index, value in enumerate(offered)
    ]


def _is_boolean(analysis: Analysis, path: str, described: Dict[str, Any]) -> bool:
    kinds = described.get("type")
    if kinds is not None:
        return kinds == "boolean" or (isinstance(kinds, list) and "boolean" in kinds)
    assert analysis.document is not None
    try:
        found = _quarl.effective_field(analysis.document._source, path)
    except _quarl.Error:
        return False
    return found is not None and found[0] in ("true", "false")


def _detail(described: Dict[str, Any]) -> Optional[str]:
    """The type and bounds the schema gives, as "integer, at least 1, at most 10"."""
    words: List[str] = []
    kinds = described.get("type")
    if isinstance(kinds, str):
        words.append(kinds)
    elif isinstance(kinds, list):
        words.append(" or ".join(str(kind) for kind in kinds))
    for keyword, phrase in (
        ("minimum", "at least"),
        ("exclusiveMinimum", "more than"),
        ("maximum", "at most"),
        ("exclusiveMaximum", "less than"),
    ):
        bound = described.get(keyword)
        if isinstance(bound, (int, float)) and not isinstance(bound, bool):
            words.append(f"{phrase} {bound}")
    if "default" in described:
        words.append(f"default {_qel_text(described['default'])}")
    return ", ".join(words) or None


def _qel_text(value: Any) -> str:
    """``value`` as it is written in a file: strings quoted where they must be."""
    try:
        return _quarl.value_text(value)
    except (_quarl.Error, TypeError):
        return json.dumps(value)


def _override_paths(analysis: Analysis, line_start: int, typed: str) -> List[types.CompletionItem]:
    """The fields below the sections open at the line, as paths from there: a ":=" line overrides
    one of them."""
    block = _block_at(analysis, line_start)
    prefix = f"{block}/" if block else ""
    found = _paths_below(analysis, prefix + typed)
    return [
        types.CompletionItem(label=path[len(prefix) :], kind=types.CompletionItemKind.Field)
        for path, section in found
        if not section
    ]


def _references(analysis: Analysis, typed: str) -> List[types.CompletionItem]:
    """Inside an open ${: the paths that start with what is typed. A command word (${env ...}) takes
    no path."""
    if any(blank in typed for blank in " \t"):
        return []
    return [
        types.CompletionItem(label=path, kind=types.CompletionItemKind.Module if section else types.CompletionItemKind.Field)
        for path, section in _paths_below(analysis, typed)
    ]


# The most paths one answer offers: the client asks again as more is typed.
_PATH_LIMIT = 200


def _paths_below(analysis: Analysis, start: str) -> List[Tuple[str, bool]]:
    """The paths that start with ``start``, looked for only in the section its last slash ends."""
    assert analysis.document is not None
    try:
        return _quarl.paths_below(analysis.document._source, start.rpartition("/")[0], start, _PATH_LIMIT)
    except _quarl.Error:
        return []
