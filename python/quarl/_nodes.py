"""The document tree: typed, mapping-style nodes over the nodes of ``_quarl``.

Each node here stands for one node of ``_quarl`` and calls it for everything; two of them are equal
when they stand for the same node. Ownership is the module's: a node made by a constructor, a parse,
``clone`` or ``remove_child`` owns its tree, and a node reached from another one (``doc["Mesh"]``,
``children()``, ``parent()``) keeps that tree alive.
"""

import pathlib
from typing import Any, Dict, Iterator, List, Optional, Type, TypeVar, Union, cast, overload

import _quarl
from _quarl import NodeType

_Default = TypeVar("_Default")
_Self = TypeVar("_Self", bound="Node")
_Child = TypeVar("_Child", bound="Node")


class Node:
    """A node of a document: the base of ``Root``, ``Section``, ``Field``, ``Comment`` and ``Blank``.

    ``node[path]`` is the node at a slash-separated path below this one (``KeyError`` when there is
    none), ``path in node`` asks whether there is one, ``len(node)`` counts the direct children and
    iterating gives them in document order. A node is always true, whatever its number of children.
    """

    __slots__ = ("_node",)
    _node: _quarl.Node

    def __getitem__(self, path: str) -> "Node":
        """The node at ``path``; ``KeyError`` with the library's message when there is none."""
        found = self._node.find(path)
        if found is None:
            raise _missing_path_error(self._node, path)
        return wrap(found)

    def __contains__(self, path: object) -> bool:
        return isinstance(path, str) and self._node.find(path) is not None

    def __iter__(self) -> Iterator["Node"]:
        return iter(self.children())

    def __len__(self) -> int:
        return self._node.child_count()

    def __bool__(self) -> bool:
        return True

    def __eq__(self, other: object) -> bool:
        return isinstance(other, Node) and other._node is self._node

    def __hash__(self) -> int:
        return hash(self._node)

    def __repr__(self) -> str:
        return repr(self._node)

    @overload
    def get(self, path: str) -> Optional["Node"]: ...

    @overload
    def get(self, path: str, default: _Default) -> Union["Node", _Default]: ...

    def get(self, path: str, default: object = None) -> object:
        """The node at ``path``, or ``default`` when there is none."""
        found = self._node.find(path)
        return default if found is None else wrap(found)

    def to_dict(self, typed: bool = False) -> Dict[str, Any]:
        """The sections and fields below this node as the mapping ``quarl json`` prints.

        Sections become dicts and fields their values as strings (outer quotes removed, ``${...}``
        expanded); a name used more than once among siblings maps to a list of every occurrence.
        With ``typed``, integers, numbers, ``true``/``false`` and lists or rows of numbers become
        ``int``, ``float``, ``bool`` and lists. Raises ``Error`` for an expression that fails.
        """
        return _quarl.to_dict(self._node, typed)

    def type(self) -> NodeType:
        """The node's kind."""
        return self._node.type()

    def path(self) -> str:
        """The node's own path component: the name of a section or field, empty for the others."""
        return self._node.path()

    def fullpath(self) -> str:
        """The slash-separated path from the top of the tree (the root itself is not part of it)."""
        return self._node.fullpath()

    def line(self) -> int:
        """The line the node was read from; 0 when it was not read from text."""
        return self._node.line()

    def column(self) -> int:
        """The column the node was read from; 0 when it was not read from text."""
        return self._node.column()

    @property
    def filename(self) -> pathlib.Path:
        """The file the node was read from (``Path(".")`` when it has none)."""
        return self._node.filename

    def file_location(self) -> str:
        """``"file:line:column"``, always with all three parts."""
        return self._node.file_location()

    def parent(self) -> Optional["Node"]:
        """The parent, or ``None`` for a root or a detached node."""
        found = self._node.parent()
        return None if found is None else wrap(found)

    def root_node(self) -> "Node":
        """The topmost node reached by following parents (this node when it has none)."""
        return wrap(self._node.root_node())

    def children(self, filter: NodeType = NodeType.All) -> List["Node"]:
        """The direct children whose type is ``filter`` (every child for ``NodeType.All``), in order."""
        return [wrap(child) for child in self._node.children(filter)]

    def find(self, relpath: str) -> Optional["Node"]:
        """The node at the slash-separated ``relpath`` (this node for ``""``), or ``None``."""
        found = self._node.find(relpath)
        return None if found is None else wrap(found)

    def nodes_at(self, path: str) -> List["Node"]:
        """Every field and section that ``path``, as the tools take it, names below this node, in
        document order: ``Stage[2]`` is the second of the fields and sections named ``Stage``, a plain
        name each of them, so that ``output/dir`` reaches a section whose name a field before it
        shares. ``find`` keeps taking the first child of each name."""
        return [wrap(found) for found in self._node.nodes_at(path)]

    def indexed_path(self) -> str:
        """The path from the top with repeated names indexed (``Stage[2]/t``), as ``nodes_at`` reads it."""
        return self._node.indexed_path()

    def param_bool(self, relpath: str = "") -> bool:
        """The value at ``relpath`` read as ``true`` or ``false``. Raises ``Error`` when it is
        missing, not a field, or not a boolean."""
        return self._node.param_bool(relpath)

    def param_int(self, relpath: str = "") -> int:
        """The value at ``relpath`` read as a signed 64-bit integer. Raises as ``param_bool``."""
        return self._node.param_int(relpath)

    def param_float(self, relpath: str = "") -> float:
        """The value at ``relpath`` read as a number. Raises as ``param_bool``."""
        return self._node.param_float(relpath)

    def param_str(self, relpath: str = "") -> str:
        """The value at ``relpath``: one pair of outer quotes removed, ``${...}`` expanded."""
        return self._node.param_str(relpath)

    def param_list_bool(self, relpath: str = "") -> List[bool]:
        """The value at ``relpath`` split at blanks, each piece read as a boolean."""
        return self._node.param_list_bool(relpath)

    def param_list_int(self, relpath: str = "") -> List[int]:
        """The value at ``relpath`` split at blanks, each piece read as an integer."""
        return self._node.param_list_int(relpath)

    def param_list_float(self, relpath: str = "") -> List[float]:
        """The value at ``relpath`` split at blanks, each piece read as a number."""
        return self._node.param_list_float(relpath)

    def param_list_str(self, relpath: str = "") -> List[str]:
        """The value at ``relpath`` split at blanks."""
        return self._node.param_list_str(relpath)

    def param_list_list_int(self, relpath: str = "") -> List[List[int]]:
        """The value at ``relpath`` cut into rows at ``;``, each row split at blanks and read as integers."""
        return self._node.param_list_list_int(relpath)

    def param_list_list_float(self, relpath: str = "") -> List[List[float]]:
        """The value at ``relpath`` cut into rows at ``;``, each row split at blanks and read as numbers."""
        return self._node.param_list_list_float(relpath)

    def param_list_list_str(self, relpath: str = "") -> List[List[str]]:
        """The value at ``relpath`` cut into rows at ``;``, each row split at blanks."""
        return self._node.param_list_list_str(relpath)

    def param_optional_bool(self, relpath: str, default_val: bool) -> bool:
        """``param_bool(relpath)``, or ``default_val`` when nothing is at ``relpath``."""
        return self._node.param_optional_bool(relpath, default_val)

    def param_optional_int(self, relpath: str, default_val: int) -> int:
        """``param_int(relpath)``, or ``default_val`` when nothing is at ``relpath``."""
        return self._node.param_optional_int(relpath, default_val)

    def param_optional_float(self, relpath: str, default_val: float) -> float:
        """``param_float(relpath)``, or ``default_val`` when nothing is at ``relpath``."""
        return self._node.param_optional_float(relpath, default_val)

    def param_optional_str(self, relpath: str, default_val: str) -> str:
        """``param_str(relpath)``, or ``default_val`` when nothing is at ``relpath``."""
        return self._node.param_optional_str(relpath, default_val)

    def unused_parameters(self) -> List[_quarl.ErrorMessage]:
        """One located diagnostic per field below this node that no ``param_*`` method, ``find`` or
        ``node[path]`` has read, with the path asked for that did not exist when one is close:
        "unused parameter 'Solver/tolerence' (did you mean 'tolerance'?)"."""
        return self._node.unused_parameters()

    def add_child(self, child: _Child) -> _Child:
        """Appends a copy of ``child`` and returns that copy, now part of this tree.

        ``child`` itself stays as it was: edit the returned node to change the tree.
        """
        self._node.add_child(child._node)
        return cast(_Child, wrap(self._node.child(self._node.child_count() - 1)))

    def insert_child(self, idx: int, child: _Child) -> _Child:
        """Inserts a copy of ``child`` as the child at ``idx`` (``len(self)`` appends) and returns
        that copy. Raises ``Error`` for an index past the end."""
        self._node.insert_child(idx, child._node)
        return cast(_Child, wrap(self._node.child(idx)))

    def remove_child(self, relpath: str) -> "Node":
        """Detaches the node at ``relpath`` and returns it, now a tree of its own. Raises ``Error``
        for an empty path, a path that names nothing, and a node without parent."""
        return wrap(self._node.remove_child(relpath))

    def render(self, indent: int = 0, indent_text: str = "  ") -> str:
        """The node and everything below it as QEL text, ``indent`` levels of ``indent_text`` deep."""
        return self._node.render(indent, indent_text)

    def clone(self: _Self) -> _Self:
        """A parentless copy; ``Root`` and ``Section`` copy their whole subtree."""
        return cast(_Self, wrap(self._node.clone()))


