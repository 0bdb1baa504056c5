// Setting the tool window's controls by name through their ordinary Qt API.
#include "PanelAutomation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QSpinBox>

#include <cmath>
#include <type_traits>
#include <utility>

namespace host {

namespace {

bool HasProperty(const QObject *object, const char *name) { return object->metaObject()->indexOfProperty(name) >= 0; }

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
    static const QRegularExpression form(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    const QString trimmed = text.trimmed();
    if (!form.match(trimmed).hasMatch()) return false;
    *color = QColor(trimmed);
    return true;
}

// The toolkit's colour word: 0x00BBGGRR.
uint ToolkitColor(const QColor &color) {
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
    if (!std::in_range<Integer>(number)) {
        *error = QStringLiteral("%1 is out of the range of the property's type").arg(text);
        return false;
    }
    *value = QVariant(number);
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
    QVariant converted(text);
    if (!converted.convert(property.metaType())) {
        *error = QStringLiteral("cannot turn '%1' into a %2").arg(text, QString::fromLatin1(property.typeName()));
        return false;
    }
    *value = converted;
    return true;
}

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
    if (property.isEnumType()) return ToEnumerator(property, text, value, error);
    const int type = property.metaType().id();
    for (const auto &converter : kConverters)
        if (converter.type == type) return converter.convert(property, text, value, error);
    return ToOtherType(property, text, value, error);
}

// Writes one property and reads it back: a control that clamps or rejects the value shows it.
bool WriteProperty(QObject *object, const QString &propertyName, const QString &text, QString *error) {
    const QString control = object->objectName();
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
    if (!property.write(object, value)) {
        *error = QStringLiteral("%1.%2: the control does not take '%3'").arg(control, propertyName, text);
        return false;
    }
    // An enumerator reads back as the enum's own type, written as a number: compare the numbers.
    const QVariant back = property.read(object);
    if (property.isEnumType() ? back.toLongLong() != value.toLongLong() : back != value) {
        *error = QStringLiteral("%1.%2: the control does not take '%3' (it holds %4)")
                     .arg(control, propertyName, text, back.toString());
        return false;
    }
    return true;
}

bool CheckRange(const QString &control, double value, double low, double high, QString *error) {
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

bool IsSemaphoreShape(const QObject *object) {
    static const QRegularExpression name(QStringLiteral("^Shape[1-9][0-9]*$"));
    return name.match(object->objectName()).hasMatch() && HasProperty(object, "Tag");
}

bool SetRange(QObject *slider, const QString &text, QString *error) {
    const QString control = slider->objectName();
    const QStringList parts = text.split(QLatin1Char(':'));
    bool okLow = false, okHigh = false;
    const double low = parts.size() == 2 ? parts[0].trimmed().toDouble(&okLow) : 0;
    const double high = parts.size() == 2 ? parts[1].trimmed().toDouble(&okHigh) : 0;
    if (!okLow || !okHigh || low > high) {
        *error = QStringLiteral("%1 takes LOW:HIGH with LOW <= HIGH, not '%2'").arg(control, text);
        return false;
    }
    if (HasProperty(slider, "PosMin") && HasProperty(slider, "PosMax")) {
        const double min = slider->property("PosMin").toDouble(), max = slider->property("PosMax").toDouble();
        if (!CheckRange(control, low, min, max, error) || !CheckRange(control, high, min, max, error)) return false;
    }
    // Move the thumb first that the other one would otherwise run into.
    const bool rightFirst = low > slider->property("PosRight").toDouble();
    const QString lowText = parts[0].trimmed(), highText = parts[1].trimmed();
    if (rightFirst)
        return WriteProperty(slider, QStringLiteral("PosRight"), highText, error) &&
               WriteProperty(slider, QStringLiteral("PosLeft"), lowText, error);
    return WriteProperty(slider, QStringLiteral("PosLeft"), lowText, error) &&
           WriteProperty(slider, QStringLiteral("PosRight"), highText, error);
}

bool SetNumber(QObject *object, const QString &text, QString *error) {
    auto *spin = static_cast<QSpinBox *>(object);
    qlonglong value = 0;
    if (!ParseInteger(text, &value)) {
        *error = QStringLiteral("%1 takes a whole number, not '%2'").arg(spin->objectName(), text);
        return false;
    }
    if (!CheckRange(spin->objectName(), static_cast<double>(value), spin->minimum(), spin->maximum(), error))
        return false;
    spin->setValue(static_cast<int>(value));
    return true;
}

bool SetDecimal(QObject *object, const QString &text, QString *error) {
    auto *spin = static_cast<QDoubleSpinBox *>(object);
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        *error = QStringLiteral("%1 takes a number, not '%2'").arg(spin->objectName(), text);
        return false;
    }
    if (!CheckRange(spin->objectName(), value, spin->minimum(), spin->maximum(), error)) return false;
    spin->setValue(value);
    return true;
}

// A check box, or a radio button turned on.
bool SetCheckable(QObject *object, const QString &text, QString *error) {
    auto *button = static_cast<QAbstractButton *>(object);
    bool checked = false;
    if (!ParseFlag(text, &checked)) {
        *error = QStringLiteral("%1 takes 0 or 1, not '%2'").arg(button->objectName(), text);
        return false;
    }
    if (!checked && button->isChecked() && button->autoExclusive()) {
        *error = QStringLiteral("%1: a radio button is turned off by turning on another of its group")
                     .arg(button->objectName());
        return false;
    }
    button->setChecked(checked);
    return true;
}

bool SetChoice(QObject *object, const QString &text, QString *error) {
    auto *combo = static_cast<QComboBox *>(object);
    qlonglong index = 0;
    if (!ParseInteger(text, &index)) {
        *error = QStringLiteral("%1 takes an item index, not '%2'").arg(combo->objectName(), text);
        return false;
    }
    if (!CheckRange(combo->objectName(), static_cast<double>(index), 0, combo->count() - 1, error)) return false;
    combo->setCurrentIndex(static_cast<int>(index));
    return true;
}

// The checked items of the rule list.
bool SetRuleList(QObject *object, const QString &text, QString *error) {
    auto *list = static_cast<QListWidget *>(object);
    QList<int> items;
    if (!ParseItemList(text, list->count(), &items, error)) return false;
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(items.contains(i) ? Qt::Checked : Qt::Unchecked);
    return true;
}

// The edit's text, which its mask or validator must take as it is.
bool SetText(QObject *object, const QString &text, QString *error) {
    auto *edit = static_cast<QLineEdit *>(object);
    edit->setText(text);
    if (edit->text().trimmed() != text.trimmed() || !edit->hasAcceptableInput()) {
        *error = QStringLiteral("%1 does not take the text '%2'").arg(edit->objectName(), text);
        return false;
    }
    return true;
}

bool SetBrushColour(QObject *object, const QString &text, QString *error) {
    return WriteProperty(object, QStringLiteral("BrushColor"), text, error);
}

// A growth semaphore opens or closes for the selected rule.
bool SetSemaphore(QObject *object, const QString &text, QString *error) {
    bool open = false;
    if (!ParseFlag(text, &open)) {
        *error = QStringLiteral("%1 takes 0 (closed) or 1 (open), not '%2'").arg(object->objectName(), text);
        return false;
    }
    // A click is what a user does: the panel stores the change for the selected rule.
    if ((object->property("Tag").toInt() != 0) != open)
        QMetaObject::invokeMethod(object, "click", Qt::DirectConnection);
    if ((object->property("Tag").toInt() != 0) != open) {
        *error = QStringLiteral("%1 did not change when clicked").arg(object->objectName());
        return false;
    }
    return true;
}

// The colour property of a colour picker, or null.
const char *ColourPropertyOf(const QObject *object) {
    for (const char *name : {"color", "currentColor"}) {
        const int index = object->metaObject()->indexOfProperty(name);
        if (index >= 0 && object->metaObject()->property(index).metaType().id() == QMetaType::QColor) return name;
    }
    return nullptr;
}

bool SetColour(QObject *object, const QString &text, QString *error) {
    return WriteProperty(object, QString::fromLatin1(ColourPropertyOf(object)), text, error);
}

// Any other control with a whole-number value, such as a track bar.
bool SetValue(QObject *object, const QString &text, QString *error) {
    const QString control = object->objectName();
    qlonglong value = 0;
    if (!ParseInteger(text, &value)) {
        *error = QStringLiteral("%1 takes a whole number, not '%2'").arg(control, text);
        return false;
    }
    if (HasProperty(object, "minimum") && HasProperty(object, "maximum") &&
        !CheckRange(control, static_cast<double>(value), object->property("minimum").toDouble(),
                    object->property("maximum").toDouble(), error))
        return false;
    return WriteProperty(object, QStringLiteral("value"), text, error);
}

template <class Widget>
bool IsA(const QObject *object, const QString &) {
    return qobject_cast<const Widget *>(object) != nullptr;
}

bool IsCheckable(const QObject *object, const QString &) {
    auto *button = qobject_cast<const QAbstractButton *>(object);
    return button != nullptr && button->isCheckable();
}

bool IsRange(const QObject *object, const QString &) {
    return HasProperty(object, "PosLeft") && HasProperty(object, "PosRight");
}

// A shape takes a colour for its brush; it takes 0 or 1 when it is a growth semaphore.
bool IsColourForShape(const QObject *object, const QString &text) {
    return HasProperty(object, "BrushColor") && text.trimmed().startsWith(QLatin1Char('#'));
}

bool IsSemaphore(const QObject *object, const QString &) { return IsSemaphoreShape(object); }

bool IsColourPicker(const QObject *object, const QString &) { return ColourPropertyOf(object) != nullptr; }

bool HasValue(const QObject *object, const QString &) { return HasProperty(object, "value"); }

// How a control is set by value, by its kind: the first entry that takes the control (and the
// text) sets it, through the control's own API where it has one.
constexpr struct {
    bool (*takes)(const QObject *object, const QString &text);
    bool (*set)(QObject *object, const QString &text, QString *error);
} kSetters[] = {
    {IsA<QSpinBox>, SetNumber},
    {IsA<QDoubleSpinBox>, SetDecimal},
    {IsCheckable, SetCheckable},
    {IsA<QComboBox>, SetChoice},
    {IsA<QListWidget>, SetRuleList},
    {IsA<QLineEdit>, SetText},
    {IsRange, SetRange},
    {IsColourForShape, SetBrushColour},
    {IsSemaphore, SetSemaphore},
    {IsColourPicker, SetColour},
    {HasValue, SetValue},
};

bool SetByKind(QObject *object, const QString &text, QString *error) {
    for (const auto &setter : kSetters)
        if (setter.takes(object, text)) return setter.set(object, text, error);
    *error = QStringLiteral("control %1 (%2) cannot be set by value; use %1.PROPERTY=VALUE")
                 .arg(object->objectName(), QString::fromLatin1(object->metaObject()->className()));
    return false;
}

}  // namespace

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
    if (window_->objectName() == name) return window_.data();
    return window_->findChild<QObject *>(name);
}

