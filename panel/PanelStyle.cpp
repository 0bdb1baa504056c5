/*
 * Builds the tool window's two dark Qt style sheets, one per function, as literals fixed at
 * compile time. Each call returns a new QString, and selectors name widget classes, so a sheet
 * styles only widgets of those classes below where it is applied.
 */
#include "PanelStyle.h"

// Styles the TTrackBar frame, the horizontal QSlider inside it (groove, filled part, handle and
// its hover and disabled states) and tool buttons.
QString DarkroomStyleSheet() {
    // The handle's margin of -6px top and bottom makes it stand out 6px above and below the
    // groove, which is 4px plus a 1px border on each side.
    return QStringLiteral(
        "TTrackBar { background-color: #34302b; color: #e4ddd2; border-radius: 2px; }"
        "QSlider { background: transparent; }"
        "QSlider::groove:horizontal { height: 4px; background: #1b1916; border: 1px solid #625a50;"
        "  border-radius: 2px; margin: 0 1px; }"
        "QSlider::sub-page:horizontal { background: #9c7a46; border: 1px solid #625a50; border-radius: 2px; }"
        "QSlider::handle:horizontal { width: 9px; margin: -6px 0; background: #cbbca4;"
        "  border: 1px solid #1b1916; border-radius: 2px; }"
        "QSlider::handle:horizontal:hover { background: #e8d9bf; }"
        "QSlider::handle:horizontal:disabled { background: #6d665c; }"
        "QToolButton { background-color: #46413a; border: 1px solid #625a50; border-radius: 2px; }"
        "QToolButton:pressed { background-color: #2a2723; }");
}

// Spin edits keep the platform look (with their arrows) even inside a black group box.
QString BlackStyleSheet() {
    // The group box title sits inside the box's 16px top padding, 2px down from its top. A radio
    // indicator of 10px with a 1px border is 12px across, so its 6px radius rounds it into a
    // circle.
    return QStringLiteral(
        "QGroupBox { background-color: #1c1c1c; color: #f2f2f2; border: 1px solid #4a4a4a; border-radius: 3px;"
        "  margin-top: 0px; padding-top: 16px; }"
        "QGroupBox::title { subcontrol-origin: padding; subcontrol-position: top left; left: 6px; top: 2px;"
        "  padding: 0 3px; color: #f2f2f2; }"
        "QGroupBox:disabled, QGroupBox::title:disabled { color: #7a7a7a; }"
        "QLabel, QCheckBox, QRadioButton { color: #f2f2f2; background: transparent; }"
        "QLabel:disabled, QCheckBox:disabled, QRadioButton:disabled { color: #7a7a7a; }"
        // A checked box is left to the platform style, which draws a tick in the text colour:
        // a filled square alone is hard to tell from an empty one.
        "QCheckBox::indicator, QListWidget::indicator { width: 12px; height: 12px; }"
        "QCheckBox::indicator:unchecked, QRadioButton::indicator, QListWidget::indicator:unchecked {"
        "  border: 1px solid #a0a0a0; background-color: #0e0e0e; }"
        "QRadioButton::indicator { width: 10px; height: 10px; border-radius: 6px; }"
        "QRadioButton::indicator:checked { background-color: #5aa0e6; border: 1px solid #d8e8f8; }"
        "QListWidget { background-color: #0e0e0e; color: #f2f2f2; border: 1px solid #4a4a4a;"
        "  selection-background-color: #3d6fa8; selection-color: #ffffff; }"
        "QComboBox, QLineEdit { background-color: #0e0e0e; color: #f2f2f2; border: 1px solid #5a5a5a;"
        "  border-radius: 2px; padding: 1px 3px; selection-background-color: #3d6fa8; }"
        "QComboBox:disabled, QLineEdit:disabled { color: #7a7a7a; background-color: #262626; }"
        "QComboBox QAbstractItemView { background-color: #0e0e0e; color: #f2f2f2; selection-background-color: #3d6fa8; }");
}
