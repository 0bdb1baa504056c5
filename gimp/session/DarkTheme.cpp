// Reading a gtkrc's background colour.
#include "DarkTheme.h"

#include <QColor>
#include <QRegularExpression>
#include <QString>

namespace gimphost {

namespace {

// "#rgb", "#rrggbb" or "{ r, g, b }" (0 to 1); invalid for anything else.
QColor ParseColour(const QString &text) {
    // Trimming first lets a value with leading blanks still be recognised as quoted or as a brace
    // triple.
    const QString value = text.trimmed();
    // For a quoted value, only the text up to the next quote goes to QColor. For example
    // "\"#2b2b2b\" # dark" gives "#2b2b2b", and anything after the closing quote is ignored.
    if (value.startsWith(QLatin1Char('"'))) return QColor(value.mid(1).section(QLatin1Char('"'), 0, 0));
    // The triple must open the value, and anything after its closing brace is ignored. The
    // expression is static, so it is compiled once.
    static const QRegularExpression triple(QStringLiteral(R"(^\{\s*([0-9.]+)\s*,\s*([0-9.]+)\s*,\s*([0-9.]+)\s*\})"));
    if (const QRegularExpressionMatch match = triple.match(value); match.hasMatch())
        return QColor::fromRgbF(match.captured(1).toFloat(), match.captured(2).toFloat(), match.captured(3).toFloat());
    // A default QColor is invalid, which makes ThemeIsDark answer false.
    return {};
}

}  // namespace

// Only the first bg[NORMAL] line in the whole text counts, whatever style block it sits in. A
// trailing comment is cut off and one @name reference is followed. The colour is dark when its HSL
// lightness is below one half.
bool ThemeIsDark(std::string_view gtkrc) {
    const QString text = QString::fromUtf8(gtkrc.data(), static_cast<qsizetype>(gtkrc.size()));
    // MultilineOption makes ^ and $ match at every line, not only at the ends of the whole text.
    static const QRegularExpression background(QStringLiteral(R"(^\s*bg\[NORMAL\]\s*=\s*(.+)$)"),
                                               QRegularExpression::MultilineOption);
    const QRegularExpressionMatch found = background.match(text);
    if (!found.hasMatch()) return false;
    // Everything from the first '#' onward is treated as a comment.
    QString value = found.captured(1).section(QLatin1Char('#'), 0, 0).trimmed();
    // Cutting at '#' would empty a quoted "#rrggbb", so in that case the whole value is kept.
    // ParseColour then stops at the closing quote, which drops any comment after it.
    if (found.captured(1).trimmed().startsWith(QLatin1String("\"#")))
        value = found.captured(1).trimmed();  // a colour's own '#' starts no comment
    if (value.startsWith(QLatin1Char('@'))) {
        // Escaping makes a name containing regex characters match literally.
        const QString name = QRegularExpression::escape(value.mid(1).trimmed());
        const QRegularExpression definition(QStringLiteral(R"(color\[\s*"%1"\s*\]\s*=\s*(.+)$)").arg(name),
                                            QRegularExpression::MultilineOption);
        const QRegularExpressionMatch defined = definition.match(text);
        // An undefined name counts as light.
        if (!defined.hasMatch()) return false;
        value = defined.captured(1);
    }
    const QColor colour = ParseColour(value);
    // HSL lightness is (max+min)/2, so "#404040" gives about 0.25 (dark) and "#dcdcdc" about 0.86
    // (light).
    return colour.isValid() && colour.lightnessF() < 0.5;
}

QPalette DarkPalette() {
    QPalette palette;
    const QColor window(0x45, 0x45, 0x45), base(0x30, 0x30, 0x30), text(0xdd, 0xdd, 0xdd);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x50, 0x50, 0x50));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Light, QColor(0x60, 0x60, 0x60));
    palette.setColor(QPalette::Midlight, QColor(0x55, 0x55, 0x55));
    palette.setColor(QPalette::Mid, QColor(0x3a, 0x3a, 0x3a));
    palette.setColor(QPalette::Dark, QColor(0x2a, 0x2a, 0x2a));
    palette.setColor(QPalette::Shadow, QColor(0x1a, 0x1a, 0x1a));
    palette.setColor(QPalette::Highlight, QColor(0x6f, 0xa4, 0xdc));
    palette.setColor(QPalette::HighlightedText, Qt::black);
    palette.setColor(QPalette::Link, QColor(0x6f, 0xa4, 0xdc));
    // Disabled text is a mid grey, so it stands apart from the 0xdd text of enabled controls.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
    return palette;
}

}  // namespace gimphost
