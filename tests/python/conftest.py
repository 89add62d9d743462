import os
import pathlib
import shutil
import sys

import pytest

import _quarl

# Against an installed wheel, where no build tree is at hand, the tests run the quarl command it installed.
# The language server started by the tests asks the same command for the configuration file.
_BUILT_TOOL = pathlib.Path(__file__).parents[2] / "build" / "tools" / "quarl"
if "QUARL_TOOL" not in os.environ and _BUILT_TOOL.exists():
    os.environ["QUARL_TOOL"] = str(_BUILT_TOOL)
elif "QUARL_TOOL" not in os.environ and shutil.which("quarl"):
    os.environ["QUARL_TOOL"] = shutil.which("quarl")


def _matches_schema_patterns():
    try:
        _quarl.Schema.from_text('{"pattern": "a"}')
    except _quarl.Error:
        return False
    return True


def pytest_collection_modifyitems(config, items):
    # A build without a pattern engine (the wheels: no RE2) refuses every schema with a pattern, with
    # a quarl.Error; what patterns match is tested on the builds that have one. Windows has none of
    # the POSIX files that tests marked posix need.
    skips = {}
    if not _matches_schema_patterns():
        skips["patterns"] = pytest.mark.skip(reason="this build of quarl has no schema pattern engine (built without RE2)")
    if sys.platform == "win32":
        skips["posix"] = pytest.mark.skip(reason="needs POSIX files")
    for item in items:
        for marker, skip in skips.items():
            if marker in item.keywords:
                item.add_marker(skip)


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
