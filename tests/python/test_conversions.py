import json
import locale
import os
import subprocess

import pytest

import _quarl
import quarl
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


@pytest.fixture
def comma_decimal_locale(tmp_path_factory):
    """A process locale whose decimal point is a comma, generated where none is installed."""
    previous = locale.setlocale(locale.LC_ALL)
    try:
        locale.setlocale(locale.LC_ALL, "de_DE.UTF-8")
    except locale.Error:
        directory = tmp_path_factory.mktemp("locales")
        made = subprocess.run(
            ["localedef", "-i", "de_DE", "-f", "UTF-8", str(directory / "de_DE.UTF-8")], capture_output=True
        )
        if made.returncode != 0:
            pytest.skip("no comma-decimal locale is installed and localedef cannot make one")
        os.environ["LOCPATH"] = str(directory)
        try:
            locale.setlocale(locale.LC_ALL, "de_DE.UTF-8")
        except locale.Error:
            pytest.skip("the generated comma-decimal locale cannot be set")
    assert locale.localeconv()["decimal_point"] == ","
    yield
    locale.setlocale(locale.LC_ALL, previous)


def test_numbers_do_not_follow_the_locale(comma_decimal_locale):
    assert _quarl.parse_double(" -0x1.8p1") == -3.0
    with pytest.raises(_quarl.Error, match="'1,5' is not a valid number"):
        _quarl.parse_double("1,5")
    root = quarl.loads("x = 1.5\nv = '0.25 2.5e1'\n")
    assert root.param_float("x") == 1.5
    assert root.param_list_float("v") == [0.25, 25.0]
    assert json.loads(_quarl.to_json(root._node, True)) == {"x": 1.5, "v": [0.25, 25]}
