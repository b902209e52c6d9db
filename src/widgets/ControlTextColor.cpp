/*
 * Reads and writes a control's text colour through its palette, falling back to the application's
 * palette for that kind of control.
 */
#include "widgets/ControlTextColor.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace ControlTextColor {

QColor textColor(const QWidget *control)
{
    return control->palette().color(QPalette::Active, QPalette::ButtonText);
}

void setTextColor(QWidget *control, const QColor &color)
{
    const QPalette standard = QApplication::palette(control);
    QPalette palette = control->palette();
    // Buttons write their titles in ButtonText, check boxes and radio buttons in WindowText.
    for (const QPalette::ColorRole role : { QPalette::ButtonText, QPalette::WindowText }) {
        // The Disabled group is left out, so a disabled control keeps its dimmed text.
        for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
            palette.setColor(group, role, color.isValid() ? color : standard.color(group, role));
        }
    }
    control->setPalette(palette);
}

} // namespace ControlTextColor
