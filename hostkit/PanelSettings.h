// The tool window's settings as its controls hold them. Everything here reads the controls in the
// window's own order (page by page, as the form lists them) and only the controls a user sets by
// name: a widget inside another control (a track bar's inner slider and buttons, a tab bar's
// scroll buttons) or without a name of its own is never one, and neither is a dialog the window
// keeps. Every value is written in the form PanelAutomation::Set takes back.
#ifndef MORVALEN_HOST_PANEL_SETTINGS_H
#define MORVALEN_HOST_PANEL_SETTINGS_H

#include "morvalen/EffectControls.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>

namespace host {

// What a control takes, by kind.
enum class ControlKind {
    None,       // not a control a user sets: a label, a frame, a page, a dialog
    Button,     // a push button: clicked, never set
    Number,     // integer spin edit
    Decimal,    // floating-point spin edit
    Toggle,     // check box (or a checkable button that is not part of a group)
    Radio,      // radio button: turned on; turning on another of its group turns it off
    Choice,     // combo box: an item index
    RuleList,   // check-list box: the checked items
    Text,       // masked or plain edit
    Range,      // two-thumb range slider: LOW:HIGH
    Semaphore,  // a growth semaphore shape of the selected rule item: 0 closed, 1 open
    Colour,     // a shape's brush colour or a colour picker: #RRGGBB
    Value,      // any other control with a value property (track bars)
};

ControlKind KindOf(const QObject *control);

// The controls that stand for the selected rule item: the semaphores, and the controls the
// control table marks as the rule item's (its infection colour and "Use single color"). Selecting
// another item shows that item's settings in them.
bool BelongsToRuleItem(const QObject *control);

// The rule list and the property that selects its item.
inline constexpr const char *kRuleListName = "listSack";
inline constexpr const char *kSelectedRuleSetting = morvalen::effect::kSelectedRuleItemSetting.data();

// The controls of the window in its own order, buttons included.
QList<QWidget *> WindowControls(QWidget *window);

struct PanelSetting {
    int ruleItem = -1;  // the rule item the setting belongs to; -1 for the window's own settings
    QString name;       // a control name, or kSelectedRuleSetting
    QString value;      // as PanelAutomation::Set takes it

    bool operator==(const PanelSetting &) const = default;
};

// The value of one control as Set takes it; empty for a button, an unchecked radio button or a
// control that is no setting.
QString SettingValue(const QObject *control);

// The window's own settings in window order: radio buttons only where checked, neither buttons
// nor what belongs to a rule item.
QList<PanelSetting> ReadOwnSettings(QWidget *window);

// Every setting of the window: its own settings in window order (radio buttons only where
// checked), then each rule item's settings, then the selected item. The rule items are read by
// selecting each in turn, as a user would; the selection is put back afterwards.
QList<PanelSetting> ReadSettings(QWidget *window);

}  // namespace host

#endif
