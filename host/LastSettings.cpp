/*
 * Turns the tool window's named controls into "NAME=VALUE" lines that --set accepts again.
 * CaptureSettings walks every descendant widget and skips unnamed ones, Qt's internal "qt_"
 * children, the per-rule controls and those that belong to a dialog. It asks ValueOf for a value
 * by widget kind and puts combo boxes ahead of everything else. When the window has a listSack
 * list, it then selects each row in turn so the panel shows that rule's controls, reads them with
 * RuleSettings, and selects the user's row again at the end.
 */
#include "LastSettings.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QColor>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QWidget>

#include <optional>

namespace host {

namespace {

// Asks the class's meta-object, so only declared Qt properties count; a dynamic property added
// with setProperty is not found here.
bool HasProperty(const QObject *object, const char *name) { return object->metaObject()->indexOfProperty(name) >= 0; }

// Unpacks red from the low byte, green from the second and blue from the third, and returns
// "#rrggbb". For example, 0x0000FF gives "#ff0000", the reverse of reading the value as 0xRRGGBB.
QString ToolkitColorName(uint value) {
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>(value >> 8 & 0xFF),
                  static_cast<int>(value >> 16 & 0xFF))
        .name();
}

// Matches Shape1, Shape2, ... with no leading zero, so "Shape0" and "Shape01" stay ordinary
// controls. Together with the two colour controls, these hold the selected rule's values and are
// read only through RuleSettings.
bool IsPerRuleControl(const QString &name) {
    static const QRegularExpression perRule(QStringLiteral("^(Shape[1-9][0-9]*|shpInfectColor|chkUseSingleColor)$"));
    return perRule.match(name).hasMatch();
}

// The value of one control as --set takes it; none for what is not a setting.
std::optional<QString> ValueOf(const QWidget *widget) {
    if (auto *spin = qobject_cast<const QSpinBox *>(widget)) return QString::number(spin->value());
    // Seventeen significant digits let the double be read back to the same value.
    if (auto *spin = qobject_cast<const QDoubleSpinBox *>(widget)) return QString::number(spin->value(), 'g', 17);
    // Tested before QAbstractButton, which QRadioButton derives from; only the checked button of a
    // group is written, as "1".
    if (auto *radio = qobject_cast<const QRadioButton *>(widget)) {
        if (!radio->isChecked()) return std::nullopt;  // turned off by turning on another
        return QStringLiteral("1");
    }
    if (auto *button = qobject_cast<const QAbstractButton *>(widget)) {
        // A plain push button is an action, not a setting.
        if (!button->isCheckable()) return std::nullopt;
        return QString::number(button->isChecked() ? 1 : 0);
    }
    if (auto *combo = qobject_cast<const QComboBox *>(widget)) return QString::number(combo->currentIndex());
    // The indexes of the checked rows joined by commas, so checked rows 0 and 2 give "0,2"; "none"
    // is written instead of an empty value.
    if (auto *list = qobject_cast<const QListWidget *>(widget)) {
        QStringList checked;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked) checked << QString::number(i);
        return checked.isEmpty() ? QStringLiteral("none") : checked.join(QLatin1Char(','));
    }
    if (auto *edit = qobject_cast<const QLineEdit *>(widget)) return edit->text();
    // Labels show, dialogs ask, and the inner slider of a track bar is set through the track bar.
    if (qobject_cast<const QLabel *>(widget) || qobject_cast<const QAbstractSlider *>(widget) ||
        qobject_cast<const QDialog *>(widget))
        return std::nullopt;
    // A control with both PosLeft and PosRight is written as "left:right", so 10 and 90 give
    // "10:90".
    if (HasProperty(widget, "PosLeft") && HasProperty(widget, "PosRight"))
        return widget->property("PosLeft").toString() + QLatin1Char(':') + widget->property("PosRight").toString();
    // "color" is tried before "currentColor". A missing property gives an invalid QVariant, whose
    // type is never QColor, so such a control falls through to the next test.
    for (const char *name : {"color", "currentColor"})
        if (widget->property(name).metaType().id() == QMetaType::QColor)
            return widget->property(name).value<QColor>().name();
    // The last resort for any other control that declares a "value" property, converted by
    // QVariant::toString.
    if (HasProperty(widget, "value")) return widget->property("value").toString();
    return std::nullopt;
}

// The per-rule controls of the selected rule, as assignments, when they differ from a new window's.
QStringList RuleSettings(QWidget *toolWindow) {
    QStringList lines;
    // Walks Shape1, Shape2, ... and stops at the first missing number, so a gap hides every shape
    // after it.
    for (int i = 1;; ++i) {
        QWidget *shape = toolWindow->findChild<QWidget *>(QStringLiteral("Shape%1").arg(i));
        if (!shape) break;
        // Only a Tag of 0 is recorded; a Shape without a Tag property also reads as 0 and is
        // written as "ShapeN=0".
        if (shape->property("Tag").toInt() == 0) lines << QStringLiteral("Shape%1=0").arg(i);
    }
    if (QWidget *color = toolWindow->findChild<QWidget *>(QStringLiteral("shpInfectColor"));
        color && HasProperty(color, "BrushColor")) {
        const uint value = color->property("BrushColor").toUInt();
        // Written only when the brush colour is not 0xFFFFFF; the value goes through
        // ToolkitColorName, so its byte order is reversed into "#rrggbb".
        if (value != 0xFFFFFF) lines << QStringLiteral("shpInfectColor=") + ToolkitColorName(value);
    }
    if (auto *single = toolWindow->findChild<QAbstractButton *>(QStringLiteral("chkUseSingleColor"));
        single && single->isChecked())
        lines << QStringLiteral("chkUseSingleColor=1");
    return lines;
}

}  // namespace

// The order of the lines matters when they are applied one by one. The combo boxes come first,
// then the other controls in findChildren order, then each differing rule behind its own selection
// line, and finally the user's selection.
QStringList CaptureSettings(QWidget *toolWindow) {
    QStringList first, rest;
    // A null window gives an empty list.
    if (!toolWindow) return {};
    // findChildren is recursive, so controls nested in group boxes and panels are included.
    for (QWidget *widget : toolWindow->findChildren<QWidget *>()) {
        const QString name = widget->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || IsPerRuleControl(name)) continue;
        // A control inside a dialog that is a child of the tool window reports the dialog as its
        // window.
        if (widget->window() != toolWindow) continue;  // a dialog's own controls
        const std::optional<QString> value = ValueOf(widget);
        if (!value) continue;
        (qobject_cast<QComboBox *>(widget) ? first : rest) << name + QLatin1Char('=') + *value;
    }
    QStringList lines = first + rest;
    // Without a listSack list there are no per-rule lines and no final selection line.
    auto *list = toolWindow->findChild<QListWidget *>(QStringLiteral("listSack"));
    if (!list) return lines;
    // This is -1 when no row is selected, and it is restored and written as -1.
    const int selected = list->currentRow();
    for (int row = 0; row < list->count(); ++row) {
        list->setCurrentRow(row);
        const QStringList rule = RuleSettings(toolWindow);
        // A row's selection line is written only when the row has something to record; if only row
        // 2 differs, the result is "listSack.currentRow=2" followed by its lines.
        if (!rule.isEmpty()) lines << QStringLiteral("listSack.currentRow=%1").arg(row) << rule;
    }
    list->setCurrentRow(selected);
    lines << QStringLiteral("listSack.currentRow=%1").arg(selected);
    return lines;
}

}  // namespace host
