"""Hostile inputs and call sequences. Each case runs in a child interpreter, so that a crash fails the
case instead of ending the test run."""

import os
import subprocess
import sys
import textwrap

import pytest

PRELUDE = "import gc, os, random, sys\nimport _quarl\n"


def run_isolated(code, tmp_path):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    result = subprocess.run([sys.executable, "-c", PRELUDE + textwrap.dedent(code)], cwd=tmp_path, env=env,
                            capture_output=True, text=True, timeout=600)
    assert result.returncode == 0, result.stderr[-3000:]
    assert result.stdout.strip().endswith("ok"), result.stdout[-3000:]
    assert "leaked" not in result.stderr, result.stderr[-3000:]


CASES = {
    "sections nested 200,000 deep": """
        depth = 200_000
        root = _quarl.parse_text("[s]\\n" * depth + "x = 1\\n" + "[]\\n" * depth)
        text = root.render(0, "")
        assert text.count("[s]") == depth
        copy = root.clone()
        assert copy.find("/".join(["s"] * depth) + "/x").raw_val() == "1"
        del root, copy
        gc.collect()
        print("ok")
    """,
    "a source document nested 30,000 deep": """
        import resource
        depth = 30_000
        before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        doc = _quarl.source_from_text("[s]\\n" * depth + "x = 1\\n" + "[]\\n" * depth)
        doc.set("/".join(["s"] * depth) + "/x", 2)
        assert doc.text().endswith(b"x = 2\\n" + b"[]\\n" * depth)
        # A block path kept per section would take memory in the square of the depth (gigabytes here).
        grown_mb = (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) / 1024
        assert grown_mb < 300, grown_mb
        print("ok")
    """,
    "arrays in a text that does not parse": """
        import resource
        before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        text = "".join(f"a{i} = 'x y z w v'\\n" for i in range(200_000)) + "broken =\\n"
        doc = _quarl.source_from_text(text)
        assert doc.text() == text.encode()
        # Each element's carrier kept its block of the parse's memory alive: 120 MB more than now.
        # (The address sanitizer keeps freed memory a while, so the figure means nothing there.)
        grown_mb = (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) / 1024
        assert grown_mb < 100 or "libasan" in os.environ.get("LD_PRELOAD", ""), grown_mb
        print("ok")
    """,
    "a chain of 10,000 references": """
        n = 10_000
        text = "".join(f"p{i} = ${{p{i + 1}}}\\n" for i in range(n)) + f"p{n} = 42\\n"
        root = _quarl.parse_text(text)
        assert root.param_int("p0") == 42
        loop = _quarl.parse_text(text.replace(f"p{n} = 42", f"p{n} = ${{p0}}"))
        try:
            loop.param_str("p0")
        except _quarl.Error as error:
            assert "cycle" in str(error)
        else:
            raise AssertionError("a reference cycle was read")
        print("ok")
    """,
    "files that include themselves": """
        open("self.i", "w").write("a = 1\\n!include self.i\\n")
        open("one.i", "w").write("!include two.i\\n")
        open("two.i", "w").write("!include one.i\\n")
        for name in ("self.i", "one.i"):
            try:
                _quarl.parse_file(name)
            except _quarl.Error as error:
                assert "cycle" in str(error), str(error)
            else:
                raise AssertionError(name + " parsed")
        print("ok")
    """,
    "a 50 MB single-line value": """
        value = "v" * 50_000_000
        root = _quarl.parse_text("x = " + value + "\\n")
        assert len(root.param_str("x")) == 50_000_000
        assert len(root.render()) == 50_000_005
        print("ok")
    """,
    "NUL bytes": """
        root = _quarl.parse_text("a = x\\0y\\nb = '1\\0 2'\\n# c\\0d\\n")
        assert root.find("a").raw_val() == "x\\0y"
        assert root.param_list_str("b") == ["1\\0", "2"]
        assert root.children()[2].text() == "# c\\0d"
        try:
            _quarl.parse_text("\\0 = 1\\n")
        except _quarl.Error as error:
            assert error.messages[0].line == 1
        else:
            raise AssertionError("a NUL name was accepted")
        print("ok")
    """,
    "invalid UTF-8": """
        open("latin1.i", "wb").write(b"v = caf\\xe9\\n\\xe9t\\xe9 = 1\\n")
        try:
            _quarl.parse_file("latin1.i")
        except _quarl.Error as error:
            assert "unexpected character '\\\\xe9'" in str(error), str(error)
        open("value.i", "wb").write(b"v = caf\\xe9\\n")
        root = _quarl.parse_file("value.i")
        for read in (lambda: root.param_str("v"), lambda: root.find("v").raw_val(), root.render):
            try:
                read()
            except UnicodeDecodeError:
                pass
            else:
                raise AssertionError("undecodable bytes came back as str")
        print("ok")
    """,
    "CRLF files": """
        open("crlf.i", "wb").write(b"a = 1\\r\\n\\r\\n[s]\\r\\n  b = 'x y'\\r\\n  # note\\r\\n[]\\r\\n")
        root = _quarl.parse_file("crlf.i")
        assert root.param_int("a") == 1
        assert root.param_list_str("s/b") == ["x", "y"]
        assert root.find("s").children()[1].text() == "# note\\r"
        assert _quarl.parse_text(root.render()).render() == root.render()
        print("ok")
    """,
    "random byte soup": """
        rng = random.Random(7)
        alphabet = b"[]=:'\\";#${}!include \\t\\r\\n/abc123.e+-\\x00\\xff"
        for _ in range(3000):
            size = rng.randrange(0, 200)
            if rng.random() < 0.5:
                data = bytes(rng.randrange(256) for _ in range(size))
            else:
                data = bytes(rng.choice(alphabet) for _ in range(size))
            text = data.decode("utf-8", "surrogateescape").encode("utf-8", "replace").decode("utf-8")
            try:
                root = _quarl.parse_text(text)
            except _quarl.Error:
                continue
            root.render()
        print("ok")
    """,
    "views of removed nodes": """
        root = _quarl.parse_text("[a]\\n  [b]\\n    x = 1\\n  []\\n[]\\n")
        x = root.find("a/b/x")
        b = root.find("a/b")
        root.remove_child("a")          # the returned owner is dropped at once
        gc.collect()
        assert x.fullpath() == "a/b/x" and b.render() == "[b]\\n  x = 1\\n[]\\n"
        again = _quarl.parse_text("[a]\\n  y = 2\\n[]\\n")
        y = again.find("a/y")
        owner = again.remove_child("a/y")
        assert owner is y
        del again, owner
        gc.collect()
        assert y.raw_val() == "2" and y.parent() is None
        fresh = _quarl.Root()
        fresh.add_child(y)
        fresh.add_child(x.clone())
        fresh.insert_child(0, b)
        assert fresh.render() == "[b]\\n  x = 1\\n[]\\ny = 2\\nx = 1\\n"
        del x, b, y
        gc.collect()
        assert fresh.render().count("x = 1") == 2
        print("ok")
    """,
    "includes with the working directory gone": """
        import tempfile
        included = os.path.join(os.getcwd(), "abs.i")
        with open(included, "w") as f:
            f.write("a = 1\\n")
        gone = tempfile.mkdtemp()
        os.chdir(gone)
        os.rmdir(gone)
        assert _quarl.parse_text("!include " + included + "\\n").param_int("a") == 1
        for text in ("!include /nonexistent.i\\n", "!include relative.i\\n"):
            try:
                _quarl.parse_text(text)
                raise AssertionError("parsed")
            except _quarl.Error as error:
                assert "cannot open include file" in str(error)
        print("ok")
    """,
    "indentation depths at the ends of int": """
        root = _quarl.parse_text("[a]\\n  [b]\\n    x = 1\\n  []\\n[]\\n")
        assert root.render(2**31 - 1, "") == "[a]\\n[b]\\nx = 1\\n[]\\n[]\\n"
        assert root.render(-2**31, "  ") == "[a]\\n[b]\\nx = 1\\n[]\\n[]\\n"
        print("ok")
    """,
    "views reached upwards, then their section removed": """
        text = "".join(f"[s{i}]\\n  [t]\\n    x = {i}\\n  []\\n[]\\n" for i in range(50))
        for step in range(30):
            root = _quarl.parse_text(text)
            x = root.find("s1/t/x")
            upward = [x.parent(), x.parent().parent(), x.root_node(), root.child(1).children()[0].parent()]
            section = root.remove_child("s1")
            assert upward[1] is section and x.raw_val() == "1"
            del root, upward
            gc.collect()
            assert x.parent().parent() is section and x.root_node() is section
            del section
            gc.collect()
            assert x.param_int() == 1  # the removed subtree lives as long as a view of it
            del x
        gc.collect()
        print("ok")
    """,
}


@pytest.mark.parametrize("name", list(CASES))
def test_survives(name, tmp_path):
    run_isolated(CASES[name], tmp_path)
