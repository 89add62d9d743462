"""The language server as an editor drives it: a workspace of a file including another and a file
with a syntax error, each feature checked through the protocol (pytest-lsp runs the server)."""

import asyncio
import os
import pathlib
import subprocess
import sys

import pytest
import pytest_lsp
from lsprotocol import types
from pygls import uris
from pygls.exceptions import JsonRpcException
from pytest_lsp import ClientServerConfig, LanguageClient

from lsp_workspace import apply, start_in_workspace

pytestmark = pytest.mark.asyncio(loop_scope="module")

FILES = {
    "base.i": "[Mesh]\n  nx = 10\n  ny = ${Mesh/nx}\n[]\n",
    "main.i": (
        "!include base.i\n"
        "Mesh/nx := 20\n"
        "[Output]\n"
        "  file = 'run_${Mesh/nx}.e'\n"
        "  steps = ${Mesh/missing}\n"
        "  label = \"\"\"two\n"
        "  lines\"\"\"\n"
        "[]\n"
    ),
    "broken.i": "[A]\n  x = 1\n  y = ${A/x}\n[B\n  z = 2\n",
    "schema.json": '{"type": "object", "properties": {"n": {"type": "integer", "description": "steps per run"}, '
    '"m": {"type": "integer"}}}',
    "strict.json": '{"type": "object", "properties": {"n": {}}, "additionalProperties": false}',
    "typed.i": "#:schema schema.json\nn = abc\nm = 1\n",
    "p.i": "x = 1\n",
    "two.i": "[a]\n  !include p.i\n[]\n[b]\n  !include p.i\n[]\nuse = '${a/x} ${b/x}'\n",
}


@pytest_lsp.fixture(scope="module", config=ClientServerConfig(server_command=[sys.executable, "-m", "quarl.lsp"]))
async def client(lsp_client: LanguageClient, tmp_path_factory: pytest.TempPathFactory):
    await start_in_workspace(lsp_client, tmp_path_factory, FILES)
    for name in ("main.i", "broken.i"):
        await opened(lsp_client, name, FILES[name])
    yield
    await lsp_client.shutdown_session()


def uri_of(client: LanguageClient, name: str) -> str:
    return uris.from_fs_path(str(pathlib.Path(client.root) / name))


async def opened(client: LanguageClient, name: str, text: str) -> None:
    client.text_document_did_open(
        types.DidOpenTextDocumentParams(types.TextDocumentItem(uri=uri_of(client, name), language_id="qel", version=1, text=text))
    )
    await client.wait_for_notification(types.TEXT_DOCUMENT_PUBLISH_DIAGNOSTICS)


def at(client: LanguageClient, name: str, line: int, character: int):
    """The text_document and position arguments of a request at (line, character) of `name`."""
    return {
        "text_document": types.TextDocumentIdentifier(uri=uri_of(client, name)),
        "position": types.Position(line=line, character=character),
    }


@pytest.mark.parametrize(
    "name, expected",
    [
        ("main.i", [(4, 10, "no parameter 'Mesh/missing'", "unresolved-reference")]),
        ("broken.i", [(3, 2, "", "syntax-error")]),
    ],
)
async def test_diagnostics_on_open(client: LanguageClient, name, expected):
    found = client.diagnostics[uri_of(client, name)]
    assert [(d.range.start.line, d.range.start.character) for d in found][: len(expected)] == [e[:2] for e in expected]
    assert all(e[2] in d.message and d.code == e[3] for d, e in zip(found, expected))


