"""Checking a document's text for everything a read of it would report."""

from typing import List, Sequence

import _quarl
from _quarl import Finding

from ._parse import TEXT_NAME


def check_text(text: str, pre: Sequence[str] = (), post: Sequence[str] = (), name: str = TEXT_NAME) -> List[Finding]:
    """Every finding of reading ``text`` and its values, as ``quarl check`` reports a file's.

    Errors (every one, also past a duplicate field), warnings (a ``:=`` or ``post`` line that
    overrides nothing, an unset ``${env NAME}``) and notes, in the order found. ``name`` is what the
    text stands for: the findings are located in it (``<text>:2:5: ...``) and relative includes are
    found from its directory. Raises nothing for a problem of the document.
    """
    return _quarl.check_file(name, pre, post, content=text.encode())
