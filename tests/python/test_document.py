"""The document object: a mapping of typed values over the files as written, edited in place."""

import pytest

import quarl


@pytest.fixture
def study(tmp_path):
    (tmp_path / "materials.i").write_text("[Materials]\n  [steel]\n    values = '45.0 466.0 7850.0'\n  []\n[]\n")
    (tmp_path / "main.i").write_text(
        "# run\n!include materials.i\n[Mesh]\n  nx = 40  # cells\n  ny = 8\n  dx = 0.5\n[]\n"
        "[Stage]\n  t = 1\n[]\n[Stage]\n  t = 2\n[]\nMesh/nx := 50\n"
    )
    return tmp_path


def test_reads_like_a_mapping_of_typed_values(study):
    doc = quarl.open(study / "main.i")
    assert doc["Mesh"]["nx"] == doc["Mesh/nx"] == 50
    assert doc["Materials/steel/values"] == [45.0, 466.0, 7850.0]
    assert type(doc["Mesh/dx"]) is float
    assert "Mesh/ny" in doc and "Mesh/nz" not in doc and "Stage" in doc
    assert doc.get("Mesh/nz", 3) == 3
    assert list(doc) == ["Materials", "Mesh", "Stage"] and len(doc["Mesh"]) == 3
    assert dict(doc["Mesh"].items()) == {"nx": 50, "ny": 8, "dx": 0.5}
    with pytest.raises(KeyError):
        doc["Mesh/nz"]
    with pytest.raises(quarl.Error, match=r"'Stage' names 2 places: .*main.i:8:1, .*main.i:11:1"):
        doc["Stage/t"]
    assert doc.all("Stage") == [{"t": 1}, {"t": 2}] and doc.all("Mesh/nx") == [50]


def test_assignments_go_where_the_value_is_defined_and_keep_its_kind(study):
    doc = quarl.open(study / "main.i")
    doc["Mesh/nx"] = 80                                  # the := line that wins
    doc["Materials"]["steel"]["values"] = [46, 470, 7900]  # in the included file, as floats
    doc["Mesh/dx"] = 1
    with pytest.raises(quarl.Error, match="'Mesh/ny' holds an integer and '0.5' is a float"):
        doc["Mesh/ny"] = 0.5
    doc.set("Mesh/ny", "coarse", retype=True)
    doc["Output"] = {"every": 10, "format": "csv"}
    del doc["Mesh"]["ny"]
    assert doc["Mesh/nx"] == 80 and doc["Materials/steel/values"] == [46.0, 470.0, 7900.0]
    assert doc["Output"]["every"] == 10 and "Mesh/ny" not in doc
    assert "Mesh/nx := 80\n" in doc.text() and "  nx = 40  # cells\n" in doc.text()
    assert "dx = 1.0" in doc.diff() and "values = '46.0 470.0 7900.0'" in doc.diff()
    assert (study / "main.i").read_text().count("nx := 50") == 1
    doc.save()
    assert quarl.load(study / "main.i").to_dict(typed=True)["Output"] == {"every": 10, "format": "csv"}
    assert "'46.0 470.0 7900.0'" in (study / "materials.i").read_text()


def test_refused_writes_change_nothing():
    doc = quarl.parse("[a]\n  x = 1\n[]\n[s]\n[]\n[s]\n[]\n")
    for path, value, message in [
        ("a", 5, "is a section"),
        ("a/x", {"y": 1}, "is a parameter"),
        ("s/x", 1, "'s' names 2 places"),
        ("a/x", None, "None has no value"),
    ]:
        with pytest.raises(quarl.Error, match=message):
            doc[path] = value
    assert doc.diff() == ""


def test_schemas_and_dicts_take_the_object(study):
    doc = quarl.open(study / "main.i")
    doc["Mesh/nx"] = 80
    assert doc.to_dict()["Mesh"]["nx"] == 80 and doc.to_dict(typed=False)["Mesh"]["nx"] == "80"
    schema = quarl.Schema.from_text(quarl.infer_schema([doc]))
    assert quarl.validate(doc, schema) == []
    doc.set("Mesh/nx", "many", retype=True)
    assert [f.message for f in quarl.validate(doc, schema)] != []


def test_paths_reach_one_occurrence_and_a_section_behind_a_field(study):
    doc = quarl.open(study / "main.i")
    (study / "extra.i").write_text("output = x\n[output]\n  dir = ./res\n[]\n")
    assert doc["Stage[2]/t"] == 2 and doc["Stage[2]"]["t"] == 2 and list(doc["Stage[1]"]) == ["t"]
    assert doc.all("Stage/t") == [1, 2] and "Stage[3]" not in doc
    doc["Stage[2]/t"] = 3
    doc["Stage[1]"]["dt"] = 0.5
    assert "[Stage]\n  t = 1\n  dt = 0.5\n[]\n[Stage]\n  t = 3\n[]\n" in doc.text()
    shared = quarl.open(study / "extra.i")
    assert shared["output/dir"] == "./res" and "output/dir" in shared
    with pytest.raises(quarl.Error, match="'output' names 2 places"):
        shared["output"]
    shared["output/dir"] = "./out"
    del shared["output[1]"]
    assert shared.text() == "[output]\n  dir = ./out\n[]\n"


def test_studies_take_the_object_with_its_edits(study):
    doc = quarl.open(study / "main.i")
    doc["Materials/steel/values"] = [46, 470, 7900]  # in the included file, not yet saved
    [change] = quarl.diff(study / "main.i", doc)
    assert (change.path, change.new.value) == ("Materials/steel/values", "46.0 470.0 7900.0")
    assert str(change.new.written_at).endswith("materials.i:3:5")
    explained = quarl.explain(doc, "Materials/steel/values")
    assert [w.value_text for w in explained.writes] == ["'46.0 470.0 7900.0'"] and explained.typed == [46.0, 470.0, 7900.0]
    assert quarl.explain(doc, "Stage[2]/t").typed == 2
    with pytest.raises(quarl.Error, match="edits not yet written"):
        quarl.sweep(doc, {"Mesh/ny": [4, 8]}, out=study / "out")
    with pytest.raises(quarl.Error, match="pre and post lines"):
        quarl.diff(doc, doc, post=["a = 1"])
    doc.save()
    variants = quarl.sweep(doc, {"Mesh/ny": [4, 8]}, out=study / "out")
    assert [v.values["Mesh/ny"] for v in variants] == [4, 8]
    assert quarl.diff(quarl.parse("a = 1\n"), quarl.parse("a = 1.0\n"))[0].kind == "changed"
