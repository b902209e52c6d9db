#pragma once

#include <QColor>

class QWidget;

// The text colour of buttons, check boxes and pop-up buttons, as a property views can bind.
// The colour lives in the control's palette, so the title, font and style stay as they are,
// and a disabled control keeps the style's dimmed text.
namespace ControlTextColor {

// The colour set on the control, else the style's standard control text colour.
QColor textColor(const QWidget *control);
// An invalid colour goes back to the standard control text colour.
void setTextColor(QWidget *control, const QColor &color);

} // namespace ControlTextColor
