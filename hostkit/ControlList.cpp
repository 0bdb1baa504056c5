// --list-controls: the tool window's controls described page by page.
#include "PanelAutomation.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>

#include <limits>

namespace host {

namespace {

bool HasProperty(const QObject *object, const char *name) { return object->metaObject()->indexOfProperty(name) >= 0; }

QString WithoutAccelerator(QString text) {
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text.simplified();
}

QString TextOf(const QWidget *widget) {
    if (auto *label = qobject_cast<const QLabel *>(widget)) return WithoutAccelerator(label->text());
    if (auto *button = qobject_cast<const QAbstractButton *>(widget); button != nullptr && button->isCheckable())
        return WithoutAccelerator(button->text());
    return QString();
}

// What the window says a control is: its own text, the label named after it (labRadius for
// edRadius), its hint, the text just before it in its parent (the check box that switches a spin
// edit on), or the title of the group around it.
QString CaptionOf(const QWidget *control, const QWidget *window) {
    static const char *const kDirections[] = {"upper-left", "up",         "upper-right", "left",
                                              "right",      "lower-left", "down",        "lower-right"};
    const QString name = control->objectName();
    if (KindOf(control) == ControlKind::Semaphore) {
        const int direction = name.mid(5).toInt() - 1;
        return QStringLiteral("growth semaphore towards %1")
            .arg(direction >= 0 && direction < 8 ? QLatin1String(kDirections[direction]) : QLatin1String("?"));
    }
    static const QRegularExpression kernelCell(QStringLiteral("^cxMaskEdit([1-9])$"));
    if (const auto match = kernelCell.match(name); match.hasMatch()) {
        const int cell = match.captured(1).toInt() - 1;
        return QStringLiteral("3x3 kernel, row %1 column %2").arg(cell / 3 + 1).arg(cell % 3 + 1);
    }
    if (name == QLatin1String("colorPicker"))
        return QStringLiteral("colour of uninfected pixels (Replace uninfected pixels)");
    if (name == QLatin1String(kRuleListName)) return QStringLiteral("checked rules of the seeding sack");
    if (const QString own = TextOf(control); !own.isEmpty()) return own;
    if (auto *button = qobject_cast<const QAbstractButton *>(control); button != nullptr && !button->text().isEmpty())
        return WithoutAccelerator(button->text());
    static const QRegularExpression prefix(QStringLiteral("^[a-z0-9]+"));
    QString suffix = name;
    suffix.remove(prefix);
    if (!suffix.isEmpty())
        if (auto *label = window->findChild<QLabel *>(QStringLiteral("lab") + suffix);
            label != nullptr && !label->text().isEmpty())
            return WithoutAccelerator(label->text());
    if (!control->toolTip().isEmpty()) return QStringLiteral("hint: ") + control->toolTip().simplified();
    if (const QWidget *parent = control->parentWidget()) {
        const QObjectList &siblings = parent->children();
        for (qsizetype i = siblings.indexOf(const_cast<QWidget *>(control)) - 1; i >= 0; --i) {
            auto *sibling = qobject_cast<const QWidget *>(siblings[i]);
            if (sibling == nullptr) continue;
            if (const QString text = TextOf(sibling); !text.isEmpty()) return text;
            if (KindOf(sibling) != ControlKind::None) break;
        }
    }
    for (const QWidget *above = control->parentWidget(); above != nullptr && above != window;
         above = above->parentWidget())
        if (auto *group = qobject_cast<const QGroupBox *>(above); group != nullptr && !group->title().isEmpty())
            return WithoutAccelerator(group->title());
    return QString();
}

// The page a control sits on, or where it sits when it is on none.
QString PageOf(const QWidget *control) {
    for (const QWidget *above = control->parentWidget(); above != nullptr; above = above->parentWidget()) {
        auto *pages = qobject_cast<const QTabWidget *>(above);
        if (pages == nullptr) continue;
        for (int i = 0; i < pages->count(); ++i)
            if (pages->widget(i)->isAncestorOf(control))
                return QStringLiteral("Page \"%1\"").arg(WithoutAccelerator(pages->tabText(i)));
    }
    return QStringLiteral("Below the pages");
}

QString RangeOf(const QObject *control) {
    const auto bounds = [](double low, double high) {
        constexpr double kUnbounded = 1e300;
        if (low <= -kUnbounded && high >= kUnbounded) return QStringLiteral("any number");
        if (low <= std::numeric_limits<int>::min()) return QStringLiteral("at most %1").arg(high);
        return QStringLiteral("%1 to %2").arg(low).arg(high);
    };
    switch (KindOf(control)) {
        case ControlKind::None: return QString();
        case ControlKind::Button: return QStringLiteral("a button: not set");
        case ControlKind::Number: {
            auto *spin = static_cast<const QSpinBox *>(control);
            return bounds(spin->minimum(), spin->maximum());
        }
        case ControlKind::Decimal: {
            auto *spin = static_cast<const QDoubleSpinBox *>(control);
            return bounds(spin->minimum(), spin->maximum());
        }
        case ControlKind::Toggle: return QStringLiteral("0 or 1");
        case ControlKind::Radio: return QStringLiteral("1 (the others of its group: 0)");
        case ControlKind::Choice: {
            auto *combo = static_cast<const QComboBox *>(control);
            QStringList items;
            for (int i = 0; i < combo->count(); ++i) items << QStringLiteral("%1 %2").arg(i).arg(combo->itemText(i));
            return items.join(QStringLiteral(", "));
        }
        case ControlKind::RuleList: {
            auto *list = static_cast<const QListWidget *>(control);
            return QStringLiteral("items 0 to %1, e.g. 0,2, or none").arg(list->count() - 1);
        }
        case ControlKind::Text: {
            auto *edit = static_cast<const QLineEdit *>(control);
            return edit->inputMask().isEmpty() ? QStringLiteral("text")
                                               : QStringLiteral("text, mask %1").arg(edit->inputMask());
        }
        case ControlKind::Range:
            if (HasProperty(control, "PosMin") && HasProperty(control, "PosMax"))
                return QStringLiteral("LOW:HIGH, %1 to %2")
                    .arg(control->property("PosMin").toDouble())
                    .arg(control->property("PosMax").toDouble());
            return QStringLiteral("LOW:HIGH");
        case ControlKind::Semaphore: return QStringLiteral("0 closed, 1 open");
        case ControlKind::Colour: return QStringLiteral("#RRGGBB");
        case ControlKind::Value:
            if (HasProperty(control, "minimum") && HasProperty(control, "maximum"))
                return bounds(control->property("minimum").toDouble(), control->property("maximum").toDouble());
            return QStringLiteral("a whole number");
    }
    return QString();
}

}  // namespace

QStringList PanelAutomation::DescribeControls(const QList<PanelSetting> &defaults) const {
    QStringList lines;
    if (window_.isNull()) return lines;
    QHash<QString, QString> initial;
    for (const PanelSetting &setting : defaults)
        if (setting.ruleItem < 0) initial.insert(setting.name, setting.value);
    auto *list = window_->findChild<QListWidget *>(QLatin1String(kRuleListName));
    const int selected = list == nullptr ? -1 : list->currentRow();
    // Settings of the selected rule item compare with that item's defaults.
    for (const PanelSetting &setting : defaults)
        if (setting.ruleItem >= 0 && setting.ruleItem == selected) initial.insert(setting.name, setting.value);

    lines << QStringLiteral(
        "Controls of the tool window, set with --set NAME=VALUE. Marks: * differs from the window's defaults;");
    if (list != nullptr && selected >= 0)
        lines << QStringLiteral(
                     "r belongs to the selected rule item, %1=%2 (%3); select another with --set %1=N first.")
                     .arg(QLatin1String(kSelectedRuleSetting))
                     .arg(selected)
                     .arg(list->item(selected)->text().trimmed());
    lines << QString();
    const auto row = [&](QChar changed, QChar rule, const QString &name, const QString &value, const QString &range,
                         const QString &caption) {
        lines << QStringLiteral("  %1%2 %3 %4 %5 %6")
                     .arg(changed)
                     .arg(rule)
                     .arg(name, -26)
                     .arg(value, -10)
                     .arg(range, -34)
                     .arg(caption);
    };
    QString page;
    for (QWidget *control : WindowControls(window_)) {
        const QString here = PageOf(control);
        if (here != page) {
            if (!page.isEmpty()) lines << QString();
            lines << here;
            page = here;
        }
        const ControlKind kind = KindOf(control);
        QString value = SettingValue(control);
        if (kind == ControlKind::Radio && value.isEmpty()) value = QStringLiteral("0");
        if (kind == ControlKind::Button) value = QStringLiteral("-");
        const bool compare =
            kind != ControlKind::Button && !(kind == ControlKind::Radio && value == QLatin1String("0"));
        const auto found = initial.constFind(control->objectName());
        const bool changed = compare && !defaults.isEmpty() && (found == initial.constEnd() || found.value() != value);
        row(changed ? QLatin1Char('*') : QLatin1Char(' '),
            BelongsToRuleItem(control) ? QLatin1Char('r') : QLatin1Char(' '), control->objectName(),
            value.isEmpty() ? QStringLiteral("''") : value, RangeOf(control), CaptionOf(control, window_));
        if (kind == ControlKind::RuleList && list != nullptr) {
            const QString current = QString::number(selected);
            const auto was = initial.constFind(QLatin1String(kSelectedRuleSetting));
            row(!defaults.isEmpty() && (was == initial.constEnd() || was.value() != current) ? QLatin1Char('*')
                                                                                             : QLatin1Char(' '),
                QLatin1Char(' '), QLatin1String(kSelectedRuleSetting), current,
                QStringLiteral("0 to %1").arg(list->count() - 1), QStringLiteral("the rule item the r settings show"));
        }
    }
    return lines;
}

}  // namespace host
