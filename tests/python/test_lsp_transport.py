"""The language server's message stream as a misbehaving client writes it: raw frames on standard
input, each answered (or refused) while the server goes on serving."""

import json
import os
import subprocess
import sys
from typing import Iterator

import pytest

URI = "file:///nonexistent/buffer.i"


class RawClient:
    def __init__(self) -> None:
        self.server = subprocess.Popen(
            [sys.executable, "-m", "quarl.lsp"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL
        )

    def frame(self, body: bytes, length: int = -1) -> None:
        assert self.server.stdin is not None
        self.server.stdin.write(b"Content-Length: %d\r\n\r\n" % (len(body) if length < 0 else length) + body)
        self.server.stdin.flush()

    def send(self, message: dict) -> None:
        self.frame(json.dumps(dict(message, jsonrpc="2.0")).encode())

    def receive(self) -> dict:
        """The next message of the server that is not a notification."""
        assert self.server.stdout is not None
        while True:
            length = 0
            for line in iter(self.server.stdout.readline, b"\r\n"):
                assert line, "the server has ended"
                if line.lower().startswith(b"content-length:"):
                    length = int(line.split(b":")[1])
            message = json.loads(self.server.stdout.read(length))
            if "id" in message:
                return message

    def hover(self, line: int, character: int, request_id: int = 7) -> dict:
        position = {"line": line, "character": character}
        params = {"textDocument": {"uri": URI}, "position": position}
        self.send({"id": request_id, "method": "textDocument/hover", "params": params})
        return self.receive()


@pytest.fixture(scope="module")
def client() -> Iterator[RawClient]:
    raw = RawClient()
    raw.send({"id": 1, "method": "initialize", "params": {"capabilities": {}}})
    assert raw.receive()["id"] == 1
    item = {"uri": URI, "languageId": "qel", "version": 1, "text": "x = 1\ny = ${x}\n"}
    raw.send({"method": "textDocument/didOpen", "params": {"textDocument": item}})
    yield raw
    raw.server.kill()
    raw.server.wait()


@pytest.mark.parametrize(
    "line, character, message",
    [
        (40, 0, "line 40 is past the end of the text (3 lines)"),
        (-1, 0, "the parameters do not fit the method"),
        (0, -5, "the parameters do not fit the method"),
    ],
)
def test_invalid_position_is_answered_with_invalid_params(client: RawClient, line, character, message):
    answer = client.hover(line, character)
    assert (answer["id"], answer["error"]["code"]) == (7, -32602)
    assert message in answer["error"]["message"]
    assert "**y**" in client.hover(1, 0)["result"]["contents"]["value"]


def test_huge_frame_is_refused_and_the_server_goes_on(client: RawClient):
    size = 300 << 20  # above the server's limit of 256 MiB
    client.frame(b"", length=size)
    assert client.server.stdin is not None
    chunk = b" " * (1 << 20)
    for _ in range(size // len(chunk)):
        client.server.stdin.write(chunk)
    client.server.stdin.flush()
    answer = client.receive()
    assert answer["id"] is None and answer["error"]["code"] == -32600
    assert "message of 314572800 bytes is larger than the server takes" in answer["error"]["message"]
    # Under the sanitizer runtime freed memory waits in a quarantine, so the peak says nothing there.
    if "libasan" not in os.environ.get("LD_PRELOAD", ""):
        peak = next(line for line in open(f"/proc/{client.server.pid}/status") if line.startswith("VmHWM:"))
        assert int(peak.split()[1]) < 200 * 1024  # kB: the frame was dropped as it came, never held
    assert "**y**" in client.hover(1, 0)["result"]["contents"]["value"]


@pytest.mark.parametrize("body", [b"{not json", b"[1, 2]"])
def test_unreadable_message_is_answered(client: RawClient, body):
    client.frame(body)
    assert client.receive()["error"]["code"] in (-32700, -32600)
    assert "**y**" in client.hover(1, 0)["result"]["contents"]["value"]
