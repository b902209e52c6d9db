/*
 * Runs the preferences window, which is built on the first call of window(). A toolbar click or
 * setPreferenceView() ends in changeViewController(), which deletes the old pane, makes the new
 * one by name, installs it as central widget and fits the window to it. Layout requests caught by
 * the event filter lead to the same fitting step. The icon, title and name lists share one index,
 * which each toolbar action also carries as its data.
 */
#include "preferences/PreferencesWindowController.h"

#include "preferences/DefaultsViewController.h"
#include "preferences/PreferencesAdditionsPane.h"
#include "preferences/PreferencesLog.h"
#include "preferences/UpdateViewController.h"
#include "widgets/Animation.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QIcon>
#include <QMainWindow>
#include <QScreen>
#include <QToolBar>

#include <utility>

namespace {
// Parallel to paneTitles() and viewControllerArray(): windowDidLoad() reads all three at the same
// index, so a pane is added at the same position in each.
const QStringList &paneIcons()
{
    static const QStringList icons { u":/app/prefGeneral.svg"_qs, u":/app/prefControl.svg"_qs,
        u":/app/prefAdditions.svg"_qs, u":/app/prefDefaults.svg"_qs, u":/app/prefUpdate.svg"_qs };
    return icons;
}

const QStringList &paneTitles()
{
    // Translated once, at the first call; a translator installed later does not change these
    // titles.
    static const QStringList titles { PreferencesWindowController::tr("General"),
        PreferencesWindowController::tr("Control"), PreferencesWindowController::tr("Additions"),
        PreferencesWindowController::tr("Defaults"), PreferencesWindowController::tr("Update") };
    return titles;
}

constexpr int MinimumPaneWidth = 500;
// Names the resize animation, so that fitWindowToPane() can stop the one it started earlier.
const QString kResizeKey = QStringLiteral("paneResize");
} // namespace

PreferencesWindowController::PreferencesWindowController(QObject *parent)
    : QObject(parent)
{
    // Registers the icons under :/app explicitly, because resources linked in from a static
    // library are not registered by themselves.
    Q_INIT_RESOURCE(app);
}

PreferencesWindowController::~PreferencesWindowController()
{
    // The window has no parent to delete it. The pointer is null if the window was never loaded,
    // and then this does nothing.
    delete m_window;
}

namespace {
// Made on first use; the shell releases it while the application object still exists.
PreferencesWindowController *s_sharedPreferences = nullptr;
} // namespace

PreferencesWindowController *PreferencesWindowController::sharedWindowController()
{
    if (!s_sharedPreferences)
        s_sharedPreferences = new PreferencesWindowController;
    return s_sharedPreferences;
}

void PreferencesWindowController::releaseSharedWindowController()
{
    // The pointer is cleared as well, so a second release deletes null and a later
    // sharedWindowController() makes a new controller.
    delete std::exchange(s_sharedPreferences, nullptr);
}

QStringList PreferencesWindowController::viewControllerArray()
{
    static const QStringList names { u"GeneralViewController"_qs, u"ControlViewController"_qs,
        u"AdditionViewController"_qs, u"DefaultsViewController"_qs, u"UpdateViewController"_qs };
    return names;
}

QMainWindow *PreferencesWindowController::window()
{
    if (!m_window)
        windowDidLoad();
    return m_window;
}

