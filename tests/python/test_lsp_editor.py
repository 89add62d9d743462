"""The editor features of the language server through the protocol: completion of values, quick
fixes, semantic tokens, links, workspace symbols and inlay hints (pytest-lsp runs the server)."""

import asyncio
import json
import pathlib
import sys
from typing import List

import pytest
import pytest_lsp
from lsprotocol import types
from pygls import uris
from pygls.lsp.client import LanguageClient as PlainClient
from pytest_lsp import ClientServerConfig, LanguageClient

from lsp_workspace import apply, start_in_workspace

pytestmark = pytest.mark.asyncio(loop_scope="module")

SCHEMA = {
    "properties": {
        "Solver": {
            "properties": {
                "kind": {"enum": ["direct", "iterative", "two words"]},
                "tol": {"type": "number", "minimum": 0, "maximum": 1},
                "verbose": {"type": "boolean"},
                "steps": {"type": "integer", "default": 5},
            },
            "required": ["steps"],
            "additionalProperties": False,
        }
    }
}

FILES = {
    "schema.json": json.dumps(SCHEMA),
    "base.i": "[Mesh]\n  nx = 10\n  ny = 20\n[]\n",
    "dup.i": "a = 1\na = 2\n",
    "sub/deep.i": "[Deep]\n  depth_param = 1\n[]\n",
    ".hidden/deep.i": "hidden_depth = 1\n",
    "build/deep.i": "built_depth = 1\n",
    "notes.txt": "deep_text = 1\n",
}


@pytest_lsp.fixture(scope="module", config=ClientServerConfig(server_command=[sys.executable, "-m", "quarl.lsp"]))
async def client(lsp_client: LanguageClient, tmp_path_factory: pytest.TempPathFactory):
    await start_in_workspace(lsp_client, tmp_path_factory, FILES)
    yield
    await lsp_client.shutdown_session()


def uri_of(client: LanguageClient, name: str) -> str:
    return uris.from_fs_path(str(pathlib.Path(client.root) / name))


async def opened(client: LanguageClient, name: str, text: str) -> str:
    """Opens ``name`` with ``text`` (written to disk too) and waits for its diagnostics."""
    (pathlib.Path(client.root) / name).write_text(text)
    uri = uri_of(client, name)
    client.text_document_did_open(
        types.DidOpenTextDocumentParams(types.TextDocumentItem(uri=uri, language_id="qel", version=1, text=text))
    )
    while uri not in client.diagnostics:
        await client.wait_for_notification(types.TEXT_DOCUMENT_PUBLISH_DIAGNOSTICS)
    return uri


@pytest.mark.parametrize(
    "text, line, character, labels, detail",
    [
        ("#:schema schema.json\n[Solver]\n  kind = di\n[]\n", 2, 11, ["direct", "iterative", "'two words'"], None),
        ("#:schema schema.json\n[Solver]\n  kind = \n[]\n", 2, 9, ["direct", "iterative", "'two words'"], None),  # no value yet
        ("#:schema schema.json\n[Solver]\n  verbose = t\n[]\n", 2, 13, ["true", "false"], "boolean"),
        ("#:schema schema.json\n[Solver]\n  tol = 0\n[]\n", 2, 9, [], "number, at least 0, at most 1"),
        ("#:schema schema.json\n[Solver]\n  steps = 1\n[]\n", 2, 11, ["5"], "integer, default 5"),
        ("flag = false\n", 0, 12, ["true", "false"], None),  # a boolean without a schema
        ("!include base.i\nx = '${Mesh/}'\n", 1, 12, ["Mesh/nx", "Mesh/ny"], None),  # the paths under what is typed
        ("!include base.i\nx = ${env M}\n", 1, 11, [], None),  # a command word takes no path
        ("!include base.i\nMesh/ := 3\n", 1, 5, ["Mesh/nx", "Mesh/ny"], None),  # the paths a ":=" overrides
        ("!include base.i\n[Mesh]\n  n := 3\n[]\n", 2, 3, ["nx", "ny"], None),  # from inside the section
    ],
)
async def test_completion_of_values_and_override_paths(client: LanguageClient, text, line, character, labels, detail):
    uri = await opened(client, f"complete{abs(hash(text))}.i", text)
    found = await client.text_document_completion_async(
        types.CompletionParams(text_document=types.TextDocumentIdentifier(uri=uri), position=types.Position(line=line, character=character))
    )
    assert [item.label for item in found.items] == labels
    if detail is not None and found.items:
        assert found.items[0].detail == detail
    client.text_document_did_close(types.DidCloseTextDocumentParams(types.TextDocumentIdentifier(uri=uri)))


