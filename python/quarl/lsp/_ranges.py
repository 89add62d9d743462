"""The byte offsets of a range a client asks about, its end past the text taken as the text's end (as
clients ask for "the rest of the file")."""

from typing import Tuple

from lsprotocol import types

from ._analysis import Analysis


def offsets(analysis: Analysis, where: types.Range) -> Tuple[int, int]:
    """(begin, end) of ``where`` in the main file. Raises ``ValueError`` when it starts past the end."""
    begin = analysis.offset(where.start)
    try:
        end = analysis.offset(where.end)
    except ValueError:
        end = len(analysis.text)
    return begin, max(begin, end)
