import os
import pathlib
import shutil

import pytest

import _quarl

# Against an installed wheel, where no build tree is at hand, the tests run the quarl command it installed.
# The language server started by the tests asks the same command for the configuration file.
_BUILT_TOOL = pathlib.Path(__file__).parents[2] / "build" / "tools" / "quarl"
if "QUARL_TOOL" not in os.environ and _BUILT_TOOL.exists():
    os.environ["QUARL_TOOL"] = str(_BUILT_TOOL)
elif "QUARL_TOOL" not in os.environ and shutil.which("quarl"):
    os.environ["QUARL_TOOL"] = shutil.which("quarl")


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
