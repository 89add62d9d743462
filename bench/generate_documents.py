"""Deterministic generator of benchmark documents.

Writes the same information as QEL (.i), JSON, TOML and YAML, so that quarl and other parsers can be
timed on equal data:

  python3 bench/generate_documents.py OUTDIR [--sizes 100k,1m,10m,50m] [--seed 1]

Each sized document (doc_100k.i, doc_1m.i, ...) has top-level fields and sections nested two to four
levels deep holding integers, floats with and without exponents, words, booleans, arrays of 2 to 60
numbers, arrays of rows (some spanning lines), a few ${...} references, a rare triple-quoted string,
comments before and after fields and blank lines. wide.i holds one section of 100,000 fields and
deep.i sections nested 100,000 levels (QEL and JSON only: TOML and YAML have no practical form of it).
"""

import argparse
import json
import pathlib
import random

SIZES = {"2k": 2_000, "100k": 100_000, "1m": 1_000_000, "10m": 10_000_000, "50m": 50_000_000}
WORDS = "alpha beta gamma delta steel copper water air implicit explicit newton krylov jacobi multigrid".split()


class Verbatim(str):
    """A string written as a triple-quoted value."""


class Reference(str):
    """A value holding a ${...} reference, kept as text by every format."""


def make_value(rng, path_of_numbers):
    kind = rng.random()
    if kind < 0.22:
        return rng.randint(-100000, 100000)
    if kind < 0.40:
        return round(rng.uniform(-1000, 1000), rng.randint(1, 6))
    if kind < 0.48:
        return float(f"{rng.uniform(1, 9):.4f}e{rng.randint(-12, 12)}")
    if kind < 0.58:
        return rng.choice(WORDS) + "_" + str(rng.randint(0, 99))
    if kind < 0.64:
        return rng.random() < 0.5
    if kind < 0.84:
        count = rng.randint(2, 60)
        if rng.random() < 0.5:
            return [rng.randint(0, 10000) for _ in range(count)]
        return [round(rng.uniform(-10, 10), 4) for _ in range(count)]
    if kind < 0.94:
        rows = rng.randint(2, 6)
        width = rng.randint(2, 8)
        return [[round(rng.uniform(0, 100), 3) for _ in range(width)] for _ in range(rows)]
    if kind < 0.985 and path_of_numbers:
        return Reference("${" + rng.choice(path_of_numbers) + "}")
    if kind < 0.99:
        return Verbatim("line one of a note\n  indented line two\nline three")
    return rng.choice(WORDS)


