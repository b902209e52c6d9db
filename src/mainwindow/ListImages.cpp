/*
 * Turns image names into SVG resource paths and renders them to pixmaps. The results stay in a
 * cache that is not emptied here, so a given name, size and scale is rendered once.
 */
#include "mainwindow/ListImages.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

// The resources live in the static library; referring to them keeps the linker from dropping them.
static void initResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(vorlo);
        return true;
    }();
    Q_UNUSED(done)
}

namespace {
QString pathFor(const QString &name)
{
    return QStringLiteral(":/list/") + name + QStringLiteral(".svg");
}
} // namespace

namespace ListImages {

bool exists(const QString &name)
{
    initResources();
    return !name.isEmpty() && QFile::exists(pathFor(name));
}

QPixmap pixmap(const QString &name, const QSize &size, qreal devicePixelRatio)
{
    static QHash<QString, QPixmap> cache;
    if (!exists(name) || size.isEmpty())
        return {};
    // The scale is part of the key, so screens of different density do not share a pixmap:
    // infoIcon at 18 by 18 and ratio 2 is stored as "infoIcon@18x18@2" and holds 36 by 36 device
    // pixels.
    const QString key = name + QLatin1Char('@') + QString::number(size.width()) + QLatin1Char('x')
        + QString::number(size.height()) + QLatin1Char('@') + QString::number(devicePixelRatio);
    const auto found = cache.constFind(key);
    if (found != cache.cend())
        return found.value();
    QSvgRenderer renderer(pathFor(name));
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is changed and stored.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    pixmap.setDevicePixelRatio(devicePixelRatio);
    cache.insert(key, pixmap);
    return pixmap;
}

} // namespace ListImages
