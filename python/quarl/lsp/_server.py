"""The server: document sync and the handlers, each one call into the feature modules."""

import argparse
import logging
import sys
from typing import Dict, List, Optional

from lsprotocol import types
from pygls.lsp.server import LanguageServer

import _quarl
import quarl

from . import _diagnostics, _editing, _navigation, _outline
from ._analysis import Analysis


class QuarlLanguageServer(LanguageServer):
    """A language server holding the analysis of every open buffer, redone on each change."""

    def __init__(self) -> None:
        super().__init__("quarl-lsp", quarl.__version__, text_document_sync_kind=types.TextDocumentSyncKind.Incremental)
        self.analyses: Dict[str, Analysis] = {}
        # The schema every buffer is validated against, from the client's settings ({"schema": PATH}
        # as initialization options or under "quarl" in the workspace configuration); None for the
        # schema each file's "#:schema" line names.
        self.schema: Optional[str] = None

    def analyse(self, uri: str) -> Analysis:
        """Reads the buffer of ``uri`` again and publishes its diagnostics."""
        document = self.workspace.get_text_document(uri)
        analysis = Analysis(uri, document.source.encode("utf-8", "surrogateescape"))
        self.analyses[uri] = analysis
        self.text_document_publish_diagnostics(
            types.PublishDiagnosticsParams(
                uri=uri, version=document.version, diagnostics=_diagnostics.diagnostics(analysis, self.schema)
            )
        )
        return analysis

    def analysis(self, uri: str) -> Analysis:
        """The analysis of the buffer of ``uri`` (of the file on disk when it is not open)."""
        found = self.analyses.get(uri)
        return found if found is not None else self.analyse(uri)


server = QuarlLanguageServer()


def _schema_setting(settings: object) -> Optional[str]:
    if isinstance(settings, dict):
        inner = settings.get("quarl", settings)
        schema = inner.get("schema") if isinstance(inner, dict) else None
        return schema if isinstance(schema, str) and schema else None
    return None


@server.feature(types.INITIALIZE)
def initialize(ls: QuarlLanguageServer, params: types.InitializeParams) -> None:
    ls.schema = _schema_setting(params.initialization_options)


@server.feature(types.WORKSPACE_DID_CHANGE_CONFIGURATION)
def did_change_configuration(ls: QuarlLanguageServer, params: types.DidChangeConfigurationParams) -> None:
    ls.schema = _schema_setting(params.settings)
    for uri in list(ls.analyses):
        ls.analyse(uri)


@server.feature(types.TEXT_DOCUMENT_DID_OPEN)
def did_open(ls: QuarlLanguageServer, params: types.DidOpenTextDocumentParams) -> None:
    ls.analyse(params.text_document.uri)


@server.feature(types.TEXT_DOCUMENT_DID_CHANGE)
def did_change(ls: QuarlLanguageServer, params: types.DidChangeTextDocumentParams) -> None:
    ls.analyse(params.text_document.uri)


@server.feature(types.TEXT_DOCUMENT_DID_SAVE)
def did_save(ls: QuarlLanguageServer, params: types.DidSaveTextDocumentParams) -> None:
    # Included files may have been saved meanwhile: every open buffer is read again.
    for uri in list(ls.analyses):
        ls.analyse(uri)


@server.feature(types.TEXT_DOCUMENT_DID_CLOSE)
def did_close(ls: QuarlLanguageServer, params: types.DidCloseTextDocumentParams) -> None:
    ls.analyses.pop(params.text_document.uri, None)
    ls.text_document_publish_diagnostics(types.PublishDiagnosticsParams(uri=params.text_document.uri, diagnostics=[]))


def _schema_or_none(analysis: Analysis, setting: Optional[str]) -> Optional[_quarl.Schema]:
    """The buffer's schema for hover and completion; a schema that cannot be loaded is reported among
    the diagnostics, so here it is only left out."""
    try:
        return _diagnostics.schema_for(analysis, setting)
    except _quarl.Error:
        return None


@server.feature(types.TEXT_DOCUMENT_HOVER)
def hover(ls: QuarlLanguageServer, params: types.HoverParams) -> Optional[types.Hover]:
    analysis = ls.analysis(params.text_document.uri)
    return _navigation.hover(analysis, params.position, _schema_or_none(analysis, ls.schema))


@server.feature(types.TEXT_DOCUMENT_DEFINITION)
def definition(ls: QuarlLanguageServer, params: types.DefinitionParams) -> Optional[types.Location]:
    return _navigation.definition(ls.analysis(params.text_document.uri), params.position)


@server.feature(types.TEXT_DOCUMENT_REFERENCES)
def references(ls: QuarlLanguageServer, params: types.ReferenceParams) -> List[types.Location]:
    return _navigation.references(
        ls.analysis(params.text_document.uri), params.position, params.context.include_declaration
    )


@server.feature(types.TEXT_DOCUMENT_PREPARE_RENAME)
def prepare_rename(ls: QuarlLanguageServer, params: types.PrepareRenameParams) -> Optional[types.Range]:
    return _navigation.prepare_rename(ls.analysis(params.text_document.uri), params.position)


@server.feature(types.TEXT_DOCUMENT_RENAME)
def rename(ls: QuarlLanguageServer, params: types.RenameParams) -> Optional[types.WorkspaceEdit]:
    return _navigation.rename(ls.analysis(params.text_document.uri), params.position, params.new_name)


@server.feature(types.TEXT_DOCUMENT_DOCUMENT_SYMBOL)
def document_symbol(ls: QuarlLanguageServer, params: types.DocumentSymbolParams) -> List[types.DocumentSymbol]:
    return _outline.symbols(ls.analysis(params.text_document.uri))


@server.feature(types.TEXT_DOCUMENT_FOLDING_RANGE)
def folding_range(ls: QuarlLanguageServer, params: types.FoldingRangeParams) -> List[types.FoldingRange]:
    return _outline.folding_ranges(ls.analysis(params.text_document.uri))


@server.feature(types.TEXT_DOCUMENT_COMPLETION, types.CompletionOptions(trigger_characters=["{", "/"]))
def completion(ls: QuarlLanguageServer, params: types.CompletionParams) -> types.CompletionList:
    uri = params.text_document.uri
    others = [analysis for other, analysis in ls.analyses.items() if other != uri]
    analysis = ls.analysis(uri)
    items = _outline.completion(analysis, params.position, others, _schema_or_none(analysis, ls.schema))
    return types.CompletionList(is_incomplete=False, items=items)


@server.feature(types.TEXT_DOCUMENT_FORMATTING)
def formatting(ls: QuarlLanguageServer, params: types.DocumentFormattingParams) -> List[types.TextEdit]:
    return _editing.formatting(ls.analysis(params.text_document.uri), params.options)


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
    server.start_io()
