// Setting the tool window's controls by name through their ordinary Qt API.
#include "PanelAutomation.h"

#include "ControlFacts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

namespace host {

namespace {

// indexOfProperty finds only properties declared in the meta-object, so a dynamic property set at
// run time with setProperty does not count.
bool HasProperty(const QObject *object, const char *name) { return object->metaObject()->indexOfProperty(name) >= 0; }

// Case is ignored after trimming, so " TRUE " reads as true. Any other text, such as "yes" or "2",
// leaves *flag unchanged and returns false.
bool ParseFlag(const QString &text, bool *flag) {
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("1") || t == QLatin1String("true"))
        *flag = true;
    else if (t == QLatin1String("0") || t == QLatin1String("false"))
        *flag = false;
    else
        return false;
    return true;
}

// A leading "0x" or "0X" selects hexadecimal, so "0x1F" gives 31. "-0x10" is not taken as hex, and
// it also fails as a decimal number.
bool ParseInteger(const QString &text, qlonglong *value) {
    bool ok = false;
    const QString t = text.trimmed();
    *value =
        t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toLongLong(&ok, 16) : t.toLongLong(&ok, 10);
    return ok;
}

// "#RRGGBB" only: Qt would also read names, #RGB and #AARRGGBB, and a colour control here has
// no transparency to take.
bool ParseColor(const QString &text, QColor *color) {
    // The pattern is compiled once and shared by every call.
    static const QRegularExpression form(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    const QString trimmed = text.trimmed();
    if (!form.match(trimmed).hasMatch()) return false;
    *color = QColor(trimmed);
    return true;
}

// The toolkit's colour word: 0x00BBGGRR.
uint ToolkitColor(const QColor &color) {
    // Example: #102030 has red 0x10, green 0x20 and blue 0x30, and becomes the word 0x00302010.
    return static_cast<uint>(color.red()) | static_cast<uint>(color.green()) << 8 |
           static_cast<uint>(color.blue()) << 16;
}

// Text to a property value, one converter per property type: each sets `value`, or `error`
// (without the control's name) when the text is not a value of the type.
using TextConverter = bool (*)(const QMetaProperty &property, const QString &text, QVariant *value, QString *error);

// An enumerator's name or its number.
bool ToEnumerator(const QMetaProperty &property, const QString &text, QVariant *value, QString *error) {
    bool ok = false;
    const QMetaEnum meta = property.enumerator();
    // Enumerator names are tried first, then a plain number. Any integer text passes as the
    // number, whether or not an enumerator has that value.
    int number = meta.keysToValue(text.trimmed().toLatin1().constData(), &ok);
    if (!ok) number = text.trimmed().toInt(&ok);
    if (!ok) {
        *error = QStringLiteral("'%1' is not one of the values of %2").arg(text, QString::fromLatin1(meta.name()));
        return false;
    }
    *value = number;
    return true;
}

bool ToFlag(const QMetaProperty &, const QString &text, QVariant *value, QString *error) {
    bool flag = false;
    if (!ParseFlag(text, &flag)) {
        *error = QStringLiteral("'%1' is not 0 or 1").arg(text);
        return false;
    }
    *value = flag;
    return true;
}

// A whole number (decimal or 0x hex) that the type holds; an unsigned int, the toolkit's colour
// word, also takes #RRGGBB.
template <class Integer>
bool ToInteger(const QMetaProperty &property, const QString &text, QVariant *value, QString *error) {
    qlonglong number = 0;
    QColor color;
    // Only the uint instantiation takes this branch. For every other integer type, text starting
    // with '#' goes to ParseInteger and fails as not a whole number.
    if (std::is_same_v<Integer, uint> && text.trimmed().startsWith(QLatin1Char('#'))) {
        if (!ParseColor(text, &color)) {
            *error = QStringLiteral("'%1' is not a colour; write #RRGGBB").arg(text);
            return false;
        }
        number = ToolkitColor(color);
    } else if (!ParseInteger(text, &number)) {
        *error = QStringLiteral("'%1' is not a whole number").arg(text);
        return false;
    }
    // Values the target type cannot hold are refused, so the conversion below never wraps: "70000"
    // fails for a short, and "-1" for any unsigned type. Values above the qlonglong maximum have
    // already failed in ParseInteger.
    if (!std::in_range<Integer>(number)) {
        *error = QStringLiteral("%1 is out of the range of the property's type").arg(text);
        return false;
    }
    *value = QVariant(number);
    // The qlonglong is turned into the property's exact type, so the read-back comparison in
    // WriteProperty compares values of the same type.
    value->convert(property.metaType());
    return true;
}

bool ToDecimal(const QMetaProperty &property, const QString &text, QVariant *value, QString *error) {
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number)) {
        *error = QStringLiteral("'%1' is not a number").arg(text);
        return false;
    }
    *value = number;
    // For a float property the double is narrowed here, so the value written and the value read
    // back are both floats.
    value->convert(property.metaType());
    return true;
}

