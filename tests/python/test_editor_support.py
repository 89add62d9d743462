"""The editor support shipped in the package: the Pygments lexer and the TextMate grammar, each on
the shipped examples."""

import json
import pathlib
import re

import pytest

EXAMPLES = sorted((pathlib.Path(__file__).parents[2] / "examples").glob("*.i"))
GRAMMAR = pathlib.Path(__file__).parents[2] / "python" / "quarl" / "editors" / "qel.tmLanguage.json"

TRICKY = """\
[Mesh/inner]  # header comment
  x := '1 2;
        3 4'  # rows
  v = '''a "quoted" #1'''
  e = a${n}b${fn ${m}}
  !include other.i  # why
  f = 1e-3
[]
"""


@pytest.mark.parametrize("path", EXAMPLES + [None], ids=lambda p: p.name if p else "tricky")
def test_pygments_lexer_covers_every_byte_without_errors(path):
    pytest.importorskip("pygments")
    from pygments.token import Error, Name, Number, String

    from quarl.pygments_lexer import QelLexer

    text = path.read_text() if path else TRICKY
    tokens = list(QelLexer().get_tokens_unprocessed(text))
    assert "".join(value for _, _, value in tokens) == text
    assert not [value for _, kind, value in tokens if kind is Error]
    if path is None:
        kinds = {value: kind for _, kind, value in tokens}
        assert kinds["Mesh/inner"] is Name.Namespace and kinds["x"] is Name.Attribute
        assert kinds["${fn ${m}}"[:2]] is String.Interpol and kinds["1e-3"] is Number


def textmate_scopes(grammar, text):
    """The scope of every piece of `text` under `grammar`, line by line as editors apply it: in a
    begin/end rule its end and its patterns are tried, elsewhere the top patterns; the earliest match
    wins. Returns (scope names, piece) pairs; unmatched text has no scope."""
    rules = grammar["repository"]

    def resolve(patterns):
        return [rules[p["include"][1:]] if "include" in p else p for p in patterns]

    out = []
    stack = []  # open begin/end rules
    for line in text.splitlines(keepends=True):
        at = 0
        while at < len(line):
            context = resolve(stack[-1].get("patterns", [])) if stack else resolve(grammar["patterns"])
            best = None
            if stack:
                end = re.compile(stack[-1]["end"]).search(line, at)
                if end:
                    best = (end.start(), 0, "end", end)
            for order, rule in enumerate(context, 1):
                found = re.compile(rule.get("match") or rule["begin"]).search(line, at)
                if found and (best is None or (found.start(), order) < best[:2]):
                    best = (found.start(), order, rule, found)
            if best is None:
                out.append(([r.get("name", "") for r in stack], line[at:]))
                break
            start, _, rule, found = best
            if start > at:
                out.append(([r.get("name", "") for r in stack], line[at:start]))
            if rule == "end":
                out.append(([r.get("name", "") for r in stack], found.group()))
                stack.pop()
            elif "match" in rule:
                names = rule.get("captures", {})
                for index in range(1, (found.re.groups or 0) + 1):
                    if found.group(index) and str(index) in names:
                        out.append(([names[str(index)]["name"]], found.group(index)))
                if not names:
                    out.append(([rule.get("name", "")], found.group()))
            else:
                for index, scope in rule.get("beginCaptures", {}).items():
                    out.append(([scope["name"]], found.group(int(index))))
                if "beginCaptures" not in rule:
                    out.append(([rule.get("name", "")], found.group()))
                stack.append(rule)
            at = max(found.end(), at + (found.end() == at))
    return out


@pytest.mark.parametrize("path", EXAMPLES + [None], ids=lambda p: p.name if p else "tricky")
def test_textmate_grammar_scopes_the_items(path):
    grammar = json.loads(GRAMMAR.read_text())
    assert grammar["scopeName"] == "source.qel"
    text = path.read_text() if path else TRICKY
    scopes = textmate_scopes(grammar, text)
    unscoped = "".join(piece for names, piece in scopes if not any(names)).split()
    assert unscoped == [], unscoped[:10]
    if path is None:
        by_piece = {piece: names[-1] for names, piece in scopes if names}
        assert by_piece["Mesh/inner"] == "entity.name.section.qel"
        assert by_piece["x"] == "variable.other.key.qel" and by_piece[":="] == "keyword.operator.assignment.qel"
        assert by_piece["other.i  "] == "string.unquoted.include-path.qel"
        assert by_piece["# rows"] == "comment.line.number-sign.qel"
