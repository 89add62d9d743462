"""The server: document sync and the handlers, each one call into the feature modules."""

import argparse
import asyncio
import concurrent.futures
import functools
import logging
import os
import stat
import sys
from typing import Any, Awaitable, Callable, Dict, List, Optional, Set, Tuple, TypeVar

from lsprotocol import types
from pygls import uris
from pygls.exceptions import JsonRpcException, JsonRpcInvalidParams
from pygls.lsp.server import LanguageServer

import _quarl
import quarl

from . import _actions, _completion_values, _diagnostics, _editing, _formatting_range, _links, _navigation, _outline
from . import _editor_settings, _hints, _symbols, _tokens
from ._analysis import Analysis
from ._transport import serve_io

# The largest included file read, unless the client's settings name another ("includeLimit").
DEFAULT_INCLUDE_LIMIT = 64 << 20
# The largest message taken from the client; a larger one is skipped and answered with an error.
FRAME_LIMIT = 256 << 20


class QuarlLanguageServer(LanguageServer):
    """A language server holding the analysis of every open buffer. A buffer is analysed in a worker
    thread; the changes that arrive meanwhile are taken together by one analysis after it, so that
    fast typing in a large buffer is not answered keystroke by keystroke. The open buffers are one
    workspace: a file that a buffer includes is read from its own buffer when that is open, and a
    change of a buffer analyses again every open buffer that includes it.

    Each analysis is kept and changed in place, only the changed files read again. The worker
    changes it while the event loop does other work, so the loop reads an analysis only while no
    analysis of its buffer runs (``analysis``, ``with_others``) and within one step of the loop,
    in which none can start."""

    def __init__(self) -> None:
        super().__init__("quarl-lsp", quarl.__version__, text_document_sync_kind=types.TextDocumentSyncKind.Incremental)
        self.analyses: Dict[str, Analysis] = {}
        # The schema every buffer is validated against, from the client's settings ({"schema": PATH}
        # as initialization options or under "quarl" in the workspace configuration); None for the
        # schema each file's "#:schema" line names.
        self.schema: Optional[str] = None
        self.include_limit = DEFAULT_INCLUDE_LIMIT
        self._stale: Set[str] = set()
        # Buffers whose next analysis reads every file again (files on disk may have changed).
        self._afresh: Set[str] = set()
        self._running: Dict[str, "asyncio.Future[None]"] = {}
        # The text of each open buffer as the library reads it, beside the text it was encoded from.
        self._encoded: Dict[str, Tuple[str, bytes]] = {}
        self._worker = concurrent.futures.ThreadPoolExecutor(max_workers=1, thread_name_prefix="analysis")

    def request_analysis(self, uri: str, afresh: bool = False) -> "asyncio.Future[None]":
        """Analyses the buffer of ``uri`` again and publishes its diagnostics; done when an analysis
        of its current text is in place. With ``afresh``, every file of it is read again."""
        self._stale.add(uri)
        if afresh:
            self._afresh.add(uri)
        running = self._running.get(uri)
        if running is None:
            running = self._running[uri] = asyncio.ensure_future(self._analyse_while_stale(uri))
        return running

    async def _analyse_while_stale(self, uri: str) -> None:
        loop = asyncio.get_running_loop()
        try:
            while uri in self._stale:
                self._stale.discard(uri)
                afresh = uri in self._afresh
                self._afresh.discard(uri)
                version, text = self._buffer(uri)
                schema, limit, overlays = self.schema, self.include_limit, self._overlays(uri)
                analysis, found = await loop.run_in_executor(
                    self._worker, _analysed, self.analyses.get(uri), uri, text, schema, limit, overlays, afresh
                )
                if version is not None and not self._is_open(uri):
                    return  # closed meanwhile
                # Published even when the buffer has changed meanwhile: typing that never pauses
                # still sees diagnostics, each marked with the version it belongs to.
                self.analyses[uri] = analysis
                self.text_document_publish_diagnostics(
                    types.PublishDiagnosticsParams(uri=uri, version=version, diagnostics=found)
                )
        finally:
            del self._running[uri]

    def _is_open(self, uri: str) -> bool:
        return uri in self.workspace.text_documents

    def _buffer(self, uri: str) -> Tuple[Optional[int], bytes]:
        """The version and text of the buffer of ``uri``; of the file when it is not open, read only
        when it is a regular file within the include limit."""
        if not self._is_open(uri):
            path = self.workspace.get_text_document(uri).path
            try:
                info = os.stat(path)
            except OSError as error:
                raise JsonRpcInvalidParams(f"cannot read '{path}': {error.strerror}") from error
            if not stat.S_ISREG(info.st_mode) or info.st_size > self.include_limit:
                raise JsonRpcInvalidParams(f"'{path}' is not a regular file of at most {self.include_limit} bytes")
        document = self.workspace.get_text_document(uri)
        source = document.source
        known = self._encoded.get(uri)
        if known is None or known[0] is not source:  # each change of a buffer makes a new str
            known = self._encoded[uri] = (source, source.encode("utf-8", "surrogateescape"))
        return document.version, known[1]

    def _overlays(self, uri: str) -> Dict[str, bytes]:
        """The texts of the other open buffers with a file behind them, by path: what an include of
        one of those files reads instead of the file."""
        out = {}
        for other in list(self.workspace.text_documents):
            path = uris.to_fs_path(other)
            if other != uri and path:
                out[path] = self._buffer(other)[1]
        return out

    def request_includers(self, uri: str, afresh: bool = False) -> None:
        """Analyses again every open buffer whose document includes the file of ``uri``, whose text
        has changed, been opened or closed (``afresh``: the file is read from disk again)."""
        path = uris.to_fs_path(uri)
        if not path:
            return
        for other, analysis in list(self.analyses.items()):
            if other != uri and self._is_open(other) and analysis.includes(path):
                self.request_analysis(other, afresh)

    def forget(self, uri: str) -> None:
        self._stale.discard(uri)
        self._afresh.discard(uri)
        self._encoded.pop(uri, None)
        self.analyses.pop(uri, None)

    async def analysis(self, uri: str) -> Analysis:
        """The analysis of the current text of ``uri`` (of the file on disk when it is not open), with
        no analysis of it running: the caller reads it before it next awaits anything."""
        while uri in self._stale or uri in self._running or uri not in self.analyses:
            await (self._running.get(uri) or self.request_analysis(uri))
            if uri not in self.analyses:  # closed while it was analysed
                raise JsonRpcInvalidParams(f"'{uri}' was closed")
        return self.analyses[uri]

    async def with_others(self, uri: Optional[str]) -> Tuple[Optional[Analysis], List[Analysis]]:
        """The analysis of ``uri`` (as ``analysis``; None for no uri) and those of the other buffers,
        with no analysis running: the caller reads them before it next awaits anything."""
        while True:
            analysis = await self.analysis(uri) if uri is not None else None
            running = [task for other, task in self._running.items() if other != uri]
            if not running:
                return analysis, [found for other, found in self.analyses.items() if other != uri]
            await asyncio.wait(running)