async def actions_at(client: LanguageClient, uri: str, line: int) -> List[types.CodeAction]:
    """The code actions of ``line`` with the diagnostics the server published there, as a client asks."""
    whole = types.Range(start=types.Position(line=line, character=0), end=types.Position(line=line, character=999))
    near = [d for d in client.diagnostics[uri] if d.range.start.line == line]
    return await client.text_document_code_action_async(
        types.CodeActionParams(
            text_document=types.TextDocumentIdentifier(uri=uri), range=whole, context=types.CodeActionContext(diagnostics=near)
        )
    )


@pytest.mark.parametrize(
    "text, line, title, rule, expected",
    [
        ("alpha = 1\nb = ${alpa}\n", 1, "Change to 'alpha'", "unresolved-reference", "alpha = 1\nb = ${alpha}\n"),
        ("!include base.i\nMesh/xn := 2\n", 1, "Change to 'Mesh/nx'", "override-creates-field", "!include base.i\nMesh/nx := 2\n"),
        ("!include base.i\n[Mesh]\n  xn := 2\n[]\n", 2, "Change to 'nx'", "override-creates-field", "!include base.i\n[Mesh]\n  nx := 2\n[]\n"),
        ("a = 1\nzzz := 2\nb = 3\n", 1, "Remove the override", "override-creates-field", "a = 1\nb = 3\n"),
        ("a = 1\na = 2\n", 1, "Override with ':='", "duplicate-field", "a = 1\na := 2\n"),
        ("a = 1\na = 2\nb = 3\n", 1, "Remove the duplicate line", "duplicate-field", "a = 1\nb = 3\n"),
        ("a = hello world # note\nb = 2\n", 0, "Quote the value: 'hello world'", "syntax-error", "a = 'hello world' # note\nb = 2\n"),
        (
            "#:schema schema.json\n[Solver]\n  knd = direct\n  steps = 2\n[]\n",
            2,
            "Change to 'kind'",
            "schema-unknown-name",
            "#:schema schema.json\n[Solver]\n  kind = direct\n  steps = 2\n[]\n",
        ),
        (
            "#:schema schema.json\n[Solver]\n  kind = direct\n[]\n",
            1,
            "Add 'Solver/steps = 5'",
            "schema-required",
            "#:schema schema.json\n[Solver]\n  kind = direct\n  steps = 5\n[]\n",
        ),
    ],
)
async def test_quick_fix_carries_its_rule_and_edits_only_its_line(client: LanguageClient, text, line, title, rule, expected):
    uri = await opened(client, f"fix{abs(hash(text))}.i", text)
    found = {action.title: action for action in await actions_at(client, uri, line)}
    assert title in found, list(found)
    action = found[title]
    assert action.data == {"rule": rule} and action.kind == types.CodeActionKind.QuickFix
    (edits,) = action.edit.changes.values()
    assert all(edit.range.start.line >= line - 1 for edit in edits)
    assert apply(text, edits) == expected
    client.text_document_did_close(types.DidCloseTextDocumentParams(types.TextDocumentIdentifier(uri=uri)))


