#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class CounterView;
class FrameCtrView;
class ListBackgroundView;
class MainListPage;
class MainWindowContentView;
class MainWindowController;
class QComboBox;
class QLineEdit;
class QMenu;
class QToolButton;
class TimelineButton;
class X11WindowVisibility;

// The main window's widgets: a frameless, translucent window drawn by its content view, with
// the mode buttons, the counter band, the search field and the page strip. It shows the state
// of its MainWindowController and reports what the user does to it; it decides nothing itself.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int InitialWidth = 430;
    // Where the window first opens on a screen with `available` room: at its top-right corner.
    static QRect initialFrame(const QRect &available);

    explicit MainWindow(MainWindowController *controller);
    ~MainWindow() override;

    CounterView *counterView() const { return m_counterView; }
    QLineEdit *searchField() const { return m_searchField; }
    QToolButton *modeButton(int tag) const;
    QToolButton *backButton() const { return m_backButton; }
    QToolButton *menuButton() const { return m_menuButton; }
    TimelineButton *timelineButton() const { return m_timelineButton; }
    QComboBox *timelinePopupButton() const { return m_timelinePopup; }
    FrameCtrView *frameCtrView() const { return m_frameCtrView; }
    QWidget *reportPanel() const { return m_reportPanel; }
    QWidget *emptyPage() const { return m_emptyPage; }
    // Whether the rounded shape is cut out by a window mask (no compositor gives alpha).
    bool usesShapeMask() const { return m_shapeMask; }
    // Visible height of the window's screen, else of the screen under the pointer, else of the
    // primary one; 0 only when there is no screen at all.
    double visibleScreenHeight() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Dialogs made on the window are its sheets: watched so they open below the band.
    void childEvent(QChildEvent *event) override;

private:
    void sync();
    void layoutChildren();
    void syncCounterText();
    void reloadTimelines();
    void rebuildGeneralMenu();
    void rebuildFeedbackMenu();
    void beginCounterOptionsSheet();
    void updateShapeMask();
    void showFromController();
    // Tells the controller whether the window is fully covered (or unmapped).
    void reportOcclusion();

    QPointer<MainWindowController> m_controller;
    std::unique_ptr<MainListPage> m_ownListPage;
    MainWindowContentView *m_contentView = nullptr;
    FrameCtrView *m_frameCtrView = nullptr;
    QToolButton *m_modeButtons[3] = {};
    QToolButton *m_backButton = nullptr;
    QToolButton *m_addReportButton = nullptr;
    QToolButton *m_exportReportButton = nullptr;
    QToolButton *m_menuButton = nullptr;
    TimelineButton *m_timelineButton = nullptr;
    QMenu *m_generalMenu = nullptr;
    QMenu *m_feedbackMenu = nullptr;
    QComboBox *m_timelinePopup = nullptr;
    CounterView *m_counterView = nullptr;
    QLineEdit *m_searchField = nullptr;
    QWidget *m_reportPanel = nullptr;
    QPointer<QWidget> m_reportList;
    QWidget *m_stripView = nullptr;
    QWidget *m_emptyPage = nullptr;
    QPointer<QWidget> m_listView;
    X11WindowVisibility *m_visibility = nullptr;
    int m_appliedBackgroundMode = -1;
    bool m_syncing = false;
    bool m_shapeMask = false;
};