def _analysed(
    kept: Optional[Analysis],
    uri: str,
    text: bytes,
    schema: Optional[str],
    include_limit: int,
    overlays: Dict[str, bytes],
    afresh: bool = False,
) -> Tuple[Analysis, List[types.Diagnostic]]:
    """The analysis of ``uri`` holding ``text`` (``kept`` changed in place, else a new one), and its
    diagnostics."""
    if kept is None:
        analysis = Analysis(uri, text, include_limit, overlays)
    else:
        analysis = kept
        analysis.update(text, include_limit, overlays, afresh)
    return analysis, _diagnostics.diagnostics(analysis, schema)


server = QuarlLanguageServer()


def _setting(settings: object, key: str) -> object:
    if isinstance(settings, dict):
        inner = settings.get("quarl", settings)
        return inner.get(key) if isinstance(inner, dict) else None
    return None


def _take_settings(ls: QuarlLanguageServer, settings: object) -> None:
    schema = _setting(settings, "schema")
    ls.schema = schema if isinstance(schema, str) and schema else None
    limit = _setting(settings, "includeLimit")
    valid = isinstance(limit, int) and not isinstance(limit, bool) and limit >= 0
    ls.include_limit = limit if valid else DEFAULT_INCLUDE_LIMIT  # type: ignore[assignment]
    roots = [folder.uri for folder in ls.workspace.folders.values()] or [ls.workspace.root_uri or ""]
    _editor_settings.settings.take(lambda key: _setting(settings, key), roots)


Result = TypeVar("Result")


def _answering(handler: Callable[..., Awaitable[Result]]) -> Callable[..., Awaitable[Result]]:
    """A request handler whose failures reach the client as errors it can show: a document that
    refuses the request (a rename to a taken name, a text that does not parse) as RequestFailed with
    the library's message, a position past the end of the text as InvalidParams."""

    @functools.wraps(handler)
    async def answered(ls: QuarlLanguageServer, params: Any) -> Result:
        position = getattr(params, "position", None)
        if position is not None:
            analysis = await ls.analysis(params.text_document.uri)
            try:
                analysis.offset(position)
            except ValueError as error:
                raise JsonRpcInvalidParams(str(error)) from error
        try:
            return await handler(ls, params)
        except quarl.Error as error:
            raise JsonRpcException(str(error), code=types.LSPErrorCodes.RequestFailed) from error

    return answered