bool PanelAutomation::Set(const QString &assignment, QString *error) {
    const qsizetype equals = assignment.indexOf(QLatin1Char('='));
    if (equals <= 0) {
        *error = QStringLiteral("'%1' is not NAME=VALUE").arg(assignment);
        return false;
    }
    const QString target = assignment.left(equals).trimmed();
    const QString value = assignment.mid(equals + 1);
    const qsizetype dot = target.indexOf(QLatin1Char('.'));
    const QString name = dot < 0 ? target : target.left(dot);
    QObject *control = FindControl(name);
    if (control == nullptr) {
        *error = QStringLiteral("the tool window has no control named %1 (--list-controls shows them)").arg(name);
        return false;
    }
    if (dot >= 0) return WriteProperty(control, target.mid(dot + 1), value, error);
    return SetByKind(control, value, error);
}

bool PanelAutomation::SetSeed(qint64 seed, QString *error) {
    if (window_.isNull() || !HasProperty(window_, "randomSeed")) {
        *error = QStringLiteral("the tool window has no randomSeed property: this module cannot repeat a run");
        return false;
    }
    return WriteProperty(window_, QStringLiteral("randomSeed"), QString::number(seed), error);
}

bool PanelAutomation::ClickRun(QString *error) {
    auto *run = window_.isNull() ? nullptr : window_->findChild<QAbstractButton *>(QStringLiteral("btnRun"));
    if (run == nullptr) {
        *error = QStringLiteral("the tool window has no btnRun button");
        return false;
    }
    run->click();
    return true;
}

