import os

import pytest

import _quarl
from _quarl import Field, Root, Section


@pytest.fixture
def values():
    """A root holding n = 3, v = '1 2; 3 4', x = x, and section s holding f = '1.5 2', b = true, t = yes."""
    root = Root()
    root.add_child(Field("n", "3"))
    root.add_child(Field("v", "'1 2; 3 4'"))
    root.add_child(Field("x", "x"))
    s = Section("s")
    s.add_child(Field("f", "'1.5 2'"))
    s.add_child(Field("b", "true"))
    s.add_child(Field("t", "'${n} ${raw 4}'"))
    root.add_child(s)
    return root


@pytest.mark.parametrize(
    "method, path, expected",
    [
        ("param_bool", "s/b", True),
        ("param_int", "n", 3),
        ("param_float", "n", 3.0),
        ("param_str", "n", "3"),
        ("param_str", "v", "1 2; 3 4"),
        ("param_list_bool", "s/b", [True]),
        ("param_list_int", "s/t", [3, 4]),
        ("param_list_float", "s/f", [1.5, 2.0]),
        ("param_list_str", "v", ["1", "2;", "3", "4"]),
        ("param_list_list_int", "v", [[1, 2], [3, 4]]),
        ("param_list_list_float", "s/f", [[1.5, 2.0]]),
        ("param_list_list_str", "v", [["1", "2"], ["3", "4"]]),
    ],
)
def test_forms_and_result_types(values, method, path, expected):
    got = getattr(values, method)(path)
    assert got == expected
    # == lets 3 equal 3.0 and True equal 1, so compare the types level by level too.
    assert shape(got) == shape(expected)


def shape(value):
    if isinstance(value, list):
        return [shape(v) for v in value]
    return type(value)


def test_empty_relpath_reads_the_node_itself(values):
    assert values.find("n").param_int() == 3
    assert values.find("s/f").param_list_float() == [1.5, 2.0]


def test_every_form_of_call_reads_the_same(values):
    for read, path, expected in [("param_bool", "s/b", True), ("param_int", "n", 3), ("param_float", "n", 3.0),
                                 ("param_str", "s/t", "3 4")]:
        unbound = getattr(_quarl.Node, read)
        field = values.find(path)
        assert getattr(values, read)(path) == expected
        assert getattr(values, read)(relpath=path) == expected
        assert unbound(values, path) == expected
        assert getattr(field, read)() == getattr(field, read)("") == expected
        assert unbound.__doc__ and unbound.__name__ == read


def test_optional_forms(values):
    assert values.param_optional_int("missing", 5) == 5
    assert values.param_optional_bool("missing", False) is False
    assert values.param_optional_float("missing", 2) == 2.0
    assert values.param_optional_str("missing", "d") == "d"
    assert values.param_optional_int("n", 5) == 3
    with pytest.raises(_quarl.Error) as e:
        values.param_optional_int("x", 5)
    assert str(e.value).endswith("'x' is not a valid integer")


@pytest.mark.parametrize(
    "call",
    [
        lambda r: r.param_optional_bool("s/b", 1),
        lambda r: r.param_optional_int("n", 5.0),
        lambda r: r.param_optional_str("n", 5),
        lambda r: r.param_optional_int("n"),
        lambda r: r.param_int(1),
        lambda r: r.param_int("n", "n"),
        lambda r: r.param_int(path="n"),
        lambda r: r.param_float("\ud800"),
        lambda r: r.param_str(b"n"),
        lambda r: r.param_optional_float("n", "1"),
        # What the methods are called on is checked too: something that is no node, or a node made
        # without its constructor, is refused rather than read.
        lambda r: _quarl.Node.param_int(42, "n"),
        lambda r: _quarl.Node.param_list_int(None, "n"),
        lambda r: _quarl.Node.param_optional_str("n", "n", "d"),
        lambda r: _quarl.Node.param_str(Field.__new__(Field)),
    ],
)
def test_argument_type_errors(values, call):
    with pytest.raises(TypeError):
        call(values)


def test_errors_are_located_at_the_node_asked(values):
    with pytest.raises(_quarl.Error) as e:
        values.param_int("missing")
    assert str(e.value) == "no parameter 'missing'"
    assert [m.message for m in e.value.messages] == ["no parameter 'missing'"]
    assert e.value.messages[0].line == 0
    with pytest.raises(_quarl.Error, match="^node has no value$"):
        values.param_str("s")
    with pytest.raises(_quarl.Error, match="^'1 2; 3 4' is not a valid integer$"):
        values.param_int("v")
    assert isinstance(e.value, RuntimeError)


def test_references_and_cycles(values):
    values.add_child(Field("a", "${b}"))
    values.add_child(Field("b", "${a}"))
    values.add_child(Field("c", "size${n}x"))
    assert values.param_str("c") == "size3x"
    with pytest.raises(_quarl.Error, match="^brace expression: reference cycle a -> b -> a$"):
        values.param_str("a")


def test_long_reference_chain():
    root = Root()
    for i in range(10000):
        root.add_child(Field(f"p{i}", f"${{p{i + 1}}}"))
    root.add_child(Field("p10000", "7"))
    assert root.param_int("p0") == 7


def test_invalid_utf8_result_raises_unicode_decode_error(values, monkeypatch):
    monkeypatch.setitem(os.environb, b"QUARL_TEST_BYTES", b"\xff")
    values.add_child(Field("raw", "${env QUARL_TEST_BYTES}"))
    with pytest.raises(UnicodeDecodeError):
        values.param_str("raw")
    with pytest.raises(UnicodeDecodeError):
        values.param_list_list_str("raw")


def test_results_are_new_lists(values):
    rows = values.param_list_list_int("v")
    rows[0].append(9)
    assert values.param_list_list_int("v") == [[1, 2], [3, 4]]
