"""A Pygments lexer for QEL, registered as the ``qel`` entry point so that Sphinx and other Pygments
users highlight ``.i`` input files. Every byte of a text lands in some token: highlighting never
drops or reorders text."""

import re
from typing import ClassVar, Dict, List, Tuple, Union

from pygments.lexer import RegexLexer, bygroups, include
from pygments.token import Comment, Keyword, Name, Number, Operator, Punctuation, String, Text, Whitespace

_NAME = r"[A-Za-z0-9_./*<>~+\-!]+"
_NUMBER = r"[+-]?(?:(?:[0-9]+\.[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?|[0-9]+[eE][+-]?[0-9]+|[0-9]+)"


def _verbatim(quote: str) -> List[Union[Tuple[object, ...], object]]:
    """A triple-quoted value up to its closing triple quote; then the value state ends too."""
    return [(quote * 3, String.Doc, "#pop:2"), (f"[^{quote}]+|{quote}", String.Doc)]


def _array(quote: str, token: object) -> List[Union[Tuple[object, ...], object]]:
    """A quoted array: elements, numbers, ';' between rows and ${...} expressions up to `quote`."""
    return [
        include("expression-start"),
        (quote, token, "#pop:2"),
        (r";", Punctuation),
        (_NUMBER + rf"(?=[\s;{quote}]|$)", Number),
        (rf"[^{quote}$;\s]+|\$|\s+", token),
    ]


class QelLexer(RegexLexer):
    """Sections, fields with their operators, quoted and triple-quoted values, ``${...}``
    expressions, include lines and comments of QEL input files."""

    name = "QEL"
    aliases = ["qel", "quarl"]
    filenames = ["*.i"]
    mimetypes = ["text/x-qel"]

    tokens: ClassVar[Dict[str, List[Union[Tuple[object, ...], object]]]] = {
        "root": [
            (r"\s+", Whitespace),
            (r"#.*?$", Comment.Single),
            (r"(!include)([ \t]+)([^\r\n#]+)", bygroups(Keyword.Namespace, Whitespace, String.Other)),
            (r"\[\]", Punctuation),
            (r"(\[)([^\]\r\n]*)(\])", bygroups(Punctuation, Name.Namespace, Punctuation)),
            (r"(" + _NAME + r")([ \t]*)(:override=|:=|=)", bygroups(Name.Attribute, Whitespace, Operator), "value"),
            (r".", Text),
        ],
        "value": [
            (r"[ \t]+", Whitespace),
            (r"'''", String.Doc, "verbatim-single"),
            (r'"""', String.Doc, "verbatim-double"),
            (r"'", String.Single, "array-single"),
            (r'"', String.Double, "array-double"),
            (r"(true|false)(?=[\s#]|$)", Keyword.Constant, "#pop"),
            (_NUMBER + r"(?=[\s#]|$)", Number, "#pop"),
            (r"(?=[^\s])", Text, ("#pop", "plain")),
            (r"", Text, "#pop"),
        ],
        "plain": [
            include("expression-start"),
            (r"[^\s\"#$'\[\\]+", String),
            (r"", Text, "#pop"),
        ],
        "expression-start": [
            (r"\$\{", String.Interpol, "expression"),
        ],
        "expression": [
            (r"\$\{", String.Interpol, "#push"),
            (r"\}", String.Interpol, "#pop"),
            (r"[^${}]+", String.Interpol),
            (r"\$", String.Interpol),
        ],
        "verbatim-single": _verbatim("'"),
        "verbatim-double": _verbatim('"'),
        "array-single": _array("'", String.Single),
        "array-double": _array('"', String.Double),
    }
    flags = re.MULTILINE

    @staticmethod
    def analyse_text(text: str) -> float:
        """Likely QEL when a section is closed by a line of its own "[]"."""
        return 0.4 if re.search(r"^[ \t]*\[\][ \t]*$", text, re.MULTILINE) else 0.0
