#pragma once

#include <QPixmap>
#include <QString>

// The list's images, drawn as SVG under resources/list/ and rendered at the screen's scale.
namespace ListImages {
// A null pixmap for an unknown or empty name.
QPixmap pixmap(const QString &name, const QSize &size, qreal devicePixelRatio = 1.0);
bool exists(const QString &name);
} // namespace ListImages
