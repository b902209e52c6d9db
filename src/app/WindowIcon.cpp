#include "app/WindowIcon.h"

#include "platform/Scheduler.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPixmap>
#include <QWindow>

namespace {
const QString SetIconOperation = QStringLiteral("setWindowIcon");
}

WindowIcon::WindowIcon(QObject *parent)
    : QObject(parent)
{
    if (QCoreApplication *app = QCoreApplication::instance()) {
        app->installEventFilter(this);
        m_watching = true;
    }
}

WindowIcon::~WindowIcon()
{
    if (m_watching && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

QIcon WindowIcon::load()
{
    QIcon source = QIcon::fromTheme(ThemeName);
    if (source.isNull())
        source = QIcon(BuiltInPath);
    return atWindowSizes(source);
}

QIcon WindowIcon::atWindowSizes(const QIcon &source)
{
    // The platform sends every size an icon has to the window manager with each window: a theme
    // icon would bring all it installs, up to 512 pixels.
    QIcon icon;
    for (const int size : Sizes) {
        const QPixmap pixmap = source.pixmap(QSize(size, size), 1.0);
        if (!pixmap.isNull())
            icon.addPixmap(pixmap);
    }
    return icon;
}

bool WindowIcon::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Expose && m_watching) {
        auto *window = qobject_cast<QWindow *>(watched);
        if (window && window->isExposed()) {
            m_watching = false;
            QCoreApplication::instance()->removeEventFilter(this);
            // After this exposure has been painted.
            Scheduler::shared()->arm(this, SetIconOperation, {}, 0, [] { QGuiApplication::setWindowIcon(load()); });
        }
    }
    return QObject::eventFilter(watched, event);
}
