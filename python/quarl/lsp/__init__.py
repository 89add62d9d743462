"""The QEL language server: diagnostics as you type, hover, go to definition, references, rename,
outline, folding and completion, over standard input and output.

Start it as ``quarl-lsp`` or ``python -m quarl.lsp``. Every question about the language is answered by
the library (``quarl.open_source`` and its syntax items, ``_quarl.check_file``); this package only turns
protocol messages into those calls and back.
"""

from ._server import main as main
from ._server import server as server

__all__ = ["main", "server"]