async def test_quick_fix_of_an_included_file_edits_that_file(client: LanguageClient):
    uri = await opened(client, "includes_dup.i", "!include dup.i\nc = 3\n")
    found = {action.title: action for action in await actions_at(client, uri, 0)}
    edit = found["Override with ':='"].edit
    assert list(edit.changes) == [uri_of(client, "dup.i")]
    assert apply(FILES["dup.i"], edit.changes[uri_of(client, "dup.i")]) == "a = 1\na := 2\n"


TOKEN_TEXT = "!include base.i\n[Mesh]\n  a/nz := ${Mesh/ny} # c\n[]\nlabel = 'é ${env HOME}'\n"


def decoded(data: List[int]) -> List[tuple]:
    """(line, column, length, type) of each token of the relative form."""
    from quarl.lsp._tokens import LEGEND

    out, line, column = [], 0, 0
    for at in range(0, len(data), 5):
        line, column = line + data[at], (column if data[at] == 0 else 0) + data[at + 1]
        out.append((line, column, data[at + 2], LEGEND.token_types[data[at + 3]]))
    return out


async def test_semantic_tokens_whole_and_of_a_range(client: LanguageClient):
    uri = await opened(client, "tokens.i", TOKEN_TEXT)
    document = types.TextDocumentIdentifier(uri=uri)
    whole = await client.text_document_semantic_tokens_full_async(types.SemanticTokensParams(text_document=document))
    assert decoded(whole.data) == [
        (0, 0, 8, "keyword"), (0, 9, 6, "string"),
        (1, 1, 4, "namespace"),
        (2, 2, 1, "namespace"), (2, 4, 2, "property"), (2, 7, 2, "operator"),
        (2, 10, 2, "macro"), (2, 12, 4, "variable"), (2, 17, 2, "variable"), (2, 19, 1, "macro"), (2, 21, 3, "comment"),
        (4, 0, 5, "property"), (4, 6, 1, "operator"),
        # the columns count UTF-16 code units: "é" is one, two bytes
        (4, 8, 3, "string"), (4, 11, 2, "macro"), (4, 13, 3, "function"), (4, 16, 5, "string"), (4, 21, 1, "macro"),
        (4, 22, 1, "string"),
    ]
    last_line = types.Range(start=types.Position(line=4, character=0), end=types.Position(line=5, character=0))
    part = await client.text_document_semantic_tokens_range_async(
        types.SemanticTokensRangeParams(text_document=document, range=last_line)
    )
    assert decoded(part.data) == decoded(whole.data)[-8:]


async def test_range_formatting_changes_only_the_lines_of_the_range(client: LanguageClient):
    text = "[a]\nx   =  1\n\n\ny=2\n[]\n"
    uri = await opened(client, "range.i", text)
    edits = await client.text_document_range_formatting_async(
        types.DocumentRangeFormattingParams(
            text_document=types.TextDocumentIdentifier(uri=uri),
            range=types.Range(start=types.Position(line=4, character=0), end=types.Position(line=4, character=3)),
            options=types.FormattingOptions(tab_size=2, insert_spaces=True),
        )
    )
    assert apply(text, edits) == "[a]\nx   =  1\n\n\n  y = 2\n[]\n"


async def test_document_link_of_an_include_line(client: LanguageClient):
    uri = await opened(client, "links.i", "# base\n!include base.i\n")
    (link,) = await client.text_document_document_link_async(
        types.DocumentLinkParams(text_document=types.TextDocumentIdentifier(uri=uri))
    )
    assert link.target == uri_of(client, "base.i")
    assert (link.range.start.line, link.range.start.character, link.range.end.character) == (1, 9, 15)


