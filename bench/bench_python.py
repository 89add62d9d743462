"""Times _quarl against the parsers Python users would otherwise pick, on the same information.

  python3 bench/bench_python.py [--docs DIR] [--runs 5] [--size 10m] [--slow-size 1m] [--only-reads]

Makes the documents with generate_documents.py when DIR lacks them, installs orjson, PyYAML and
tomlkit into its own virtual environment (bench/.venv) on first use, and runs every measurement in
a fresh interpreter process per library. The libraries take turns: each round starts one process per
library, which times its operation a few times and reports the fastest, so that a slow spell of this
shared machine falls on every library alike. It prints the median over --runs rounds as MB/s of the
library's own input text, the ratio of quarl's throughput to it ("MB/s x"), and the ratio of its time
to quarl's on the same information ("time x"; the JSON text is about 1.5 times as long as the QEL one). tomlkit, tomllib and PyYAML are
timed on the --slow-size document (they take minutes on the large one); quarl is timed on that
document as well, so each ratio compares equal data.
"""

import argparse
import json
import os
import pathlib
import statistics
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
VENV = HERE / ".venv"
PEERS = ["orjson", "PyYAML", "tomlkit"]

# Each worker reads its document, then times one operation `runs` times and prints the durations.
WORKERS = {
    "quarl parse": ("i", "import _quarl\nop = lambda: _quarl.parse_text(text)"),
    "quarl parse+render": ("i", "import _quarl\nop = lambda: _quarl.parse_text(text).render()"),
    "quarl read all fields": ("i", """import _quarl
root = _quarl.parse_text(text)
Field = _quarl.NodeType.Field
def op():
    pending = [root]
    while pending:
        node = pending.pop()
        for child in node.children():
            if child.type() is Field:
                child.param_str()
            else:
                pending.append(child)
"""),
    # Two parses of the document at once on two threads: about the time of one where the GIL is
    # released while the library reads (compare with "quarl parse").
    "quarl parse x2 threads": ("i", """import _quarl
from concurrent.futures import ThreadPoolExecutor
pool = ThreadPoolExecutor(2)
op = lambda: list(pool.map(_quarl.parse_text, [text, text]))
"""),
    "quarl source read+write": ("i", "import _quarl\nop = lambda: _quarl.source_from_text(text).text()"),
    "quarl source one set": ("i", """import _quarl, itertools
doc = _quarl.source_from_text(text)
path = next(f.fullpath() for f in doc.tree().children(_quarl.NodeType.Field))
values = itertools.cycle([1, 2])
op = lambda: doc.set(path, next(values))
"""),
    "json.loads": ("json", "import json\nop = lambda: json.loads(text)"),
    "orjson.loads": ("json", "import orjson\nop = lambda: orjson.loads(text)"),
    "tomllib.loads": ("toml", "import tomllib\nop = lambda: tomllib.loads(text)"),
    "yaml CLoader": ("yaml", "import yaml\nop = lambda: yaml.load(text, Loader=yaml.CLoader)"),
    "tomlkit parse+dumps": ("toml", "import tomlkit\nop = lambda: tomlkit.dumps(tomlkit.parse(text))"),
}

# Typed reads of one parameter, each timed over READS reads in a loop of its own, against the nested
# dict lookup a user would otherwise write: _quarl's method, the quarl package's, and the dict.
READS = 200_000
READ_WORKERS = {
    "_quarl param_int": """import _quarl
root = _quarl.parse_text("[Mesh]\\n  nx = 40\\n  ny = 20\\n[]\\n")
def op():
    for _ in repeat(None, READS):
        root.param_int("Mesh/nx")
""",
    "quarl param_int": """import quarl
root = quarl.loads("[Mesh]\\n  nx = 40\\n  ny = 20\\n[]\\n")
def op():
    for _ in repeat(None, READS):
        root.param_int("Mesh/nx")
""",
    "dict d['Mesh']['nx']": """d = {"Mesh": {"nx": 40, "ny": 20}}
def op():
    for _ in repeat(None, READS):
        d["Mesh"]["nx"]
""",
}

WORKER_MAIN = """
import sys, time, json
text = open(sys.argv[1], encoding="utf-8").read()
{setup}
durations = []
for _ in range(int(sys.argv[2])):
    start = time.perf_counter()
    op()
    durations.append(time.perf_counter() - start)
print(json.dumps(durations))
"""


def ensure_environment():
    python = VENV / "bin" / "python"
    if not python.exists():
        subprocess.run([sys.executable, "-m", "venv", str(VENV)], check=True)
    probe = subprocess.run([str(python), "-c", "import orjson, yaml, tomlkit; yaml.CLoader"], capture_output=True)
    if probe.returncode != 0:
        subprocess.run([str(python), "-m", "pip", "install", "-q", "--disable-pip-version-check", *PEERS], check=True)
    return python


