"""The outline of a file (sections and fields as document symbols), its folding ranges, and completion
of names at the start of a line; all from the file's syntax items."""

from typing import List, Optional, Set, Tuple

from lsprotocol import types

import _quarl
import quarl

from ._analysis import Analysis


def _written(analysis: Analysis, span: Tuple[int, int]) -> str:
    return analysis.text[span[0] : span[1]].decode("utf-8", "replace")


def symbols(analysis: Analysis) -> List[types.DocumentSymbol]:
    """Sections with the fields and sections inside them, as written in the main file."""
    if analysis.document is None:
        return []
    positions = analysis.positions()
    top: List[types.DocumentSymbol] = []
    open_sections: List[types.DocumentSymbol] = []
    for item in analysis.document.items():
        siblings = open_sections[-1].children if open_sections else top
        if item.kind == "section_header":
            symbol = types.DocumentSymbol(
                name=_written(analysis, item.name),
                kind=types.SymbolKind.Namespace,
                range=positions.range(item.span),
                selection_range=positions.range(item.name),
                children=[],
            )
            siblings.append(symbol)
            open_sections.append(symbol)
        elif item.kind == "section_end" and open_sections:
            section = open_sections.pop()
            section.range = types.Range(start=section.range.start, end=positions.position(item.span[0] + 2))
        elif item.kind == "field":
            siblings.append(
                types.DocumentSymbol(
                    name=_written(analysis, item.name),
                    detail=_written(analysis, item.value),
                    kind=types.SymbolKind.Field,
                    range=types.Range(start=positions.position(item.name[0]), end=positions.position(item.value[1])),
                    selection_range=positions.range(item.name),
                )
            )
    return top


def folding_ranges(analysis: Analysis) -> List[types.FoldingRange]:
    """Each section from its header to its end, and each value written over several lines."""
    if analysis.document is None:
        return []
    positions = analysis.positions()
    ranges: List[types.FoldingRange] = []
    headers: List[int] = []
    for item in analysis.document.items():
        if item.kind == "section_header":
            headers.append(positions.position(item.name[0]).line)
        elif item.kind == "section_end" and headers:
            start = headers.pop()
            ranges.append(types.FoldingRange(start_line=start, end_line=positions.position(item.span[0]).line))
        elif item.kind == "field":
            first = positions.position(item.value[0]).line
            last = positions.position(item.value[1]).line
            if last > first:
                ranges.append(types.FoldingRange(start_line=positions.position(item.name[0]).line, end_line=last))
    return ranges


def completion(
    analysis: Analysis,
    position: types.Position,
    others: List[Analysis],
    schema: Optional[_quarl.Schema] = None,
) -> List[types.CompletionItem]:
    """At a name: the names the schema allows in the section, else the names written in the same
    section in this document and in the other open ones. (Values and paths: _completion_values.)"""
    if analysis.document is None:
        return []
    offset = analysis.offset(position)
    line_start = analysis.text.rfind(b"\n", 0, offset) + 1
    before = analysis.text[line_start:offset]
    if before.strip(b" \t") != before.lstrip(b" \t") or b"=" in before:
        return []
    block = _block_at(analysis, line_start)
    allowed = schema.names_at(block) if schema is not None else []
    if allowed:
        return [
            types.CompletionItem(label=name, kind=types.CompletionItemKind.Field, detail=schema.description(
                f"{block}/{name}" if block else name) or None)
            for name in allowed
        ]
    names: Set[str] = set()
    for source in [analysis] + others:
        tree = source.tree()
        sections = (tree.nodes_at(block) if block else [tree]) if tree is not None else []
        for section in sections:
            names.update(child.path() for child in section.children() if child.type() in _NAMED)
    return [types.CompletionItem(label=name, kind=types.CompletionItemKind.Field) for name in sorted(names)]


_NAMED = (quarl.NodeType.Field, quarl.NodeType.Section)


def _block_at(analysis: Analysis, offset: int) -> str:
    """The path of the sections open at ``offset`` of the main file."""
    assert analysis.document is not None
    # The item holding the byte before `offset`: the last one that starts before it.
    found = analysis.document.items_between(offset - 1, offset - 1) if offset > 0 else []
    if not found:
        return ""
    index, item = found[0]
    block = analysis.document.block_path(index)
    if item.kind == "section_header":
        written = _written(analysis, item.name).strip("/")
        return f"{block}/{written}" if block else written
    return block