QString PanelAutomation::StageText() const {
    auto *label = window_.isNull() ? nullptr : window_->findChild<QLabel *>(QStringLiteral("labStage"));
    return label == nullptr ? QString() : label->text();
}

QString PanelAutomation::TimeText() const {
    auto *label = window_.isNull() ? nullptr : window_->findChild<QLabel *>(QStringLiteral("labTime"));
    return label == nullptr ? QString() : label->text();
}

QStringList PanelAutomation::Settings() const {
    QStringList items;
    if (window_.isNull()) return items;
    QList<QWidget *> widgets = window_->findChildren<QWidget *>();
    std::sort(widgets.begin(), widgets.end(),
              [](const QWidget *a, const QWidget *b) { return a->objectName() < b->objectName(); });
    QHash<QString, int> uses;
    for (const QWidget *widget : widgets) ++uses[widget->objectName()];
    for (const QWidget *widget : widgets) {
        const QString name = widget->objectName();
        // Only controls a name finds, and none inside a dialog of the window's own.
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || uses.value(name) > 1) continue;
        bool inDialog = false;
        for (const QWidget *parent = widget->parentWidget(); parent != nullptr && parent != window_;
             parent = parent->parentWidget())
            inDialog |= qobject_cast<const QDialog *>(parent) != nullptr;
        if (inDialog || qobject_cast<const QDialog *>(widget) != nullptr) continue;
        QString value;
        if (auto *spin = qobject_cast<const QSpinBox *>(widget)) {
            value = QString::number(spin->value());
        } else if (auto *spin = qobject_cast<const QDoubleSpinBox *>(widget)) {
            value = QString::number(spin->value(), 'g', 17);
        } else if (auto *button = qobject_cast<const QAbstractButton *>(widget)) {
            // A radio button is set by turning on the checked one of its group.
            if (!button->isCheckable() || (button->autoExclusive() && !button->isChecked())) continue;
            value = button->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        } else if (auto *combo = qobject_cast<const QComboBox *>(widget)) {
            value = QString::number(combo->currentIndex());
        } else if (auto *list = qobject_cast<const QListWidget *>(widget)) {
            QStringList checked;
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->checkState() == Qt::Checked) checked << QString::number(i);
            value = checked.isEmpty() ? QStringLiteral("none") : checked.join(QLatin1Char(','));
        } else if (auto *edit = qobject_cast<const QLineEdit *>(widget)) {
            value = edit->text();
        } else if (HasProperty(widget, "PosLeft") && HasProperty(widget, "PosRight")) {
            value = QStringLiteral("%1:%2").arg(widget->property("PosLeft").toString(),
                                                widget->property("PosRight").toString());
        } else if (IsSemaphoreShape(widget) || HasProperty(widget, "BrushColor")) {
            continue;
        } else {
            for (const char *property : {"color", "currentColor"})
                if (value.isEmpty() && widget->property(property).metaType().id() == QMetaType::QColor)
                    value = widget->property(property).value<QColor>().name();
            if (value.isEmpty() && HasProperty(widget, "value")) value = widget->property("value").toString();
            if (value.isEmpty()) continue;
        }
        items << name + QLatin1Char('=') + value;
    }
    return items;
}

}  // namespace host
