"""Formatting: the buffer through the formatter of ``quarl fmt``, as one edit over the whole text."""

from typing import List

from lsprotocol import types

import quarl

from ._analysis import Analysis
from ._configuration import configuration_for


def formatted(analysis: Analysis, options: types.FormattingOptions) -> bytes:
    """The buffer as ``quarl fmt`` would write it: the indentation and alignment of the configuration
    file, else the editor's indentation. Raises ``quarl.Error`` when the text does not parse."""
    configured = configuration_for(analysis.path)
    indent = configured.get("indent")
    if indent is None:
        indent = " " * options.tab_size if options.insert_spaces else "\t"
    align = configured.get("align")
    return quarl.format_text(
        analysis.text, indent_text=indent, align=align == "align", filename=analysis.path, keep_alignment=align == "keep"
    )


def formatting(analysis: Analysis, options: types.FormattingOptions) -> List[types.TextEdit]:
    """The edit that formats the buffer (none when it is formatted). Raises ``quarl.Error`` when the
    text does not parse."""
    formatted_text = formatted(analysis, options)
    if formatted_text == analysis.text:
        return []
    positions = analysis.positions()
    whole = types.Range(start=positions.position(0), end=positions.position(len(analysis.text)))
    return [types.TextEdit(range=whole, new_text=formatted_text.decode("utf-8", "surrogateescape"))]