bool ToText(const QMetaProperty &, const QString &text, QVariant *value, QString *) {
    *value = text;
    return true;
}

bool ToColour(const QMetaProperty &, const QString &text, QVariant *value, QString *error) {
    QColor color;
    if (!ParseColor(text, &color)) {
        *error = QStringLiteral("'%1' is not a colour; write #RRGGBB").arg(text);
        return false;
    }
    *value = color;
    return true;
}

// Any other type, as far as Qt converts text to it.
bool ToOtherType(const QMetaProperty &property, const QString &text, QVariant *value, QString *error) {
    // Whatever QVariant's conversion accepts from a string is taken. On failure *value is left as
    // it was.
    QVariant converted(text);
    if (!converted.convert(property.metaType())) {
        *error = QStringLiteral("cannot turn '%1' into a %2").arg(text, QString::fromLatin1(property.typeName()));
        return false;
    }
    *value = converted;
    return true;
}

// The table is searched linearly by metatype id. Enumerations are caught before the table is
// searched, and any type not listed falls to ToOtherType.
constexpr struct {
    QMetaType::Type type;
    TextConverter convert;
} kConverters[] = {
    {QMetaType::Bool, ToFlag},
    {QMetaType::Int, ToInteger<int>},
    {QMetaType::UInt, ToInteger<uint>},
    {QMetaType::LongLong, ToInteger<qlonglong>},
    {QMetaType::ULongLong, ToInteger<qulonglong>},
    {QMetaType::Short, ToInteger<short>},
    {QMetaType::UShort, ToInteger<ushort>},
    {QMetaType::Double, ToDecimal},
    {QMetaType::Float, ToDecimal},
    {QMetaType::QString, ToText},
    {QMetaType::QColor, ToColour},
};

// A property value from text, by the property's type.
bool ConvertText(const QMetaProperty &property, const QString &text, QVariant *value, QString *error) {
    // Enum properties are handled first, so their enumerator names are accepted as well as
    // numbers.
    if (property.isEnumType()) return ToEnumerator(property, text, value, error);
    const int type = property.metaType().id();
    for (const auto &converter : kConverters)
        if (converter.type == type) return converter.convert(property, text, value, error);
    return ToOtherType(property, text, value, error);
}

// Writes one property and reads it back: a control that clamps or rejects the value shows it.
bool WriteProperty(QObject *object, const QString &propertyName, const QString &text, QString *error) {
    const QString control = object->objectName();
    // The property name must be Latin-1 text, and only properties declared in the meta-object are
    // found.
    const int index = object->metaObject()->indexOfProperty(propertyName.toLatin1().constData());
    if (index < 0) {
        *error = QStringLiteral("control %1 (%2) has no property %3")
                     .arg(control, QString::fromLatin1(object->metaObject()->className()), propertyName);
        return false;
    }
    const QMetaProperty property = object->metaObject()->property(index);
    if (!property.isWritable()) {
        *error = QStringLiteral("property %1 of %2 cannot be written").arg(propertyName, control);
        return false;
    }
    QVariant value;
    QString why;
    if (!ConvertText(property, text, &value, &why)) {
        *error = QStringLiteral("%1.%2: %3").arg(control, propertyName, why);
        return false;
    }
    // write returns false when the control refuses the value outright; a control that takes the
    // value and then changes it is caught by the read-back below.
    if (!property.write(object, value)) {
        *error = QStringLiteral("%1.%2: the control does not take '%3'").arg(control, propertyName, text);
        return false;
    }
    // An enumerator reads back as the enum's own type, written as a number: compare the numbers.
    const QVariant back = property.read(object);
    // Other types compare as QVariants. For example, a control whose value range ends at 100 and
    // is given 150 reads back 100, and the write is reported as not taken.
    if (property.isEnumType() ? back.toLongLong() != value.toLongLong() : back != value) {
        *error = QStringLiteral("%1.%2: the control does not take '%3' (it holds %4)")
                     .arg(control, propertyName, text, back.toString());
        return false;
    }
    return true;
}