async def test_incremental_change_republishes(client: LanguageClient):
    uri = uri_of(client, "main.i")
    fixed = types.TextDocumentContentChangePartial(
        range=types.Range(start=types.Position(line=4, character=17), end=types.Position(line=4, character=24)), text="ny"
    )
    client.text_document_did_change(
        types.DidChangeTextDocumentParams(text_document=types.VersionedTextDocumentIdentifier(uri=uri, version=2), content_changes=[fixed])
    )
    await client.wait_for_notification(types.TEXT_DOCUMENT_PUBLISH_DIAGNOSTICS)
    assert list(client.diagnostics[uri]) == []
    back = types.TextDocumentContentChangeWholeDocument(text=FILES["main.i"])
    client.text_document_did_change(
        types.DidChangeTextDocumentParams(text_document=types.VersionedTextDocumentIdentifier(uri=uri, version=3), content_changes=[back])
    )
    await client.wait_for_notification(types.TEXT_DOCUMENT_PUBLISH_DIAGNOSTICS)
    assert len(client.diagnostics[uri]) == 1


@pytest.mark.parametrize(
    "name, line, character, target, target_line, target_character",
    [
        ("main.i", 3, 21, "main.i", 1, 5),  # ${Mesh/nx} -> the override that wins
        ("main.i", 3, 17, "base.i", 0, 1),  # ${Mesh/...} on "Mesh" -> the section header
        ("main.i", 0, 10, "base.i", 0, 0),  # include line -> the file
        ("main.i", 1, 1, "base.i", 0, 1),  # a path's first component names the section
        ("broken.i", 2, 11, "broken.i", 1, 2),  # before a syntax error
    ],
)
async def test_definition(client: LanguageClient, name, line, character, target, target_line, target_character):
    where = at(client, name, line, character)
    found = await client.text_document_definition_async(types.DefinitionParams(**where))
    assert found.uri == uri_of(client, target)
    assert (found.range.start.line, found.range.start.character) == (target_line, target_character)


async def test_definition_from_an_included_file_open_in_the_editor(client: LanguageClient):
    await opened(client, "base.i", FILES["base.i"])
    where = at(client, "base.i", 2, 15)
    found = await client.text_document_definition_async(types.DefinitionParams(**where))
    # base.i read alone: its own field is the definition.
    assert (found.uri, found.range.start.line) == (uri_of(client, "base.i"), 1)


@pytest.mark.parametrize(
    "line, character, shown",
    [
        (3, 21, ["**Mesh/nx**", "20", "type: integer", "set at base.i:2", "overridden at main.i:2"]),
        (2, 3, ["**Output**", "section"]),
        (0, 10, ["includes", "base.i"]),
    ],
)
async def test_hover(client: LanguageClient, line, character, shown):
    where = at(client, "main.i", line, character)
    found = await client.text_document_hover_async(types.HoverParams(**where))
    for part in shown:
        assert part in found.contents.value


@pytest.mark.parametrize(
    "declaration, expected",
    [
        (False, {("main.i", 1), ("main.i", 3), ("base.i", 2)}),
        (True, {("main.i", 1), ("main.i", 3), ("base.i", 1), ("base.i", 2)}),
    ],
)
async def test_references(client: LanguageClient, declaration, expected):
    where = at(client, "main.i", 3, 21)
    found = await client.text_document_references_async(
        types.ReferenceParams(**where, context=types.ReferenceContext(include_declaration=declaration))
    )
    assert {(pathlib.Path(uris.to_fs_path(f.uri)).name, f.range.start.line) for f in found} == expected


async def test_rename_updates_every_file_and_reference(client: LanguageClient):
    where = at(client, "main.i", 1, 6)
    prepared = await client.text_document_prepare_rename_async(types.PrepareRenameParams(**where))
    assert (prepared.start.character, prepared.end.character) == (5, 7)
    edit = await client.text_document_rename_async(types.RenameParams(**where, new_name="cells"))
    changes = {pathlib.Path(uris.to_fs_path(uri)).name: edits for uri, edits in edit.changes.items()}
    assert apply(FILES["base.i"], changes["base.i"]) == "[Mesh]\n  cells = 10\n  ny = ${Mesh/cells}\n[]\n"
    assert "Mesh/cells := 20\n" in apply(FILES["main.i"], changes["main.i"])
    assert "run_${Mesh/cells}.e" in apply(FILES["main.i"], changes["main.i"])


