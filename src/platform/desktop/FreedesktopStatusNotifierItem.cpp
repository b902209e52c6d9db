/*
 * Shows the program's status in the panel as a status-notifier item on the session bus. The
 * constructor publishes the item and its menu, takes a bus name and follows the watcher service,
 * with which the item must register each time that service appears. Setters store new state and
 * signal the panel, which reads it back through the adaptor's properties; clicks come in as calls
 * on the adaptor and go out later as the item's signals. Whether a watcher is there to show the
 * item is tracked separately and announced on change.
 */
#include "platform/desktop/FreedesktopStatusNotifierItem.h"

#include "platform/desktop/DBusMenuExporter.h"
#include "platform/desktop/DesktopLog.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QtEndian>

namespace {
// Only ever goes up, so each item in the process gets its own service name: process 4242 takes
// "org.kde.StatusNotifierItem-4242-1" and then "org.kde.StatusNotifierItem-4242-2".
int s_instances = 0;
}

// The item's side of the bus: org.kde.StatusNotifierItem with the AppIndicator label.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ empty)
    Q_PROPERTY(QString IconName READ empty)
    Q_PROPERTY(QList<StatusNotifierPixmap> IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ empty)
    Q_PROPERTY(QList<StatusNotifierPixmap> OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ empty)
    Q_PROPERTY(QList<StatusNotifierPixmap> AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ empty)
    Q_PROPERTY(StatusNotifierToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(QString XAyatanaLabel READ label)
    Q_PROPERTY(QString XAyatanaLabelGuide READ labelGuide)
    Q_PROPERTY(uint XAyatanaOrderingIndex READ orderingIndex)

public:
    explicit StatusNotifierItemAdaptor(FreedesktopStatusNotifierItem *item)
        : QDBusAbstractAdaptor(item)
        , m_item(item)
    {
        // The item emits the adaptor's signals itself; none are relayed from it.
        setAutoRelaySignals(false);
    }

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QCoreApplication::applicationName(); }
    QString title() const { return QGuiApplication::applicationDisplayName(); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    // Shared by the properties that stay blank: the icon is sent as pixels, not as a theme name.
    QString empty() const { return {}; }
    StatusNotifierPixmapList iconPixmap() const { return m_item->m_pixmaps; }
    StatusNotifierPixmapList noPixmaps() const { return {}; }
    // The first two fields stay empty, so the tool tip has just a title and a text.
    StatusNotifierToolTip toolTip() const { return { {}, {}, m_item->m_toolTipTitle, m_item->m_toolTipText }; }
    bool itemIsMenu() const { return m_item->m_itemIsMenu; }
    // Must be the path the constructor gives to DBusMenuExporter, or the panel would look for the
    // menu in the wrong place.
    QDBusObjectPath menu() const { return QDBusObjectPath(StatusNotifier::MenuPath); }
    QString label() const { return m_item->m_label; }
    QString labelGuide() const { return m_item->m_labelGuide; }
    uint orderingIndex() const { return 0; }

public Q_SLOTS:
    // The panel waits for the answer, and what a click opens may run an event loop: the program
    // hears of the click after the answer.
    void Activate(int x, int y)
    {
        // The item is the context of the queued call, so a click still waiting when the item is
        // destroyed is dropped.
        QMetaObject::invokeMethod(
            m_item, [item = m_item, x, y] { Q_EMIT item->activated(QPoint(x, y)); }, Qt::QueuedConnection);
    }
    void ContextMenu(int x, int y)
    {
        QMetaObject::invokeMethod(
            m_item, [item = m_item, x, y] { Q_EMIT item->contextMenuRequested(QPoint(x, y)); }, Qt::QueuedConnection);
    }
    // Accepted without effect, so the panel gets a normal answer instead of an unknown-method
    // error.
    void SecondaryActivate(int, int) { }
    void Scroll(int, const QString &) { }

Q_SIGNALS:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString &status);
    // Carries the new values itself, while NewIcon and NewToolTip only tell the panel to read the
    // properties again.
    void XAyatanaNewLabel(const QString &label, const QString &guide);

