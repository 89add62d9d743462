import pytest

import _quarl
from _quarl import Field, Root


@pytest.mark.parametrize(
    "call, expected",
    [
        (lambda: _quarl.parse_bool("true"), True),
        (lambda: _quarl.parse_bool("'false'"), False),
        (lambda: _quarl.parse_int("12"), 12),
        (lambda: _quarl.parse_int("12", None), 12),
        (lambda: _quarl.parse_int("12", ctx=Root()), 12),
        (lambda: _quarl.parse_int("-9223372036854775808"), -9223372036854775808),
        (lambda: _quarl.parse_double("0.1"), 0.1),
        (lambda: _quarl.parse_double("'1e3'"), 1000.0),
        (lambda: _quarl.parse_float("0.1"), 0.10000000149011612),
        (lambda: _quarl.parse_float("1e300"), float("inf")),
    ],
)
def test_conversions(call, expected):
    got = call()
    assert got == expected
    assert type(got) is type(expected)


@pytest.mark.parametrize(
    "function, text, message",
    [
        (_quarl.parse_bool, "yes", "'yes' is not a boolean value (expected 'true' or 'false')"),
        (_quarl.parse_int, "4.2", "'4.2' is not a valid integer"),
        (_quarl.parse_int, "9223372036854775808", "'9223372036854775808' is not a valid integer"),
        (_quarl.parse_double, "1e999", "'1e999' is not a valid number"),
        (_quarl.parse_float, "2.5x", "'2.5x' is not a valid number"),
    ],
)
def test_conversion_errors(function, text, message):
    with pytest.raises(_quarl.Error) as e:
        function(text)
    assert str(e.value) == message
    assert [(m.message, m.line, m.column) for m in e.value.messages] == [(message, 0, 0)]
    with pytest.raises(_quarl.Error) as located:
        function(text, Field("a", text))
    assert str(located.value) == message  # a node built from Python has no file name


@pytest.mark.parametrize(
    "call",
    [
        lambda: _quarl.parse_int(12),
        lambda: _quarl.parse_bool(b"true"),
        lambda: _quarl.parse_double("1", ctx=3),
        lambda: _quarl.parse_float("1", "ctx"),
    ],
)
def test_argument_type_errors(call):
    with pytest.raises(TypeError):
        call()
