"""The plug-in's dialog: a look, the main settings, the seed, and a settings text for the rest.

Choosing a look shows its values in the main settings. The settings a run gets are the look's,
then each main setting that differs from it, then the settings text: what the text says wins.
OK stays off while the effect refuses the settings, and the message says why. The dialog keeps
its choices in Krita's settings for the next time."""

import dataclasses
import random

from PyQt5.QtWidgets import (QComboBox, QDialog, QDialogButtonBox, QFormLayout, QGroupBox, QHBoxLayout, QLabel,
                             QLineEdit, QPushButton, QSizePolicy, QSpinBox, QVBoxLayout)

from .fields import build_fields

SETTINGS_GROUP = "image_morvalen"
NO_LOOK = "(none: the tool window's defaults)"
# The settings a painter reaches for first: control names, or the names of radio groups.
MAIN_SETTINGS = ["seeding style", "edRadius", "listSack", "edItera", "colour mode", "trackAver", "trackBranchProb",
                 "trackVaryProb", "trackVaryIntensity", "chkInactiveColor", "colorPicker", "chkEliminateIsolated"]
LARGEST_SEED = 2**31 - 1  # what a spin box holds


@dataclasses.dataclass
class Request:
    """What the dialog asks the effect for."""

    look: str | None
    settings: str  # in the --set language
    seed: int


class MorvalenDialog(QDialog):
    def __init__(self, morvalen, store=None, parent=None):
        """`morvalen` is the module; `store` reads and writes Krita's settings (readSetting and
        writeSetting of Krita.instance()), or None to keep nothing."""
        super().__init__(parent)
        self.morvalen, self.store = morvalen, store
        self.setWindowTitle("Image Morvalen")
        self.look = QComboBox()
        self.look.addItem(NO_LOOK, None)
        for look in morvalen.looks():
            self.look.addItem(look.name, look.name)
            self.look.setItemData(self.look.count() - 1, look.summary, 3)  # Qt.ToolTipRole
        self.fields = build_fields(MAIN_SETTINGS, morvalen.controls())
        self.seed = QSpinBox()
        self.seed.setRange(0, LARGEST_SEED)
        self.new_seed = QPushButton("New Seed")
        self.text = QLineEdit()
        self.text.setPlaceholderText("NAME=VALUE ..., e.g. edMomentWindow=30 chkContourFix=1")
        self.text.setToolTip("Any control of the effect by name, as morvalen-host --set takes it; applied last")
        self.message = QLabel()
        self.message.setWordWrap(True)
        self.buttons = QDialogButtonBox(QDialogButtonBox.Ok | QDialogButtonBox.Cancel)
        self.lay_out()

        self.look.currentIndexChanged.connect(self.lookChanged)
        self.new_seed.clicked.connect(self.newSeedClicked)
        self.text.textChanged.connect(self.check)
        self.buttons.accepted.connect(self.accept)
        self.buttons.rejected.connect(self.reject)
        self.restore()

    def lay_out(self):
        top = QFormLayout()
        top.addRow("Look:", self.look)
        seed_row = QHBoxLayout()
        seed_row.addWidget(self.seed, 1)
        seed_row.addWidget(self.new_seed)
        top.addRow("Random seed:", seed_row)
        main = QGroupBox("Main settings")
        form = QFormLayout(main)
        for field in self.fields:
            if field.label is None:
                form.addRow(field.widget)
            else:
                form.addRow(field.label + ":", field.widget)
        more = QFormLayout()
        more.addRow("Settings text:", self.text)
        layout = QVBoxLayout(self)
        layout.addLayout(top)
        layout.addWidget(main)
        layout.addLayout(more)
        layout.addWidget(self.message)
        layout.addWidget(self.buttons)
        self.message.setSizePolicy(QSizePolicy.Preferred, QSizePolicy.Minimum)

    def lookChanged(self):
        values = self.morvalen.values(self.look.currentData())
        for field in self.fields:
            field.show(values)
        self.check()

    def newSeedClicked(self):
        self.seed.setValue(random.randint(0, LARGEST_SEED))

    def changed_items(self) -> list[str]:
        """The main settings that differ from the look's, as NAME=VALUE items."""
        look_values = self.morvalen.values(self.look.currentData())
        return [item for field in self.fields for item in field.items()
                if look_values[item.split("=", 1)[0]] != item.split("=", 1)[1]]

    def settings_text(self) -> str:
        """The main settings that differ from the look's, then the settings text."""
        return " ".join(self.changed_items() + [self.text.text().strip()]).strip()

    def check(self) -> bool:
        """Whether the effect takes the settings; says why not and keeps OK off when it does not."""
        try:
            self.morvalen.values(self.look.currentData(), self.settings_text())
            refused = None
        except (ValueError, TypeError) as error:
            refused = str(error)
        self.message.setText(refused or "")
        self.message.setVisible(refused is not None)
        self.buttons.button(QDialogButtonBox.Ok).setEnabled(refused is None)
        return refused is None

    def request(self) -> Request:
        return Request(self.look.currentData(), self.settings_text(), self.seed.value())

    def accept(self):
        if self.check():
            self.keep()
            super().accept()

    def restore(self):
        """The choices of the last run, or a look and a new seed the first time."""
        read = (lambda key, default: self.store.readSetting(SETTINGS_GROUP, key, default)) if self.store else \
            (lambda key, default: default)
        index = self.look.findData(read("look", "impasto") or None)
        self.look.setCurrentIndex(max(index, 0))
        self.lookChanged()
        try:
            values = self.morvalen.values(self.look.currentData(), read("main", ""))
        except (ValueError, TypeError):  # kept by another version of the effect
            values = self.morvalen.values(self.look.currentData())
        for field in self.fields:
            field.show(values)
        self.text.setText(read("text", ""))
        seed = read("seed", "")
        if seed.isdigit() and int(seed) <= LARGEST_SEED:
            self.seed.setValue(int(seed))
        else:
            self.newSeedClicked()
        self.check()

    def keep(self):
        if self.store is None:
            return
        self.store.writeSetting(SETTINGS_GROUP, "look", self.look.currentData() or "")
        self.store.writeSetting(SETTINGS_GROUP, "main", " ".join(self.changed_items()))
        self.store.writeSetting(SETTINGS_GROUP, "text", self.text.text())
        self.store.writeSetting(SETTINGS_GROUP, "seed", str(self.seed.value()))
