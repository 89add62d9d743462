# Spack package for quarl (var/spack/repos/builtin/packages/quarl/package.py, or a repository of one's
# own: `spack repo add packaging/spack` after renaming this folder's parent to a repo with repo.yaml).
# Built from the sdist on PyPI, which carries the generated parser and the schema libraries' headers.

from spack.package import *


class Quarl(PythonPackage):
    """Read, query, edit and write QEL, the nested configuration text of simulation input files: a
    C++17 library, the Python package quarl with its extension module, and the quarl command."""

    homepage = "https://pypi.org/project/quarl/"
    pypi = "quarl/quarl-0.1.0.tar.gz"

    license("MIT")

    # A checkout builds with `spack develop -p . quarl@=0.1.0`; each release adds its line here,
    # version("X.Y.Z", sha256=...), as `spack checksum quarl X.Y.Z` prints it for the sdist on PyPI.

    variant("editorconfig", default=True, description="The quarl command reads .editorconfig files")

    depends_on("cxx", type="build")
    depends_on("python@3.9:", type=("build", "run"))
    depends_on("py-scikit-build-core@0.10:", type="build")
    depends_on("py-nanobind@3:", type="build")
    depends_on("cmake@3.18:", type="build")
    depends_on("ninja", type="build")
    depends_on("editorconfig-core-c", when="+editorconfig")
    depends_on("py-pygls@3:", type=("build", "run"))
    depends_on("py-lsprotocol", type=("build", "run"))

    def config_settings(self, build, prefix):
        return {
            "cmake.define.QUARL_WITH_EDITORCONFIG": "ON" if build.satisfies("+editorconfig") else "OFF",
        }

    @run_after("install")
    @on_package_attributes(run_tests=True)
    def check_command(self):
        quarl = Executable(self.prefix.bin.quarl)
        assert quarl("--version", output=str).strip() == f"quarl {self.version}"
