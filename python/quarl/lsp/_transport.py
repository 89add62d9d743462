"""Reading the client's messages from standard input: "Content-Length" framed JSON-RPC, each message
answered even when it cannot be read. A frame larger than the limit is skipped unread, chunk by chunk,
and answered with an error, so that a client's mistake costs neither the server's memory nor its
place in the stream; a request whose parameters do not fit its method is answered with
InvalidParams rather than left without an answer."""

import asyncio
import json
import logging
import re
from typing import Any, BinaryIO, Optional

from pygls.exceptions import JsonRpcException, JsonRpcInvalidRequest, JsonRpcParseError
from pygls.io_ import StdoutWriter
from pygls.lsp.server import LanguageServer

logger = logging.getLogger(__name__)

# The longest header line read: a line longer than this is not a header of this protocol.
_HEADER_LIMIT = 8192
_CHUNK = 1 << 20
_CONTENT_LENGTH = re.compile(rb"Content-Length: *(\d+)\r?\n", re.IGNORECASE)


class _Input:
    """Standard input read in a worker thread, so that the event loop goes on while it waits."""

    def __init__(self, stream: BinaryIO) -> None:
        self._stream = stream
        self._loop = asyncio.get_running_loop()

    async def line(self) -> bytes:
        return await self._loop.run_in_executor(None, self._stream.readline, _HEADER_LIMIT)

    async def exactly(self, size: int) -> bytes:
        return await self._loop.run_in_executor(None, self._stream.read, size)

    async def skip(self, size: int) -> bool:
        """Reads and drops ``size`` bytes; False when the input ends first."""
        while size > 0:
            got = await self.exactly(min(size, _CHUNK))
            if not got:
                return False
            size -= len(got)
        return True


def _answer(server: LanguageServer, message_id: Any, error: JsonRpcException) -> None:
    # Written as a plain object: a message whose id cannot be known is answered with "id": null, which
    # the protocol's typed responses would leave out. The protocol object frames and writes it; it
    # has no public call for an answer given outside a handler.
    answer = {"jsonrpc": "2.0", "id": message_id, "error": {"code": error.code, "message": error.message}}
    server.protocol._send_data(answer)


def _deliver(server: LanguageServer, body: bytes) -> None:
    """Hands one message to the protocol, answering one that cannot be read."""
    try:
        raw = json.loads(body)
    except ValueError as error:
        _answer(server, None, JsonRpcParseError(f"the message is not JSON: {error}"))
        return
    if not isinstance(raw, dict):
        _answer(server, None, JsonRpcInvalidRequest("a message is a JSON object"))
        return
    request_id = raw.get("id") if "method" in raw else None
    try:
        message = server.protocol.structure_message(raw)
    except JsonRpcException as error:
        if request_id is not None:
            _answer(server, request_id, type(error)(f"{raw.get('method')}: the parameters do not fit the method"))
        return
    server.protocol.handle_message(message)


async def _serve(server: LanguageServer, stream: BinaryIO, frame_limit: int) -> None:
    source = _Input(stream)
    length: Optional[int] = None
    while True:
        header = await source.line()
        if not header:
            return
        found = _CONTENT_LENGTH.fullmatch(header)
        if found:
            length = int(found.group(1))
            continue
        if header.strip() or length is None:
            continue
        size, length = length, None
        if size > frame_limit:
            logger.warning("refused a message of %d bytes (at most %d)", size, frame_limit)
            if not await source.skip(size):
                return
            message = f"a message of {size} bytes is larger than the server takes (at most {frame_limit} bytes)"
            _answer(server, None, JsonRpcInvalidRequest(message))
            continue
        body = await source.exactly(size)
        if len(body) < size:
            return
        try:
            _deliver(server, body)
        except Exception:  # a message that breaks a handler must not end the server
            logger.exception("cannot handle a message")


def serve_io(server: LanguageServer, stdin: BinaryIO, stdout: BinaryIO, frame_limit: int) -> None:
    """Serves one client over ``stdin`` and ``stdout`` until it exits or the input ends."""
    server.protocol.set_writer(StdoutWriter(stdout))
    try:
        asyncio.run(_serve(server, stdin, frame_limit))
    except BrokenPipeError:
        logger.error("the client has gone")
    except (KeyboardInterrupt, SystemExit):
        pass
    finally:
        server.shutdown()


__all__ = ["serve_io"]