private:
    // Also the parent, so it outlives the adaptor.
    FreedesktopStatusNotifierItem *m_item;
};

FreedesktopStatusNotifierItem::FreedesktopStatusNotifierItem(const QDBusConnection &sessionBus, QObject *parent)
    : StatusNotifierItem(parent)
    , m_bus(sessionBus)
    , m_serviceName(
          QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(QCoreApplication::applicationPid()).arg(++s_instances))
{
    StatusNotifier::registerTypes();
    m_adaptor = new StatusNotifierItemAdaptor(this);
    // Adaptor and menu are created even without a bus, because the setters use them without
    // checking.
    m_menu = new DBusMenuExporter(m_bus, StatusNotifier::MenuPath, this);
    connect(m_menu, &DBusMenuExporter::aboutToShow, this, &StatusNotifierItem::menuAboutToShow);
    connect(m_menu, &DBusMenuExporter::opened, this, &StatusNotifierItem::menuOpened);
    connect(m_menu, &DBusMenuExporter::closed, this, &StatusNotifierItem::menuClosed);
    if (!m_bus.isConnected()) {
        qCDebug(lcDesktop) << "no session bus: no status-notifier item";
        return;
    }
    // The object comes first and the name second, so whoever sees the name on the bus already
    // finds the item behind it.
    if (!m_bus.registerObject(StatusNotifier::ItemPath, this, QDBusConnection::ExportAdaptors)
        || !m_bus.registerService(m_serviceName)) {
        qCWarning(lcDesktop) << "the status-notifier item could not be published:" << m_bus.lastError().message();
        // The object may have been registered and only the name refused; it must not stay on the
        // bus alone. m_published stays false, so the destructor leaves both untouched.
        m_bus.unregisterObject(StatusNotifier::ItemPath);
        return;
    }
    m_published = true;
    m_watcherWatcher = new QDBusServiceWatcher(
        StatusNotifier::WatcherService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcherWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString &, const QString &, const QString &newOwner) {
            if (newOwner.isEmpty()) {
                // Makes the reply to any registration still under way out of date, so that it
                // cannot change the availability afterwards.
                ++m_registration;
                qCInfo(lcDesktop) << "the status-notifier watcher is gone";
                setAvailable(false);
                return;
            }
            // A panel that starts or restarts knows nothing of the item yet.
            setAvailable(true);
            // The item already counts as available while the watcher is being asked;
            // registerWithWatcher() takes that back if the watcher refuses.
            registerWithWatcher();
        });
    // Asked of the bus itself, which answers at once: the program decides at launch where its
    // status shows.
    if (m_bus.interface()->isServiceRegistered(StatusNotifier::WatcherService)) {
        // Set directly, since no one can be connected to availableChanged() while the constructor
        // runs. The creator asks for the state instead.
        m_available = true;
        registerWithWatcher();
    }
}

FreedesktopStatusNotifierItem::~FreedesktopStatusNotifierItem()
{
    if (!m_published)
        return;
    // The menu is a child object and withdraws its own path when it is deleted after this.
    m_bus.unregisterService(m_serviceName);
    m_bus.unregisterObject(StatusNotifier::ItemPath);
}

void FreedesktopStatusNotifierItem::registerWithWatcher()
{
    // Numbers each attempt so that only the latest reply counts. If the watcher restarts while
    // attempt 1 is pending, its loss raises the number to 2 and the new attempt is 3, so a late
    // error for 1 is ignored.
    const quint64 registration = ++m_registration;
    QDBusMessage call = QDBusMessage::createMethodCall(StatusNotifier::WatcherService, StatusNotifier::WatcherPath,
        StatusNotifier::WatcherInterface, QStringLiteral("RegisterStatusNotifierItem"));
    call.setArguments({ m_serviceName });
    // The call does not block. The item is the parent, so a pending watcher is deleted with it and
    // its lambda never runs on a dead item.
    auto *pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, registration](QDBusPendingCallWatcher *watcher) {
        watcher->deleteLater();
        if (registration != m_registration)
            return;
        const QDBusPendingReply<> reply = *watcher;
        if (reply.isError()) {
            qCWarning(lcDesktop) << "the status-notifier watcher did not take the item:" << reply.error().message();
            setAvailable(false);
            return;
        }
        qCInfo(lcDesktop) << "the status-notifier item is registered as" << m_serviceName;
        setAvailable(true);
    });
}

