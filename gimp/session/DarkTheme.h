// The tool window follows GIMP's theme: dark when GIMP's is. GIMP 2.10's themes are GTK 2
// resource files (gtkrc); the colour of a window's background there tells dark from light.
#ifndef MORVALEN_GIMP_DARK_THEME_H
#define MORVALEN_GIMP_DARK_THEME_H

#include <QPalette>

#include <string_view>

namespace gimphost {

// Whether the first background colour a theme's gtkrc gives (bg[NORMAL], written as "#rgb",
// "#rrggbb", { r, g, b } or @name of a color["name"] it defines) is dark. False when it gives none.
bool ThemeIsDark(std::string_view gtkrc);

// A palette close to GIMP's dark theme, for the Fusion style.
QPalette DarkPalette();

}  // namespace gimphost

#endif
