"""Fuzzes the language server's message handling: one server process takes a stream of generated
messages (buffers holding any text, includes of devices and streams, edits and requests at any
position, unknown methods, malformed JSON, wrong parameter types) and must answer every request, by a
result or an error, within a bound, and still be running at the end.

  PYTHONPATH=build/python python3 fuzz/fuzz_lsp.py [SECONDS]
"""

import json
import queue
import subprocess
import sys
import threading
import time

from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

ANSWER_BOUND = 20.0  # seconds a request may take before the server counts as hung
URI = "file:///nonexistent/fuzzed.i"
REQUESTS = [
    "textDocument/hover", "textDocument/definition", "textDocument/references", "textDocument/prepareRename",
    "textDocument/rename", "textDocument/documentSymbol", "textDocument/foldingRange", "textDocument/completion",
    "textDocument/formatting", "quarl/unknown",
]
LINES = ["[A]", "[]", "x = 1", "y = ${A/x}", "z := 2", "s = '${x", "!include /dev/zero", "!include /dev/stdin",
         "!include /proc/self/fd/0", "!include missing.i", "t = \"\"\"", "# c", "[A/B]", "a = 'é\U0001f600'"]


class Server:
    def __init__(self) -> None:
        self.process = subprocess.Popen(
            [sys.executable, "-m", "quarl.lsp"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL
        )
        self.answers: "queue.Queue[dict]" = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.next_id = 0

    def _read(self) -> None:
        stream = self.process.stdout
        assert stream is not None
        while True:
            length = 0
            for line in iter(stream.readline, b"\r\n"):
                if not line:
                    return
                if line.lower().startswith(b"content-length:"):
                    length = int(line.split(b":")[1])
            message = json.loads(stream.read(length))
            if "id" in message:
                self.answers.put(message)

    def frame(self, body: bytes) -> None:
        assert self.process.stdin is not None
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.process.stdin.flush()

    def notify(self, method: str, params: object) -> None:
        self.frame(json.dumps({"jsonrpc": "2.0", "method": method, "params": params}).encode())

    def request(self, method: str, params: object) -> dict:
        self.next_id += 1
        self.frame(json.dumps({"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params}).encode())
        return self.answer(self.next_id)

    def answer(self, wanted: object) -> dict:
        deadline = time.monotonic() + ANSWER_BOUND
        while True:
            try:
                found = self.answers.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                raise AssertionError(f"no answer to request {wanted} within {ANSWER_BOUND} s") from None
            if found.get("id") == wanted:
                return found


positions = st.fixed_dictionaries(
    {"line": st.one_of(st.integers(0, 12), st.integers(-3, 2**31)), "character": st.integers(-3, 200)}
)
texts = st.lists(st.one_of(st.sampled_from(LINES), st.text(max_size=20)), max_size=12).map("\n".join)
actions = st.one_of(
    st.tuples(st.just("open"), texts),
    st.tuples(st.just("change"), positions, positions, st.text(max_size=10)),
    st.tuples(st.just("request"), st.sampled_from(REQUESTS), positions, st.text(max_size=6)),
    st.tuples(st.just("raw"), st.binary(max_size=40)),
)


def run(seconds: float) -> None:
    server = Server()
    server.request("initialize", {"capabilities": {}})
    server.notify("initialized", {})
    version = [1]
    ends = time.monotonic() + seconds

    # Rounds of a few examples each, until the time is up.
    @settings(max_examples=20, deadline=None, database=None, suppress_health_check=list(HealthCheck))
    @given(st.lists(actions, min_size=1, max_size=8))
    def messages(steps: list) -> None:
        for step in steps:
            version[0] += 1
            if step[0] == "open":
                document = {"uri": URI, "languageId": "qel", "version": version[0], "text": step[1]}
                server.notify("textDocument/didOpen", {"textDocument": document})
            elif step[0] == "change":
                change = {"range": {"start": step[1], "end": step[2]}, "text": step[3]}
                document = {"uri": URI, "version": version[0]}
                server.notify("textDocument/didChange", {"textDocument": document, "contentChanges": [change]})
            elif step[0] == "request":
                params = {"textDocument": {"uri": URI}, "position": step[2], "newName": step[3],
                          "context": {"includeDeclaration": True}, "options": {"tabSize": 2, "insertSpaces": True}}
                answer = server.request(step[1], params)
                assert "result" in answer or "error" in answer, answer
            else:
                server.frame(step[1])
        assert server.process.poll() is None, "the server has ended"
        # Every message before this one has been handled once this is answered.
        server.request("textDocument/foldingRange", {"textDocument": {"uri": URI}})

    rounds = 0
    try:
        while time.monotonic() < ends:
            messages()
            rounds += 1
        print(f"lsp: {rounds * 20} message sequences answered, the server still running")
    finally:
        server.process.kill()
        server.process.wait()


if __name__ == "__main__":
    run(float(sys.argv[1]) if len(sys.argv) > 1 else 30.0)
