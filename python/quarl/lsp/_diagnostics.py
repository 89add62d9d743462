"""Diagnostics: every finding of the library's check of the buffer, and the violations of a schema (the
one the client's settings name, else the one the file's "#:schema" line names, else the one the
configuration file gives it), placed where each was found. A finding inside an included file is shown at the include line that brings that file in."""

import os
import pathlib
from typing import Dict, List, Optional, Tuple

from lsprotocol import types

import _quarl

from ._analysis import Analysis
from ._configuration import configuration_for

_SEVERITY = {
    "error": types.DiagnosticSeverity.Error,
    "warning": types.DiagnosticSeverity.Warning,
    "note": types.DiagnosticSeverity.Information,
}


def diagnostics(analysis: Analysis, schema: Optional[str] = None) -> List[types.Diagnostic]:
    """The diagnostics of the buffer of ``analysis``, with the violations of ``schema`` (a path) or of
    the schema the buffer names."""
    limit = analysis.include_limit
    if analysis.document is not None:
        findings = list(analysis.document.findings())
    elif analysis.path is not None:  # the files cannot be read as a document (an include cycle)
        findings = list(_quarl.check_file(analysis.path, content=analysis.text, include_limit=limit))
    else:
        findings = list(_quarl.check_text(analysis.text.decode("utf-8", "replace"), include_limit=limit))
    out = _placed(analysis, findings)
    try:
        out += _placed(analysis, _violations(analysis, schema))
    except _quarl.Error as error:
        start = types.Position(line=0, character=0)
        out.append(
            types.Diagnostic(
                range=types.Range(start=start, end=analysis.positions().line_end(0)),
                message=f"schema: {error}",
                severity=types.DiagnosticSeverity.Error,
                source="quarl",
            )
        )
    return out


# Loaded schemas by path, kept while the file is unchanged.
_schemas: Dict[str, Tuple[int, _quarl.Schema]] = {}


def schema_for(analysis: Analysis, schema: Optional[str]) -> Optional[_quarl.Schema]:
    """The schema the buffer is checked against: the client's setting, else the one its "#:schema"
    line names, else the one the configuration file gives it; None when there is none. Raises Error
    when it cannot be loaded."""
    path = schema if schema else _schema_line(analysis)
    if path is None:
        path = configuration_for(analysis.path).get("schema")
    if path is None:
        return None
    if analysis.path is not None:
        path = analysis.path.parent / path
    key = os.fspath(path)
    stamp = os.stat(key).st_mtime_ns if os.path.exists(key) else -1
    if key not in _schemas or _schemas[key][0] != stamp:
        _schemas[key] = (stamp, _quarl.Schema.load(key))
    return _schemas[key][1]


def _schema_line(analysis: Analysis) -> "Optional[os.PathLike[str]]":
    """The schema the buffer's first line names ("#:schema PATH"), read from that line alone: a buffer
    that does not parse (a value being typed) keeps its schema for completion and hover."""
    end = analysis.text.find(b"\n")
    first = analysis.text[: end if end >= 0 else len(analysis.text)].decode("utf-8", "replace")
    if not first.lstrip("\ufeff \t").startswith("#"):
        return None  # only a comment names a schema; any other line is not read on its own
    try:
        return _quarl.schema_reference(_quarl.parse_text(first + "\n"))
    except _quarl.Error:
        return None


def _violations(analysis: Analysis, schema: Optional[str]) -> List[_quarl.Finding]:
    loaded = schema_for(analysis, schema)
    if loaded is None or analysis.document is None:
        return []
    return list(analysis.document.violations(loaded))


def _placed(analysis: Analysis, findings: List[_quarl.Finding]) -> List[types.Diagnostic]:
    if not findings:
        return []  # the line table of a clean buffer waits for the first request that needs it
    positions = analysis.positions()
    out = []
    for finding in findings:
        if _in_main_file(analysis, finding.filename):
            start = positions.line_column(finding.line, finding.column)
            message = finding.message
        else:
            start = _include_line(analysis, finding.filename)
            message = f"{finding.filename}:{finding.line}:{finding.column}: {finding.message}"
        end = positions.line_end(start.line)
        if (end.line, end.character) < (start.line, start.character):
            end = start
        out.append(
            types.Diagnostic(
                range=types.Range(start=start, end=end),
                message=message,
                severity=_SEVERITY.get(finding.severity, types.DiagnosticSeverity.Error),
                code=finding.rule or None,
                source="quarl",
            )
        )
    return out


def _in_main_file(analysis: Analysis, filename: "os.PathLike[str]") -> bool:
    name = os.fspath(filename)
    return not name or analysis.path is None or pathlib.Path(name) == analysis.path


def _include_line(analysis: Analysis, filename: "os.PathLike[str]") -> types.Position:
    """The start of the include line that reads ``filename``, else of the first include line."""
    document = analysis.document
    first: Optional[types.Position] = None
    if document is not None:
        for index, item in enumerate(document.items()):
            if item.kind != "include":
                continue
            start = analysis.positions().position(item.name[0])
            first = first or start
            try:
                if document.include_target(index) == pathlib.Path(filename):
                    return start
            except _quarl.Error:
                continue
    return first or types.Position(line=0, character=0)