bool CheckRange(const QString &control, double value, double low, double high, QString *error) {
    // Both bounds are inclusive: with a range of 0 to 10, 10 passes and 10.5 fails.
    if (value < low || value > high) {
        *error = QStringLiteral("%1: %2 is out of range (%3 to %4)")
                     .arg(control, QString::number(value), QString::number(low), QString::number(high));
        return false;
    }
    return true;
}

// "0,2,5", "none" or "" -> item indices.
bool ParseItemList(const QString &text, int count, QList<int> *items, QString *error) {
    const QString t = text.trimmed();
    // An empty or "none" list leaves `items` empty, which SetRuleList turns into every item
    // unchecked. A repeated number is appended twice, which changes nothing for the caller's
    // contains() test.
    if (t.isEmpty() || t == QLatin1String("none")) return true;
    for (const QString &part : t.split(QLatin1Char(','))) {
        bool ok = false;
        const int item = part.trimmed().toInt(&ok);
        if (!ok || item < 0 || item >= count) {
            *error =
                QStringLiteral("listSack: '%1' is not an item number from 0 to %2").arg(part.trimmed()).arg(count - 1);
            return false;
        }
        items->append(item);
    }
    return true;
}

bool SetRange(QObject *slider, const ControlFacts &facts, const QString &text, QString *error) {
    const QString control = slider->objectName();
    const QStringList parts = text.split(QLatin1Char(':'));
    bool okLow = false, okHigh = false;
    // Exactly one colon is required: for "3" or "3:5:7" okLow and okHigh stay false, and the text
    // is refused.
    const double low = parts.size() == 2 ? parts[0].trimmed().toDouble(&okLow) : 0;
    const double high = parts.size() == 2 ? parts[1].trimmed().toDouble(&okHigh) : 0;
    if (!okLow || !okHigh || low > high) {
        *error = QStringLiteral("%1 takes LOW:HIGH with LOW <= HIGH, not '%2'").arg(control, text);
        return false;
    }
    if (!CheckRange(control, low, facts.minimum, facts.maximum, error) ||
        !CheckRange(control, high, facts.minimum, facts.maximum, error))
        return false;
    // Move the thumb first that the other one would otherwise run into.
    const bool rightFirst = low > slider->property("PosRight").toDouble();
    const QString lowText = parts[0].trimmed(), highText = parts[1].trimmed();
    if (rightFirst)
        return WriteProperty(slider, QStringLiteral("PosRight"), highText, error) &&
               WriteProperty(slider, QStringLiteral("PosLeft"), lowText, error);
    return WriteProperty(slider, QStringLiteral("PosLeft"), lowText, error) &&
           WriteProperty(slider, QStringLiteral("PosRight"), highText, error);
}

