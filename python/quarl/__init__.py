"""Read, query, edit and write QEL configuration text.

``quarl.load(path)`` and ``quarl.loads(text)`` parse a document into a tree of nodes (``Root``,
``Section``, ``Field``, ``Comment``, ``Blank``) that reads like a mapping: ``doc["Mesh/nx"]`` is the
node at a path, ``"Mesh/nx" in doc`` asks whether there is one, iterating a node gives its children,
and the ``param_*`` methods read typed values; ``to_dict(typed=True)`` gives the document as data, and
``quarl.dumps(data)`` writes such data as text. ``quarl.open_source(path)`` reads a file and its
includes as written, for edits that change only the lines they concern, and ``quarl.format_text(text)``
formats text as ``quarl fmt`` does. ``quarl.validate(doc, schema)`` checks a document against a JSON
Schema and ``quarl.infer_schema(docs)`` learns one. Every failure is raised as ``quarl.Error``.

``quarl.open(path)`` and ``quarl.parse(text)`` give one object for both: it reads like a mapping of
typed values (``doc["Mesh"]["nx"] == 40``) and assignments are written into the files in place.

This package is a typed layer over the extension module ``_quarl``, which does the work.
"""

from _quarl import Error as Error
from _quarl import ErrorMessage as ErrorMessage
from _quarl import Finding as Finding
from _quarl import NodeType as NodeType
from _quarl import __version__ as __version__
from _quarl import parse_bool as parse_bool
from _quarl import parse_double as parse_double
from _quarl import parse_float as parse_float
from _quarl import parse_int as parse_int
from _quarl import Schema as Schema

from ._document import Document as Document
from ._document import Section as DocumentSection
from ._document import open as open
from ._document import parse as parse
from ._format import format_text as format_text
from ._nodes import Blank as Blank
from ._nodes import Comment as Comment
from ._nodes import Field as Field
from ._nodes import Node as Node
from ._nodes import Root as Root
from ._nodes import Section as Section
from ._parse import dumps as dumps
from ._parse import load as load
from ._parse import loads as loads
from ._schema import infer_schema as infer_schema
from ._schema import load_schema as load_schema
from ._schema import validate as validate
from ._source import NameOccurrence as NameOccurrence
from ._source import SourceDocument as SourceDocument
from ._source import SyntaxItem as SyntaxItem
from ._source import TextEdit as TextEdit
from ._source import open_source as open_source
from ._source import source_from_text as source_from_text
from ._studies import ComparedValue as ComparedValue
from ._studies import Difference as Difference
from ._studies import Explanation as Explanation
from ._studies import Reference as Reference
from ._studies import SweepVariant as SweepVariant
from ._studies import Write as Write
from ._studies import WrittenAt as WrittenAt
from ._studies import diff as diff
from ._studies import explain as explain
from ._studies import sweep as sweep
