"""Times the typed view of a document from Python against what a user would otherwise do.

  python3 bench/bench_typed.py [--docs DIR] [--sizes 2k,1m] [--repeats 7]

to_dict(typed=True) of a parsed document is set against json.loads of the same information (the
compact JSON text that to_json(typed=True) writes of it), param_float against param_int on one
field each, the document object's typed read (doc["Mesh/nx"]) against a nested dict lookup, and
quarl.parse + one assignment + text() against tomlkit's parse + set + dumps of the same information
(doc_2k.toml). tomlkit comes from the benchmarks' own virtual environment (bench/.venv, made by
bench_python.py on first use), under whose interpreter this script runs again. All in one process, the fastest of --repeats rounds of each in processor time; the ratios are what
to read (the machine is shared).
"""

import argparse
import json
import os
import pathlib
import subprocess
import sys
import time
import timeit

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "build" / "python"))

import _quarl  # noqa: E402
import quarl  # noqa: E402


def fastest(statement, repeats, number):
    # Processor time of this process: on a shared machine the wall clock also counts the turns of others.
    return min(timeit.repeat(statement, repeat=repeats, number=number, timer=time.process_time)) / number


def conversion(path, repeats):
    root = quarl.load(path)
    text = _quarl.to_json(root._node, True, True)
    assert root.to_dict(typed=True) == json.loads(text)
    number = max(5, int(2e6 // path.stat().st_size))
    ours = fastest(lambda: root.to_dict(typed=True), repeats, number)
    theirs = fastest(lambda: json.loads(text), repeats, number)
    return ours, theirs


def reads(repeats):
    root = _quarl.parse_text("[Mesh]\n  nx = 40\n  dx = 0.025\n[]\n")
    number = 200_000
    as_int = fastest(lambda: root.param_int("Mesh/nx"), repeats, number)
    as_float = fastest(lambda: root.param_float("Mesh/dx"), repeats, number)
    return as_int, as_float


def object_reads(repeats):
    doc = quarl.parse("[Mesh]\n  nx = 40\n  ny = 20\n[]\n")
    nested = {"Mesh": {"nx": 40, "ny": 20}}
    number = 200_000
    ours = fastest(lambda: doc["Mesh/nx"], repeats, number)
    theirs = fastest(lambda: nested["Mesh"]["nx"], repeats, number)
    return ours, theirs


def edits(docs, repeats):
    import tomlkit

    text = (docs / "doc_2k.i").read_text()
    toml_text = (docs / "doc_2k.toml").read_text()

    def ours():
        doc = quarl.parse(text)
        doc["Block0/air_3"] = 80
        return doc.text()

    def theirs():
        doc = tomlkit.parse(toml_text)
        doc["Block0"]["air_3"] = 80
        return tomlkit.dumps(doc)

    assert "air_3 = 80" in ours() and "air_3 = 80" in theirs()
    return fastest(ours, repeats, 200), fastest(theirs, repeats, 5)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--docs", type=pathlib.Path, default=HERE / "documents")
    parser.add_argument("--sizes", default="2k,1m", help="the first is the size of the edit against tomlkit")
    parser.add_argument("--repeats", type=int, default=7)
    args = parser.parse_args()
    try:
        import tomlkit  # noqa: F401
    except ImportError:
        sys.path.insert(0, str(HERE))
        from bench_python import ensure_environment

        os.execv(str(ensure_environment()), [str(ensure_environment()), __file__, *sys.argv[1:]])
    sizes = args.sizes.split(",")
    missing = [s for s in sizes if not (args.docs / f"doc_{s}.i").exists()]
    if missing:
        subprocess.run([sys.executable, str(HERE / "generate_documents.py"), str(args.docs), "--sizes",
                        ",".join(missing)], check=True)
    for size in sizes:
        ours, theirs = conversion(args.docs / f"doc_{size}.i", args.repeats)
        print(f"doc_{size:4} to_dict(typed=True) {ours * 1e6:10.1f} us   json.loads {theirs * 1e6:10.1f} us   "
              f"json.loads / to_dict {theirs / ours:5.2f}x")
    as_int, as_float = reads(args.repeats)
    print(f"read      param_int {as_int * 1e9:6.1f} ns   param_float {as_float * 1e9:6.1f} ns   "
          f"param_float / param_int {as_float / as_int:5.2f}x")
    ours, theirs = object_reads(args.repeats)
    print(f"read      doc['Mesh/nx'] {ours * 1e9:6.1f} ns   d['Mesh']['nx'] {theirs * 1e9:6.1f} ns   "
          f"object / dict {ours / theirs:5.2f}x")
    ours, theirs = edits(args.docs, args.repeats)
    print(f"doc_2k    parse+assign+text {ours * 1e6:8.1f} us   tomlkit parse+set+dumps {theirs * 1e6:8.1f} us   "
          f"tomlkit / quarl {theirs / ours:6.0f}x")


if __name__ == "__main__":
    main()