async def test_a_file_included_under_two_sections_is_found_and_renamed_at_both(client: LanguageClient):
    await opened(client, "two.i", FILES["two.i"])
    where = at(client, "two.i", 6, len("use = '${a/x} ${b/"))
    found = await client.text_document_references_async(
        types.ReferenceParams(**where, context=types.ReferenceContext(include_declaration=True))
    )
    assert {(pathlib.Path(uris.to_fs_path(f.uri)).name, f.range.start.line) for f in found} == {("two.i", 6), ("p.i", 0)}
    edit = await client.text_document_rename_async(types.RenameParams(**where, new_name="y"))
    changes = {pathlib.Path(uris.to_fs_path(uri)).name: edits for uri, edits in edit.changes.items()}
    assert apply(FILES["p.i"], changes["p.i"]) == "y = 1\n"
    assert apply(FILES["two.i"], changes["two.i"]).endswith("use = '${a/y} ${b/y}'\n")


async def test_rename_to_an_existing_name_is_refused(client: LanguageClient):
    where = at(client, "main.i", 1, 6)
    with pytest.raises(Exception, match="already exists"):
        await client.text_document_rename_async(types.RenameParams(**where, new_name="ny"))


async def test_outline_and_folding(client: LanguageClient):
    document = types.TextDocumentIdentifier(uri=uri_of(client, "main.i"))
    symbols = await client.text_document_document_symbol_async(types.DocumentSymbolParams(text_document=document))
    assert [(s.name, [c.name for c in s.children or []]) for s in symbols] == [
        ("Mesh/nx", []),
        ("Output", ["file", "steps", "label"]),
    ]
    folds = await client.text_document_folding_range_async(types.FoldingRangeParams(text_document=document))
    assert {(f.start_line, f.end_line) for f in folds} == {(2, 7), (5, 6)}


@pytest.mark.parametrize(
    "line, character, expected",
    [
        (3, 16, {"Mesh/nx", "Mesh/ny", "Output/file"}),  # inside ${
        (6, 0, {"file", "steps", "label"}),  # names of the section
    ],
)
async def test_completion(client: LanguageClient, line, character, expected):
    where = at(client, "main.i", line, character)
    found = await client.text_document_completion_async(types.CompletionParams(**where))
    assert expected <= {item.label for item in found.items}


@pytest.mark.parametrize(
    "name, spaces, expected",
    [
        ("base.i", True, []),  # formatted already
        ("broken.i", True, None),  # does not parse: refused
    ],
)
async def test_formatting_of_formatted_and_broken_files(client: LanguageClient, name, spaces, expected):
    params = types.DocumentFormattingParams(
        text_document=types.TextDocumentIdentifier(uri=uri_of(client, name)),
        options=types.FormattingOptions(tab_size=2, insert_spaces=spaces),
    )
    if expected is None:
        with pytest.raises(Exception):
            await client.text_document_formatting_async(params)
    else:
        assert list(await client.text_document_formatting_async(params)) == expected


async def test_formatting_rewrites_the_layout(client: LanguageClient):
    await opened(client, "messy.i", "[a]\nx   =  1\n   [b]\ny=2\n[]\n[]\n")
    params = types.DocumentFormattingParams(
        text_document=types.TextDocumentIdentifier(uri=uri_of(client, "messy.i")),
        options=types.FormattingOptions(tab_size=4, insert_spaces=True),
    )
    (edit,) = await client.text_document_formatting_async(params)
    assert edit.new_text == "[a]\n    x = 1\n    [b]\n        y = 2\n    []\n[]\n"


