"""Workspace symbols: the sections and fields of every input file of the workspace (the extensions
of the client's settings, else ".i" and those of the configuration file), found by a fragment of
their paths. Open buffers are asked as they stand; closed files are read once and again
only when the client reports them changed (workspace/didChangeWatchedFiles)."""

import os
import pathlib
from typing import Dict, Iterable, List, Optional, Sequence, Tuple

from lsprotocol import types
from pygls import uris
from pygls.lsp.server import LanguageServer

import _quarl
import quarl

from ._analysis import Analysis
from ._configuration import configuration_for
from ._positions import TextPositions

DEFAULT_EXTENSIONS = (".i",)
# The most symbols one answer holds: a client shows the best few, and a short answer comes fast.
SYMBOL_LIMIT = 500


def _skipped(folder: str) -> bool:
    """Hidden folders and build trees hold no input files of the project."""
    return folder.startswith(".") or folder.startswith("build") or folder in ("_build", "__pycache__")


class WorkspaceFiles:
    """The input files under the workspace folders, each read when first asked and kept."""

    def __init__(self) -> None:
        self.roots: List[pathlib.Path] = []
        self.extensions: Tuple[str, ...] = DEFAULT_EXTENSIONS
        self._paths: Optional[List[pathlib.Path]] = None
        self._read: Dict[pathlib.Path, Tuple[_quarl.SourceDocument, TextPositions]] = {}

    def configure(self, roots: Iterable[str], extensions: object) -> None:
        """The folders to search (URIs) and the file extensions of input files (a list of strings,
        such as [".i", ".qel"]; when it is not one, ".i" and the extensions the configuration file of
        the first folder adds)."""
        self.roots = [pathlib.Path(path) for path in (uris.to_fs_path(root) for root in roots) if path]
        if not _extension_list(extensions):
            extensions = list(DEFAULT_EXTENSIONS) + self._configured_extensions()
        self.extensions = tuple(e if e.startswith(".") else f".{e}" for e in extensions)  # type: ignore[union-attr]
        self._paths = None

    def _configured_extensions(self) -> List[str]:
        if not self.roots:
            return []
        try:
            found = configuration_for(self.roots[0]).get("extensions")
        except quarl.Error:
            return []  # a configuration file with a mistake is reported where it is used for checks
        return found if _extension_list(found) else []

    def changed(self, changes: Sequence[types.FileEvent]) -> None:
        """Forgets what the client reports changed, created or deleted."""
        for change in changes:
            path = uris.to_fs_path(change.uri)
            if path:
                self._read.pop(pathlib.Path(path), None)
            if change.type != types.FileChangeType.Changed:
                self._paths = None

    def paths(self) -> List[pathlib.Path]:
        if self._paths is None:
            found: List[pathlib.Path] = []
            for root in self.roots:
                for folder, folders, files in os.walk(root):
                    folders[:] = sorted(name for name in folders if not _skipped(name))
                    found += [pathlib.Path(folder) / name for name in sorted(files) if name.endswith(self.extensions)]
            self._paths = found
        return self._paths

    def symbols(self, query: str, open_buffers: Dict[str, Analysis]) -> List[types.WorkspaceSymbol]:
        """The symbols whose paths hold ``query``'s characters in order, open buffers first."""
        out: List[types.WorkspaceSymbol] = []
        asked = set()
        for uri, analysis in open_buffers.items():
            if analysis.path is not None:
                asked.add(analysis.path)
            if analysis.document is not None:
                out += _found(uri, analysis.document._source, analysis.positions(), query, SYMBOL_LIMIT - len(out))
        for path in self.paths():
            if len(out) >= SYMBOL_LIMIT:
                break
            if path in asked:
                continue
            read = self._reading(path)
            if read is not None:
                out += _found(uris.from_fs_path(os.fspath(path)) or "", read[0], read[1], query, SYMBOL_LIMIT - len(out))
        return out

    def _reading(self, path: pathlib.Path) -> Optional[Tuple[_quarl.SourceDocument, TextPositions]]:
        if path not in self._read:
            try:
                text = path.read_bytes()
            except OSError:
                return None
            # Its own lines only: the includes of a file are symbols of theirs.
            self._read[path] = (_quarl.source_from_text(text, include_limit=0), TextPositions(text))
        return self._read[path]


def _extension_list(value: object) -> bool:
    return isinstance(value, list) and bool(value) and all(isinstance(e, str) and e for e in value)


def _found(
    uri: str, document: _quarl.SourceDocument, positions: TextPositions, query: str, limit: int
) -> List[types.WorkspaceSymbol]:
    return [
        types.WorkspaceSymbol(
            name=path,
            kind=types.SymbolKind.Namespace if section else types.SymbolKind.Field,
            location=types.Location(uri=uri, range=positions.range(name)),
        )
        for path, section, name, _ in _quarl.find_symbols(document, query, max(limit, 0))
    ]


workspace_files = WorkspaceFiles()


async def watch(server: LanguageServer) -> None:
    """Asks the client to report changes of the workspace's input files, when it takes such a request."""
    capabilities = server.client_capabilities.workspace
    watched = capabilities.did_change_watched_files if capabilities is not None else None
    if watched is None or not watched.dynamic_registration:
        return
    watchers = [types.FileSystemWatcher(glob_pattern=f"**/*{extension}") for extension in workspace_files.extensions]
    registration = types.Registration(
        id="quarl-watched-files",
        method=types.WORKSPACE_DID_CHANGE_WATCHED_FILES,
        register_options=types.DidChangeWatchedFilesRegistrationOptions(watchers=watchers),
    )
    await server.client_register_capability_async(types.RegistrationParams(registrations=[registration]))
