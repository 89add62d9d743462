"""The open buffers as one workspace: an included file is read from its unsaved buffer, a change of
it reaches every open file that includes it, and positions count UTF-16 units past non-ASCII text."""

import asyncio
import sys
import threading
import time
from typing import Callable, List

import pytest
import pytest_lsp
from lsprotocol import types
from pytest_lsp import ClientServerConfig, LanguageClient

from lsp_workspace import apply, start_in_workspace

pytestmark = pytest.mark.asyncio(loop_scope="module")

ON_DISK = {
    "materials.i": "[Materials]\n  conductivity = 16\n[]\n",
    "main.i": "!include materials.i\nk = ${Materials/kappa}\n",
}


@pytest_lsp.fixture(scope="module", config=ClientServerConfig(server_command=[sys.executable, "-m", "quarl.lsp"]))
async def client(lsp_client: LanguageClient, tmp_path_factory: pytest.TempPathFactory):
    await start_in_workspace(lsp_client, tmp_path_factory, ON_DISK)
    lsp_client.versions = {}
    yield
    await lsp_client.shutdown_session()


def uri_of(client: LanguageClient, name: str) -> str:
    return (client.root / name).as_uri()


async def published(client: LanguageClient, name: str, accepts: Callable[[List[types.Diagnostic]], bool]) -> List[types.Diagnostic]:
    """The diagnostics of ``name`` once the server has published ones that ``accepts`` takes."""
    for _ in range(400):
        found = client.diagnostics.get(uri_of(client, name))
        if found is not None and accepts(found):
            return found
        await asyncio.sleep(0.025)
    raise AssertionError(f"{name}: {client.diagnostics.get(uri_of(client, name))}")


def open_buffer(client: LanguageClient, name: str, text: str) -> None:
    client.versions[name] = 1
    item = types.TextDocumentItem(uri=uri_of(client, name), language_id="qel", version=1, text=text)
    client.text_document_did_open(types.DidOpenTextDocumentParams(text_document=item))


def change_buffer(client: LanguageClient, name: str, text: str) -> None:
    """Replaces the whole text of the open buffer ``name`` (the file on disk is left as it is)."""
    client.versions[name] += 1
    client.text_document_did_change(
        types.DidChangeTextDocumentParams(
            text_document=types.VersionedTextDocumentIdentifier(uri=uri_of(client, name), version=client.versions[name]),
            content_changes=[types.TextDocumentContentChangeWholeDocument(text=text)],
        )
    )


async def test_unsaved_included_buffer_is_read_and_its_changes_reach_the_includer(client: LanguageClient):
    open_buffer(client, "main.i", ON_DISK["main.i"])
    await published(client, "main.i", lambda found: any("kappa" in d.message for d in found))
    # The included file gains "kappa" in its buffer only: the includer reads the buffer, not the disk.
    with_kappa = "[Materials]\n  conductivity = 16\n  kappa = 16\n[]\n"
    open_buffer(client, "materials.i", with_kappa)
    await published(client, "main.i", lambda found: not found)
    change_buffer(client, "materials.i", ON_DISK["materials.i"])
    await published(client, "main.i", lambda found: any("kappa" in d.message for d in found))
    change_buffer(client, "materials.i", with_kappa)
    await published(client, "main.i", lambda found: not found)
    # Closed unsaved: the includer reads the file on disk again.
    client.text_document_did_close(
        types.DidCloseTextDocumentParams(text_document=types.TextDocumentIdentifier(uri=uri_of(client, "materials.i")))
    )
    await published(client, "main.i", lambda found: any("kappa" in d.message for d in found))
    open_buffer(client, "materials.i", with_kappa)
    await published(client, "main.i", lambda found: not found)


async def test_cross_file_rename_applied_to_the_buffers_leaves_no_error(client: LanguageClient):
    texts = {"main.i": ON_DISK["main.i"], "materials.i": "[Materials]\n  conductivity = 16\n  kappa = 16\n[]\n"}
    for name, text in texts.items():
        change_buffer(client, name, text)
    await published(client, "main.i", lambda found: not found)
    where = types.TextDocumentIdentifier(uri=uri_of(client, "main.i"))
    edit = await client.text_document_rename_async(
        types.RenameParams(text_document=where, position=types.Position(line=1, character=18), new_name="k_thermal")
    )
    assert set(edit.changes) == {uri_of(client, "main.i"), uri_of(client, "materials.i")}
    # The client applies the edit buffer by buffer, the includer first: the error it shows meanwhile
    # goes when the included buffer follows, with nothing saved.
    for name in ("main.i", "materials.i"):
        change_buffer(client, name, apply(texts[name], edit.changes[uri_of(client, name)]))
    await published(client, "main.i", lambda found: not found)
    assert "kappa" not in (client.root / "materials.i").read_text()  # nothing was saved


