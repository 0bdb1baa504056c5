// The two dark skins of the tool window, as style sheets. "Darkroom" dresses the track bars;
// "Black" the group boxes (and what stands in them), the kernel combo box and the kernel cells.
#ifndef MORVALEN_PANEL_PANEL_STYLE_H
#define MORVALEN_PANEL_PANEL_STYLE_H

#include <QString>

QString DarkroomStyleSheet();
QString BlackStyleSheet();

#endif