class Root(Node):
    """The top of a document; it renders its children and nothing of its own."""

    __slots__ = ()

    def __init__(self) -> None:
        self._node = _quarl.Root()


class Section(Node):
    """A named section ``[name] ... []``."""

    __slots__ = ()

    def __init__(self, name: str) -> None:
        self._node = _quarl.Section(name)


class Field(Node):
    """A parameter ``name = value``; the value is kept as written (quotes of a quoted array too)."""

    __slots__ = ()

    def __init__(self, name: str, raw_value: str) -> None:
        self._node = _quarl.Field(name, raw_value)

    @property
    def _field(self) -> _quarl.Field:
        return cast(_quarl.Field, self._node)

    def raw_val(self) -> str:
        """The value as written, quotes included."""
        return self._field.raw_val()

    def was_read(self) -> bool:
        """True once a ``param_*`` method, ``find`` or ``node[path]`` has reached this field."""
        return self._field.was_read()

    def set_val(self, value: str) -> None:
        """Replaces the value as written; a triple-quoted field stays triple-quoted."""
        self._field.set_val(value)


class Comment(Node):
    """A comment; parsed comments carry their leading ``#``. An inline one follows the line before."""

    __slots__ = ()

    def __init__(self, text: str, is_inline: bool = False) -> None:
        self._node = _quarl.Comment(text, is_inline)

    @property
    def _comment(self) -> _quarl.Comment:
        return cast(_quarl.Comment, self._node)

    def text(self) -> str:
        """The comment's text."""
        return self._comment.text()

    def is_inline(self) -> bool:
        """Whether the comment is written after other text on its line."""
        return self._comment.is_inline()

    def set_inline(self, v: bool) -> None:
        """Makes the comment inline, or not."""
        self._comment.set_inline(v)


class Blank(Node):
    """One empty line (a run of empty lines in the input is one ``Blank``)."""

    __slots__ = ()

    def __init__(self) -> None:
        self._node = _quarl.Blank()


_CLASSES: Dict[type, Type[Node]] = {
    _quarl.Root: Root,
    _quarl.Section: Section,
    _quarl.Field: Field,
    _quarl.Comment: Comment,
    _quarl.Blank: Blank,
}


# Scripts read values in tight loops: the scalar reads above become methods that the interpreter
# calls without a Python frame; any other form of call still runs them as written.
_quarl._install_direct_scalar_reads([Node, Root, Section, Field, Comment, Blank])


def wrap(node: _quarl.Node) -> Node:
    """The node of this package that stands for ``node``."""
    cls = _CLASSES[type(node)]
    wrapper = cls.__new__(cls)
    wrapper._node = node
    return wrapper


def _missing_path_error(node: _quarl.Node, path: str) -> KeyError:
    # The library words what is missing, located at the node searched: a typed read of the path
    # that find() did not reach fails with exactly that message.
    try:
        node.param_str(path)
    except _quarl.Error as error:
        return KeyError(str(error))
    raise AssertionError(f"'{path}' was found on the second look")
