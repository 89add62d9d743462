"""quarl's build backend: scikit-build-core's, except that a source distribution made from a git
checkout carries the scanner and the parser generated from src/reading/scanner.l and grammar.y (in
generated/) and the header-only libraries (schema validation, TOML) with their licences (in third_party/), so that
installing it needs neither flex, bison nor those libraries. `python -m build`, `pip wheel .` and
scripts/sdist.sh all come here, and so make the same archives."""

import contextlib
import os
import shutil
import subprocess
import sys
from pathlib import Path
from typing import Iterator, Optional

from scikit_build_core import build as _scikit_build
from scikit_build_core.build import (  # noqa: F401 (the hooks this backend passes on unchanged)
    get_requires_for_build_editable,
    get_requires_for_build_sdist,
    get_requires_for_build_wheel,
    prepare_metadata_for_build_editable,
    prepare_metadata_for_build_wheel,
)

GENERATED_FILES = ("grammar.cpp", "grammar.h", "scanner.cpp")
# Where Debian puts the licences of the header-only libraries.
HEADER_LICENCES = {
    "nlohmann": Path("/usr/share/doc/nlohmann-json3-dev/copyright"),
    "valijson": Path("/usr/share/doc/libvalijson-dev/copyright"),
    "toml++": Path("/usr/share/doc/libtomlplusplus-dev/copyright"),
}


@contextlib.contextmanager
def _generated_sources(source_dir: Path) -> Iterator[None]:
    """Puts the generated scanner and parser into generated/, and the header-only libraries' headers into
    third_party/, for the time of the block. An unpacked source distribution (no .git) already holds
    them and is left as it is."""
    shipped = source_dir / "generated"
    if not (source_dir / ".git").exists() and all((shipped / name).exists() for name in GENERATED_FILES):
        yield
        return
    cmake = shutil.which("cmake")
    if cmake is None:
        sys.exit("quarl: making the source distribution needs CMake (with flex and bison) to generate the parser")
    work = source_dir / "build-sdist"
    subprocess.run([cmake, "-S", str(source_dir), "-B", str(work), "-DCMAKE_BUILD_TYPE=Release",
                    "-DQUARL_GENERATE_ONLY=ON", "-DQUARL_WITH_RE2=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run([cmake, "--build", str(work), "--target", "quarl_generated_sources"], check=True)
    third_party = source_dir / "third_party"
    for directory in (shipped, third_party):
        shutil.rmtree(directory, ignore_errors=True)
    shipped.mkdir()
    try:
        for name in GENERATED_FILES:
            shutil.copyfile(work / "generated" / name, shipped / name)
        for headers in (work / "schema_header_dirs.txt").read_text().split():
            library = Path(headers).name
            shutil.copytree(headers, third_party / "include" / library)
            if HEADER_LICENCES[library].exists():
                shutil.copyfile(HEADER_LICENCES[library], third_party / f"{library}.copyright")
        yield
    finally:
        for directory in (shipped, third_party):
            shutil.rmtree(directory, ignore_errors=True)


def _announce_source_build() -> None:
    """Says, before the compiler starts, that quarl is built from source and how long that takes.
    pip, and pre-commit when it installs the hooks, show a build's output only when it fails, so the
    note goes to the terminal itself where there is one."""
    note = ("quarl: building the C++ library, the Python module and the quarl command from source; "
            "this takes about a minute and a half on 2 cores (pip install -v shows each step). "
            "A published wheel installs in seconds.\n")
    try:
        with open("/dev/tty", "w") as terminal:
            terminal.write(note)
    except OSError:
        sys.stderr.write(note)


def build_wheel(wheel_directory: str, config_settings: Optional[dict] = None,
                metadata_directory: Optional[str] = None) -> str:
    _announce_source_build()
    return _scikit_build.build_wheel(wheel_directory, config_settings, metadata_directory)


def build_editable(wheel_directory: str, config_settings: Optional[dict] = None,
                   metadata_directory: Optional[str] = None) -> str:
    _announce_source_build()
    return _scikit_build.build_editable(wheel_directory, config_settings, metadata_directory)


def build_sdist(sdist_directory: str, config_settings: Optional[dict] = None) -> str:
    with _generated_sources(Path(os.getcwd())):
        return _scikit_build.build_sdist(sdist_directory, config_settings)
