// The facts of a control, from the control table or from the widget.
#include "ControlFacts.h"

#include "morvalen/EffectControls.h"

#include <QComboBox>
#include <QListWidget>
#include <QMetaProperty>

#include <string>

namespace host {

namespace {

namespace effect = morvalen::effect;

// Maps each kind of the control table to the host's kind of the same name, except Slider, which
// becomes Value; a value matching none of the listed kinds falls through the switch and gives
// None.
ControlKind KindOfRow(effect::ControlKind kind) {
    switch (kind) {
        case effect::ControlKind::Number: return ControlKind::Number;
        case effect::ControlKind::Decimal: return ControlKind::Decimal;
        case effect::ControlKind::Toggle: return ControlKind::Toggle;
        case effect::ControlKind::Radio: return ControlKind::Radio;
        case effect::ControlKind::Choice: return ControlKind::Choice;
        case effect::ControlKind::RuleList: return ControlKind::RuleList;
        case effect::ControlKind::Text: return ControlKind::Text;
        case effect::ControlKind::Range: return ControlKind::Range;
        case effect::ControlKind::Semaphore: return ControlKind::Semaphore;
        case effect::ControlKind::Colour: return ControlKind::Colour;
        case effect::ControlKind::Slider: return ControlKind::Value;
        case effect::ControlKind::Button: return ControlKind::Button;
    }
    return ControlKind::None;
}

// The table row named as the widget's objectName, so a window's controls are matched to rows by
// name alone.
const effect::Control *RowOf(const QObject *control) {
    return effect::FindControl(control->objectName().toStdString());
}

// Number, Decimal, Slider and Range take the bounds written in the row; Choice and RuleList range
// over item indexes, so three choices give 0 to 2 and no choices give 0 to -1; every other kind
// keeps the unbounded defaults.
ControlFacts FromRow(const effect::Control &row) {
    ControlFacts facts{KindOfRow(row.kind)};
    switch (row.kind) {
        case effect::ControlKind::Number:
        case effect::ControlKind::Decimal:
        case effect::ControlKind::Slider:
        case effect::ControlKind::Range:
            facts.minimum = row.minimum;
            facts.maximum = row.maximum;
            break;
        case effect::ControlKind::Choice:
        case effect::ControlKind::RuleList:
            facts.minimum = 0;
            facts.maximum = static_cast<double>(row.choices.size()) - 1;
            break;
        default: break;
    }
    return facts;
}

// The range a widget declares through a pair of properties, where it has them.
void ReadRange(const QObject *control, const char *low, const char *high, ControlFacts *facts) {
    const QMetaObject *meta = control->metaObject();
    // Both properties must exist; with either one missing, the bounds stay unbounded instead of
    // reading an invalid property as 0.
    if (meta->indexOfProperty(low) < 0 || meta->indexOfProperty(high) < 0) return;
    facts->minimum = control->property(low).toDouble();
    facts->maximum = control->property(high).toDouble();
}

// The same facts read from the widget itself. The casts rely on KindOf reporting Choice only for a
// QComboBox and RuleList only for a QListWidget; an empty list gives 0 to -1.
ControlFacts FromWidget(const QObject *control) {
    ControlFacts facts{KindOf(control)};
    switch (facts.kind) {
        case ControlKind::Number:
        case ControlKind::Decimal:
        case ControlKind::Value: ReadRange(control, "minimum", "maximum", &facts); break;
        // A Range widget names its ends PosMin and PosMax rather than minimum and maximum.
        case ControlKind::Range: ReadRange(control, "PosMin", "PosMax", &facts); break;
        case ControlKind::Choice:
            facts.minimum = 0;
            facts.maximum = static_cast<const QComboBox *>(control)->count() - 1;
            break;
        case ControlKind::RuleList:
            facts.minimum = 0;
            facts.maximum = static_cast<const QListWidget *>(control)->count() - 1;
            break;
        default: break;
    }
    return facts;
}

}  // namespace

// Equal counts first, then position by position, so the same controls in another order do not
// follow the table.
bool FollowsControlTable(QWidget *window) {
    const QList<QWidget *> controls = WindowControls(window);
    const auto rows = effect::Controls();
    if (static_cast<std::size_t>(controls.size()) != rows.size()) return false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const QWidget *control = controls[static_cast<qsizetype>(i)];
        // Both the name and the kind must agree; one mismatch anywhere makes the whole window read
        // from its widgets.
        if (control->objectName().toStdString() != rows[i].name || KindOf(control) != KindOfRow(rows[i].kind))
            return false;
    }
    return true;
}

ControlFacts FactsOf(const QObject *control, bool windowFollowsTable) {
    // The table is consulted only for a window that follows it; for any other window, every
    // control is read from its widget.
    const effect::Control *row = windowFollowsTable ? RowOf(control) : nullptr;
    // A widget that only shares a row's name (inside a dialog of the window, say) is not that
    // row's control: it is set as the widget it is.
    if (row != nullptr && KindOf(control) == KindOfRow(row->kind)) return FromRow(*row);
    return FromWidget(control);
}

}  // namespace host