def ensure_documents(docs, sizes):
    missing = [s for s in sizes if not (docs / f"doc_{s}.i").exists()]
    if missing:
        subprocess.run([sys.executable, str(HERE / "generate_documents.py"), str(docs), "--sizes", ",".join(missing)],
                       check=True)


REPEATS_PER_PROCESS = 3


def measure_once(python, name, document):
    """The fastest of a few timings of library `name` on `document`, in a fresh process."""
    _, setup = WORKERS[name]
    env = dict(os.environ, PYTHONPATH=str(ROOT / "build" / "python"))
    result = subprocess.run([str(python), "-c", WORKER_MAIN.format(setup=setup), str(document),
                             str(REPEATS_PER_PROCESS)], env=env, capture_output=True, text=True)
    if result.returncode != 0:
        raise SystemExit(f"{name} failed:\n{result.stderr}")
    return min(json.loads(result.stdout))


def measure_reads(python, name):
    """Nanoseconds per read of the fastest of a few timings of READ_WORKERS[name], in a fresh process."""
    setup = f"from itertools import repeat\nREADS = {READS}\n" + READ_WORKERS[name]
    env = dict(os.environ, PYTHONPATH=str(ROOT / "build" / "python"))
    result = subprocess.run([str(python), "-c", WORKER_MAIN.format(setup=setup), os.devnull, str(REPEATS_PER_PROCESS)],
                            env=env, capture_output=True, text=True)
    if result.returncode != 0:
        raise SystemExit(f"{name} failed:\n{result.stderr}")
    return min(json.loads(result.stdout)) / READS * 1e9


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--docs", type=pathlib.Path, default=HERE / "documents")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--size", default="10m")
    parser.add_argument("--slow-size", default="1m")
    parser.add_argument("--only-reads", action="store_true", help="time the typed reads and the dict lookup alone")
    args = parser.parse_args()
    python = ensure_environment()
    if not args.only_reads:
        ensure_documents(args.docs, {args.size, args.slow_size})

    slow = {"tomllib.loads", "yaml CLoader", "tomlkit parse+dumps"}
    plan = [(size, name, args.docs / f"doc_{size}.{extension}")
            for size in (args.size, args.slow_size)
            for name, (extension, _) in WORKERS.items()
            if ((name in slow) == (size == args.slow_size) or name.startswith("quarl")) and not args.only_reads]
    timings = {(size, name): [] for size, name, _ in plan}
    read_timings = {name: [] for name in READ_WORKERS}
    for _ in range(args.runs):
        for size, name, document in plan:
            timings[(size, name)].append(measure_once(python, name, document))
        for name in READ_WORKERS:
            read_timings[name].append(measure_reads(python, name))
    rows = []
    baseline = {}
    for size, name, document in plan:
        seconds = statistics.median(timings[(size, name)])
        mb_per_s = document.stat().st_size / seconds / 1e6
        if name.startswith("quarl"):
            baseline[(size, name)] = (mb_per_s, seconds)
        rows.append((size, name, document.stat().st_size, seconds, mb_per_s))

    # Each peer against the quarl operation that does the same work; tomlkit's round trip is also set
    # against reading a document as written and writing it back, which is what tomlkit does.
    compare = {"json.loads": ["quarl parse"], "orjson.loads": ["quarl parse"], "tomllib.loads": ["quarl parse"],
               "yaml CLoader": ["quarl parse"],
               "tomlkit parse+dumps": ["quarl parse+render", "quarl source read+write"]}
    print(f"{'document':9} {'library':24} {'bytes':>11} {'median s':>9} {'MB/s':>9} {'MB/s x':>8} {'time x':>8}  against")
    for size, name, size_bytes, seconds, mb_per_s in rows:
        against = compare.get(name, [None])
        for quarl_name in against:
            shown = " " * 17
            if quarl_name is not None:
                quarl_mb_per_s, quarl_seconds = baseline[(size, quarl_name)]
                shown = f"{quarl_mb_per_s / mb_per_s:8.1f} {seconds / quarl_seconds:8.1f}  {quarl_name}"
            print(f"doc_{size:5} {name:24} {size_bytes:11d} {seconds:9.4f} {mb_per_s:9.2f} {shown}")
    # Typed reads against the dict lookup.
    dict_ns = statistics.median(read_timings["dict d['Mesh']['nx']"])
    for name, values in read_timings.items():
        ns = statistics.median(values)
        print(f"{'read':9} {name:24} {ns:9.1f} ns/read {ns / dict_ns:6.2f}x the dict lookup")
    # One edit against reading the whole document as written.
    for size in (args.size, args.slow_size):
        if (size, "quarl source one set") in baseline:
            share = baseline[(size, "quarl source one set")][1] / baseline[(size, "quarl source read+write")][1]
            print(f"doc_{size:5} one set costs {share:.3f} of reading and writing back")


if __name__ == "__main__":
    main()
