#!/usr/bin/env python3
"""How the tool's cost grows with the size of its input: each case at 1x, 10x and 100x.

Every case generates its inputs in a temporary directory, times the tool (or a Python call) on them
and prints the median time at each size and the growth from one size to the next. A linear case
grows about 10x per step; the 1x run is usually dominated by start-up, so the 10x -> 100x step is
the figure to read.

    python3 bench/bench_growth.py [--quarl build/tools/quarl] [--case NAME]... [--runs 3] [--scale 1]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent


def write(path: Path, text: str) -> Path:
    path.write_text(text)
    return path


def fields_in_one_section(d: Path, n: int):
    f = write(d / "a.i", "[s]\n" + "".join(f"  f{i} = {i}\n" for i in range(n)) + "[]\n")
    return ["json", str(f), "--origins"]


def differing_fields(d: Path, n: int):
    old = write(d / "old.i", "".join(f"f{i} = {i}\n" for i in range(n)))
    new = write(d / "new.i", "".join(f"f{i} = {i + 1}\n" for i in range(n)))
    return ["diff", str(old), str(new)]


def reference_chain(d: Path, n: int):
    f = write(d / "a.i", "a0 = 1\n" + "".join(f"a{i} = ${{a{i - 1}}}\n" for i in range(1, n)))
    return ["schema", "infer", str(f)]


def schema_check_reference_chain(d: Path, n: int):
    schema = write(d / "s.json", '{"type": "object"}')
    return ["check", "--schema", str(schema), str(reference_chain(d, n)[2])]


def schema_required_names_missing(d: Path, n: int):
    names = ", ".join(f'"n{i}"' for i in range(n))
    schema = write(d / "s.json", '{"required": [' + names + "]}")
    return ["check", "--schema", str(schema), str(write(d / "a.i", "x = 1\n"))]


def schema_nested_all_of(d: Path, n: int):
    defs = "".join(f'"d{i}": {{"allOf": [{{"$ref": "#/$defs/d{i + 1}"}}, {{"$ref": "#/$defs/d{i + 1}"}}]}}, '
                   for i in range(n))
    schema = write(d / "s.json", '{"$defs": {' + defs + f'"d{n}": {{"type": "integer"}}}}, '
                   '"properties": {"x": {"$ref": "#/$defs/d0"}}}')
    return ["check", "--schema", str(schema), str(write(d / "a.i", "x = 1\n"))]


def schema_backtracking_pattern(d: Path, n: int):
    schema = write(d / "s.json", '{"properties": {"x": {"pattern": "^(a|a)*$"}}}')
    return ["check", "--schema", str(schema), str(write(d / "a.i", "x = " + "a" * n + "!\n"))]


def repeated_reference(d: Path, n: int):
    f = write(d / "a.i", "a = 1\nb = '" + " ".join(["${a}"] * n) + "'\n")
    return ["explain", str(f), "b"]


def distinct_references(d: Path, n: int):
    fields = "".join(f"a{i} = {i}\n" for i in range(n))
    f = write(d / "a.i", fields + "b = '" + " ".join(f"${{a{i}}}" for i in range(n)) + "'\n")
    return ["explain", str(f), "b"]


def include_chain(d: Path, n: int):
    for i in range(n - 1):
        write(d / f"f{i}.i", f"!include f{i + 1}.i\n")
    write(d / f"f{n - 1}.i", "x = 1\n")
    return d / "f0.i"


def set_in_include_chain(d: Path, n: int):
    return ["set", str(include_chain(d, n)), "x", "2"]


def sweep_include_chain(d: Path, n: int):
    (d / "out").mkdir()
    return ["sweep", str(include_chain(d, n)), "x=2,3", "--out", str(d / "out")]


def same_name_sections(d: Path, n: int):
    return write(d / "a.i", "".join(f"[s]\n  x{i} = {i}\n[]\n" for i in range(n)))


def render_same_name_sections(d: Path, n: int):
    return ["render", str(same_name_sections(d, n)), "--show-origin"]


def json_same_name_sections(d: Path, n: int):
    return ["json", str(same_name_sections(d, n)), "--origins"]


def python_call(d: Path, statement: str):
    return [sys.executable, "-c", f"import quarl; {statement}"]


def open_source_include_chain(d: Path, n: int):
    f = include_chain(d, n)
    return python_call(d, f"quarl.open_source({str(f)!r})")


def tree_include_chain(d: Path, n: int):
    f = include_chain(d, n)
    return python_call(d, f"quarl.open_source({str(f)!r}).tree()")


# name: (generator, size at 1x, whether it runs the tool)
CASES = {
    "json --origins, fields in one section": (fields_in_one_section, 1000, True),
    "diff, differing fields": (differing_fields, 1000, True),
    "schema infer, chain of ${} references": (reference_chain, 100, True),
    "check --schema, chain of ${} references": (schema_check_reference_chain, 100, True),
    "check --schema, required names missing": (schema_required_names_missing, 600, True),
    "check --schema, allOf levels each reaching the next twice": (schema_nested_all_of, 10, True),
    "check --schema, value against a backtracking pattern": (schema_backtracking_pattern, 300, True),
    "explain, copies of ${a} in one value": (repeated_reference, 1000, True),
    "explain, one value using N parameters": (distinct_references, 200, True),
    "set, deepest value of an include chain": (set_in_include_chain, 300, True),
    "sweep, value at the end of an include chain": (sweep_include_chain, 5, True),
    "render --show-origin, same-name sections": (render_same_name_sections, 300, True),
    "json --origins, same-name sections": (json_same_name_sections, 300, True),
    "open_source, include chain": (open_source_include_chain, 300, False),
    ".tree(), include chain": (tree_include_chain, 300, False),
}


def time_run(command, env, timeout):
    start = time.perf_counter()
    try:
        result = subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
    elapsed = time.perf_counter() - start
    if result.returncode not in (0, 1):
        raise SystemExit(f"{' '.join(command[:3])}...: status {result.returncode}\n{result.stderr.decode()}")
    return elapsed


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quarl", default=str(REPO / "build/tools/quarl"))
    parser.add_argument("--case", action="append", help="run only the cases whose name contains this")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--scale", type=float, default=1.0, help="multiply every 1x size")
    parser.add_argument("--timeout", type=float, default=60.0, help="seconds before a run is given up")
    args = parser.parse_args()
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(filter(None, [str(REPO / "build/python"), env.get("PYTHONPATH")]))

    print(f"| case | 1x | 1x / 10x / 100x | 10x / 1x | 100x / 10x |")
    print("|---|---|---|---|---|")
    for name, (generate, base, runs_tool) in CASES.items():
        if args.case and not any(part in name for part in args.case):
            continue
        base = max(1, int(base * args.scale))
        medians = []
        for factor in (1, 10, 100):
            with tempfile.TemporaryDirectory() as tmp:
                command = generate(Path(tmp), base * factor)
                if runs_tool:
                    command = [args.quarl] + command
                times = [time_run(command, env, args.timeout) for _ in range(args.runs)]
            medians.append(None if None in times else statistics.median(times))
            if medians[-1] is None:
                break
        shown = " / ".join("timeout" if t is None else f"{t:.3f} s" for t in medians)
        ratios = [f"{b / a:.1f}x" if a and b else "-" for a, b in zip(medians, medians[1:])]
        ratios += ["-"] * (2 - len(ratios))
        print(f"| {name} | N={base} | {shown} | {ratios[0]} | {ratios[1]} |", flush=True)


if __name__ == "__main__":
    main()