void FreedesktopStatusNotifierItem::setAvailable(bool available)
{
    // Repeated reports of the same state are dropped, so listeners hear only of real changes, for
    // instance when a successful registration confirms what was already assumed.
    if (available == m_available)
        return;
    m_available = available;
    Q_EMIT availableChanged(available);
}

// Turns an image into rows of four-byte pixels in the order alpha, red, green, blue, without
// padding between rows. Converting to ARGB32 first gives one 32-bit number per pixel, with colours
// not multiplied by alpha.
StatusNotifierPixmap FreedesktopStatusNotifierItem::pixmapOf(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    StatusNotifierPixmap pixmap { argb.width(), argb.height(), {} };
    // Widened before multiplying so that the product is not computed as an int. A 22 by 22 image
    // takes 22 * 22 * 4 = 1936 bytes.
    pixmap.argb.resize(qsizetype(argb.width()) * argb.height() * 4);
    auto *out = reinterpret_cast<uchar *>(pixmap.argb.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const quint32 *>(argb.constScanLine(y));
        // Writes the highest byte first whatever the machine's byte order: 0x80FF0000, a
        // half-transparent red, becomes the bytes 80 FF 00 00. The output pointer runs on from row
        // to row.
        for (int x = 0; x < argb.width(); ++x, out += 4)
            qToBigEndian<quint32>(line[x], out);
    }
    return pixmap;
}

void FreedesktopStatusNotifierItem::setIcon(const QIcon &icon)
{
    StatusNotifierPixmapList pixmaps;
    for (int size : pixmapSizes()) {
        // The ratio of 1.0 asks for real pixels, so a high-density screen does not enlarge the
        // image. An icon with nothing to draw gives a null image, which is skipped.
        const QImage image = icon.pixmap(QSize(size, size), 1.0).toImage();
        if (!image.isNull())
            pixmaps.append(pixmapOf(image));
    }
    // The sizes are compared first because std::equal is given no end for the second list and
    // would read past a shorter one.
    const bool same = pixmaps.size() == m_pixmaps.size()
        && std::equal(pixmaps.cbegin(), pixmaps.cend(), m_pixmaps.cbegin(),
            [](const StatusNotifierPixmap &a, const StatusNotifierPixmap &b) {
                return a.width == b.width && a.height == b.height && a.argb == b.argb;
            });
    // Setting an icon that renders to the same pixels sends nothing, so callers may set it freely
    // without making the panel redraw.
    if (same)
        return;
    m_pixmaps = pixmaps;
    Q_EMIT m_adaptor->NewIcon();
}

void FreedesktopStatusNotifierItem::setToolTip(const QString &title, const QString &text)
{
    if (title == m_toolTipTitle && text == m_toolTipText)
        return;
    m_toolTipTitle = title;
    m_toolTipText = text;
    // Emitted after both fields are stored, since the panel answers the signal by reading them.
    Q_EMIT m_adaptor->NewToolTip();
}

void FreedesktopStatusNotifierItem::setLabel(const QString &label, const QString &guide)
{
    // A change of the guide alone is announced too, as the signal carries both.
    if (label == m_label && guide == m_labelGuide)
        return;
    m_label = label;
    m_labelGuide = guide;
    Q_EMIT m_adaptor->XAyatanaNewLabel(m_label, m_labelGuide);
}

void FreedesktopStatusNotifierItem::setMenuActions(const QList<QAction *> &actions)
{
    // The actions stay the caller's. The exporter ignores an unchanged list and announces a new
    // layout for any other.
    m_menu->setActions(actions);
}

void FreedesktopStatusNotifierItem::setItemIsMenu(bool isMenu)
{
    // Panels read it when they show the item; there is no signal for it.
    m_itemIsMenu = isMenu;
}

#include "FreedesktopStatusNotifierItem.moc"
