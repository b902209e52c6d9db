#pragma once

#include <QStringList>

class QWidget;

// Which controls and texts of a window shown at its own size a user cannot reach: one that lies
// past the edge of the window or of a box it sits in, where no scroll area it lies in can scroll
// that far. A control inside a scroll area is in reach when the area's own view lies within the
// window and its scroll range brings the control wholly into that view. Each finding reads
// "QCheckBox 'Home': 362..386 of 0..304".
namespace WindowReach {
QStringList outOfReach(const QWidget *top);
}