void PreferencesWindowController::windowDidLoad()
{
    // Set before anything else, because changeViewController() below calls window() again and
    // would otherwise load a second time.
    m_window = new QMainWindow;
    m_window->setObjectName(u"PreferencesWindow"_qs);
    m_window->setWindowTitle(tr("Vorlo Preferences"));
    // Closing this window does not count towards quitting when the last window closes.
    m_window->setAttribute(Qt::WA_QuitOnClose, false);
    // Closed on the quit request, so that an open window never holds the quit up.
    qApp->installEventFilter(this);
    // A pane whose content asks for another size lets the window know through its layout.
    m_window->installEventFilter(this);

    m_toolbar = new QToolBar(m_window);
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setIconSize(QSize(32, 32));
    // The toolbar is the way to switch panes, so the menu entry that could hide it is taken away,
    // and the window's context menu with it.
    m_toolbar->toggleViewAction()->setVisible(false);
    m_window->setContextMenuPolicy(Qt::NoContextMenu);
    m_window->addToolBar(m_toolbar);

    // The leading item is a margin, not a pane: pane i is toolbar item i + 1.
    auto *margin = new QWidget(m_toolbar);
    margin->setFixedWidth(8);
    m_toolbar->addWidget(margin)->setObjectName(u"margin"_qs);
    m_paneActions = new QActionGroup(m_toolbar);
    m_paneActions->setExclusive(true);
    const QStringList names = viewControllerArray();
    for (int index = 0; index < names.size(); ++index) {
        QAction *action = m_toolbar->addAction(QIcon(paneIcons().at(index)), paneTitles().at(index));
        action->setObjectName(names.at(index));
        // changePreferenceView() and selectedPaneIndex() read the pane index back from here, so
        // neither has to allow for the margin item.
        action->setData(index);
        action->setCheckable(true);
        m_paneActions->addAction(action);
        // triggered comes from a user's click and not from setChecked(), so code that checks an
        // item must also call changeViewController() itself, as the end of this method and
        // setPreferenceView() do.
        connect(action, &QAction::triggered, this, [this, action] { changePreferenceView(action); });
    }
    m_paneActions->actions().constFirst()->setChecked(true);
    changeViewController(int(PreferencesPaneIndex::General));
}

void PreferencesWindowController::showWindow()
{
    QMainWindow *shown = window();
    shown->show();
    shown->raise();
    shown->activateWindow();
}

void PreferencesWindowController::setPreferenceView(int index)
{
    // Loads the toolbar read on the next line; on a first call this briefly makes the General
    // pane.
    window();
    const QList<QAction *> actions = m_toolbar->actions();
    // With five panes the toolbar has six items: index 4 checks item 5, while -1 and 5 check
    // nothing and the earlier item stays selected.
    if (index >= 0 && index + 1 < actions.size())
        actions.at(index + 1)->setChecked(true);
    changeViewController(index);
}

void PreferencesWindowController::changePreferenceView(QAction *sender)
{
    if (sender)
        changeViewController(sender->data().toInt());
}

void PreferencesWindowController::changeViewController(int index)
{
    QMainWindow *shown = window();
    Q_EMIT viewControllerAboutToChange();
    // Listeners of the signal above still find the old pane alive. Deleting it clears the guarded
    // pointer, so an invalid index leaves it null and viewControllerChanged is not sent.
    delete m_currentViewController;
    const QStringList names = viewControllerArray();
    QWidget *pane = index >= 0 && index < names.size() ? makeViewController(names.at(index), shown) : nullptr;
    if (!pane) {
        qCWarning(lcPreferences) << "no preferences pane" << index;
        return;
    }
    // Must come before placeViewController(), whose fitting step measures m_currentViewController.
    m_currentViewController = pane;
    placeViewController(pane);
    shown->setWindowTitle(pane->windowTitle());
    Q_EMIT viewControllerChanged(pane);
}

// Maps the names in viewControllerArray() to classes. A name added there without a branch here
// gives null, which the caller logs as a missing pane.
QWidget *PreferencesWindowController::makeViewController(const QString &className, QWidget *parent)
{
    if (className == u"GeneralViewController")
        return new GeneralViewController(m_generalServices, parent);
    if (className == u"ControlViewController")
        return new PreferencesControlPane(m_editorFactory, parent);
    if (className == u"AdditionViewController")
        return new PreferencesAdditionsPane(parent);
    if (className == u"DefaultsViewController")
        return new DefaultsViewController(m_currencyController, parent);
    if (className == u"UpdateViewController")
        return new UpdateViewController(parent);
    return nullptr;
}

void PreferencesWindowController::placeViewController(QWidget *pane)
{
    // fittedSize() takes this minimum into account, so no pane makes the window narrower than 500
    // pixels.
    pane->setMinimumWidth(MinimumPaneWidth);
    m_window->setCentralWidget(pane);
    pane->show();
    fitWindowToPane();
}

