"""Semantic tokens of a buffer, whole or of a range, cut and encoded by the library."""

from lsprotocol import types

import _quarl

from . import _ranges
from ._analysis import Analysis

# In the order of the library's token kinds; the path of an include line is a string to a theme.
LEGEND = types.SemanticTokensLegend(
    token_types=[
        "namespace",
        "property",
        "operator",
        "number",
        "string",
        "keyword",
        "macro",
        "variable",
        "function",
        "comment",
        "string",
    ],
    token_modifiers=[],
)


def full(analysis: Analysis) -> types.SemanticTokens:
    """The tokens of the whole buffer."""
    return _tokens(analysis, 0, len(analysis.text))


def in_range(analysis: Analysis, where: types.Range) -> types.SemanticTokens:
    """The tokens that hold a character of ``where``."""
    begin, end = _ranges.offsets(analysis, where)
    line_start = analysis.offset(types.Position(line=where.start.line, character=0))
    return _tokens(analysis, begin, end, where.start.line, line_start)


def _tokens(analysis: Analysis, begin: int, end: int, line: int = 0, line_start: int = 0) -> types.SemanticTokens:
    if analysis.document is None:
        return types.SemanticTokens(data=[])
    return types.SemanticTokens(data=_quarl.semantic_tokens(analysis.document._source, begin, end, line, line_start))