async def test_schema_of_the_file_then_of_the_settings(client: LanguageClient):
    await opened(client, "typed.i", FILES["typed.i"])
    assert [(d.range.start.line, d.message) for d in client.diagnostics[uri_of(client, "typed.i")]] == [
        (1, "'n' should be an integer, not the string 'abc'")
    ]
    for schema, expected in ((str(pathlib.Path(client.root) / "strict.json"), 2), (None, 1)):
        client.workspace_did_change_configuration(
            types.DidChangeConfigurationParams(settings={"quarl": {"schema": schema}})
        )
        lines = []
        for _ in range(100):  # every open buffer is read again: wait for this one's publish
            lines = [d.range.start.line for d in client.diagnostics[uri_of(client, "typed.i")]]
            if lines == [expected]:
                break
            await asyncio.sleep(0.05)
        assert lines == [expected]


async def test_hover_and_completion_take_the_schema(client: LanguageClient):
    await opened(client, "typed.i", FILES["typed.i"])
    found = await client.text_document_hover_async(types.HoverParams(**at(client, "typed.i", 1, 0)))
    assert "**n**" in found.contents.value and "steps per run" in found.contents.value
    listed = await client.text_document_completion_async(types.CompletionParams(**at(client, "typed.i", 3, 0)))
    assert [(item.label, item.detail) for item in listed.items] == [("m", None), ("n", "steps per run")]


@pytest.mark.parametrize("target", ["/dev/stdin", "/proc/self/fd/0", "/dev/zero", "FIFO"])
async def test_include_of_a_stream_or_device_is_refused_not_read(client: LanguageClient, target):
    if target == "FIFO":
        target = str(pathlib.Path(client.root) / "pipe")
        if not pathlib.Path(target).exists():
            os.mkfifo(target)
    await opened(client, "streams.i", f"!include {target}\nx = 1\n")
    (found,) = client.diagnostics[uri_of(client, "streams.i")]
    assert (found.range.start.line, found.message) == (0, f"include file '{target}' is not a regular file")
    hover = await client.text_document_hover_async(types.HoverParams(**at(client, "streams.i", 1, 0)))
    assert "**x**" in hover.contents.value  # the server goes on


async def test_include_larger_than_the_setting_is_refused(client: LanguageClient):
    (pathlib.Path(client.root) / "big.i").write_text("x = 1\n" * 10)
    client.workspace_did_change_configuration(types.DidChangeConfigurationParams(settings={"quarl": {"includeLimit": 20}}))
    try:
        await opened(client, "limited.i", "!include big.i\n")
        for _ in range(100):  # every open buffer is read again: wait for this one's publish
            if uri_of(client, "limited.i") in client.diagnostics:
                break
            await asyncio.sleep(0.05)
        (found,) = client.diagnostics[uri_of(client, "limited.i")]
        assert found.message == "include file 'big.i' is larger than 20 bytes"
    finally:
        client.workspace_did_change_configuration(types.DidChangeConfigurationParams(settings={"quarl": {}}))


@pytest.mark.parametrize(
    "name, new_name, message",
    [
        ("main.i", "a b", "cannot write \"a b\" as a field name"),
        ("broken.i", "w", ""),  # a syntax error further down the buffer
    ],
)
async def test_refused_rename_is_a_request_failure(client: LanguageClient, name, new_name, message):
    where = at(client, name, 1, 3) if name == "main.i" else at(client, name, 1, 2)
    with pytest.raises(JsonRpcException) as raised:
        await client.text_document_rename_async(types.RenameParams(**where, new_name=new_name))
    assert raised.value.code == types.LSPErrorCodes.RequestFailed
    assert message in raised.value.message and "_quarl" not in raised.value.message


@pytest.mark.parametrize("flag, shown", [("--help", "usage: quarl-lsp"), ("--version", "quarl-lsp ")])
def test_help_and_version_answer_and_exit(flag, shown):
    found = subprocess.run([sys.executable, "-m", "quarl.lsp", flag], capture_output=True, text=True, timeout=30,
                           stdin=subprocess.DEVNULL)
    assert found.returncode == 0 and found.stdout.startswith(shown)
