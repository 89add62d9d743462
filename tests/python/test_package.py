"""The quarl package as a Python user meets it: load/loads, mapping-style access, edits that return
the node inserted, and to_dict with the mapping of `quarl json`."""

import json
import os
import pathlib
import re
import subprocess

import pytest

import _quarl
import quarl

TOOL = pathlib.Path(os.environ.get("QUARL_TOOL", pathlib.Path(__file__).parents[2] / "build" / "tools" / "quarl"))

TEXT = """\
# run
n = 4
ids = '1 2 3'
[Mesh]
  nx = ${n}
  [a]
  []
  [a]
    x = 1
  []
[]
"""


@pytest.fixture
def doc():
    return quarl.loads(TEXT)


def test_load_and_loads(tmp_path):
    (tmp_path / "run.i").write_text(TEXT)
    for root in (quarl.load(tmp_path / "run.i", post=["n := 5"]), quarl.loads(TEXT, post=("n := 5",))):
        assert isinstance(root, quarl.Root)
        assert root["Mesh/nx"].param_int() == 5
    assert quarl.load(str(tmp_path / "run.i"))["n"].filename.name == "run.i"
    with pytest.raises(quarl.Error) as caught:
        quarl.loads("x = 1\nx = 2\n")
    assert [(m.line, m.message) for m in caught.value.messages] == [(2, "duplicate field 'x': use ':=' to override")]
    with pytest.raises(TypeError):
        quarl.loads(TEXT, post="n := 5")  # one line, not a list of lines


def test_typed_reads_in_every_form(doc):
    for read, path, expected in [("param_int", "Mesh/nx", 4), ("param_float", "n", 4.0), ("param_str", "ids", "1 2 3")]:
        assert getattr(doc, read)(path) == getattr(doc, read)(relpath=path) == expected
        assert getattr(quarl.Node, read)(doc, path) == getattr(doc[path], read)() == expected
    with pytest.raises(quarl.Error, match="^no parameter 'Mesh/ny'"):
        doc.param_int("Mesh/ny")
    with pytest.raises(TypeError):
        doc.param_bool(1)
    # A node that holds something else than a node of the module reads it the way the method is written.
    odd = quarl.Root.__new__(quarl.Root)
    odd._node = "n"
    with pytest.raises(AttributeError):
        odd.param_int("n")
    with pytest.raises(TypeError, match="direct method already"):
        _quarl._install_direct_scalar_reads([quarl.Node])


def test_mapping_access(doc):
    assert quarl.__version__ == _quarl.__version__
    assert isinstance(doc["Mesh"], quarl.Section) and isinstance(doc["Mesh/nx"], quarl.Field)
    assert doc["Mesh"]["nx"] == doc["Mesh/nx"] and doc["Mesh"] != doc["Mesh/nx"]
    assert {doc["n"], doc["n"]} == {doc["n"]}
    assert "Mesh/nx" in doc and "Mesh/ny" not in doc and 3 not in doc
    assert doc.get("Mesh/ny") is None and doc.get("Mesh/ny", 7) == 7 and doc.get("n") == doc["n"]
    with pytest.raises(KeyError, match="no parameter 'Mesh/ny'"):
        doc["Mesh/ny"]
    assert [type(child) for child in doc] == [quarl.Comment, quarl.Field, quarl.Field, quarl.Section]
    assert len(doc) == 4 and len(doc["n"]) == 0
    assert doc["n"] and doc["Mesh/a"]  # no node is false, even without children
    assert doc["Mesh/nx"].parent() == doc["Mesh"] and doc.parent() is None
    assert doc["Mesh/nx"].root_node() == doc


def test_edits_return_the_node_in_the_tree(doc):
    mesh = doc["Mesh"]
    nz = mesh.add_child(quarl.Field("nz", "2"))
    nz.set_val("3")
    assert doc["Mesh/nz"] == nz and doc.param_int("Mesh/nz") == 3
    first = mesh.insert_child(0, quarl.Comment("# grid"))
    assert mesh.children()[0] == first and first.text() == "# grid"
    removed = doc.remove_child("Mesh")
    assert removed == mesh and removed.parent() is None and "Mesh" not in doc
    assert removed.render().startswith("[Mesh]\n  # grid\n")
    copy = removed.clone()
    assert isinstance(copy, quarl.Section) and copy != removed and copy.render() == removed.render()
    with pytest.raises(quarl.Error):
        mesh.insert_child(99, quarl.Blank())