bool SetNumber(QObject *object, const ControlFacts &facts, const QString &text, QString *error) {
    // SetterFor picks this only for ControlKind::Number, and the cast takes such a control to be a
    // QSpinBox.
    auto *spin = static_cast<QSpinBox *>(object);
    qlonglong value = 0;
    if (!ParseInteger(text, &value)) {
        *error = QStringLiteral("%1 takes a whole number, not '%2'").arg(spin->objectName(), text);
        return false;
    }
    if (!CheckRange(spin->objectName(), static_cast<double>(value), facts.minimum, facts.maximum, error)) return false;
    // The facts' range is checked as doubles; the int range is checked separately because setValue
    // takes an int.
    if (!std::in_range<int>(value)) {
        *error = QStringLiteral("%1: %2 is out of range").arg(spin->objectName(), text.trimmed());
        return false;
    }
    // A spin box that holds another value than it was given has a narrower range than its facts
    // (a host may have written its minimum or maximum): say so rather than keep the clamped value.
    spin->setValue(static_cast<int>(value));
    // The int read back is compared with the qlonglong asked for, so any clamping by the spin box
    // shows as a difference.
    if (spin->value() != value) {
        *error = QStringLiteral("%1 does not take %2 (it holds %3)")
                     .arg(spin->objectName(), text.trimmed())
                     .arg(spin->value());
        return false;
    }
    return true;
}

bool SetDecimal(QObject *object, const ControlFacts &facts, const QString &text, QString *error) {
    auto *spin = static_cast<QDoubleSpinBox *>(object);
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        *error = QStringLiteral("%1 takes a number, not '%2'").arg(spin->objectName(), text);
        return false;
    }
    if (!CheckRange(spin->objectName(), value, facts.minimum, facts.maximum, error)) return false;
    // The spin box rounds to its decimals, which is what a user typing the number gets.
    spin->setValue(value);
    return true;
}

// A check box, or a radio button turned on.
bool SetCheckable(QObject *object, const ControlFacts &, const QString &text, QString *error) {
    auto *button = static_cast<QAbstractButton *>(object);
    bool checked = false;
    if (!ParseFlag(text, &checked)) {
        *error = QStringLiteral("%1 takes 0 or 1, not '%2'").arg(button->objectName(), text);
        return false;
    }
    // Turning off a checked auto-exclusive button is refused. Turning off one that is already off
    // passes and changes nothing.
    if (!checked && button->isChecked() && button->autoExclusive()) {
        *error = QStringLiteral("%1: a radio button is turned off by turning on another of its group")
                     .arg(button->objectName());
        return false;
    }
    // On an auto-exclusive button, checking it unchecks the others in its group.
    button->setChecked(checked);
    return true;
}

bool SetChoice(QObject *object, const ControlFacts &facts, const QString &text, QString *error) {
    auto *combo = static_cast<QComboBox *>(object);
    qlonglong index = 0;
    if (!ParseInteger(text, &index)) {
        *error = QStringLiteral("%1 takes an item index, not '%2'").arg(combo->objectName(), text);
        return false;
    }
    if (!CheckRange(combo->objectName(), static_cast<double>(index), facts.minimum, facts.maximum, error)) return false;
    // The index is checked only against the facts' range, not against the combo box's current item
    // count.
    combo->setCurrentIndex(static_cast<int>(index));
    return true;
}

// The checked items of the rule list.
bool SetRuleList(QObject *object, const ControlFacts &facts, const QString &text, QString *error) {
    auto *list = static_cast<QListWidget *>(object);
    QList<int> items;
    // facts.maximum is the highest item number, so the count is maximum + 1: a maximum of 5
    // accepts item numbers 0 to 5.
    if (!ParseItemList(text, static_cast<int>(facts.maximum) + 1, &items, error)) return false;
    // Every item is set, so any item not named in the text ends up unchecked.
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(items.contains(i) ? Qt::Checked : Qt::Unchecked);
    return true;
}

// The edit's text, which its mask or validator must take as it is.
bool SetText(QObject *object, const ControlFacts &, const QString &text, QString *error) {
    auto *edit = static_cast<QLineEdit *>(object);
    edit->setText(text);
    // A mask can change the text it is given, for example by dropping characters; the trimmed
    // comparison catches that, and hasAcceptableInput catches a validator's refusal.
    if (edit->text().trimmed() != text.trimmed() || !edit->hasAcceptableInput()) {
        *error = QStringLiteral("%1 does not take the text '%2'").arg(edit->objectName(), text);
        return false;
    }
    return true;
}

