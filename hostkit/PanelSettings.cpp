// Reading the tool window's settings from its controls.
#include "PanelSettings.h"

#include <QAbstractButton>
#include <QColor>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStackedWidget>

#include <algorithm>

namespace host {

namespace {

bool HasProperty(const QObject *object, const char *name) { return object->metaObject()->indexOfProperty(name) >= 0; }

bool IsColourProperty(const QObject *object, const char *name) {
    const int index = object->metaObject()->indexOfProperty(name);
    return index >= 0 && object->metaObject()->property(index).metaType().id() == QMetaType::QColor;
}

bool IsOwnName(const QString &name) { return !name.isEmpty() && !name.startsWith(QLatin1String("qt_")); }

QString Number(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

// The low byte is red, the next green and the third blue, and the top byte is dropped, so
// 0x00336699 gives "#996633".
QString ToolkitColorName(uint value) {
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>(value >> 8 & 0xFF),
                  static_cast<int>(value >> 16 & 0xFF))
        .name();
}

}  // namespace

// The order of the tests decides the kind. Dialogs come first, so a dialog is never a control.
// Spin boxes come before the generic "value" test, so Value only takes what no earlier case
// claims. A button that is not checkable is a Button; a checkable one is a Radio when
// auto-exclusive, otherwise a Toggle.
ControlKind KindOf(const QObject *control) {
    if (qobject_cast<const QDialog *>(control) != nullptr) return ControlKind::None;
    if (qobject_cast<const QSpinBox *>(control) != nullptr) return ControlKind::Number;
    if (qobject_cast<const QDoubleSpinBox *>(control) != nullptr) return ControlKind::Decimal;
    if (auto *button = qobject_cast<const QAbstractButton *>(control)) {
        if (!button->isCheckable()) return ControlKind::Button;
        return button->autoExclusive() ? ControlKind::Radio : ControlKind::Toggle;
    }
    if (qobject_cast<const QComboBox *>(control) != nullptr) return ControlKind::Choice;
    if (qobject_cast<const QListWidget *>(control) != nullptr) return ControlKind::RuleList;
    if (qobject_cast<const QLineEdit *>(control) != nullptr) return ControlKind::Text;
    // Range and the two shape kinds are recognised by declared property names alone, so any widget
    // class that declares them qualifies.
    if (HasProperty(control, "PosLeft") && HasProperty(control, "PosRight")) return ControlKind::Range;
    if (HasProperty(control, "Tag") && HasProperty(control, "BrushColor")) {
        // Only names like Shape1 or Shape12 match; Shape0 and Shape01 do not. Any other shape with
        // Tag and BrushColor counts as a colour swatch.
        static const QRegularExpression semaphore(QStringLiteral("^Shape[1-9][0-9]*$"));
        return semaphore.match(control->objectName()).hasMatch() ? ControlKind::Semaphore : ControlKind::Colour;
    }
    if (IsColourProperty(control, "color") || IsColourProperty(control, "currentColor")) return ControlKind::Colour;
    // isWidgetType keeps a plain QObject that happens to declare a value property out.
    if (HasProperty(control, "value") && control->isWidgetType()) return ControlKind::Value;
    return ControlKind::None;
}

// Semaphores belong to the rule item by kind alone. Any other control belongs only when the effect
// library's table has a row with its object name and perRuleItem set; a control absent from the
// table is the window's own.
bool BelongsToRuleItem(const QObject *control) {
    if (KindOf(control) == ControlKind::Semaphore) return true;
    const morvalen::effect::Control *row = morvalen::effect::FindControl(control->objectName().toStdString());
    return row != nullptr && row->perRuleItem;
}

QList<QWidget *> WindowControls(QWidget *window) {
    QList<QWidget *> controls;
    if (window == nullptr) return controls;
    // findChildren is recursive, so this sees every descendant, including the inner parts of
    // composite widgets that the walk below removes.
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (!IsOwnName(widget->objectName()) || KindOf(widget) == ControlKind::None) continue;
        // A control's own parts, and anything inside a dialog or a widget of Qt's own (a tab bar)
        // or without a name, are not controls; the pages of a tab widget hold controls.
        bool inner = false;
        // Walks up towards the window, which is itself never tested, and stops at the first
        // ancestor that makes the widget an inner part. Such an ancestor is unnamed or has a "qt_"
        // name, is itself a control, or is a dialog. A named stacked widget is let through even
        // with a "qt_" name, so the controls on its pages still count.
        for (QWidget *above = widget->parentWidget(); above != nullptr && above != window && !inner;
             above = above->parentWidget()) {
            const bool pages = qobject_cast<QStackedWidget *>(above) != nullptr && !above->objectName().isEmpty();
            inner = (!IsOwnName(above->objectName()) && !pages) || KindOf(above) != ControlKind::None ||
                    qobject_cast<QDialog *>(above) != nullptr;
        }
        if (!inner) controls << widget;
    }
    // The form's order, with the pages of a tab or stacked widget in their own order (their
    // widgets are not necessarily kept in it).
    const auto path = [window](const QWidget *widget) {
        QList<qsizetype> places;
        for (const QWidget *at = widget; at != window && at->parentWidget() != nullptr; at = at->parentWidget()) {
            const QWidget *parent = at->parentWidget();
            auto *stack = qobject_cast<const QStackedWidget *>(parent);
            places.prepend(stack != nullptr ? stack->indexOf(const_cast<QWidget *>(at))
                                            : parent->children().indexOf(const_cast<QWidget *>(at)));
        }
        return places;
    };
    // stable_sort keeps findChildren's order for widgets whose paths compare equal.
    std::stable_sort(controls.begin(), controls.end(),
                     [&](const QWidget *a, const QWidget *b) { return path(a) < path(b); });
    return controls;
}

