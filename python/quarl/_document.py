"""One object for a document: read like a mapping of typed values, written back like the file."""

import os
from collections.abc import Mapping
from typing import Any, Dict, Iterator, List, MutableMapping, Optional, Tuple, Union

import _quarl

from ._nodes import Root
from ._parse import _as_root

_MISSING = object()


class _Index:
    """The typed values of one reading of the document, by path, with the names of each section."""

    __slots__ = ("values", "names", "repeated")

    def __init__(self, document: "Document", root: _quarl.Node) -> None:
        self.values: Dict[str, Any] = {}
        self.names: Dict[str, List[str]] = {}
        # A name used more than once among siblings: the nodes and their typed values, in order.
        self.repeated: Dict[str, Tuple[List[_quarl.Node], List[Any]]] = {}
        field = _quarl.NodeType.Field
        section = _quarl.NodeType.Section
        pending: List[Tuple[str, _quarl.Node, Dict[str, Any]]] = [("", root, _quarl.to_dict(root, True))]
        while pending:
            prefix, node, typed = pending.pop()
            occurrences: Dict[str, List[_quarl.Node]] = {}
            for child in node.children():
                kind = child.type()
                if kind is field or kind is section:
                    occurrences.setdefault(child.path(), []).append(child)
            self.names[prefix] = list(occurrences)
            for name, nodes in occurrences.items():
                path = f"{prefix}/{name}" if prefix else name
                if len(nodes) > 1:
                    self.repeated[path] = (nodes, typed[name])
                elif nodes[0].type() is section:
                    self.values[path] = Section(document, path)
                    pending.append((path, nodes[0], typed[name]))
                else:
                    self.values[path] = typed[name]


_NAMED = (_quarl.NodeType.Field, _quarl.NodeType.Section)


def _typed_value(node: _quarl.Node) -> Any:
    """The typed value of the field or section ``node`` as ``to_dict(typed=True)`` gives it."""
    if node.type() is not _quarl.NodeType.Field:
        return _quarl.to_dict(node, True)
    parent = node.parent()
    assert parent is not None
    value = _quarl.to_dict(parent, True)[node.path()]
    if len(parent.nodes_at(node.path())) == 1:
        return value
    last = node.indexed_path().rsplit("/", 1)[-1]
    occurrence = int(last[last.rindex("[") + 1:-1]) if last.endswith("]") else 1
    return value[occurrence - 1]


class _Table(MutableMapping[str, Any]):
    """The sections and fields below one path of a document, as a mapping of names."""

    __slots__ = ("_document", "_path")

    def __init__(self, document: "Document", path: str) -> None:
        self._document = document
        self._path = path

    def _full(self, path: str) -> str:
        return f"{self._path}/{path}" if self._path else path

    def __getitem__(self, path: str) -> Any:
        return self._document._read(self._full(path))

    def __setitem__(self, path: str, value: Any) -> None:
        self._document._write(self._full(path), value)

    def __delitem__(self, path: str) -> None:
        self._document._remove(self._full(path))

    def __contains__(self, path: object) -> bool:
        if not isinstance(path, str):
            return False
        index = self._document._index()
        full = self._full(path)
        return full in index.values or full in index.repeated or bool(self._document._places(full))

    def __iter__(self) -> Iterator[str]:
        return iter(self._document._names(self._path))

    def __len__(self) -> int:
        return len(self._document._names(self._path))

    def __repr__(self) -> str:
        return f"{type(self).__name__}({self._path!r})"

    def all(self, path: str) -> List[Any]:
        """Every place ``path`` names, in document order: for a name used once, a list of its one value."""
        full = self._full(path)
        index = self._document._index()
        if full in index.repeated:
            return list(index.repeated[full][1])
        if full in index.values:
            return [index.values[full]]
        return [_typed_value(node) for node in self._document._places(full)]

    def set(self, path: str, value: Any, retype: bool = False) -> None:
        """Writes ``value`` at ``path`` as ``self[path] = value`` does; with ``retype`` a field may change
        its kind."""
        self._document._write(self._full(path), value, retype)


class Section(_Table):
    """A section of a document: reads and writes go to the document it belongs to."""

    __slots__ = ()


