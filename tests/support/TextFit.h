#pragma once

#include <QStringList>

class QWidget;

// Where a window shown at its own size cuts a text: a label narrower (or, wrapped, lower) than
// its text needs, a button or check box narrower than its text and indicator, a pop-up button
// narrower than its chosen item. Only what is shown is looked at; fields that scroll their
// text are left out. Each finding reads "QCheckBox 'text': needs 312, has 290".
namespace TextFit {
QStringList cutTexts(const QWidget *top);
}
