"""Formatting QEL text: layout changed, meaning kept."""

import os
from typing import Optional, Union, overload

import _quarl


@overload
def format_text(
    text: str,
    indent_text: str = "  ",
    align: bool = False,
    filename: Union[None, str, "os.PathLike[str]"] = None,
    keep_alignment: bool = False,
) -> str: ...
@overload
def format_text(
    text: bytes,
    indent_text: str = "  ",
    align: bool = False,
    filename: Union[None, str, "os.PathLike[str]"] = None,
    keep_alignment: bool = False,
) -> bytes: ...
def format_text(
    text: Union[str, bytes],
    indent_text: str = "  ",
    align: bool = False,
    filename: Optional[Union[str, "os.PathLike[str]"]] = None,
    keep_alignment: bool = False,
) -> Union[str, bytes]:
    """``text`` formatted as ``quarl fmt`` formats a file (bytes in, bytes out).

    Items are indented by depth with ``indent_text`` per level, ``=`` and ``:=`` get one blank on
    each side (with ``align``, the ``=`` of consecutive fields and their comments line up; with
    ``keep_alignment``, blanks of more than one space between a field's parts stay), blank
    runs fold to one, the text ends with one line feed and keeps its line ending. The result is
    checked to read back as ``text`` does. Raises ``Error`` when ``text`` does not parse or the
    check fails; ``filename`` names the text in messages. The lines between a comment line
    ``# quarl: fmt off`` and one ``# quarl: fmt on`` are left as written.
    """
    return _quarl.format_text(text, indent_text, align, filename, keep_alignment)
