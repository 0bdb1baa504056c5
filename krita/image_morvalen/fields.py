"""The dialog's fields for the main settings, each built from a control of the effect's control
table (morvalen.controls()): its kind gives the widget, its range the widget's limits, its caption
the label. A field shows a setting's value and gives back the settings that make it, in the
--set language."""

from PyQt5.QtCore import Qt
from PyQt5.QtGui import QColor
from PyQt5.QtWidgets import QCheckBox, QColorDialog, QComboBox, QListWidget, QListWidgetItem, QPushButton, QSpinBox


def label_of(caption: str) -> str:
    """A caption as a label: without the "1. " of a numbered radio button, the colon after a
    label, or the star that points at the window's note on contours; the first letter capital."""
    words = caption.split(". ", 1)[1] if caption[:1].isdigit() and ". " in caption else caption
    words = words.rstrip(" :*")
    return words[:1].upper() + words[1:]


class Field:
    """One main setting. `label` is None where the widget carries its own caption."""

    def __init__(self, widget, label: str | None, names: list[str]):
        self.widget, self.label, self.names = widget, label, names

    def show(self, values: dict[str, str]) -> None:
        raise NotImplementedError

    def items(self) -> list[str]:
        """The settings, NAME=VALUE, that give the widget's value."""
        raise NotImplementedError


class NumberField(Field):
    def __init__(self, control):
        spin = QSpinBox()
        spin.setRange(int(control.minimum), int(min(control.maximum, 2**31 - 1)))
        if control.caption.rstrip(": ").endswith("%"):
            spin.setSuffix(" %")
        super().__init__(spin, label_of(control.caption.replace("%", "").rstrip(" :")), [control.name])

    def show(self, values):
        self.widget.setValue(int(values[self.names[0]]))

    def items(self):
        return [f"{self.names[0]}={self.widget.value()}"]


class ToggleField(Field):
    def __init__(self, control):
        super().__init__(QCheckBox(label_of(control.caption)), None, [control.name])

    def show(self, values):
        self.widget.setChecked(values[self.names[0]] == "1")

    def items(self):
        return [f"{self.names[0]}={int(self.widget.isChecked())}"]


class RadioGroupField(Field):
    """The radio buttons of one group as a combo box of their captions."""

    def __init__(self, group: str, controls):
        combo = QComboBox()
        for control in controls:
            combo.addItem(label_of(control.caption), control.name)
        super().__init__(combo, group[:1].upper() + group[1:], [control.name for control in controls])

    def show(self, values):
        self.widget.setCurrentIndex(next((i for i, name in enumerate(self.names) if values[name] == "1"), 0))

    def items(self):
        return [f"{self.widget.currentData()}=1"]


class RuleListField(Field):
    """The rule list as a list of check boxes."""

    def __init__(self, control):
        rules = QListWidget()
        for number, rule in enumerate(control.choices):
            item = QListWidgetItem(f"{number}. {rule.strip()}")
            item.setFlags(Qt.ItemIsEnabled | Qt.ItemIsUserCheckable)
            item.setCheckState(Qt.Unchecked)
            rules.addItem(item)
        rules.setMaximumHeight(rules.sizeHintForRow(0) * 6 + 2 * rules.frameWidth())
        super().__init__(rules, "Growth rules", [control.name])

    def show(self, values):
        checked = set(values[self.names[0]].split(","))
        for number in range(self.widget.count()):
            self.widget.item(number).setCheckState(Qt.Checked if str(number) in checked else Qt.Unchecked)
        first = min((int(n) for n in checked if n.isdigit()), default=0)
        self.widget.scrollToItem(self.widget.item(first), QListWidget.PositionAtTop)

    def items(self):
        checked = [str(n) for n in range(self.widget.count()) if self.widget.item(n).checkState() == Qt.Checked]
        return [f"{self.names[0]}={','.join(checked) or 'none'}"]


class ColourField(Field):
    """A button that shows the colour and opens Qt's colour dialog."""

    def __init__(self, control):
        super().__init__(QPushButton(), "Colour of uninfected pixels", [control.name])
        self.colour = QColor(control.default)
        self.widget.clicked.connect(self.choose)

    def choose(self):
        chosen = QColorDialog.getColor(self.colour, self.widget, self.label)
        if chosen.isValid():
            self.paint(chosen)

    def paint(self, colour: QColor):
        self.colour = colour
        self.widget.setText(colour.name())
        self.widget.setStyleSheet(f"QPushButton {{ background-color: {colour.name()}; color: "
                                  f"{'black' if colour.lightness() > 127 else 'white'}; }}")

    def show(self, values):
        self.paint(QColor(values[self.names[0]]))

    def items(self):
        return [f"{self.names[0]}={self.colour.name()}"]


FIELD_KINDS = {"number": NumberField, "slider": NumberField, "toggle": ToggleField, "rule-list": RuleListField,
               "colour": ColourField}


def build_fields(main: list[str], controls) -> list[Field]:
    """Fields for `main`, names of controls or of radio groups, in that order."""
    by_name = {control.name: control for control in controls}
    fields = []
    for name in main:
        if name in by_name:
            field = FIELD_KINDS[by_name[name].kind](by_name[name])
        else:
            field = RadioGroupField(name, [control for control in controls if control.group == name])
        if isinstance(field, RadioGroupField):
            field.widget.setToolTip("In the settings text: " + ", ".join(f"{n}=1" for n in field.names))
        else:
            field.widget.setToolTip(f"In the settings text: {name}, {by_name[name].accepts}")
        fields.append(field)
    return fields
