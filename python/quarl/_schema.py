"""Validating documents against a JSON Schema, and learning a schema from documents."""

import os
from typing import Iterable, List, Optional, Union

import _quarl
from _quarl import Finding, Schema

from ._document import Document
from ._nodes import Node

SchemaSource = Union[Schema, str, "os.PathLike[str]"]


def load_schema(path: Union[str, "os.PathLike[str]"]) -> Schema:
    """The JSON Schema (draft 2020-12) in the file at ``path``; nothing is ever fetched.

    Raises ``Error`` for a file that cannot be read, text that is not JSON (at its line and column),
    or a keyword that cannot be honoured (named in the message).
    """
    return Schema.load(path)


def validate(
    document: Union[Node, Document, str],
    schema: Optional[SchemaSource] = None,
    filename: Union[str, "os.PathLike[str]", None] = None,
) -> List[Finding]:
    """Every violation of ``schema`` by ``document``, in document order.

    ``document`` is a parsed document, a ``Document``, or the text of one (an editor's unsaved buffer, say, with
    ``filename`` the file it stands for: it locates the findings and resolves includes and the
    ``#:schema`` line). ``schema`` is a loaded ``Schema`` or the path of one; when it is None, the
    schema the document's first line names (``#:schema PATH``) is used. Each finding has
    ``severity``, ``message``, ``filename``, ``line`` and ``column``. Raises ``Error`` when there is
    no schema, it cannot be loaded, or the text does not parse.
    """
    loaded = schema if isinstance(schema, Schema) or schema is None else Schema.load(schema)
    if isinstance(document, str):
        return _quarl.validate_text(document, loaded, filename if filename is not None else "")
    tree = document.tree() if isinstance(document, Document) else document
    return _quarl.validate_tree(tree._node, loaded)


def infer_schema(documents: Iterable[Union[Node, Document]]) -> str:
    """A JSON Schema, as JSON text, learnt from ``documents`` (parsed documents or ``Document``s).

    It lists every section and field that occurs with its type, the strings of a field as an enum
    when they are few and some repeat, the range of numbers seen and a comment written directly
    above a field as its description; names every document has are required and no other names are
    allowed. Every document it was learnt from validates against it.
    """
    trees = [document.tree() if isinstance(document, Document) else document for document in documents]
    return _quarl.infer_schema([tree._node for tree in trees])