QSize PreferencesWindowController::fittedSize() const
{
    QWidget *pane = m_currentViewController;
    const QSize toolbar = m_toolbar->sizeHint();
    const QSize least = pane->minimumSizeHint().expandedTo(pane->minimumSize());
    QSize wanted = pane->sizeHint().expandedTo(least);
    if (const QScreen *screen = m_window->screen()) {
        // The frame a window manager adds is known once the window is shown.
        const QSize frame = m_window->isVisible() ? m_window->frameGeometry().size() - m_window->size() : QSize();
        const QSize room = screen->availableGeometry().size() - frame - QSize(0, toolbar.height());
        // The screen limit is applied first and the pane's minimum last, so the minimum wins on a
        // small screen. For a shown window with a free area of 1280x800, a 30 pixel high frame and
        // a 60 pixel toolbar, a pane asking for 520x900 gets 520x710, which makes the window 770
        // high.
        wanted = wanted.boundedTo(room).expandedTo(least);
    }
    return QSize(qMax(wanted.width(), toolbar.width()), toolbar.height() + wanted.height());
}

void PreferencesWindowController::fitWindowToPane()
{
    // There is no pane to measure while one is being replaced or after an invalid index.
    if (!m_currentViewController)
        return;
    const QSize to = fittedSize();
    // Layout requests that leave the wanted size alone end here, so they do not restart a resize
    // already heading for it.
    if (to == m_fittedSize)
        return;
    m_fittedSize = to;
    // The window keeps its top-left corner: only the bottom and right edges move, unless the
    // bottom edge would leave the screen, where the window rises as far as it must.
    const QPoint from = m_window->pos();
    QPoint at = from;
    if (const QScreen *screen = m_window->screen()) {
        const QRect room = screen->availableGeometry();
        const int frame = m_window->frameGeometry().height() - m_window->height();
        // QRect::bottom() is the last row inside, hence the + 1. With y 300, a frame of 30, a new
        // height of 600 and a free area of rows 0 to 799, the overhang is 130 and the window rises
        // to y 170.
        const int overhang = at.y() + frame + to.height() - (room.bottom() + 1);
        if (overhang > 0)
            at.setY(std::max(room.top(), at.y() - overhang));
    }
    const QSize fromSize = m_window->size();
    QPointer<QMainWindow> window = m_window;
    // Sets the state at fraction t of the way: from width 500 to 620, t = 0.5 gives 560. The start
    // values are captured by copy because the animation calls this after the method has returned.
    // The fixed size also keeps the user from resizing the window.
    auto place = [window, from, at, fromSize, to](double t) {
        window->setFixedSize(QSize(fromSize.width() + qRound((to.width() - fromSize.width()) * t),
            fromSize.height() + qRound((to.height() - fromSize.height()) * t)));
        window->move(from + (at - from) * t);
    };
    // A hidden window, or one already in place, goes straight to the end state; an earlier resize
    // is stopped first so that it cannot move the window away again.
    if (!m_window->isVisible() || (fromSize == to && from == at)) {
        Animation::stop(m_window, kResizeKey);
        place(1.0);
        return;
    }
    Animation::animateValue(
        m_window, kResizeKey, 0.0, 1.0, Animation::defaultDuration, Easing::EaseInEaseOut,
        [place](const QVariant &value) { place(value.toDouble()); }, {}, m_window);
}

// Reports the checked toolbar item, not the pane on show: after setPreferenceView() with an
// invalid index it still gives the earlier item. Before the window is loaded it is -1.
int PreferencesWindowController::selectedPaneIndex() const
{
    if (!m_paneActions || !m_paneActions->checkedAction())
        return -1;
    return m_paneActions->checkedAction()->data().toInt();
}

QStringList PreferencesWindowController::toolbarSelectableItemIdentifiers() const
{
    // Starts with "margin", followed by the pane names in toolbar order; empty before the window
    // is loaded.
    QStringList identifiers;
    if (m_toolbar) {
        for (const QAction *action : m_toolbar->actions())
            identifiers << action->objectName();
    }
    return identifiers;
}

bool PreferencesWindowController::eventFilter(QObject *watched, QEvent *event)
{
    // The event's type first: the window's own events include those of its destruction, when it is
    // no longer a QMainWindow that the pointer may be read as.
    if (event->type() == QEvent::Quit && watched == qApp && m_window)
        m_window->close();
    else if (event->type() == QEvent::LayoutRequest && watched == m_window)
        fitWindowToPane();
    // The events are only observed: the base class returns false, so they still reach their
    // targets.
    return QObject::eventFilter(watched, event);
}
