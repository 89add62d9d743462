"""Files as written: reading a file and its includes without losing a byte, and editing in place."""

import os
import pathlib
from typing import List, Mapping, Optional, Sequence, Tuple, Union

from _quarl import EffectiveValue as EffectiveValue
from _quarl import Finding as Finding
from _quarl import LineTable as LineTable
from _quarl import NameOccurrence as NameOccurrence
from _quarl import SyntaxItem as SyntaxItem
from _quarl import TextEdit as TextEdit

import _quarl

from ._nodes import Root
from ._parse import _as_root

#: A value the edits write: a scalar, a list of scalars, or a list of such lists (rows).
Scalar = Union[bool, int, float, str]
Value = Union[Scalar, Sequence[Scalar], Sequence[Sequence[Scalar]]]


class SourceDocument:
    """A QEL file and the files it includes, as written.

    Writing back an unedited document gives every byte as read. Edits take effective paths (those of
    ``tree()``), go to the file and line that hold the value, and change only those lines; an edit
    that cannot be written so that it reads back raises ``Error`` and changes nothing.
    """

    __slots__ = ("_source",)

    def __init__(self, source: _quarl.SourceDocument) -> None:
        self._source = source

    def text(self, file: Union[None, str, "os.PathLike[str]"] = None) -> bytes:
        """The current text of the main file, or of the included file ``file``."""
        return self._source.text(file)

    def files(self) -> List[pathlib.Path]:
        """The main file first, then the included files in the order met."""
        return self._source.files()

    def update_text(self, path: Union[str, "os.PathLike[str]"], text: Union[bytes, str]) -> bool:
        """The file ``path`` of the document now holds ``text`` (its buffer changed, or the file changed
        on disk): only that file is read again; files its include lines add or drop come or go. False,
        with nothing done, when ``path`` is not a file of the document."""
        return self._source.update_text(path, text)

    def findings(self) -> List[Finding]:
        """Every error, warning and note of the document, each once, with the texts it holds."""
        return self._source.findings()

    def tree(self) -> Root:
        """A copy of the effective tree of the current texts (what ``load`` gives for the main file)."""
        return _as_root(self._source.tree())

    def items(self, file: Union[None, str, "os.PathLike[str]"] = None) -> List[SyntaxItem]:
        """The syntax items of the main file, or of the included file ``file``, in order."""
        return self._source.items(file)

    def items_between(
        self, begin: int, end: int, file: Union[None, str, "os.PathLike[str]"] = None
    ) -> List[Tuple[int, SyntaxItem]]:
        """The items holding a byte of ``[begin, end)`` (or byte ``begin`` of an empty range) of the main
        file (or of ``file``), each with its index."""
        return self._source.items_between(begin, end, file)

    def block_path(self, item: int, file: Union[None, str, "os.PathLike[str]"] = None) -> str:
        """The path of the sections that enclose item ``item`` of the main file (or of ``file``)."""
        return self._source.block_path(item, file)

    def name_at(self, offset: int, file: Union[None, str, "os.PathLike[str]"] = None) -> Optional[NameOccurrence]:
        """The name written at byte ``offset`` of the main file (or of ``file``), with the path it names."""
        return self._source.name_at(offset, file)

    def occurrences(self, path: str) -> List[NameOccurrence]:
        """Every name in the files that names the parameter or section at ``path``, references included."""
        return self._source.occurrences(path)

    def definition(self, path: str) -> Optional[NameOccurrence]:
        """The name on the line that writes the effective value of ``path``."""
        return self._source.definition(path)

    def line_table(self, file: Union[None, str, "os.PathLike[str]"] = None) -> LineTable:
        """The lines of the main file (or of ``file``), converting byte offsets to positions as editors
        count them (line and UTF-16 column from 0) and back; made once per reading of the file."""
        return self._source.line_table(file)

    def effective_value(self, path: str) -> Optional[EffectiveValue]:
        """What the effective tree holds at ``path`` (a field's expanded value and kind, or a section),
        read where it stands; None when nothing is there or the files do not parse."""
        return self._source.effective_value(path)

    def violations(self, schema: _quarl.Schema) -> List[Finding]:
        """Every violation of ``schema`` by the effective tree, read where it stands; none when the
        files do not parse (their findings say why)."""
        return self._source.violations(schema)

    def include_target(self, item: int, file: Union[None, str, "os.PathLike[str]"] = None) -> pathlib.Path:
        """The file that the include line ``item`` of the main file (or of ``file``) names."""
        return self._source.include_target(item, file)

    def renaming(self, path: str, new_name: str) -> List[TextEdit]:
        """The edits that rename ``path`` to ``new_name`` everywhere it is written or looked up."""
        return self._source.renaming(path, new_name)

    def set(self, path: str, value: Value) -> None:
        """Sets the parameter at ``path`` on the line that defines its effective value."""
        self._source.set(path, value)

    def assign(self, path: str, value: Value, retype: bool = False) -> None:
        """As ``set``, keeping the value's kind: an ``int`` may replace a float and is written as one
        (``80`` as ``80.0``); any other change of kind raises ``Error`` unless ``retype``."""
        self._source.assign(path, value, retype)

    def set_raw(self, path: str, value_text: str) -> None:
        """As ``set``, with QEL value text that must read back as itself."""
        self._source.set_raw(path, value_text)

    def add(self, path: str, value: Value, before: Optional[str] = None, after: Optional[str] = None) -> None:
        """Adds the parameter ``path`` before or after a named sibling (else at the end of its section),
        creating missing sections."""
        self._source.add(path, value, before, after)

    def add_section(self, path: str, before: Optional[str] = None, after: Optional[str] = None) -> None:
        """Adds an empty section at ``path``."""
        self._source.add_section(path, before, after)

    def add_comment(self, section: str, text: str, before: Optional[str] = None, after: Optional[str] = None) -> None:
        """Adds a comment line to the section ``section`` ("" for the top level)."""
        self._source.add_comment(section, text, before, after)

    def remove(self, path: str) -> None:
        """Removes every line that writes the parameter or section at ``path``."""
        self._source.remove(path)

    def rename(self, path: str, new_name: str) -> None:
        """Renames the parameter or section at ``path`` wherever a line writes or a ``${...}`` looks
        it up, in every file; raises ``Error``, changing nothing, when a ``${replace ${...}}`` computes
        its name."""
        self._source.rename(path, new_name)

    def changed_files(self) -> List[pathlib.Path]:
        """The files whose text differs from what was read or last written."""
        return self._source.changed_files()

    def diff(self) -> str:
        """A unified diff of every changed file."""
        return self._source.diff()

    def write(self) -> None:
        """Writes every changed file atomically: through links, keeping owner, group and mode, taking turns
        with other writers and carrying the edits over to a file they changed; raises ``quarl.Error``,
        writing nothing, when a line edited here was edited there too."""
        self._source.write()


def open_source(
    path: Union[str, "os.PathLike[str]"],
    text: Optional[bytes] = None,
    include_limit: Optional[int] = None,
    overlays: Optional[Mapping[Union[str, "os.PathLike[str]"], Union[bytes, str]]] = None,
) -> SourceDocument:
    """The file at ``path`` and every file it includes, as written; with ``text``, that is the main
    file's current content (an editor's unsaved buffer), and with ``include_limit`` as well, an
    include is read only from a regular file of at most that many bytes (never a pipe or a device).
    ``overlays`` maps paths to texts read in place of those files (unsaved buffers of the main file
    or of included files)."""
    return SourceDocument(_quarl.open_source(path, text, include_limit, overlays))


def source_from_text(text: Union[str, bytes], include_limit: Optional[int] = None) -> SourceDocument:
    """A document over ``text`` with no file behind it; its includes are read as ``open_source``
    reads them."""
    return SourceDocument(_quarl.source_from_text(text, include_limit))


__all__ = ["EffectiveValue", "LineTable", "NameOccurrence", "SourceDocument", "SyntaxItem", "TextEdit", "open_source", "source_from_text"]
