"""What the typed view reads a value as, held against a reading written here in Python: to_dict(typed=True)
and to_json(typed=True) give every number, list and row with its kind and exact value, and everything
else as the text itself."""

import decimal
import json
import math
import re
import sys

from hypothesis import given, settings
from hypothesis import strategies as st

import _quarl
import quarl

NUMBER_CHARACTERS = re.compile(r"[0-9+\-.eE]+")
INTEGER = re.compile(r"[+-]?[0-9]+")


def number_of(token):
    """The int or float `token` reads as, or None for a token that is no number."""
    if not NUMBER_CHARACTERS.fullmatch(token):
        return None
    if INTEGER.fullmatch(token):
        value = int(token)
        return value if -(2**63) <= value < 2**63 else None
    if not re.search("[.eE]", token):
        return None  # signs among the digits
    try:
        exact = decimal.Decimal(token)
    except decimal.InvalidOperation:
        return None
    value = float(exact)
    if math.isinf(value) or (exact != 0 and (value == 0 or abs(value) < sys.float_info.min)):
        return None  # beyond the range of a double, or below its normal range
    return value


def expected_value(text):
    """What the typed view reads the value text `text` (without its quotes) as."""
    if text in ("true", "false"):
        return text == "true"
    number = number_of(text)
    if number is not None:
        return number
    if ";" in text:
        rows = [[number_of(token) for token in row.split()] for row in text.split(";")]
        rows = [row for row in rows if row]
        if rows and all(n is not None for row in rows for n in row):
            return rows
        return text
    numbers = [number_of(token) for token in text.split()]
    if len(numbers) > 1 and all(n is not None for n in numbers):
        return numbers
    return text


def strict(value):
    """`value` with the kind of every number kept, so that 1 and 1.0, or 0.0 and -0.0, differ."""
    if isinstance(value, list):
        return [strict(item) for item in value]
    if isinstance(value, dict):
        return {name: strict(item) for name, item in value.items()}
    return (type(value).__name__, repr(value))


digits = st.text("0123456789", max_size=24)
decimals = st.builds(
    lambda sign, whole, fraction, exponent: sign + whole + fraction + exponent,
    st.sampled_from(["", "-", "+"]),
    digits,
    st.one_of(st.just(""), digits.map(lambda d: "." + d)),
    st.one_of(st.just(""), st.builds(lambda e, s, d: e + s + d, st.sampled_from("eE"), st.sampled_from(["", "-", "+"]),
                                     st.text("0123456789", max_size=6))),
).filter(bool)
tokens = st.one_of(
    decimals,
    st.integers(-(2**64), 2**64).map(str),
    st.floats(allow_nan=False, allow_infinity=False).map(repr),
    st.sampled_from(["x", "1x", "1.5e3x", ".", "e5", "+-1", "--2", "0x1p3", "1e", "1.5.5"]),
)
blanks = st.sampled_from([" ", "  ", "\t", " \t "])


@st.composite
def value_texts(draw):
    shape = draw(st.sampled_from(["token", "list", "rows", "truth"]))
    if shape == "truth":
        return draw(st.sampled_from(["true", "false"]))
    if shape == "token":
        return draw(tokens)
    line = st.lists(tokens, min_size=1, max_size=6).map(lambda ts: draw(blanks).join(ts))
    if shape == "list":
        return draw(line)
    return ";".join(draw(blanks) + row for row in draw(st.lists(line, min_size=1, max_size=4)))


@settings(max_examples=200, deadline=None)
@given(st.lists(st.lists(value_texts(), min_size=1, max_size=12), min_size=1, max_size=4))
def test_typed_values_are_read_as_written(sections):
    text = "".join(
        f"[s{s}]\n" + "".join(f"  v{v} = '{value}'\n" for v, value in enumerate(values)) + "[]\n"
        for s, values in enumerate(sections)
    )
    root = quarl.loads(text)
    # Read from the values as the tree holds them: the reading trims a quoted value and evens its blanks.
    expected = {
        f"s{s}": {f"v{v}": expected_value(root._node.find(f"s{s}/v{v}").raw_val()[1:-1]) for v in range(len(values))}
        for s, values in enumerate(sections)
    }
    assert strict(root.to_dict(typed=True)) == strict(expected)
    assert strict(json.loads(_quarl.to_json(root._node, True, True))) == strict(expected)
