"""The plug-in's dialog outside Krita (PyQt5 on Qt's offscreen platform): its fields give back the
values they show, a run gets the look, the main settings that differ from it and the settings
text, refused settings keep OK off, and the choices come back the next time."""

import os
import pathlib
import sys
import types

import pytest

os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
QtWidgets = pytest.importorskip("PyQt5.QtWidgets", reason="the dialog needs PyQt5 (python3-pyqt5)")
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "krita"))


class Krita:
    """As much of Krita's scripting module as the plug-in's package needs to load outside Krita."""

    @staticmethod
    def instance():
        return types.SimpleNamespace(addExtension=lambda extension: None)


class Extension:
    def __init__(self, parent):
        pass


sys.modules["krita"] = types.SimpleNamespace(Krita=Krita, Extension=Extension)

import morvalen  # noqa: E402
from image_morvalen.dialog import MorvalenDialog  # noqa: E402


@pytest.fixture(scope="module")
def application():
    return QtWidgets.QApplication.instance() or QtWidgets.QApplication([])


class Store:
    """Krita's readSetting and writeSetting over a dict."""

    def __init__(self):
        self.values = {}

    def readSetting(self, group, key, default):
        return self.values.get((group, key), default)

    def writeSetting(self, group, key, value):
        self.values[(group, key)] = value


def field(dialog, name):
    return next(f for f in dialog.fields if name in f.names)


@pytest.mark.parametrize("look", [None] + [look.name for look in morvalen.looks()])
def test_a_look_shows_in_the_fields_and_asks_for_nothing_more(application, look):
    dialog = MorvalenDialog(morvalen)
    dialog.look.setCurrentIndex(dialog.look.findData(look))

    assert dialog.settings_text() == ""
    shown = {item.split("=")[0]: item.split("=")[1] for f in dialog.fields for item in f.items()}
    values = morvalen.values(look)
    assert all(values[name] == value for name, value in shown.items())


def test_a_run_gets_the_changed_fields_then_the_text(application):
    dialog = MorvalenDialog(morvalen)
    dialog.look.setCurrentIndex(dialog.look.findData("impasto"))
    field(dialog, "edItera").widget.setValue(300)
    field(dialog, "rbtSeedGrid").widget.setCurrentIndex(field(dialog, "rbtSeedGrid").names.index("rbtSeedGrid"))
    dialog.text.setText("edItera=40 chkContourFix=1")

    request = dialog.request()

    assert request.look == "impasto"
    assert request.settings == "rbtSeedGrid=1 edItera=300 edItera=40 chkContourFix=1"
    assert morvalen.values(request.look, request.settings)["edItera"] == "40"


@pytest.mark.parametrize("text, message", [("nosuch=1", "no control named nosuch"), ('edItera="3', "quote")])
def test_refused_settings_keep_ok_off(application, text, message):
    dialog = MorvalenDialog(morvalen)
    ok = dialog.buttons.button(QtWidgets.QDialogButtonBox.Ok)

    dialog.text.setText(text)
    assert not ok.isEnabled()
    assert message in dialog.message.text()

    dialog.text.setText("")
    assert ok.isEnabled()


def test_the_choices_come_back_the_next_time(application):
    store = Store()
    first = MorvalenDialog(morvalen, store)
    first.look.setCurrentIndex(first.look.findData("mosaic"))
    field(first, "trackBranchProb").widget.setValue(70)
    field(first, "colorPicker").show({"colorPicker": "#102030"})
    first.text.setText("chkContourFix=1")
    first.seed.setValue(1234)
    first.accept()

    second = MorvalenDialog(morvalen, store)

    assert second.request() == first.request()
    assert second.request().seed == 1234
