import pytest

import _quarl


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
