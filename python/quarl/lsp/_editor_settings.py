"""The client's settings of the editing features, under "quarl" in the workspace configuration or as
initialization options: "inlayHints" (false turns the hints off) and "extensions" (the input files
that workspace symbols search, [".i"] by default)."""

from typing import Callable, Sequence

from . import _symbols


class EditorSettings:
    def __init__(self) -> None:
        self.inlay_hints = True

    def take(self, setting: Callable[[str], object], roots: Sequence[str]) -> None:
        """Takes the settings that ``setting`` (a key to its value, None when unset) gives, for the
        workspace folders ``roots`` (URIs)."""
        self.inlay_hints = setting("inlayHints") is not False
        _symbols.workspace_files.configure(roots, setting("extensions"))


settings = EditorSettings()
