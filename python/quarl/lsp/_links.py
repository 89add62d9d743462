"""Document links: each include line's path, to the file it reads."""

import os
from typing import List

from lsprotocol import types
from pygls import uris

import _quarl

from ._analysis import Analysis


def document_links(analysis: Analysis) -> List[types.DocumentLink]:
    """A link on the path of every include line of the buffer whose target resolves."""
    document = analysis.document
    if document is None:
        return []
    positions = analysis.positions()
    links: List[types.DocumentLink] = []
    for index, item in enumerate(document.items()):
        if item.kind != "include":
            continue
        try:
            target = os.fspath(document.include_target(index))
        except _quarl.Error:
            continue
        links.append(
            types.DocumentLink(range=positions.range(item.name), target=uris.from_fs_path(target), tooltip=target)
        )
    return links
