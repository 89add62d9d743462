"""The language server reads the tools' configuration file as the quarl command does: formatting (of the
whole file and of a range) takes its indentation and alignment, diagnostics its schemas by glob,
workspace symbols its extensions (pytest-lsp runs the server)."""

import json
import pathlib
import sys

import pytest
import pytest_lsp
from lsprotocol import types
from pygls import uris
from pytest_lsp import ClientServerConfig, LanguageClient

from lsp_workspace import apply, start_in_workspace

pytestmark = pytest.mark.asyncio(loop_scope="module")

FILES = {
    ".git": "",  # the repository's root: no configuration above it is read
    "quarl.toml": 'indent = "\\t"\nalign = "keep"\nextensions = ["qel"]\n[schemas]\n"cases/*.i" = "case.json"\n',
    "case.json": json.dumps({"properties": {"n": {"type": "integer"}}}),
}


@pytest_lsp.fixture(scope="module", config=ClientServerConfig(server_command=[sys.executable, "-m", "quarl.lsp"]))
async def client(lsp_client: LanguageClient, tmp_path_factory: pytest.TempPathFactory):
    await start_in_workspace(lsp_client, tmp_path_factory, FILES)
    (pathlib.Path(lsp_client.root) / "cases").mkdir()
    yield
    await lsp_client.shutdown_session()


async def opened(client: LanguageClient, name: str, text: str) -> str:
    (pathlib.Path(client.root) / name).write_text(text)
    uri = uris.from_fs_path(str(pathlib.Path(client.root) / name))
    client.text_document_did_open(
        types.DidOpenTextDocumentParams(types.TextDocumentItem(uri=uri, language_id="qel", version=1, text=text))
    )
    while uri not in client.diagnostics:
        await client.wait_for_notification(types.TEXT_DOCUMENT_PUBLISH_DIAGNOSTICS)
    return uri


async def test_formatting_takes_the_configured_indentation_and_alignment(client: LanguageClient):
    text = "[A]\nnx   = 1   # cells\nlong=2\n[]\n"
    uri = await opened(client, "cases/format.i", text)
    options = types.FormattingOptions(tab_size=2, insert_spaces=True)
    edits = await client.text_document_formatting_async(
        types.DocumentFormattingParams(text_document=types.TextDocumentIdentifier(uri=uri), options=options)
    )
    assert apply(text, edits) == "[A]\n\tnx   = 1   # cells\n\tlong = 2\n[]\n"


async def test_diagnostics_take_the_schema_the_configuration_gives_the_file(client: LanguageClient):
    uri = await opened(client, "cases/typed.i", "n = abc\n")
    assert [d.message for d in client.diagnostics[uri]] == ["'n' should be an integer, not the string 'abc'"]


async def test_range_formatting_takes_the_configured_indentation(client: LanguageClient):
    text = "[A]\nnx   = 1   # cells\nlong=2\n[]\n"
    uri = await opened(client, "cases/range.i", text)
    edits = await client.text_document_range_formatting_async(
        types.DocumentRangeFormattingParams(
            text_document=types.TextDocumentIdentifier(uri=uri),
            range=types.Range(start=types.Position(line=2, character=0), end=types.Position(line=2, character=6)),
            options=types.FormattingOptions(tab_size=2, insert_spaces=True),
        )
    )
    assert apply(text, edits) == "[A]\nnx   = 1   # cells\n\tlong = 2\n[]\n"


async def test_workspace_symbols_search_the_configured_extensions_too(client: LanguageClient):
    (pathlib.Path(client.root) / "cases" / "extra.qel").write_text("only_in_qel = 1\n")
    (pathlib.Path(client.root) / "cases" / "plain.i").write_text("only_in_i = 1\n")
    found = await client.workspace_symbol_async(types.WorkspaceSymbolParams(query="only_in"))
    assert sorted(symbol.name for symbol in found) == ["only_in_i", "only_in_qel"]