class Document(_Table):
    """A QEL document and the files it includes, read as a mapping of typed values and written back as
    the files are written.

    ``doc["Mesh"]["nx"]`` and ``doc["Mesh/nx"]`` are ``40``, a list of numbers is a list
    (``[45.0, 466.0, 7850.0]``), rows a list of lists, and a section a ``Section`` view of the same
    kind. A path that names two places (two sections of one name) raises ``Error`` naming both;
    ``all(path)`` gives each. Assigning writes the value where it is defined (the ``:=`` line that
    wins, or the included file that holds it) in the text's own style; a value keeps its kind unless
    ``set(path, value, retype=True)``. A mapping assigned to a new path adds a section; ``del`` removes
    a field or section. ``save()`` writes the changed files atomically, ``diff()`` previews them.
    ``validate`` and ``infer_schema`` take it as they take a parsed document; ``tree()`` gives one.
    """

    __slots__ = ("_source", "_cached")

    def __init__(self, source: _quarl.SourceDocument) -> None:
        super().__init__(self, "")
        self._source = source
        self._cached: Optional[_Index] = None

    def __getitem__(self, path: str) -> Any:
        # The usual read, a value of the current reading, in as few steps as a dict lookup allows.
        index = self._cached
        if index is not None:
            value = index.values.get(path, _MISSING)
            if value is not _MISSING:
                return value
        return self._read(path)

    def _index(self) -> _Index:
        if self._cached is None:
            self._cached = _Index(self, self._source.tree())
        return self._cached

    def _read(self, path: str) -> Any:
        index = self._cached or self._index()
        value = index.values.get(path, _MISSING)
        if value is not _MISSING:
            return value
        # A path the index does not hold: an occurrence of a repeated name ("Stage[2]/t"), a section
        # behind a field of its name, or a path naming several places, which the lookup refuses.
        node = self._locate(path)
        if node is None:
            raise KeyError(path)
        return Section(self, path) if node.type() is _quarl.NodeType.Section else _typed_value(node)

    def _places(self, path: str) -> List[_quarl.Node]:
        return self._source.tree().nodes_at(path)

    def _names(self, path: str) -> List[str]:
        names = self._index().names.get(path)
        if names is not None:
            return names
        node = self._locate(path) if path else None
        if node is None:
            return []
        return list(dict.fromkeys(child.path() for child in node.children() if child.type() in _NAMED))

    def _locate(self, path: str) -> Optional[_quarl.Node]:
        """The one field or section at ``path`` in the current tree, None when there is none; raises
        ``Error`` when the path names more than one place."""
        return self._source.tree().one_node_at(path)

    def _write(self, path: str, value: Any, retype: bool = False) -> None:
        if value is None:
            raise _quarl.Error(f"cannot write '{path}': None has no value to write")
        if not isinstance(value, Mapping):
            # The usual assignment, to a parameter that exists: the library finds its one place and
            # refuses a section or a path naming two places. Only a path it does not find is added.
            try:
                self._source.assign(path, value, retype)
                self._cached = None
                return
            except _quarl.Error:
                if self._locate(path) is not None:
                    raise
        current = self._locate(path)
        try:
            if isinstance(value, Mapping):
                if current is None:
                    self._source.add_section(path)
                elif current.type() is not _quarl.NodeType.Section:
                    raise _quarl.Error(f"'{path}' is a parameter, not a section")
                for name, item in value.items():
                    self._write(f"{path}/{name}", item, retype)
            elif current is None:
                self._source.add(path, value)
            elif current.type() is _quarl.NodeType.Section:
                raise _quarl.Error(f"'{path}' is a section, not a parameter")
            else:
                self._source.assign(path, value, retype)
        finally:
            self._cached = None

    def _remove(self, path: str) -> None:
        if self._locate(path) is None:
            raise KeyError(path)
        try:
            self._source.remove(path)
        finally:
            self._cached = None

    def save(self) -> None:
        """Writes every changed file atomically; raises ``Error``, writing nothing, when one cannot be."""
        self._source.write()

    def diff(self) -> str:
        """A unified diff of every changed file against what was read or last saved."""
        return self._source.diff()

    def text(self) -> str:
        """The current text of the main file."""
        return self._source.text(None).decode("utf-8", "surrogateescape")

    def dumps(self) -> str:
        """The current text of the main file, as ``text()``."""
        return self.text()

    def to_dict(self, typed: bool = True) -> Dict[str, Any]:
        """The document as the mapping ``quarl json`` prints (typed by default, as the object reads)."""
        return _quarl.to_dict(self._source.tree(), typed)

    def tree(self) -> Root:
        """The effective tree of the current texts, as ``load`` gives it."""
        return _as_root(self._source.tree())


def open(path: Union[str, "os.PathLike[str]"]) -> Document:  # noqa: A001 - quarl.open, as the package's reader
    """The document in the file at ``path`` and the files it includes."""
    return Document(_quarl.open_source(path, None))


def parse(text: Union[str, bytes]) -> Document:
    """The document in ``text``, with no file behind it (includes resolve from the working directory)."""
    return Document(_quarl.source_from_text(text))


__all__ = ["Document", "Section", "open", "parse"]