// Values are written so Set takes them back. A toggle gives "1" or "0". A radio button gives "1"
// or empty, so readers can drop unchecked ones. A combo box gives its index, not its text.
QString SettingValue(const QObject *control) {
    switch (KindOf(control)) {
        case ControlKind::None:
        case ControlKind::Button: return QString();
        case ControlKind::Number: return QString::number(static_cast<const QSpinBox *>(control)->value());
        case ControlKind::Decimal: return Number(static_cast<const QDoubleSpinBox *>(control)->value());
        case ControlKind::Toggle:
            return QString::number(static_cast<const QAbstractButton *>(control)->isChecked() ? 1 : 0);
        case ControlKind::Radio:
            return static_cast<const QAbstractButton *>(control)->isChecked() ? QStringLiteral("1") : QString();
        case ControlKind::Choice: return QString::number(static_cast<const QComboBox *>(control)->currentIndex());
        case ControlKind::RuleList: {
            const auto *list = static_cast<const QListWidget *>(control);
            QStringList checked;
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->checkState() == Qt::Checked) checked << QString::number(i);
            // With items 0 and 2 checked this gives "0,2"; with none checked it gives "none", so a
            // rule list's value is never empty.
            return checked.isEmpty() ? QStringLiteral("none") : checked.join(QLatin1Char(','));
        }
        case ControlKind::Text: return static_cast<const QLineEdit *>(control)->text();
        case ControlKind::Range:
            // PosLeft 10 and PosRight 90.5 give "10:90.5".
            return Number(control->property("PosLeft").toDouble()) + QLatin1Char(':') +
                   Number(control->property("PosRight").toDouble());
        // Any non-zero Tag reads as open (1).
        case ControlKind::Semaphore: return QString::number(control->property("Tag").toInt() != 0 ? 1 : 0);
        case ControlKind::Colour:
            // A shape's BrushColor is a packed integer, decoded as above. Other colour controls
            // use "color" when it is declared as a QColor, else "currentColor". QColor::name
            // yields lower-case "#rrggbb".
            if (HasProperty(control, "BrushColor")) return ToolkitColorName(control->property("BrushColor").toUInt());
            return control->property(IsColourProperty(control, "color") ? "color" : "currentColor")
                .value<QColor>()
                .name();
        // The QVariant's string conversion; a type with none gives an empty value.
        case ControlKind::Value: return control->property("value").toString();
    }
    return QString();
}

QList<PanelSetting> ReadOwnSettings(QWidget *window) {
    QList<PanelSetting> settings;
    for (QWidget *control : WindowControls(window)) {
        // Rule-item controls are skipped here; ReadSettings reads them per item.
        if (BelongsToRuleItem(control)) continue;
        const ControlKind kind = KindOf(control);
        const QString value = SettingValue(control);
        // Buttons have no value and unchecked radio buttons are dropped, so only the checked
        // member of each group appears, with ruleItem -1.
        if (kind == ControlKind::Button || (kind == ControlKind::Radio && value.isEmpty())) continue;
        settings.append({-1, control->objectName(), value});
    }
    return settings;
}

QList<PanelSetting> ReadSettings(QWidget *window) {
    QList<PanelSetting> settings = ReadOwnSettings(window);
    QList<QWidget *> ruleControls;
    for (QWidget *control : WindowControls(window))
        if (BelongsToRuleItem(control)) ruleControls << control;
    // The rule list is found by name anywhere under the window. Without one, only the own settings
    // are returned, with no selected-item entry.
    auto *list = window == nullptr ? nullptr : window->findChild<QListWidget *>(QLatin1String(kRuleListName));
    if (list == nullptr) return settings;
    // May be -1 when no row is selected; it is recorded and restored as is.
    const int selected = list->currentRow();
    // Without rule controls the list is left alone, but the selected item is still recorded.
    if (!ruleControls.isEmpty()) {
        for (int item = 0; item < list->count(); ++item) {
            // Relies on the window reacting to the selection change by loading that item's
            // settings into the rule controls. For example, 3 items and 4 rule controls give 12
            // entries, tagged 0 to 2.
            list->setCurrentRow(item);
            for (QWidget *control : ruleControls) settings.append({item, control->objectName(), SettingValue(control)});
        }
        list->setCurrentRow(selected);
    }
    settings.append({-1, QLatin1String(kSelectedRuleSetting), QString::number(selected)});
    return settings;
}

}  // namespace host
