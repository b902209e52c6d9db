#pragma once

#include "preferences/GeneralViewController.h"
#include "preferences/PreferencesControlPane.h"
#include "services/CurrencyController.h"

#include <QActionGroup>
#include <QMainWindow>
#include <QToolBar>

#include <QObject>
#include <QPointer>
#include <QStringList>

class QAction;

// The index of a preferences pane, in toolbar order.
enum class PreferencesPaneIndex { General = 0, Control = 1, Additions = 2, Defaults = 3, Update = 4 };

// The preferences window: a toolbar with one item per pane and the pane on show below it. Panes
// are made afresh on every switch and released on the next; the window keeps the last pane
// until another is chosen. The window takes the size its pane asks for, within the screen, at
// each switch and whenever the pane's own content changes what it asks for (another source's
// settings, rows that arrive), keeping its top edge where it is.
class PreferencesWindowController : public QObject {
    Q_OBJECT

public:
    explicit PreferencesWindowController(QObject *parent = nullptr);
    ~PreferencesWindowController() override;

    // Made on first use and kept for the life of the process.
    static PreferencesWindowController *sharedWindowController();
    // Takes the shared controller and its window down (at quit, while the application exists).
    static void releaseSharedWindowController();
    // The panes' class names, in PreferencesPaneIndex order.
    static QStringList viewControllerArray();

    // Loaded on first use, showing the General pane.
    QMainWindow *window();
    bool isWindowLoaded() const { return m_window != nullptr; }
    void showWindow();

    // Selects toolbar item index + 1 and shows that pane; loads the window first when needed.
    void setPreferenceView(int index);
    // The toolbar action: the pane whose index is the sender's tag.
    void changePreferenceView(QAction *sender);
    // Shows pane `index`; an index outside the table leaves the window without a pane.
    void changeViewController(int index);

    QWidget *currentViewController() const { return m_currentViewController; }
    QWidget *viewController() const { return m_currentViewController; }
    // The pane index of the selected toolbar item, or -1.
    int selectedPaneIndex() const;
    QToolBar *toolbar() const { return m_toolbar; }
    QStringList toolbarSelectableItemIdentifiers() const;

    // Collaborators handed to the panes made after the call.
    void setGeneralServices(const GeneralViewController::Services &services) { m_generalServices = services; }
    void setShortcutEditorFactory(const PreferencesControlPane::EditorFactory &factory) { m_editorFactory = factory; }
    // nullptr: the shared currency controller.
    void setCurrencyController(CurrencyController *controller) { m_currencyController = controller; }

Q_SIGNALS:
    // Around every pane switch, in this order.
    void viewControllerAboutToChange();
    void viewControllerChanged(QWidget *viewController);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void windowDidLoad();
    QWidget *makeViewController(const QString &className, QWidget *parent);
    void placeViewController(QWidget *pane);
    // The window's size for the pane on show: what the pane asks for below the toolbar, no
    // larger than the screen's free area, no smaller than the pane needs.
    QSize fittedSize() const;
    void fitWindowToPane();

    QPointer<QMainWindow> m_window;
    QPointer<QToolBar> m_toolbar;
    QPointer<QActionGroup> m_paneActions;
    QPointer<QWidget> m_currentViewController;
    // The size the window was last fitted to (or is moving to).
    QSize m_fittedSize;
    GeneralViewController::Services m_generalServices;
    PreferencesControlPane::EditorFactory m_editorFactory;
    QPointer<CurrencyController> m_currencyController;
};