def test_to_dict_is_the_json_of_the_tool(doc, tmp_path):
    assert doc.to_dict() == {"n": "4", "ids": "1 2 3", "Mesh": {"nx": "4", "a": [{}, {"x": "1"}]}}
    assert doc.to_dict(typed=True)["ids"] == [1, 2, 3]
    assert doc["Mesh"].to_dict(typed=True) == {"nx": 4, "a": [{}, {"x": 1}]}
    if TOOL.exists():
        (tmp_path / "run.i").write_bytes(TEXT.encode() + b"bad = '\xff'\n")
        for flags, typed in (([], False), (["--typed"], True)):
            printed = subprocess.run([str(TOOL), "json", "run.i", *flags], cwd=tmp_path, capture_output=True)
            assert json.loads(printed.stdout) == quarl.load(tmp_path / "run.i").to_dict(typed=typed)
    with pytest.raises(quarl.Error, match="no parameter 'missing'"):
        quarl.loads("a = ${missing}\n").to_dict()


@pytest.mark.parametrize(
    "text",
    [
        b"[a]\nx = 1\n[]\n[a]\n[]\na = 5\n[a]\nx = 2.0\n[]\n",  # a name used by sections and a field
        b"v = '1 2.5'\nm = '1 2; 3 4e1'\nw = '1 x'\nb = true\nq = \"\"\"7\"\"\"\nr = ${v}\n",
        b"c = \"\"\"\xff\xe2\x82 ok\t\"\"\"\n[\xc3\xa9t\xc3\xa9]\n  t = 1e-5\n[]\n",  # bytes that are not UTF-8
    ],
)
def test_to_dict_builds_what_to_json_writes(text, tmp_path):
    (tmp_path / "doc.i").write_bytes(text)
    root = quarl.load(tmp_path / "doc.i")
    for typed in (False, True):
        assert root.to_dict(typed) == json.loads(_quarl.to_json(root._node, typed))


def test_to_dict_keeps_floats_and_reads_any_depth():
    assert quarl.loads("[a]\nx = 1\n[]\n[a]\nx = 2.0\n[]\n").to_dict(typed=True) == {"a": [{"x": 1}, {"x": 2.0}]}
    assert type(quarl.loads("x = 100.0\n").to_dict(typed=True)["x"]) is float
    depth = 5000
    data = quarl.loads("[a]\n" * depth + "x = 1\n" + "[]\n" * depth).to_dict(typed=True)
    for _ in range(depth):
        data = data["a"]
    assert data == {"x": 1}


def test_dumps_writes_what_to_dict_reads_back():
    data = quarl.load(pathlib.Path(__file__).parents[2] / "examples" / "heat_conduction.i").to_dict(typed=True)
    assert quarl.loads(quarl.dumps(data)).to_dict(typed=True) == data
    data = {"s": [{"x": 1}, {"x": 2.0, "e": {}}], "r": ((1, 2.5), (3, 4)), "b": True, "w": "two words",
            "t": "two\nlines", "f": 100.0, "tiny": 1.2e-5}
    text = quarl.dumps(data)
    assert "f = 100.0\n" in text and "tiny = 1.2e-5\n" in text
    assert quarl.loads(text).to_dict(typed=True) == {**data, "r": [[1, 2.5], [3, 4]]}


@pytest.mark.parametrize(
    "data, message",
    [
        ({"a": None}, "'a': None has no value"),
        ({"a": {"b": [1]}}, "'a/b': a list of one number reads back as that number"),
        ({"a": []}, "'a': an empty list"),
        ({"a": ["x", "y"]}, "'a': a list is written only of numbers"),
        ({"a": [[1, 2]]}, "'a': rows of one row read back as a list"),
        ({"a": "40"}, "'a': the value would read back as an integer"),
        ({"a": "true"}, "'a': the value would read back as a boolean"),
        ({"a": {"c": [{"x": 1}]}}, "'a/c': a list of one section"),
        ({"a": float("inf")}, "'a': cannot write the float inf"),
        ({"a": 2**70}, "beyond the range"),
        ({"a": "${x}"}, "would be read as an expression"),
        ({"a b": 1}, "as a field name"),
        ({1: 2}, "'1': names are strings"),
        ([1, 2], "only a mapping"),
    ],
)
def test_dumps_refuses_what_would_not_read_back(data, message):
    with pytest.raises(quarl.Error, match=re.escape(message)):
        quarl.dumps(data)


def _documented(obj):
    # nanobind puts the signature first; the text that explains it comes after a blank line.
    doc = obj.__doc__ or ""
    return len(doc.strip().split("\n\n")) > (1 if callable(obj) and not isinstance(obj, type) else 0)


def test_every_name_of_the_module_is_documented():
    undocumented = []
    for name, value in vars(_quarl).items():
        if name.startswith("_") or isinstance(value, (_quarl.NodeType, str)):
            continue
        if not _documented(value):
            undocumented.append(name)
        if isinstance(value, type) and not issubclass(value, BaseException):
            for member, attr in vars(value).items():
                if member.startswith("_") and member != "__init__":
                    continue
                bound = isinstance(attr, property) or type(attr).__name__ in ("nb_func", "nb_method")
                target = attr.fget if isinstance(attr, property) else attr
                if bound and not _documented(target):
                    undocumented.append(f"{name}.{member}")
    assert undocumented == []