async def test_workspace_symbols_skip_hidden_and_build_folders_and_follow_watched_files(client: LanguageClient):
    async def found(query: str) -> set:
        symbols = await client.workspace_symbol_async(types.WorkspaceSymbolParams(query=query))
        return {(symbol.name, pathlib.Path(uris.to_fs_path(symbol.location.uri)).name) for symbol in symbols}

    assert await found("depth") == {("Deep/depth_param", "deep.i")}
    created = pathlib.Path(client.root) / "sub" / "later.i"
    created.write_text("later_depth = 2\n")
    assert ("later_depth", "later.i") not in await found("depth")
    client.workspace_did_change_watched_files(
        types.DidChangeWatchedFilesParams(changes=[types.FileEvent(uri=uris.from_fs_path(str(created)), type=types.FileChangeType.Created)])
    )
    assert ("later_depth", "later.i") in await found("lat_dep")  # characters in order, case aside


async def test_the_input_files_are_watched_when_the_client_can():
    # A plain client: this one answers the registration the server asks of it.
    watcher = PlainClient("watcher", "1")
    registrations: List[types.Registration] = []

    @watcher.feature(types.CLIENT_REGISTER_CAPABILITY)
    def on_register(params: types.RegistrationParams) -> None:
        registrations.extend(params.registrations)

    await watcher.start_io(sys.executable, "-m", "quarl.lsp")
    watched = types.DidChangeWatchedFilesClientCapabilities(dynamic_registration=True)
    capabilities = types.ClientCapabilities(workspace=types.WorkspaceClientCapabilities(did_change_watched_files=watched))
    await watcher.initialize_async(types.InitializeParams(capabilities=capabilities))
    watcher.initialized(types.InitializedParams())
    for _ in range(200):
        if registrations:
            break
        await asyncio.sleep(0.05)
    await watcher.shutdown_async(None)
    watcher.exit(None)
    await watcher.stop()
    (registration,) = registrations
    assert registration.method == types.WORKSPACE_DID_CHANGE_WATCHED_FILES
    assert [watched["globPattern"] for watched in registration.register_options["watchers"]] == ["**/*.i"]


async def hints(client: LanguageClient, uri: str, first: int = 0, last: int = 99) -> List[tuple]:
    found = await client.text_document_inlay_hint_async(
        types.InlayHintParams(
            text_document=types.TextDocumentIdentifier(uri=uri),
            range=types.Range(start=types.Position(line=first, character=0), end=types.Position(line=last, character=0)),
        )
    )
    return [(hint.position.line, hint.position.character, hint.label) for hint in found or []]


async def test_inlay_hints_of_expansions_overrides_and_includes(client: LanguageClient):
    main = "!include base.i\nMesh/nx := 30\nlabel = 'n${Mesh/nx}'\na = 1\na := 5\n"
    uri = await opened(client, "hints.i", main)
    assert await hints(client, uri) == [
        (0, 15, "2 parameters"),
        (2, 21, "= n30"),
        (3, 5, "→ 5 (line 5)"),
    ]
    assert await hints(client, uri, 2, 3) == [(2, 21, "= n30")]
    # The included file, open as it is on disk, shows what the open file that includes it makes of it.
    base = await opened(client, "base.i", FILES["base.i"])
    assert await hints(client, base) == [(1, 9, "→ 30 (hints.i:2)")]


async def test_inlay_hints_turned_off_in_the_settings(client: LanguageClient):
    uri = await opened(client, "hints_off.i", "a = 1\na := 2\n")
    assert await hints(client, uri) != []
    client.workspace_did_change_configuration(types.DidChangeConfigurationParams(settings={"quarl": {"inlayHints": False}}))
    assert await hints(client, uri) == []
    client.workspace_did_change_configuration(types.DidChangeConfigurationParams(settings={"quarl": {}}))


async def test_completion_of_many_paths_is_marked_incomplete(client: LanguageClient):
    text = "".join(f"p{n} = {n}\n" for n in range(250)) + "x = '${p}'\n"
    uri = await opened(client, "many.i", text)
    found = await client.text_document_completion_async(
        types.CompletionParams(text_document=types.TextDocumentIdentifier(uri=uri), position=types.Position(line=250, character=8))
    )
    assert found.is_incomplete and len(found.items) == 200
