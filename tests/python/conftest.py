import pytest

import _quarl


@pytest.fixture
def doc():
    """A root holding n = 3 and a section a with a comment, a blank and a section b holding x = 1."""
    root = _quarl.Root()
    root.add_child(_quarl.Field("n", "3"))
    a = _quarl.Section("a")
    a.add_child(_quarl.Comment("# note"))
    a.add_child(_quarl.Blank())
    b = _quarl.Section("b")
    b.add_child(_quarl.Field("x", "1"))
    a.add_child(b)
    root.add_child(a)
    return root
