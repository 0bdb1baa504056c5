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
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>

#include <cmath>
#include <limits>

namespace host {

namespace {

bool HasProperty(const QObject *object, const char *name) { return object->metaObject()->indexOfProperty(name) >= 0; }

bool ParseFlag(const QString &text, bool *flag) {
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("1") || t == QLatin1String("true")) *flag = true;
    else if (t == QLatin1String("0") || t == QLatin1String("false")) *flag = false;
    else return false;
    return true;
}

bool ParseInteger(const QString &text, qlonglong *value) {
    bool ok = false;
    const QString t = text.trimmed();
    *value = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toLongLong(&ok, 16) : t.toLongLong(&ok, 10);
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
    return static_cast<uint>(color.red()) | static_cast<uint>(color.green()) << 8 | static_cast<uint>(color.blue()) << 16;
}

QString ToolkitColorName(uint value) {
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>(value >> 8 & 0xFF), static_cast<int>(value >> 16 & 0xFF)).name();
}

// A property value from text, by the property's type.
bool ConvertText(const QMetaProperty &property, const QString &text, QVariant *value, QString *error) {
    const int type = property.metaType().id();
    if (property.isEnumType()) {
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
    switch (type) {
        case QMetaType::Bool: {
            bool flag = false;
            if (!ParseFlag(text, &flag)) {
                *error = QStringLiteral("'%1' is not 0 or 1").arg(text);
                return false;
            }
            *value = flag;
            return true;
        }
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort: {
            qlonglong number = 0;
            QColor color;
            if (type == QMetaType::UInt && text.trimmed().startsWith(QLatin1Char('#'))) {
                if (!ParseColor(text, &color)) {
                    *error = QStringLiteral("'%1' is not a colour; write #RRGGBB").arg(text);
                    return false;
                }
                number = ToolkitColor(color);
            } else if (!ParseInteger(text, &number)) {
                *error = QStringLiteral("'%1' is not a whole number").arg(text);
                return false;
            }
            const bool fits = type == QMetaType::Int ? number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max()
                            : type == QMetaType::UInt ? number >= 0 && number <= std::numeric_limits<uint>::max()
                            : type == QMetaType::Short ? number >= std::numeric_limits<short>::min() && number <= std::numeric_limits<short>::max()
                            : type == QMetaType::UShort ? number >= 0 && number <= std::numeric_limits<ushort>::max()
                            : type == QMetaType::ULongLong ? number >= 0 : true;
            if (!fits) {
                *error = QStringLiteral("%1 is out of the range of the property's type").arg(text);
                return false;
            }
            *value = QVariant(number);
            value->convert(property.metaType());
            return true;
        }
        case QMetaType::Double:
        case QMetaType::Float: {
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
        case QMetaType::QString:
            *value = text;
            return true;
        case QMetaType::QColor: {
            QColor color;
            if (!ParseColor(text, &color)) {
                *error = QStringLiteral("'%1' is not a colour; write #RRGGBB").arg(text);
                return false;
            }
            *value = color;
            return true;
        }
        default: {
            QVariant converted(text);
            if (!converted.convert(property.metaType())) {
                *error = QStringLiteral("cannot turn '%1' into a %2").arg(text, QString::fromLatin1(property.typeName()));
                return false;
            }
            *value = converted;
            return true;
        }
    }
}

// Writes one property and reads it back: a control that clamps or rejects the value shows it.
bool WriteProperty(QObject *object, const QString &propertyName, const QString &text, QString *error) {
    const QString control = object->objectName();
    const int index = object->metaObject()->indexOfProperty(propertyName.toLatin1().constData());
    if (index < 0) {
        *error = QStringLiteral("control %1 (%2) has no property %3").arg(control, QString::fromLatin1(object->metaObject()->className()), propertyName);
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
    const QVariant back = property.read(object);
    if (back != value) {
        *error = QStringLiteral("%1.%2: the control does not take '%3' (it holds %4)").arg(control, propertyName, text, back.toString());
        return false;
    }
    return true;
}

bool CheckRange(const QString &control, double value, double low, double high, QString *error) {
    if (value < low || value > high) {
        *error = QStringLiteral("%1: %2 is out of range (%3 to %4)").arg(control, QString::number(value), QString::number(low), QString::number(high));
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
            *error = QStringLiteral("listSack: '%1' is not an item number from 0 to %2").arg(part.trimmed()).arg(count - 1);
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
    if (rightFirst) return WriteProperty(slider, QStringLiteral("PosRight"), highText, error) && WriteProperty(slider, QStringLiteral("PosLeft"), lowText, error);
    return WriteProperty(slider, QStringLiteral("PosLeft"), lowText, error) && WriteProperty(slider, QStringLiteral("PosRight"), highText, error);
}

bool SetByKind(QObject *object, const QString &text, QString *error) {
    const QString control = object->objectName();
    if (auto *spin = qobject_cast<QSpinBox *>(object)) {
        qlonglong value = 0;
        if (!ParseInteger(text, &value)) {
            *error = QStringLiteral("%1 takes a whole number, not '%2'").arg(control, text);
            return false;
        }
        if (!CheckRange(control, static_cast<double>(value), spin->minimum(), spin->maximum(), error)) return false;
        spin->setValue(static_cast<int>(value));
        return true;
    }
    if (auto *spin = qobject_cast<QDoubleSpinBox *>(object)) {
        bool ok = false;
        const double value = text.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(value)) {
            *error = QStringLiteral("%1 takes a number, not '%2'").arg(control, text);
            return false;
        }
        if (!CheckRange(control, value, spin->minimum(), spin->maximum(), error)) return false;
        spin->setValue(value);
        return true;
    }
    if (auto *button = qobject_cast<QAbstractButton *>(object); button != nullptr && button->isCheckable()) {
        bool checked = false;
        if (!ParseFlag(text, &checked)) {
            *error = QStringLiteral("%1 takes 0 or 1, not '%2'").arg(control, text);
            return false;
        }
        if (!checked && button->isChecked() && button->autoExclusive()) {
            *error = QStringLiteral("%1: a radio button is turned off by turning on another of its group").arg(control);
            return false;
        }
        button->setChecked(checked);
        return true;
    }
    if (auto *combo = qobject_cast<QComboBox *>(object)) {
        qlonglong index = 0;
        if (!ParseInteger(text, &index)) {
            *error = QStringLiteral("%1 takes an item index, not '%2'").arg(control, text);
            return false;
        }
        if (!CheckRange(control, static_cast<double>(index), 0, combo->count() - 1, error)) return false;
        combo->setCurrentIndex(static_cast<int>(index));
        return true;
    }
    if (auto *list = qobject_cast<QListWidget *>(object)) {
        QList<int> items;
        if (!ParseItemList(text, list->count(), &items, error)) return false;
        for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(items.contains(i) ? Qt::Checked : Qt::Unchecked);
        return true;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(object)) {
        edit->setText(text);
        if (edit->text().trimmed() != text.trimmed() || !edit->hasAcceptableInput()) {
            *error = QStringLiteral("%1 does not take the text '%2'").arg(control, text);
            return false;
        }
        return true;
    }
    if (HasProperty(object, "PosLeft") && HasProperty(object, "PosRight")) return SetRange(object, text, error);
    if (HasProperty(object, "BrushColor") && text.trimmed().startsWith(QLatin1Char('#')))
        return WriteProperty(object, QStringLiteral("BrushColor"), text, error);
    if (IsSemaphoreShape(object)) {
        bool open = false;
        if (!ParseFlag(text, &open)) {
            *error = QStringLiteral("%1 takes 0 (closed) or 1 (open), not '%2'").arg(control, text);
            return false;
        }
        // A click is what a user does: the panel stores the change for the selected rule.
        if ((object->property("Tag").toInt() != 0) != open) QMetaObject::invokeMethod(object, "click", Qt::DirectConnection);
        if ((object->property("Tag").toInt() != 0) != open) {
            *error = QStringLiteral("%1 did not change when clicked").arg(control);
            return false;
        }
        return true;
    }
    for (const char *name : {"color", "currentColor"}) {
        const int index = object->metaObject()->indexOfProperty(name);
        if (index >= 0 && object->metaObject()->property(index).metaType().id() == QMetaType::QColor)
            return WriteProperty(object, QString::fromLatin1(name), text, error);
    }
    if (HasProperty(object, "value")) {
        qlonglong value = 0;
        if (!ParseInteger(text, &value)) {
            *error = QStringLiteral("%1 takes a whole number, not '%2'").arg(control, text);
            return false;
        }
        if (HasProperty(object, "minimum") && HasProperty(object, "maximum") &&
            !CheckRange(control, static_cast<double>(value), object->property("minimum").toDouble(), object->property("maximum").toDouble(), error))
            return false;
        return WriteProperty(object, QStringLiteral("value"), text, error);
    }
    *error = QStringLiteral("control %1 (%2) cannot be set by value; use %1.PROPERTY=VALUE")
                 .arg(control, QString::fromLatin1(object->metaObject()->className()));
    return false;
}

QString Describe(const QObject *object) {
    if (auto *spin = qobject_cast<const QSpinBox *>(object)) return QStringLiteral("%1 (%2 to %3)").arg(spin->value()).arg(spin->minimum()).arg(spin->maximum());
    if (auto *spin = qobject_cast<const QDoubleSpinBox *>(object))
        return QStringLiteral("%1 (%2 to %3)").arg(spin->value()).arg(spin->minimum()).arg(spin->maximum());
    if (auto *button = qobject_cast<const QAbstractButton *>(object))
        return button->isCheckable() ? QString::number(button->isChecked() ? 1 : 0) : QStringLiteral("button");
    if (auto *combo = qobject_cast<const QComboBox *>(object)) return QStringLiteral("%1 (%2)").arg(combo->currentIndex()).arg(combo->currentText());
    if (auto *list = qobject_cast<const QListWidget *>(object)) {
        QStringList checked;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked) checked << QString::number(i);
        return QStringLiteral("%1 (of 0 to %2; currentRow %3)").arg(checked.isEmpty() ? QStringLiteral("none") : checked.join(QLatin1Char(',')))
            .arg(list->count() - 1).arg(list->currentRow());
    }
    if (auto *edit = qobject_cast<const QLineEdit *>(object)) return QStringLiteral("'%1'").arg(edit->text());
    if (auto *label = qobject_cast<const QLabel *>(object)) return QStringLiteral("'%1'").arg(label->text());
    if (HasProperty(object, "PosLeft") && HasProperty(object, "PosRight"))
        return QStringLiteral("%1:%2").arg(object->property("PosLeft").toString(), object->property("PosRight").toString());
    if (HasProperty(object, "Tag") && HasProperty(object, "BrushColor"))
        return QStringLiteral("Tag %1, BrushColor %2").arg(object->property("Tag").toInt()).arg(ToolkitColorName(object->property("BrushColor").toUInt()));
    for (const char *name : {"color", "currentColor"})
        if (object->property(name).metaType().id() == QMetaType::QColor) return object->property(name).value<QColor>().name();
    if (HasProperty(object, "value")) return object->property("value").toString();
    return QString();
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
    std::sort(widgets.begin(), widgets.end(), [](const QWidget *a, const QWidget *b) { return a->objectName() < b->objectName(); });
    QHash<QString, int> uses;
    for (const QWidget *widget : widgets) ++uses[widget->objectName()];
    for (const QWidget *widget : widgets) {
        const QString name = widget->objectName();
        // Only controls a name finds, and none inside a dialog of the window's own.
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || uses.value(name) > 1) continue;
        bool inDialog = false;
        for (const QWidget *parent = widget->parentWidget(); parent != nullptr && parent != window_; parent = parent->parentWidget())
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
            value = QStringLiteral("%1:%2").arg(widget->property("PosLeft").toString(), widget->property("PosRight").toString());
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

QStringList PanelAutomation::DescribeControls() const {
    QStringList lines;
    if (window_.isNull()) return lines;
    QList<QWidget *> widgets = window_->findChildren<QWidget *>();
    std::sort(widgets.begin(), widgets.end(), [](const QWidget *a, const QWidget *b) { return a->objectName() < b->objectName(); });
    for (const QWidget *widget : widgets) {
        const QString name = widget->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) continue;
        const QString value = Describe(widget);
        lines << QStringLiteral("%1  %2%3").arg(name, -28).arg(QString::fromLatin1(widget->metaObject()->className()), -16)
                     .arg(value.isEmpty() ? QString() : QStringLiteral("  ") + value);
    }
    return lines;
}

}  // namespace host