// A growth semaphore opens or closes for the selected rule.
bool SetSemaphore(QObject *object, const ControlFacts &, const QString &text, QString *error) {
    bool open = false;
    if (!ParseFlag(text, &open)) {
        *error = QStringLiteral("%1 takes 0 (closed) or 1 (open), not '%2'").arg(object->objectName(), text);
        return false;
    }
    // A click is what a user does: the panel stores the change for the selected rule.
    if ((object->property("Tag").toInt() != 0) != open)
        QMetaObject::invokeMethod(object, "click", Qt::DirectConnection);
    // The Tag is read again after the click, so a click the panel did not store is reported rather
    // than passed.
    if ((object->property("Tag").toInt() != 0) != open) {
        *error = QStringLiteral("%1 did not change when clicked").arg(object->objectName());
        return false;
    }
    return true;
}

// A shape's brush (the toolkit's colour word), else a colour picker's colour property.
const char *ColourPropertyOf(const QObject *object) {
    // BrushColor is taken whatever its type; color and currentColor are taken only when their type
    // is QColor.
    if (HasProperty(object, "BrushColor")) return "BrushColor";
    for (const char *name : {"color", "currentColor"}) {
        const int index = object->metaObject()->indexOfProperty(name);
        if (index >= 0 && object->metaObject()->property(index).metaType().id() == QMetaType::QColor) return name;
    }
    return nullptr;
}

// This is declared ahead because SetColour hands off to it.
bool SetNothing(QObject *object, const ControlFacts &, const QString &, QString *error);

// A shape takes only a colour written #RRGGBB; the property itself takes the toolkit's colour word
// too, through NAME.BrushColor=VALUE.
bool SetColour(QObject *object, const ControlFacts &facts, const QString &text, QString *error) {
    const char *property = ColourPropertyOf(object);
    // Text starting with '#' goes on to WriteProperty. When no colour property is found, the
    // property is null: qstrcmp takes a null pointer, and WriteProperty then reports that the
    // control has no property by that empty name.
    if (qstrcmp(property, "BrushColor") == 0 && !text.trimmed().startsWith(QLatin1Char('#')))
        return SetNothing(object, facts, text, error);
    return WriteProperty(object, QString::fromLatin1(property), text, error);
}

// Any other control with a whole-number value, such as a track bar.
bool SetValue(QObject *object, const ControlFacts &facts, const QString &text, QString *error) {
    const QString control = object->objectName();
    qlonglong value = 0;
    if (!ParseInteger(text, &value)) {
        *error = QStringLiteral("%1 takes a whole number, not '%2'").arg(control, text);
        return false;
    }
    if (!CheckRange(control, static_cast<double>(value), facts.minimum, facts.maximum, error)) return false;
    // The original text is written, not the parsed number, so ToInteger parses it again by the
    // property's type, hexadecimal included.
    return WriteProperty(object, QStringLiteral("value"), text, error);
}

bool SetNothing(QObject *object, const ControlFacts &, const QString &, QString *error) {
    *error = QStringLiteral("control %1 (%2) cannot be set by value; use %1.PROPERTY=VALUE")
                 .arg(object->objectName(), QString::fromLatin1(object->metaObject()->className()));
    return false;
}

using Setter = bool (*)(QObject *object, const ControlFacts &facts, const QString &text, QString *error);

// How a control of each kind is set by value: through the control's own API where it has one.
Setter SetterFor(ControlKind kind) {
    // None and Button kinds have no value to set and get the error that points to
    // NAME.PROPERTY=VALUE.
    switch (kind) {
        case ControlKind::None:
        case ControlKind::Button: return SetNothing;
        case ControlKind::Number: return SetNumber;
        case ControlKind::Decimal: return SetDecimal;
        case ControlKind::Toggle:
        case ControlKind::Radio: return SetCheckable;
        case ControlKind::Choice: return SetChoice;
        case ControlKind::RuleList: return SetRuleList;
        case ControlKind::Text: return SetText;
        case ControlKind::Range: return SetRange;
        case ControlKind::Semaphore: return SetSemaphore;
        case ControlKind::Colour: return SetColour;
        case ControlKind::Value: return SetValue;
    }
    // This is reached only when `kind` holds a value that none of the cases names.
    return SetNothing;
}

}  // namespace

