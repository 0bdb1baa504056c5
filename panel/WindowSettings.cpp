// The window's controls read into the effect's settings, control by control from the control
// table and by each control's kind, so that the run driver turns them into engine settings
// through the one mapping every host uses (effect::ToEngineSetup).
//
// Each value is written in a form the settings take for any value the control can hold: a
// range's ends and a combo box's index through their properties (a slider end set from code may
// lie outside the scale, a combo box may have no item), a kernel cell as the whole number it
// shows (0 when it shows none), and a picker without a colour as white, the colour the engine
// paints for the toolkit's "no colour".
#include "frmMorvalenU.h"

#include "TColorPicker.h"
#include "morvalen/EffectControls.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>

#include <string>

using namespace morvalen;

namespace {

std::string Text(const QString &text) { return text.toStdString(); }

std::string Number(double value) { return QString::number(value, 'g', 17).toStdString(); }

// The NAME=VALUE items that give `control` the value `widget` holds; none for a button or a
// radio button that is off.
std::vector<std::string> Assignments(const effect::Control &control, const QWidget *widget) {
    const std::string name(control.name);
    switch (control.kind) {
        case effect::ControlKind::Number:
            return {name + "=" + std::to_string(static_cast<const QSpinBox *>(widget)->value())};
        case effect::ControlKind::Decimal:
            return {name + "=" + Number(static_cast<const QDoubleSpinBox *>(widget)->value())};
        case effect::ControlKind::Toggle:
            return {name + "=" + (static_cast<const QAbstractButton *>(widget)->isChecked() ? "1" : "0")};
        case effect::ControlKind::Radio:
            if (!static_cast<const QAbstractButton *>(widget)->isChecked()) return {};
            return {name + "=1"};
        case effect::ControlKind::Choice:
            return {name + ".currentIndex=" + std::to_string(static_cast<const QComboBox *>(widget)->currentIndex())};
        case effect::ControlKind::RuleList: {
            const auto *list = static_cast<const QListWidget *>(widget);
            std::string items;
            for (int i = 0; i < list->count(); ++i) {
                if (list->item(i)->checkState() != Qt::Checked) continue;
                if (!items.empty()) items += ',';
                items += std::to_string(i);
            }
            return {name + "=" + (items.empty() ? "none" : items)};
        }
        case effect::ControlKind::Text: {
            // The cell as shown: text() of a masked edit drops its blanks and would read "1 2" as 12.
            bool converted = false;
            const int value = static_cast<const QLineEdit *>(widget)->displayText().trimmed().toInt(&converted, 10);
            return {name + "=" + std::to_string(converted ? value : 0)};
        }
        case effect::ControlKind::Range:
            return {name + ".PosLeft=" + Number(widget->property("PosLeft").toDouble()),
                    name + ".PosRight=" + Number(widget->property("PosRight").toDouble())};
        case effect::ControlKind::Colour: {
            const QColor picked = widget->property("color").value<QColor>();
            return {name + "=" + (!picked.isValid() || picked.rgba() == 0 ? "#ffffff" : Text(picked.name()))};
        }
        case effect::ControlKind::Slider: return {name + "=" + std::to_string(widget->property("value").toInt())};
        case effect::ControlKind::Semaphore:
        case effect::ControlKind::Button: break;
    }
    return {};
}

}  // namespace

effect::Settings TfrmMorvalen::CurrentSettings() const {
    effect::Settings settings;
    const std::span<const effect::Control> controls = effect::Controls();
    const auto set = [&settings](const std::string &assignment) {
        std::string why;
        if (!settings.Set(assignment, &why)) qWarning("Image Morvalen: %s", why.c_str());
    };
    for (std::size_t row = 0; row < controls.size(); ++row) {
        if (controls[row].perRuleItem || tableControls[row] == nullptr) continue;
        for (const std::string &assignment : Assignments(controls[row], tableControls[row])) set(assignment);
    }
    // Each rule item's own settings live in the window's tables, not in the widgets showing the
    // selected item's.
    const std::string selection(effect::kSelectedRuleItemSetting);
    for (int item = 0; item < kRuleItemCount; ++item) {
        set(selection + "=" + std::to_string(item));
        for (int d = 0; d < kDirectionCount; ++d)
            set("Shape" + std::to_string(d + 1) + "=" + (ruleSemaphores[item][d] != 0 ? "1" : "0"));
        set("shpInfectColor=" + effect::ColorText(ruleColors[item] & 0xFFFFFF));
        set(std::string("chkUseSingleColor=") + (ruleUseSingleColor[item] ? "1" : "0"));
    }
    set(selection + "=" + std::to_string(SelectedRuleItem()));
    return settings;
}