@server.feature(types.INITIALIZE)
def initialize(ls: QuarlLanguageServer, params: types.InitializeParams) -> None:
    _take_settings(ls, params.initialization_options)


@server.feature(types.WORKSPACE_DID_CHANGE_CONFIGURATION)
def did_change_configuration(ls: QuarlLanguageServer, params: types.DidChangeConfigurationParams) -> None:
    _take_settings(ls, params.settings)
    for uri in list(ls.analyses):
        ls.request_analysis(uri, afresh=True)


@server.feature(types.TEXT_DOCUMENT_DID_OPEN)
def did_open(ls: QuarlLanguageServer, params: types.DidOpenTextDocumentParams) -> None:
    ls.request_analysis(params.text_document.uri)
    ls.request_includers(params.text_document.uri)


@server.feature(types.TEXT_DOCUMENT_DID_CHANGE)
def did_change(ls: QuarlLanguageServer, params: types.DidChangeTextDocumentParams) -> None:
    ls.request_analysis(params.text_document.uri)
    ls.request_includers(params.text_document.uri)


@server.feature(types.TEXT_DOCUMENT_DID_SAVE)
def did_save(ls: QuarlLanguageServer, params: types.DidSaveTextDocumentParams) -> None:
    # Included files may have been saved meanwhile: every open buffer is read again.
    for uri in list(ls.analyses):
        ls.request_analysis(uri, afresh=True)


@server.feature(types.TEXT_DOCUMENT_DID_CLOSE)
def did_close(ls: QuarlLanguageServer, params: types.DidCloseTextDocumentParams) -> None:
    ls.forget(params.text_document.uri)
    ls.text_document_publish_diagnostics(types.PublishDiagnosticsParams(uri=params.text_document.uri, diagnostics=[]))
    ls.request_includers(params.text_document.uri, afresh=True)  # they read the file from disk again


def _schema_or_none(analysis: Analysis, setting: Optional[str]) -> Optional[_quarl.Schema]:
    """The buffer's schema for hover and completion; a schema that cannot be loaded is reported among
    the diagnostics, so here it is only left out."""
    try:
        return _diagnostics.schema_for(analysis, setting)
    except _quarl.Error:
        return None


@server.feature(types.TEXT_DOCUMENT_HOVER)
@_answering
async def hover(ls: QuarlLanguageServer, params: types.HoverParams) -> Optional[types.Hover]:
    analysis = await ls.analysis(params.text_document.uri)
    return _navigation.hover(analysis, params.position, _schema_or_none(analysis, ls.schema))


@server.feature(types.TEXT_DOCUMENT_DEFINITION)
@_answering
async def definition(ls: QuarlLanguageServer, params: types.DefinitionParams) -> Optional[types.Location]:
    return _navigation.definition(await ls.analysis(params.text_document.uri), params.position)


@server.feature(types.TEXT_DOCUMENT_REFERENCES)
@_answering
async def references(ls: QuarlLanguageServer, params: types.ReferenceParams) -> List[types.Location]:
    return _navigation.references(
        await ls.analysis(params.text_document.uri), params.position, params.context.include_declaration
    )


@server.feature(types.TEXT_DOCUMENT_PREPARE_RENAME)
@_answering
async def prepare_rename(ls: QuarlLanguageServer, params: types.PrepareRenameParams) -> Optional[types.Range]:
    return _navigation.prepare_rename(await ls.analysis(params.text_document.uri), params.position)


@server.feature(types.TEXT_DOCUMENT_RENAME)
@_answering
async def rename(ls: QuarlLanguageServer, params: types.RenameParams) -> Optional[types.WorkspaceEdit]:
    return _navigation.rename(await ls.analysis(params.text_document.uri), params.position, params.new_name)


@server.feature(types.TEXT_DOCUMENT_DOCUMENT_SYMBOL)
@_answering
async def document_symbol(ls: QuarlLanguageServer, params: types.DocumentSymbolParams) -> List[types.DocumentSymbol]:
    return _outline.symbols(await ls.analysis(params.text_document.uri))


@server.feature(types.TEXT_DOCUMENT_FOLDING_RANGE)
@_answering
async def folding_range(ls: QuarlLanguageServer, params: types.FoldingRangeParams) -> List[types.FoldingRange]:
    return _outline.folding_ranges(await ls.analysis(params.text_document.uri))