// A matching window that is not in `before`, one opened since that list was taken, wins at once.
// Otherwise the result is the last match in topLevelWidgets() order, or null when there is none.
QWidget *PanelAutomation::FindToolWindow(const QList<QWidget *> &before) {
    QWidget *found = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() != QLatin1String(kWindowName)) continue;
        if (!before.contains(widget)) return widget;
        found = widget;
    }
    return found;
}

QObject *PanelAutomation::FindControl(const QString &name) const {
    if (window_.isNull()) return nullptr;
    // The window itself answers to its own name. findChild searches all descendants and returns
    // the first object with that name.
    if (window_->objectName() == name) return window_.data();
    return window_->findChild<QObject *>(name);
}

bool PanelAutomation::Set(const QString &assignment, QString *error) {
    // equals <= 0 covers both a missing '=' and an empty name before it.
    const qsizetype equals = assignment.indexOf(QLatin1Char('='));
    if (equals <= 0) {
        *error = QStringLiteral("'%1' is not NAME=VALUE").arg(assignment);
        return false;
    }
    const QString target = assignment.left(equals).trimmed();
    // The value is kept untrimmed; each setter trims it as it needs.
    const QString value = assignment.mid(equals + 1);
    const qsizetype dot = target.indexOf(QLatin1Char('.'));
    const QString name = dot < 0 ? target : target.left(dot);
    QObject *control = FindControl(name);
    if (control == nullptr) {
        *error = QStringLiteral("the tool window has no control named %1 (--list-controls shows them)").arg(name);
        return false;
    }
    // NAME.PROPERTY=VALUE writes the property directly, bypassing the kind's setter and its range
    // check against the facts.
    if (dot >= 0) return WriteProperty(control, target.mid(dot + 1), value, error);
    const ControlFacts facts = FactsOf(control, FollowsTable());
    return SetterFor(facts.kind)(control, facts, value, error);
}

bool PanelAutomation::FollowsTable() const {
    // The answer is worked out on first use and kept for later calls.
    if (!followsTable_.has_value()) followsTable_ = FollowsControlTable(window_);
    return *followsTable_;
}

bool PanelAutomation::SetSeed(qint64 seed, QString *error) {
    if (window_.isNull() || !HasProperty(window_, "randomSeed")) {
        *error = QStringLiteral("the tool window has no randomSeed property: this module cannot repeat a run");
        return false;
    }
    // The seed goes through WriteProperty like any other property, so it is read back and checked.
    return WriteProperty(window_, QStringLiteral("randomSeed"), QString::number(seed), error);
}

bool PanelAutomation::ClickRun(QString *error) {
    auto *run = window_.isNull() ? nullptr : window_->findChild<QAbstractButton *>(QStringLiteral("btnRun"));
    if (run == nullptr) {
        *error = QStringLiteral("the tool window has no btnRun button");
        return false;
    }
    // This returns once the click has been delivered; it does not tell whether the run has
    // finished.
    run->click();
    return true;
}

QString PanelAutomation::StageText() const {
    auto *label = window_.isNull() ? nullptr : window_->findChild<QLabel *>(QStringLiteral("labStage"));
    // A missing window or label gives an empty string rather than an error.
    return label == nullptr ? QString() : label->text();
}

QString PanelAutomation::TimeText() const {
    auto *label = window_.isNull() ? nullptr : window_->findChild<QLabel *>(QStringLiteral("labTime"));
    return label == nullptr ? QString() : label->text();
}

QStringList PanelAutomation::Settings() const {
    QList<PanelSetting> settings = ReadOwnSettings(window_);
    // Sorting by name makes the list come out in the same order on every call.
    std::sort(settings.begin(), settings.end(),
              [](const PanelSetting &a, const PanelSetting &b) { return a.name < b.name; });
    QStringList items;
    for (const PanelSetting &setting : settings) items << setting.name + QLatin1Char('=') + setting.value;
    return items;
}

}  // namespace host
