// --list-controls from the control table.
#include "ControlList.h"

#include <QString>

namespace host {

namespace {

namespace effect = morvalen::effect;

// Passes the length explicitly, because a string_view need not end in a zero byte.
QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Controls with an empty page name are listed under their own title, after the pages.
QString PageTitle(std::string_view page) {
    return page.empty() ? QStringLiteral("Below the pages") : QStringLiteral("Page \"%1\"").arg(FromUtf8(page));
}

}  // namespace

QStringList DescribeControls(const effect::Settings &current, const effect::Settings &defaults) {
    const int32_t selected = current.SelectedRuleItem();
    // Indexes the rule list's captions by the selected item, so the table must hold "listSack" and
    // the selection must lie within its choices.
    const effect::Control &ruleList = *effect::FindControl("listSack");
    const QString selection = FromUtf8(effect::kSelectedRuleItemSetting);
    QStringList lines;
    lines << QStringLiteral(
        "Controls of the tool window, set with --set NAME=VALUE. Marks: * differs from the window's defaults;");
    lines << QStringLiteral("r belongs to the selected rule item, %1=%2 (%3); select another with --set %1=N first.")
                 .arg(selection)
                 .arg(selected)
                 .arg(FromUtf8(ruleList.choices[static_cast<std::size_t>(selected)]).trimmed());
    lines << QString();
    // A negative width in arg pads on the right, so names fill 26 columns, values 10 and ranges
    // 34, keeping the columns aligned.
    const auto row = [&lines](bool changed, bool ruleItem, const QString &name, const QString &value,
                              const QString &range, const QString &caption) {
        lines << QStringLiteral("  %1%2 %3 %4 %5 %6")
                     .arg(changed ? QLatin1Char('*') : QLatin1Char(' '))
                     .arg(ruleItem ? QLatin1Char('r') : QLatin1Char(' '))
                     .arg(name, -26)
                     .arg(value, -10)
                     .arg(range, -34)
                     .arg(caption);
    };
    // No page name is a lone newline, so the first control always opens a title; a blank line
    // separates each later page from the one before.
    std::string_view page = "\n";  // no page yet
    for (const effect::Control &control : effect::Controls()) {
        if (control.page != page) {
            if (page != "\n") lines << QString();
            lines << PageTitle(control.page);
            page = control.page;
        }
        const bool button = control.kind == effect::ControlKind::Button;
        const std::string value = current.Value(control.name);
        // A per-item setting is compared with the default of the selected rule item, not with the
        // window-wide default.
        const std::string initial =
            control.perRuleItem ? defaults.ItemValue(selected, control.name) : defaults.Value(control.name);
        // A radio button that is off and every button count as unchanged; a button shows "-" as
        // its value and an empty value shows as ''.
        const bool offRadio = control.kind == effect::ControlKind::Radio && value == "0";
        row(!button && !offRadio && value != initial, control.perRuleItem, FromUtf8(control.name),
            button          ? QStringLiteral("-")
            : value.empty() ? QStringLiteral("''")
                            : FromUtf8(value),
            FromUtf8(effect::AcceptedValues(control)), FromUtf8(control.caption));
        // The selection itself follows the rule list as an extra row, marked when it differs from
        // the default selection; for 5 items its range reads "0 to 4".
        if (control.kind == effect::ControlKind::RuleList)
            row(selected != defaults.SelectedRuleItem(), false, selection, QString::number(selected),
                QStringLiteral("0 to %1").arg(control.choices.size() - 1),
                QStringLiteral("the rule item the r settings show"));
    }
    return lines;
}

}  // namespace host