@server.feature(types.TEXT_DOCUMENT_COMPLETION, types.CompletionOptions(trigger_characters=["{", "/"]))
@_answering
async def completion(ls: QuarlLanguageServer, params: types.CompletionParams) -> types.CompletionList:
    uri = params.text_document.uri
    analysis, others = await ls.with_others(uri)
    assert analysis is not None
    schema = _schema_or_none(analysis, ls.schema)
    found = _completion_values.completion(analysis, params.position, schema)
    if found is not None:
        return found
    return types.CompletionList(is_incomplete=False, items=_outline.completion(analysis, params.position, others, schema))


@server.feature(types.TEXT_DOCUMENT_CODE_ACTION, types.CodeActionOptions(code_action_kinds=[types.CodeActionKind.QuickFix]))
@_answering
async def code_action(ls: QuarlLanguageServer, params: types.CodeActionParams) -> List[types.CodeAction]:
    analysis = await ls.analysis(params.text_document.uri)
    return _actions.code_actions(analysis, params, _schema_or_none(analysis, ls.schema))


@server.feature(types.TEXT_DOCUMENT_FORMATTING)
@_answering
async def formatting(ls: QuarlLanguageServer, params: types.DocumentFormattingParams) -> List[types.TextEdit]:
    return _editing.formatting(await ls.analysis(params.text_document.uri), params.options)


@server.feature(types.TEXT_DOCUMENT_SEMANTIC_TOKENS_FULL, types.SemanticTokensRegistrationOptions(legend=_tokens.LEGEND, full=True, range=True))
@_answering
async def semantic_tokens_full(ls: QuarlLanguageServer, params: types.SemanticTokensParams) -> types.SemanticTokens:
    return _tokens.full(await ls.analysis(params.text_document.uri))


@server.feature(types.TEXT_DOCUMENT_SEMANTIC_TOKENS_RANGE)
@_answering
async def semantic_tokens_range(ls: QuarlLanguageServer, params: types.SemanticTokensRangeParams) -> types.SemanticTokens:
    return _tokens.in_range(await ls.analysis(params.text_document.uri), params.range)


@server.feature(types.TEXT_DOCUMENT_RANGE_FORMATTING)
@_answering
async def range_formatting(ls: QuarlLanguageServer, params: types.DocumentRangeFormattingParams) -> List[types.TextEdit]:
    return _formatting_range.range_formatting(await ls.analysis(params.text_document.uri), params.range, params.options)


@server.feature(types.TEXT_DOCUMENT_DOCUMENT_LINK)
@_answering
async def document_link(ls: QuarlLanguageServer, params: types.DocumentLinkParams) -> List[types.DocumentLink]:
    return _links.document_links(await ls.analysis(params.text_document.uri))


@server.feature(types.WORKSPACE_SYMBOL)
@_answering
async def workspace_symbol(ls: QuarlLanguageServer, params: types.WorkspaceSymbolParams) -> List[types.WorkspaceSymbol]:
    await ls.with_others(None)
    return _symbols.workspace_files.symbols(params.query, ls.analyses)


@server.feature(types.WORKSPACE_DID_CHANGE_WATCHED_FILES)
def did_change_watched_files(ls: QuarlLanguageServer, params: types.DidChangeWatchedFilesParams) -> None:
    _symbols.workspace_files.changed(params.changes)


@server.feature(types.TEXT_DOCUMENT_INLAY_HINT)
@_answering
async def inlay_hint(ls: QuarlLanguageServer, params: types.InlayHintParams) -> List[types.InlayHint]:
    uri = params.text_document.uri
    if not _editor_settings.settings.inlay_hints:
        return []
    analysis, others = await ls.with_others(uri)
    assert analysis is not None
    return _hints.inlay_hints(analysis, params.range, others)


@server.feature(types.INITIALIZED)
async def initialized(ls: QuarlLanguageServer, params: types.InitializedParams) -> None:
    await _symbols.watch(ls)


def main(argv: Optional[List[str]] = None) -> None:
    """Serves one client over standard input and output; --help and --version answer and exit, so
    that a person trying the command at a terminal is not left with a server waiting for a client."""
    parser = argparse.ArgumentParser(
        prog="quarl-lsp",
        description="The QEL language server: diagnostics, navigation, formatting and edits for editors. "
        "It speaks the Language Server Protocol over standard input and output; an editor starts it.",
    )
    parser.add_argument("--version", action="version", version=f"quarl-lsp {quarl.__version__}")
    parser.add_argument("--stdio", action="store_true", help="talk over standard input and output (the default)")
    parser.parse_args(argv)
    logging.basicConfig(level=logging.WARNING, stream=sys.stderr)
    serve_io(server, sys.stdin.buffer, sys.stdout.buffer, FRAME_LIMIT)