def make_section(rng, depth, path, numbers, budget):
    """A dict of fields and nested sections; `budget` is a rough count of fields to place."""
    section = {}
    for i in range(max(1, budget)):
        name = f"{rng.choice(WORDS)}_{i}"
        value = make_value(rng, numbers)
        section[name] = value
        if isinstance(value, int) and not isinstance(value, bool) and len(numbers) < 64:
            numbers.append("/".join(path + [name]))
    if depth < rng.randint(2, 4):
        for j in range(rng.randint(1, 3)):
            name = f"{rng.choice(WORDS).capitalize()}{j}"
            section[name] = make_section(rng, depth + 1, path + [name], numbers, budget // 2)
    return section


def make_document(rng, target_bytes):
    doc = {}
    numbers = []
    size = 0
    index = 0
    while size < target_bytes:
        if rng.random() < 0.3:
            name = f"param_{index}"
            doc[name] = make_value(rng, numbers)
            size += 30
        else:
            name = f"Block{index}"
            doc[name] = make_section(rng, 1, [name], numbers, rng.randint(3, 12))
            size += len(json.dumps(doc[name], default=str)) * 0.9
        index += 1
    return doc


# --- QEL -----------------------------------------------------------------------------------------

def qel_value(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, Verbatim):
        return "'''" + value + "'''"
    if isinstance(value, (int, float)):
        return repr(value)
    if isinstance(value, list):
        if value and isinstance(value[0], list):
            rows = ["  ".join(repr(x) for x in row) for row in value]
            separator = ";\n    " if len(rows) > 3 else "; "
            return "'" + separator.join(rows) + "'"
        return "'" + " ".join(repr(x) for x in value) + "'"
    return str(value)


def write_qel(doc, rng):
    out = []

    def emit(section, depth):
        pad = "  " * depth
        for name, value in section.items():
            roll = rng.random()
            if roll < 0.08:
                out.append(f"{pad}# {rng.choice(WORDS)} settings\n")
            if isinstance(value, dict):
                out.append(f"{pad}[{name}]\n")
                emit(value, depth + 1)
                out.append(f"{pad}[]\n")
                if rng.random() < 0.5:
                    out.append("\n")
            else:
                trailing = f" # {rng.choice(WORDS)}" if roll > 0.93 else ""
                out.append(f"{pad}{name} = {qel_value(value)}{trailing}\n")

    emit(doc, 0)
    return "".join(out)


# --- JSON, TOML, YAML ----------------------------------------------------------------------------

def json_text(doc):
    return json.dumps(doc, indent=1) + "\n"


def toml_value(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, (int, float)):
        return repr(value)
    if isinstance(value, list):
        return "[" + ", ".join(toml_value(x) for x in value) + "]"
    if isinstance(value, Verbatim):
        return '"""' + value + '"""'
    return json.dumps(str(value))


def toml_text(doc):
    out = []

    def emit(section, path):
        scalars = [(k, v) for k, v in section.items() if not isinstance(v, dict)]
        tables = [(k, v) for k, v in section.items() if isinstance(v, dict)]
        if path:
            out.append("\n[" + ".".join(path) + "]\n")
        for name, value in scalars:
            out.append(f"{name} = {toml_value(value)}\n")
        for name, value in tables:
            emit(value, path + [name])

    emit(doc, [])
    return "".join(out)


def yaml_value(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, (int, float)):
        return repr(value)
    if isinstance(value, list):
        return "[" + ", ".join(yaml_value(x) for x in value) + "]"
    return json.dumps(str(value))


def yaml_text(doc):
    out = []

    def emit(section, depth):
        pad = "  " * depth
        for name, value in section.items():
            if isinstance(value, dict):
                out.append(f"{pad}{name}:\n")
                emit(value, depth + 1)
            else:
                out.append(f"{pad}{name}: {yaml_value(value)}\n")

    emit(doc, 0)
    return "".join(out)


# --- special shapes ------------------------------------------------------------------------------

def wide_document(fields=100_000):
    return {"Wide": {f"f{i}": i * 7 for i in range(fields)}}


def write_deep(outdir, levels=100_000):
    qel = "[s]\n" * levels + "x = 1\n" + "[]\n" * levels
    (outdir / "deep.i").write_text(qel)
    (outdir / "deep.json").write_text('{"s":' * levels + '{"x":1}' + "}" * levels + "\n")


def write_all_formats(outdir, stem, doc, rng):
    (outdir / f"{stem}.i").write_text(write_qel(doc, rng))
    (outdir / f"{stem}.json").write_text(json_text(doc))
    (outdir / f"{stem}.toml").write_text(toml_text(doc))
    (outdir / f"{stem}.yaml").write_text(yaml_text(doc))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("outdir", type=pathlib.Path)
    parser.add_argument("--sizes", default="100k,1m,10m,50m")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    args.outdir.mkdir(parents=True, exist_ok=True)
    for label in filter(None, args.sizes.split(",")):
        rng = random.Random(f"{args.seed}-{label}")
        write_all_formats(args.outdir, f"doc_{label}", make_document(rng, SIZES[label]), rng)
    write_all_formats(args.outdir, "wide", wide_document(), random.Random(args.seed))
    write_deep(args.outdir)


if __name__ == "__main__":
    main()
