"""Comparing documents, tracing a value and writing parameter studies."""

import os
from typing import List, Mapping, Sequence, Union

import _quarl
from _quarl import ComparedValue as ComparedValue
from _quarl import Difference as Difference
from _quarl import Explanation as Explanation
from _quarl import Reference as Reference
from _quarl import SweepVariant as SweepVariant
from _quarl import WrittenAt as WrittenAt
from _quarl import Write as Write

from ._document import Document
from ._source import SourceDocument, Value

PathLike = Union[str, "os.PathLike[str]"]
#: A document the studies read: a file, or a document object as its texts stand (its tree is used as
#: it is, not parsed again).
DocumentLike = Union[PathLike, Document, SourceDocument]


def _read(document: DocumentLike) -> Union[PathLike, _quarl.SourceDocument]:
    if isinstance(document, Document):
        return document._source
    if isinstance(document, SourceDocument):
        return document._source
    return document


def diff(
    old: DocumentLike,
    new: DocumentLike,
    *,
    pre: Sequence[str] = (),
    post: Sequence[str] = (),
    old_pre: Sequence[str] = (),
    old_post: Sequence[str] = (),
    new_pre: Sequence[str] = (),
    new_post: Sequence[str] = (),
) -> List[Difference]:
    """The parameters added, removed and changed from ``old`` to ``new`` (files, or ``Document`` or
    ``SourceDocument`` objects with their edits), compared by path and typed value (``1e-3`` equals
    ``0.001``), each side with where it was written; empty when equal. ``pre``/``post`` lines apply to
    both files, ``old_*``/``new_*`` to one (files only)."""
    return _quarl.diff(
        _read(old), _read(new), pre=list(pre), post=list(post), old_pre=list(old_pre), old_post=list(old_post),
        new_pre=list(new_pre), new_post=list(new_post),
    )


def explain(file: DocumentLike, path: str, *, pre: Sequence[str] = (), post: Sequence[str] = ()) -> Explanation:
    """How the parameter at ``path`` of a file or document object got its value: the lines that wrote
    it (first, then each override), what its ``${...}`` expressions use, and its final typed value."""
    return _quarl.explain(_read(file), path, pre=list(pre), post=list(post))


def sweep(
    base: DocumentLike,
    values: Mapping[str, Sequence[Value]],
    *,
    zip: bool = False,
    out: PathLike = ".",
    name: Union[str, None] = None,
    schema: Union[PathLike, None] = None,
) -> List[SweepVariant]:
    """Writes one variant of ``base`` (a file, or a document object whose edits are saved) per combination of ``values`` (path -> list of values), or per
    position with ``zip=True``, into ``out`` with the manifest ``sweep.csv`` and ``sweep.json``.
    ``name`` is the file name template ({index}, {base}, {PATH} or its last component). Every
    variant is checked (and validated against ``schema``, or the schema ``base`` names in a
    ``#:schema`` first line) before anything is written; returns the variants written."""
    return _quarl.sweep(_read(base), {key: list(items) for key, items in values.items()}, zip=zip, out=out, name=name,
                        schema=schema)


__all__ = [
    "ComparedValue", "Difference", "Explanation", "Reference", "SweepVariant", "Write", "WrittenAt",
    "diff", "explain", "sweep",
]
