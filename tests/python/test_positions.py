"""Positions as editors count them, held to Python's own UTF-16 view of the same bytes."""

import pathlib

from hypothesis import given, settings, strategies as st

import _quarl

BOM = b"\xef\xbb\xbf"


def boundaries_and_columns(line: bytes, first: bool) -> list:
    """(byte offset, UTF-16 column) of every character start of ``line`` and its end, as Python
    decodes it with "surrogateescape" (a byte that begins no UTF-8 sequence is one lone surrogate)."""
    skip = len(BOM) if first and line.startswith(BOM) else 0
    out, offset, column = [(skip, 0)], skip, 0
    for char in line[skip:].decode("utf-8", "surrogateescape"):
        offset += 1 if 0xDC80 <= ord(char) <= 0xDCFF else len(char.encode("utf-8"))
        column += 2 if ord(char) > 0xFFFF else 1
        out.append((offset, column))
    return out


@settings(max_examples=300, deadline=None)
@given(st.lists(st.one_of(st.text(max_size=6), st.binary(max_size=4), st.sampled_from(["\r\n", "\n", BOM])), max_size=12))
def test_columns_are_pythons_utf16_columns_for_any_bytes(pieces):
    text = b"".join(piece.encode("utf-8", "surrogatepass") if isinstance(piece, str) else piece for piece in pieces)
    lines = _quarl.LineTable(text)
    start = 0
    for number, line in enumerate(text.split(b"\n")):
        content = line[:-1] if line.endswith(b"\r") else line
        for offset, column in boundaries_and_columns(content, number == 0):
            assert lines.position(start + offset) == (number, column)
            assert lines.offset(number, column) == start + offset
        start += len(line) + 1
    assert lines.line_count() == text.count(b"\n") + 1
    assert lines.offset(lines.line_count(), 0) is None


def test_included_files_have_their_own_table(tmp_path: pathlib.Path):
    (tmp_path / "inc.i").write_bytes(BOM + "név = 'ü'\n".encode())
    main = tmp_path / "main.i"
    main.write_text("!include inc.i\nx = 1\n")
    document = _quarl.open_source(main)
    included = document.line_table(tmp_path / "inc.i")
    assert included.position(len(BOM) + len("név = 'ü".encode())) == (0, 8)
    assert document.line_table().location(2, 5) == (1, 4)
    assert document.line_table() is not None and document.line_table().line_count() == 3
