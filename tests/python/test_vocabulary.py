"""The module's vocabulary and its typing: controls(), looks(), values(), and the stub that type
checkers read, held against what the module has."""

import ast
import pathlib

import numpy as np

import morvalen


def test_values_take_the_look_then_each_setting_in_order():
    values = morvalen.values("impasto", {"trackVaryProb": 50, "listSack.currentRow": 3, "Shape7": False})

    assert values["listSack"] == "12"  # from the look
    assert values["trackVaryProb"] == "50"
    assert values["listSack.currentRow"] == "3"
    assert values["Shape7"] == "0"
    assert morvalen.values("impasto", "listSack.currentRow=4")["Shape7"] == morvalen.values()["Shape7"]


def test_controls_give_whole_numbers_where_a_control_takes_them():
    controls = {control.name: control for control in morvalen.controls()}
    whole = [c for c in controls.values() if c.kind in ("number", "slider", "range", "choice", "toggle")]

    assert whole and all(isinstance(c.minimum, int) and isinstance(c.maximum, int) for c in whole)
    assert isinstance(controls["edLowerSlope"].minimum, float)
    assert set(morvalen.values()) == {c.name for c in controls.values() if c.kind != "button"} | {"listSack.currentRow"}
    assert [look.name for look in morvalen.looks()] == sorted(look.name for look in morvalen.looks())


def _stub() -> ast.Module:
    return ast.parse((pathlib.Path(morvalen.__file__).parent / "__init__.pyi").read_text())


def _documented_signature(function) -> ast.FunctionDef:
    return ast.parse("def " + function.__doc__.splitlines()[0] + ": ...").body[0]


def _parameters(function: ast.FunctionDef) -> tuple:
    arguments = function.args
    return [a.arg for a in arguments.args], [a.arg for a in arguments.kwonlyargs], len(arguments.defaults)


def test_the_stub_declares_what_the_module_has():
    stub = _stub()
    declared = {node.name for node in stub.body if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    declared |= {node.target.id for node in stub.body if isinstance(node, ast.AnnAssign)}
    assert {name for name in declared if not name.startswith("_") or name == "__version__"} == set(morvalen.__all__)

    for node in stub.body:
        if isinstance(node, ast.FunctionDef):
            assert _parameters(node) == _parameters(_documented_signature(getattr(morvalen, node.name))), node.name
        if isinstance(node, ast.ClassDef) and node.name in ("Control", "Look"):
            instance = (morvalen.controls() if node.name == "Control" else morvalen.looks())[0]
            for member in node.body:
                assert hasattr(instance, member.name), f"{node.name}.{member.name}"


def test_every_parameter_is_taken_by_its_name():
    picture = np.zeros((2, 2, 3), np.uint8)
    morvalen.paint(picture=picture, look=None, settings=None, seed=1, contours=False, tile=None, progress=None,
                   out=None)
    morvalen.values(look=None, settings=None)
