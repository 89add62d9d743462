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

from ._source import Value

PathLike = Union[str, "os.PathLike[str]"]


def diff(
    old: PathLike,
    new: PathLike,
    *,
    pre: Sequence[str] = (),
    post: Sequence[str] = (),
    old_pre: Sequence[str] = (),
    old_post: Sequence[str] = (),
    new_pre: Sequence[str] = (),
    new_post: Sequence[str] = (),
) -> List[Difference]:
    """The parameters added, removed and changed from ``old`` to ``new``, compared by path and typed
    value (``1e-3`` equals ``0.001``), each side with where it was written; empty when equal.
    ``pre``/``post`` lines apply to both files, ``old_*``/``new_*`` to one."""
    return _quarl.diff(
        old, new, pre=list(pre), post=list(post), old_pre=list(old_pre), old_post=list(old_post),
        new_pre=list(new_pre), new_post=list(new_post),
    )


def explain(file: PathLike, path: str, *, pre: Sequence[str] = (), post: Sequence[str] = ()) -> Explanation:
    """How the parameter at ``path`` got its value: the lines that wrote it (first, then each
    override), what its ``${...}`` expressions use, and its final typed value."""
    return _quarl.explain(file, path, pre=list(pre), post=list(post))


def sweep(
    base: PathLike,
    values: Mapping[str, Sequence[Value]],
    *,
    zip: bool = False,
    out: PathLike = ".",
    name: Union[str, None] = None,
    schema: Union[PathLike, None] = None,
) -> List[SweepVariant]:
    """Writes one variant of ``base`` per combination of ``values`` (path -> list of values), or per
    position with ``zip=True``, into ``out`` with the manifest ``sweep.csv`` and ``sweep.json``.
    ``name`` is the file name template ({index}, {base}, {PATH} or its last component). Every
    variant is checked (and validated against ``schema``, or the schema ``base`` names in a
    ``#:schema`` first line) before anything is written; returns the variants written."""
    return _quarl.sweep(base, {key: list(items) for key, items in values.items()}, zip=zip, out=out, name=name,
                        schema=schema)


__all__ = [
    "ComparedValue", "Difference", "Explanation", "Reference", "SweepVariant", "Write", "WrittenAt",
    "diff", "explain", "sweep",
]
