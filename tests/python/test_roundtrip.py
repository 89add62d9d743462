"""What the round trip promises: a document renders into text that parses again, without diagnostics,
to a tree of the same shape, and rendering that tree gives the same text again."""

import pathlib

from hypothesis import given, settings
from hypothesis import strategies as st

import _quarl
from _quarl import Blank, Comment, Field, NodeType, Section

EXAMPLES = sorted((pathlib.Path(__file__).parents[2] / "examples").glob("*.i"))


def shape(node):
    """Node kinds, names, raw values and comment texts, in document order."""
    out = []
    pending = [(node, 0)]
    while pending:
        current, depth = pending.pop()
        kind = current.type()
        entry = (depth, kind, current.path())
        if kind is NodeType.Field:
            entry += (current.raw_val(),)
        elif kind is NodeType.Comment:
            entry += (current.text(),)
        out.append(entry)
        pending.extend((child, depth + 1) for child in reversed(current.children()))
    return out


def assert_round_trip(root):
    text = root.render()
    again = _quarl.parse_text(text)
    assert shape(again) == shape(root)
    assert again.render() == text


def test_examples_round_trip():
    assert EXAMPLES
    for path in EXAMPLES:
        assert_round_trip(_quarl.parse_file(path))


# Pieces that a parse can produce: one path component as a name, a value lexeme, a comment line.
NAME_CHARS = "abcxyzABC0123456789_.*<>~+-!"
names = st.text(NAME_CHARS, min_size=1, max_size=8).filter(lambda s: s != "!include")
words = st.text("abcdefXYZ_.,:%&@|^()?", min_size=1, max_size=6)
numbers = st.one_of(st.integers(-10**12, 10**12).map(str),
                    st.floats(allow_nan=False, allow_infinity=False).map(repr).filter(lambda s: "e+" not in s))
elements = st.one_of(numbers, words, names.map(lambda n: "${" + n + "}"))
rows = st.lists(st.lists(elements, min_size=1, max_size=4).map(" ".join), min_size=1, max_size=3)
arrays = rows.map(lambda r: "'" + "; ".join(r) + "'")
values = st.one_of(numbers, words, arrays, st.just("''"), names.map(lambda n: "a${" + n + "}b"))
comments = st.text("abc #=[]'\"", max_size=10).map(lambda s: "#" + s)


@st.composite
def items(draw, depth):
    kinds = ["field", "comment", "blank"] + (["section"] if depth < 3 else [])
    out = []
    field_names = set()
    for kind in draw(st.lists(st.sampled_from(kinds), max_size=6)):
        if kind == "field":
            name = draw(names)
            # Sibling fields of one name are a duplicate, which a parse rejects.
            if name not in field_names:
                field_names.add(name)
                out.append(Field(name, draw(values)))
        elif kind == "comment":
            out.append(Comment(draw(comments)))
        elif kind == "blank" and out and out[-1].type() is not NodeType.Blank:
            out.append(Blank())
        elif kind == "section":
            section = Section(draw(names))
            for child in draw(items(depth + 1)):
                section.add_child(child)
            out.append(section)
    return out


@settings(max_examples=200, deadline=None)
@given(items(0))
def test_built_trees_round_trip(children):
    root = _quarl.Root()
    for child in children:
        root.add_child(child)
    assert_round_trip(root)


# Any text at all in a built node: render refuses it with Error, or writes text that reads back as
# that node (quoted arrays may come back with their ';' spacing settled, the same typed value).
TRICKY = "ab1 .-'\"#;$[]{}\\\n\t=!/"


def settle_array(raw):
    return " ".join(raw.split()).replace(" ;", ";").replace(";", "; ").replace(";  ", "; ")


@settings(max_examples=400, deadline=None)
@given(st.text(TRICKY, max_size=8), st.text(TRICKY, max_size=10), st.text(TRICKY, max_size=8))
def test_render_refuses_or_reads_back(name, raw, comment):
    for node, kind in ((Field(name, raw), NodeType.Field), (Comment(comment), NodeType.Comment),
                       (Section(name), NodeType.Section)):
        root = _quarl.Root()
        root.add_child(node)
        try:
            text = root.render()
        except _quarl.Error as error:
            assert "cannot render" in str(error)
            continue
        again = _quarl.parse_text(text)
        (child,) = again.children()
        if kind is NodeType.Field and "/" in name.strip("/"):
            child = again.find(name)  # a path reads back as the sections it names
        assert child.type() is kind
        if kind is NodeType.Field:
            assert child.path() == (name if name.strip("/") == "" else name.rsplit("/", 1)[-1])
            if raw.startswith(("'", '"')):
                assert settle_array(child.raw_val()[1:-1]) == settle_array(raw[1:-1])
            else:
                assert child.raw_val() == raw
        elif kind is NodeType.Comment:
            assert child.text() == comment