async def test_positions_after_non_ascii_text_count_utf16_units(client: LanguageClient):
    text = "[Materials]\n  kappa = 2\n[]\nlabel = '😀é ${Materials/nope}'\nk = '😀 ${Materials/kappa}'\n"
    open_buffer(client, "unicode.i", text)
    found = (await published(client, "unicode.i", lambda found: len(found) > 0))[0]
    # "label = '" is 9 units, the emoji 2, "é " 2: the expression starts at unit 13.
    assert (found.range.start.line, found.range.start.character) == (3, 13)
    where = types.TextDocumentIdentifier(uri=uri_of(client, "unicode.i"))
    # "k = '" 5 units, the emoji 2, a blank, "${Materials/": "kappa" starts at unit 20.
    defined = await client.text_document_definition_async(
        types.DefinitionParams(text_document=where, position=types.Position(line=4, character=21))
    )
    assert (defined.range.start.line, defined.range.start.character, defined.range.end.character) == (1, 2, 7)
    hover = await client.text_document_hover_async(types.HoverParams(text_document=where, position=types.Position(line=4, character=20)))
    assert "**Materials/kappa**" in hover.contents.value and (hover.range.start.character, hover.range.end.character) == (20, 25)


async def test_include_line_written_in_a_buffer_reads_the_open_buffer_it_names(client: LanguageClient):
    # The includer's document is kept between changes: the file its new include line names is open
    # with unsaved text, which it reads rather than the file on disk.
    open_buffer(client, "extra.i", "[Extra]\n  beta = 2\n[]\n")
    open_buffer(client, "uses_extra.i", "b = ${Extra/beta}\n")
    await published(client, "uses_extra.i", lambda found: any("Extra/beta" in d.message for d in found))
    change_buffer(client, "uses_extra.i", "!include extra.i\nb = ${Extra/beta}\n")
    await published(client, "uses_extra.i", lambda found: not found)


def numbered_blocks(prefix: str, count: int) -> str:
    return "".join(f"[{prefix}{i}]\n  x = {i}\n  y = '${{{prefix}{i}/x}}'\n[]\n" for i in range(count))



async def test_requests_during_changes_answer_one_whole_text(client: LanguageClient):
    # Requests arrive while the worker changes the kept document of the buffer: each is answered
    # from one text, never a mix of two, and the server stays up.
    texts = [numbered_blocks("A", 1000), numbered_blocks("B", 1000)]
    open_buffer(client, "busy.i", texts[0])
    await published(client, "busy.i", lambda found: True)
    where = types.TextDocumentIdentifier(uri=uri_of(client, "busy.i"))
    at = types.Position(line=2, character=9)
    requests = []
    for change in range(8):
        change_buffer(client, "busy.i", texts[(change + 1) % 2])
        await asyncio.sleep(0.005 * (change % 4))
        requests.append(client.text_document_document_symbol_async(types.DocumentSymbolParams(text_document=where)))
        requests.append(client.text_document_hover_async(types.HoverParams(text_document=where, position=at)))
        requests.append(client.text_document_completion_async(types.CompletionParams(text_document=where, position=at)))
    answers = await asyncio.gather(*requests)
    for symbols in answers[0::3]:
        prefixes = {symbol.name[0] for symbol in symbols}
        assert len(symbols) == 1000 and len(prefixes) == 1, prefixes
    for hover in answers[1::3]:
        assert hover.contents.value.split("**")[1] in ("A0", "B0")
    assert all(answer is not None for answer in answers[2::3])
    await published(client, "busy.i", lambda found: not found)


async def test_an_analysis_is_read_only_while_no_change_of_it_runs(monkeypatch: pytest.MonkeyPatch):
    # The worker changes a kept analysis in place: a request waits for that change to finish rather
    # than read the document meanwhile, whether it reads its own buffer or the others.
    from quarl.lsp import _server

    changing = threading.Event()
    analysed = _server._analysed

    def slowly_analysed(*arguments: object) -> object:
        changing.set()
        time.sleep(0.2)
        try:
            return analysed(*arguments)
        finally:
            changing.clear()

    ls = _server.QuarlLanguageServer()
    monkeypatch.setattr(_server, "_analysed", slowly_analysed)
    monkeypatch.setattr(ls, "_buffer", lambda uri: (None, b"a = 1\n"))
    monkeypatch.setattr(ls, "_overlays", lambda uri: {})
    monkeypatch.setattr(ls, "text_document_publish_diagnostics", lambda params: None)
    uri = "file:///nonexistent/kept.i"
    await ls.request_analysis(uri)
    for read in (lambda: ls.analysis(uri), lambda: ls.with_others(None)):
        ls.request_analysis(uri)
        await asyncio.sleep(0.05)
        assert changing.is_set()
        await read()
        assert not changing.is_set()
