// The toolkit colour of the panel and the slider: 0x00BBGGRR (red in the lowest byte), or a system
// colour (top byte 0xFF, a palette index below) that resolves through a widget's palette.
#ifndef MORVALEN_CONTROLS_TCOLOR_H
#define MORVALEN_CONTROLS_TCOLOR_H

#include <QColor>
#include <QPalette>

#include <cstdint>

using TColor = uint32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clGreen = 0x008000;  // red 0, green 128, blue 0
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clNone = 0x1FFFFFFF;  // "no colour": the three low bytes are all 255

inline constexpr TColor clSystemColor = 0xFF000000;
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clBtnShadow = clSystemColor | 16;
inline constexpr TColor clBtnText = clSystemColor | 18;
inline constexpr TColor clBtnHighlight = clSystemColor | 20;
inline constexpr TColor cl3DDkShadow = clSystemColor | 21;
inline constexpr TColor cl3DLight = clSystemColor | 22;

inline constexpr bool IsSystemColor(TColor c) { return (c & 0xFF000000u) == clSystemColor; }

// A plain colour from red, green and blue bytes.
inline constexpr TColor RgbColor(uint8_t red, uint8_t green, uint8_t blue) {
    return TColor{red} | (TColor{green} << 8) | (TColor{blue} << 16);
}

// A plain colour from a QColor, alpha dropped.
inline TColor FromQColor(const QColor &c) {
    return RgbColor(static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()), static_cast<uint8_t>(c.blue()));
}

// The colour to paint with: system colours from `palette`, plain ones from their bytes.
inline QColor ToQColor(TColor c, const QPalette &palette = QPalette()) {
    if (IsSystemColor(c)) {
        switch (c) {
            case clWindow: return palette.color(QPalette::Base);
            case clWindowText: return palette.color(QPalette::Text);
            case clHighlight: return palette.color(QPalette::Highlight);
            case clBtnFace: return palette.color(QPalette::Button);
            case clBtnShadow: return palette.color(QPalette::Dark);
            case clBtnText: return palette.color(QPalette::ButtonText);
            case clBtnHighlight: return palette.color(QPalette::Light);
            case cl3DDkShadow: return palette.color(QPalette::Shadow);
            case cl3DLight: return palette.color(QPalette::Midlight);
            default: return palette.color(QPalette::Window);
        }
    }
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

#endif
