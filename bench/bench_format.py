"""quarl fmt against taplo fmt on the same information (QEL and TOML), in one run.

Each formatter runs as a user runs it, a fresh process reading the document on standard input and
writing the formatted text to standard output (discarded); runs of the two alternate, and the
figures are medians of wall time and of processor time (user + system, steadier on a busy machine):

  python3 bench/bench_format.py [--docs bench/documents] [--size 10m] [--runs 3]

Needs the tool in build/tools/quarl (scripts/build.sh); taplo comes from PyPI into bench/.venv.
"""

import argparse
import pathlib
import resource
import statistics
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
VENV = HERE / ".venv"


def ensure_taplo():
    taplo = VENV / "bin" / "taplo"
    if not taplo.exists():
        if not (VENV / "bin" / "python").exists():
            subprocess.run([sys.executable, "-m", "venv", str(VENV)], check=True)
        subprocess.run([str(VENV / "bin" / "python"), "-m", "pip", "install", "-q", "--disable-pip-version-check",
                        "taplo"], check=True)
    return taplo


def timed(command, document):
    """Wall and processor seconds of one run of `command` reading `document`."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    with open(document, "rb") as stdin:
        subprocess.run(command, stdin=stdin, stdout=subprocess.DEVNULL, check=True)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--docs", type=pathlib.Path, default=HERE / "documents")
    parser.add_argument("--size", default="10m")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    qel = args.docs / f"doc_{args.size}.i"
    toml = args.docs / f"doc_{args.size}.toml"
    if not (qel.exists() and toml.exists()):
        subprocess.run([sys.executable, str(HERE / "generate_documents.py"), str(args.docs), "--sizes", args.size],
                       check=True)
    quarl = ROOT / "build" / "tools" / "quarl"
    plan = {
        "quarl fmt": ([str(quarl), "fmt", "-"], qel),
        "quarl fmt --align": ([str(quarl), "fmt", "--align", "-"], qel),
        "taplo fmt": ([str(ensure_taplo()), "fmt", "-"], toml),
    }
    timings = {name: [] for name in plan}
    for _ in range(args.runs):
        for name, (command, document) in plan.items():
            timings[name].append(timed(command, document))
    base_wall = statistics.median(w for w, _ in timings["quarl fmt"])
    base_cpu = statistics.median(c for _, c in timings["quarl fmt"])
    print(f"{'formatter':18} {'document':14} {'MB':>6} {'wall s':>8} {'cpu s':>8} {'wall x':>7} {'cpu x':>7}")
    for name, (_, document) in plan.items():
        wall = statistics.median(w for w, _ in timings[name])
        cpu = statistics.median(c for _, c in timings[name])
        print(f"{name:18} {document.name:14} {document.stat().st_size / 1e6:6.1f} {wall:8.3f} {cpu:8.3f} "
              f"{wall / base_wall:7.1f} {cpu / base_cpu:7.1f}")


if __name__ == "__main__":
    main()
