"""Parameters an application never read, as a Python caller asks for them."""

import _quarl

TEXT = """\
[Solver]
  tolerence = 1e-9
  dt = 0.5
[]
"""


def test_unused_parameters_name_what_was_asked_for():
    doc = _quarl.parse_text(TEXT)
    assert doc.param_optional_float("Solver/tolerance", 1e-6) == 1e-6
    assert doc.find("Solver/dt").was_read()
    assert not doc.find("Solver").children()[0].was_read()  # children() reads nothing
    [message] = doc.unused_parameters()
    assert (message.line, message.column) == (2, 3)
    assert message.message == "unused parameter 'Solver/tolerence' (did you mean 'tolerance'?)"


def test_a_clone_starts_unread():
    doc = _quarl.parse_text(TEXT)
    doc.param_float("Solver/dt")
    assert len(doc.unused_parameters()) == 1
    assert len(doc.clone().unused_parameters()) == 2
