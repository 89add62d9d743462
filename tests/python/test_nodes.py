import gc
import pathlib

import pytest

import _quarl
from _quarl import Blank, Comment, Field, Node, NodeType, Root, Section, parse_text


def test_module_contents():
    assert _quarl.__doc__ == "quarl: OSTREL-flavored QEL parser"
    assert _quarl.All is NodeType.All
    assert _quarl.Root is Root
    assert [m.name for m in NodeType] == ["All", "Root", "Section", "Field", "Comment", "Blank"]
    assert NodeType.Blank.value == 5
    assert NodeType.Blank != 5
    for cls in (Root, Section, Field, Comment, Blank):
        assert issubclass(cls, Node)


@pytest.mark.parametrize(
    "make",
    [
        lambda: Node(),
        lambda: _quarl.ErrorMessage(),
        lambda: Comment("x", 1),
        lambda: Section(3),
        lambda: Field("a", b"1"),
        lambda: Root().insert_child(-1, Blank()),
        lambda: Root().add_child(None),
        lambda: Root().render(1.0),
    ],
)
def test_wrong_argument_types_raise_type_error(make):
    with pytest.raises(TypeError):
        make()


@pytest.mark.parametrize(
    "make, text",
    [
        (lambda: Field("a", "'x y'"), "<Field a='x y'>"),
        (Root, "<Root>"),
        (Blank, "<Blank>"),
        (lambda: Section("s"), "<Section s>"),
        (lambda: Comment("# c"), "<Comment # c>"),
    ],
)
def test_repr(make, text):
    assert repr(make()) == text


def test_accessors_of_a_built_tree(doc):
    x = doc.find("a/b/x")
    assert isinstance(x, Field)
    assert x.type() is NodeType.Field
    assert (x.path(), x.fullpath(), x.raw_val()) == ("x", "a/b/x", "1")
    assert (x.line(), x.column(), x.file_location()) == (0, 0, ":0:0")
    assert doc.filename == pathlib.Path("")
    assert doc.find("missing") is None
    assert doc.find("") is doc
    assert repr(doc.find("a")) == "<Section a>"
    assert [type(c) for c in doc.find("a").children()] == [Comment, Blank, Section]
    assert doc.find("a").children(NodeType.Comment)[0].text() == "# note"
    assert x.parent().path() == "b"
    assert x.root_node() is doc
    assert Root().parent() is None
    lone = Section("s")
    assert lone.root_node() is lone
    assert doc.find("a") is doc.find("a")


def test_field_and_comment_mutators():
    f = Field("a", "1")
    f.set_val("2")
    assert f.raw_val() == "2"
    c = Comment("x", True)
    assert c.is_inline() is True
    c.set_inline(False)
    assert c.is_inline() is False


def test_add_and_insert_child_insert_copies():
    r = Root()
    s = Section("s")
    r.add_child(s)
    child = r.children()[0]
    assert isinstance(child, Section) and child is not s
    assert s.parent() is None
    s.add_child(Field("later", "1"))
    assert r.render() == "[s]\n[]\n"
    r.insert_child(0, Blank())
    assert isinstance(r.children()[0], Blank)
    r.insert_child(2, Field("end", "1"))
    assert r.children()[2].path() == "end"
    with pytest.raises(_quarl.Error, match="out of range"):
        r.insert_child(10, Blank())
    r.add_child(r)
    assert len(r.children()) == 4 and len(r.children()[3].children()) == 3


def test_render_and_clone(doc):
    text = "n = 3\n[a]\n  # note\n\n  [b]\n    x = 1\n  []\n[]\n"
    assert doc.render() == text == doc.render(0, "  ")
    assert doc.render(indent_text="\t").startswith("n = 3\n[a]\n\t# note")
    copy = doc.find("a/b/x").clone()
    assert isinstance(copy, Field) and copy.parent() is None
    assert (copy.path(), copy.raw_val()) == ("x", "1")
    whole = doc.clone()
    whole.find("a/b/x").set_val("9")
    assert doc.find("a/b/x").raw_val() == "1"


def test_remove_child(doc):
    removed = doc.remove_child("a/b/x")
    assert isinstance(removed, Field) and removed.parent() is None
    assert doc.find("a/b").children() == []
    assert [c.path() for c in doc.find("a").children()] == ["", "", "b"]


@pytest.mark.parametrize(
    "relpath, message",
    [
        ("", "remove_child: relpath must not be empty"),
        ("missing", "remove_child: no node at path 'missing'"),
    ],
)
def test_remove_child_errors(doc, relpath, message):
    before = doc.render()
    with pytest.raises(_quarl.Error) as info:
        doc.remove_child(relpath)
    assert str(info.value) == message
    assert isinstance(info.value, RuntimeError)
    [entry] = info.value.messages
    assert (entry.line, entry.column, entry.message, entry.filename) == (0, 0, message, pathlib.Path(""))
    assert doc.render() == before


def test_remove_child_of_a_parentless_node():
    class Odd(Section):
        pass

    lone = Odd("s")
    with pytest.raises(_quarl.Error, match="no node at path"):
        lone.remove_child("s")


def test_views_keep_their_tree_alive():
    x = _make_doc().find("a/b/x")
    gc.collect()
    assert x.fullpath() == "a/b/x"
    assert x.root_node().render().startswith("n = 3")


@pytest.fixture(params=["built", "parsed"])
def make_doc(request):
    return _make_doc if request.param == "built" else _parse_doc


def test_removing_a_node_python_holds_a_view_of(make_doc):
    doc = make_doc()
    view = doc.find("a/b")
    removed = doc.remove_child("a/b")
    assert removed is view
    del doc, removed
    gc.collect()
    assert view.render() == "[b]\n  x = 1\n[]\n"
    assert view.parent() is None


def test_views_below_a_removed_node_outlive_its_dropped_owner(make_doc):
    doc = make_doc()
    x = doc.find("a/b/x")
    doc.remove_child("a")  # the returned owner is dropped at once
    gc.collect()
    assert x.fullpath() == "a/b/x"
    assert x.raw_val() == "1"
    doc.add_child(x.root_node())
    assert doc.find("a/b/x").raw_val() == "1"
    assert x.clone().raw_val() == "1"


def test_deep_tree_from_python():
    root = Root()
    node = root
    for _ in range(2000):
        node.add_child(Section("s"))
        node = node.children()[0]
    assert root.clone().render(0, "").count("[s]") == 2000


def _parse_doc():
    return parse_text("n = 3\n[a]\n  [b]\n    x = 1\n  []\n[]\n")


def _make_doc():
    root = Root()
    root.add_child(Field("n", "3"))
    a = Section("a")
    b = Section("b")
    b.add_child(Field("x", "1"))
    a.add_child(b)
    root.add_child(a)
    return root
