"""The README's Python examples and a typed user script pass mypy --strict and pyright (strict) as
the package and the _quarl stubs type them, and a None that find() may give is caught."""

import json
import os
import pathlib
import re
import shutil
import subprocess
import sys

import pytest

import quarl

ROOT = pathlib.Path(__file__).parents[2]
# Where quarl and the _quarl stubs are: the build tree in the project's own runs, site-packages after
# an install.
PACKAGES = pathlib.Path(quarl.__file__).parents[1]

if not (PACKAGES / "_quarl.pyi").exists():
    pytest.skip(f"no _quarl stubs beside the module in {PACKAGES}", allow_module_level=True)

UNCHECKED_NONE = """\
import quarl

doc = quarl.loads("a = 1\\n")
doc.find("a").param_int()
"""


def readme_examples():
    text = (ROOT / "README.md").read_text()
    return re.findall(r"```python\n(.*?)```", text, re.S)


@pytest.fixture(scope="module")
def scripts(tmp_path_factory):
    folder = tmp_path_factory.mktemp("typing")
    for i, example in enumerate(readme_examples()):
        (folder / f"readme_{i}.py").write_text(example)
    shutil.copy(ROOT / "examples" / "parse_input.py", folder)
    (folder / "unchecked_none.py").write_text(UNCHECKED_NONE)
    return folder


def checked(folder):
    return sorted(str(p) for p in folder.glob("*.py") if p.name != "unchecked_none.py")


def run(*args, cwd):
    env = {**os.environ, "MYPYPATH": str(PACKAGES)}
    return subprocess.run(args, cwd=cwd, capture_output=True, text=True, env=env)


def test_readme_has_python_examples():
    assert readme_examples() and readme_examples()[0].startswith("import quarl\n")


def test_mypy_strict(scripts):
    pytest.importorskip("mypy")
    mypy = [sys.executable, "-m", "mypy", "--strict", "--no-incremental", "--python-executable", sys.executable]
    result = run(*mypy, *checked(scripts), cwd=scripts)
    assert result.returncode == 0, result.stdout + result.stderr
    result = run(*mypy, str(scripts / "unchecked_none.py"), cwd=scripts)
    assert result.returncode == 1 and 'Item "None" of "Node | None" has no attribute "param_int"' in result.stdout


def test_pyright_strict(scripts):
    pyright = shutil.which("pyright", path=str(pathlib.Path(sys.executable).parent)) or shutil.which("pyright")
    if pyright is None:
        pytest.skip("pyright is not installed")
    config = {"typeCheckingMode": "strict", "extraPaths": [str(PACKAGES)], "pythonVersion": "3.9"}
    (scripts / "pyrightconfig.json").write_text(json.dumps(config))
    result = run(pyright, *checked(scripts), cwd=scripts)
    assert result.returncode == 0, result.stdout + result.stderr
    result = run(pyright, str(scripts / "unchecked_none.py"), cwd=scripts)
    assert result.returncode == 1 and '"param_int" is not a known attribute of "None"' in result.stdout
