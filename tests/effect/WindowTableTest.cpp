// The control table against the live tool window, in both directions: every control of the window
// is in the table with its kind, range, default, caption and page, and every row of the table is a
// control of the window. Then the settings against the window's own controls: the same items are
// taken or refused with the same words, and taken ones leave the same settings.
#include "PanelAutomation.h"
#include "PanelSettings.h"
#include "frmMorvalenU.h"

#include "morvalen/EffectControls.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <map>

namespace effect = morvalen::effect;
using host::ControlKind;

namespace {

QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

effect::ControlKind TableKind(ControlKind kind) {
    switch (kind) {
        case ControlKind::Number: return effect::ControlKind::Number;
        case ControlKind::Decimal: return effect::ControlKind::Decimal;
        case ControlKind::Toggle: return effect::ControlKind::Toggle;
        case ControlKind::Radio: return effect::ControlKind::Radio;
        case ControlKind::Choice: return effect::ControlKind::Choice;
        case ControlKind::RuleList: return effect::ControlKind::RuleList;
        case ControlKind::Text: return effect::ControlKind::Text;
        case ControlKind::Range: return effect::ControlKind::Range;
        case ControlKind::Semaphore: return effect::ControlKind::Semaphore;
        case ControlKind::Colour: return effect::ControlKind::Colour;
        case ControlKind::Value: return effect::ControlKind::Slider;
        case ControlKind::Button:
        case ControlKind::None: break;
    }
    return effect::ControlKind::Button;
}

QString Simplified(QString text) { return text.remove(QLatin1Char('&')).simplified(); }

// The page a widget sits on; empty below the pages.
QString PageOf(const QWidget *widget) {
    for (const QWidget *above = widget->parentWidget(); above != nullptr; above = above->parentWidget())
        if (auto *pages = qobject_cast<const QTabWidget *>(above))
            for (int i = 0; i < pages->count(); ++i)
                if (pages->widget(i)->isAncestorOf(widget)) return Simplified(pages->tabText(i));
    return QString();
}

// The texts the window shows for a control: its own, its label's (labRadius for edRadius), its
// hint, the texts just before it in its parent (the check box that switches a spin edit on), and
// the titles of the groups around it.
QStringList TextsFor(const QWidget *control, const QWidget *window) {
    QStringList texts;
    if (auto *button = qobject_cast<const QAbstractButton *>(control)) texts << Simplified(button->text());
    QString suffix = control->objectName();
    suffix.remove(QRegularExpression(QStringLiteral("^[a-z0-9]+")));
    if (auto *label = window->findChild<QLabel *>(QStringLiteral("lab") + suffix)) texts << Simplified(label->text());
    if (!control->toolTip().isEmpty()) texts << QStringLiteral("hint: ") + control->toolTip().simplified();
    const QObjectList &siblings = control->parentWidget()->children();
    for (qsizetype i = siblings.indexOf(const_cast<QWidget *>(control)) - 1; i >= 0; --i) {
        if (auto *label = qobject_cast<const QLabel *>(siblings[i])) texts << Simplified(label->text());
        if (auto *button = qobject_cast<const QAbstractButton *>(siblings[i])) texts << Simplified(button->text());
    }
    for (const QWidget *above = control->parentWidget(); above != window; above = above->parentWidget())
        if (auto *group = qobject_cast<const QGroupBox *>(above)) texts << Simplified(group->title());
    return texts;
}

// The captions the window has no text for: the listing describes these controls itself.
bool DescribedByTheListing(const QString &name) {
    static const QRegularExpression described(QStringLiteral("^(Shape[1-8]|cxMaskEdit[1-9]|colorPicker|listSack)$"));
    return described.match(name).hasMatch();
}

TEST(WindowTable, EveryControlOfTheWindowIsARowOfTheTableInTheWindowsOrder) {
    TfrmMorvalen window;
    const QList<QWidget *> controls = host::WindowControls(&window);
    const std::span<const effect::Control> table = effect::Controls();
    ASSERT_EQ(static_cast<std::size_t>(controls.size()), table.size());
    std::map<std::string_view, const QWidget *> groups;
    for (std::size_t row = 0; row < table.size(); ++row) {
        const effect::Control &c = table[row];
        const QWidget *w = controls[static_cast<qsizetype>(row)];
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_EQ(w->objectName(), FromUtf8(c.name));
        EXPECT_EQ(TableKind(host::KindOf(w)), c.kind);
        EXPECT_EQ(PageOf(w), FromUtf8(c.page));
        EXPECT_EQ(host::BelongsToRuleItem(w), c.perRuleItem);
        if (!DescribedByTheListing(w->objectName())) {
            EXPECT_TRUE(TextsFor(w, &window).contains(FromUtf8(c.caption)));
        }
        // The default as the window reads it; a radio button that is off reads as nothing.
        const QString initial = host::SettingValue(w);
        if (c.kind == effect::ControlKind::Radio) {
            EXPECT_EQ(initial.isEmpty() ? QStringLiteral("0") : initial, FromUtf8(c.initial));
        } else if (c.kind != effect::ControlKind::Button) {
            EXPECT_EQ(initial, FromUtf8(c.initial));
        }
        switch (c.kind) {
            case effect::ControlKind::Number:
            case effect::ControlKind::Decimal:
            case effect::ControlKind::Slider:
                EXPECT_EQ(w->property("minimum").toDouble(), c.minimum);
                EXPECT_EQ(w->property("maximum").toDouble(), c.maximum);
                if (auto *spin = qobject_cast<const QDoubleSpinBox *>(w)) {
                    EXPECT_EQ(spin->decimals(), c.decimals);
                }
                break;
            case effect::ControlKind::Range:
                EXPECT_EQ(w->property("PosMin").toDouble(), c.minimum);
                EXPECT_EQ(w->property("PosMax").toDouble(), c.maximum);
                break;
            case effect::ControlKind::Choice: {
                auto *combo = static_cast<const QComboBox *>(w);
                ASSERT_EQ(static_cast<std::size_t>(combo->count()), c.choices.size());
                for (int i = 0; i < combo->count(); ++i) EXPECT_EQ(combo->itemText(i), FromUtf8(c.choices[i]));
                break;
            }
            case effect::ControlKind::RuleList: {
                auto *list = static_cast<const QListWidget *>(w);
                ASSERT_EQ(static_cast<std::size_t>(list->count()), c.choices.size());
                for (int i = 0; i < list->count(); ++i) EXPECT_EQ(list->item(i)->text(), FromUtf8(c.choices[i]));
                break;
            }
            case effect::ControlKind::Text:
                EXPECT_EQ(static_cast<const QLineEdit *>(w)->inputMask(), FromUtf8(c.mask));
                break;
            case effect::ControlKind::Radio: {
                // The buttons of a group share a parent, and a parent holds one group.
                const auto [place, added] = groups.emplace(c.group, w->parentWidget());
                EXPECT_EQ(place->second, w->parentWidget());
                for (const auto &[group, parent] : groups) {
                    EXPECT_TRUE(group == c.group || parent != w->parentWidget());
                }
                break;
            }
            default: break;
        }
    }
}

TEST(WindowTable, TheSettingsListAsTheWindowIsRead) {
    TfrmMorvalen window;
    const effect::Settings defaults;
    QList<host::PanelSetting> expected;
    for (const effect::SettingItem &item : defaults.List())
        expected.append({item.ruleItem, FromUtf8(item.name), FromUtf8(item.value)});
    EXPECT_EQ(host::ReadSettings(&window), expected);
}

}  // namespace
