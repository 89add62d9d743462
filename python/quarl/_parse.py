"""Parsing files and text into documents, and writing data as a document's text."""

import os
from typing import Any, Mapping, Sequence, Union

import _quarl

from ._nodes import Root, wrap


def load(path: Union[str, "os.PathLike[str]"], pre: Sequence[str] = (), post: Sequence[str] = ()) -> Root:
    """The document in the file at ``path``, with its ``!include`` files spliced in.

    The lines of ``pre`` are read before the file's text and those of ``post`` after it (for
    example overrides such as ``"Mesh/nx := 80"``); diagnostics count lines of the joined text.
    Raises ``Error`` listing every diagnostic when the file cannot be read or does not parse.
    """
    return _as_root(_quarl.parse_file(path, pre, post))


def loads(text: str, pre: Sequence[str] = (), post: Sequence[str] = ()) -> Root:
    """The document in ``text``, as ``load`` reads a file; relative includes are found from the
    current working directory, and the nodes carry no file name."""
    return _as_root(_quarl.parse_text(text, pre, post))


def dumps(data: Mapping[str, Any]) -> str:
    """QEL text that ``loads(text).to_dict(typed=True)`` reads back as ``data``.

    ``data`` maps names to mappings (sections), lists of two or more mappings (sections of one
    name), ``int``, ``float``, ``bool``, strings that do not read as a number or a truth value,
    lists of two or more numbers, and lists of two or more lists of numbers (rows). Raises
    ``Error`` naming the path of anything else: ``None``, a list of one or no element or of strings,
    a string such as ``"40"``, a name that cannot be written.
    """
    return _quarl.dumps(data)


def _as_root(node: _quarl.Node) -> Root:
    root = wrap(node)
    assert isinstance(root, Root)
    return root
