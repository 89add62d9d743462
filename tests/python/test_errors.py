import os

import pytest

import _quarl
import quarl


def test_error_class():
    assert issubclass(_quarl.Error, RuntimeError)
    e = _quarl.Error("raised by Python")
    assert str(e) == "raised by Python"
    assert not hasattr(e, "messages")


def test_library_error_carries_messages():
    with pytest.raises(_quarl.Error) as info:
        _quarl.Root().remove_child("x")
    [entry] = info.value.messages
    assert isinstance(entry, _quarl.ErrorMessage)
    assert str(entry) == "remove_child: no node at path 'x'"
    assert repr(entry) == "<ErrorMessage remove_child: no node at path 'x'>"
    with pytest.raises(AttributeError):
        entry.line = 3


def test_check_functions_list_findings(tmp_path):
    findings = _quarl.check_text("n = 1\nm = ${nn}\nn = 2\n", post=["q := 1"])
    assert [(f.severity, f.line, f.column, f.message) for f in findings] == [
        ("error", 3, 1, "duplicate field 'n': use ':=' to override"),
        ("error", 2, 5, "brace expression: no parameter 'nn' found in tree"),
        ("note", 2, 5, "did you mean 'n'?"),
        ("warning", 5, 1, "'q' overrides nothing: no such field was set before, so this creates it"),
    ]
    (tmp_path / "in.i").write_text("v = ${env QUARL_NOT_SET}\n")
    [unset] = _quarl.check_file(tmp_path / "in.i")
    assert (unset.severity, unset.filename, unset.line, unset.column) == ("warning", tmp_path / "in.i", 1, 5)
    assert str(unset).startswith(f"{tmp_path / 'in.i'}:1:5: warning: environment variable 'QUARL_NOT_SET'")
    assert [f.severity for f in _quarl.check_tree(_quarl.parse_text("a = 1\nb := 2\n"))] == ["warning"]
    assert {f.severity for f in _quarl.check_text("[a\n")} == {"error"}
    # A pre line may hold several lines: the post lines start after all of them, as they are read
    # from a file, from its given content or from a text.
    (tmp_path / "two.i").write_text("a = 1\nb = 2")
    for content in (None, b"a = 1\nb = 2"):
        assert _quarl.check_file(tmp_path / "two.i", pre=["x = 1\ny = 2"], post=["a := 2"], content=content) == []
    assert _quarl.check_text("a = 1\nb = 2", pre=["x = 1\ny = 2"], post=["a := 2"]) == []


def test_located_failures_in_error_messages():
    root = _quarl.parse_text("n = 1\n[s]\n  v = '''x\n  ${s/vv}'''\n[]\n")
    with pytest.raises(_quarl.Error) as info:
        root.param_str("s/v")
    entry, note = info.value.messages
    assert (entry.line, entry.column, entry.message) == (4, 3, "brace expression: no parameter 's/vv' found in tree")
    assert (note.line, note.column, note.message) == (4, 3, "note: did you mean 's/v'?")


@pytest.mark.parametrize(
    "call",
    [
        lambda: quarl.format_text("x = '\ud800'\n"),
        lambda: quarl.source_from_text("x = '\udfff'\n"),
        lambda: quarl.source_from_text("x = 1\n").set("x", "a\ud800b"),
    ],
)
def test_lone_surrogate_is_an_error(call):
    with pytest.raises(quarl.Error, match="not valid Unicode.*surrogates not allowed"):
        call()


def test_include_limit_refuses_what_is_not_a_small_regular_file(tmp_path):
    (tmp_path / "big.i").write_text("".join(f"x{i} = 1\n" for i in range(10)))
    os.mkfifo(tmp_path / "pipe")
    main = tmp_path / "main.i"
    for target, message in [("big.i", "include file 'big.i' is larger than 20 bytes"),
                            ("pipe", "include file 'pipe' is not a regular file")]:
        text = f"!include {target}\n".encode()
        assert [f.message for f in _quarl.check_file(main, content=text, include_limit=20)] == [message]
        assert len(quarl.open_source(main, text, include_limit=20).files()) == 1
    assert _quarl.check_file(main, content=b"!include big.i\n", include_limit=70) == []
