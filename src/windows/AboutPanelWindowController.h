#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantList>

class NoScrollPageController;
class QWidget;

// The About window: the about page and, one slide further, the licence text chosen on it. Only
// the controller turns pages; swiping over them does nothing. Each showing starts on the about page.
class AboutPanelWindowController : public QObject {
    Q_OBJECT

public:
    static inline const QString AboutPageIdentifier = QStringLiteral("AboutViewController");
    static inline const QString LicensePageIdentifier = QStringLiteral("AboutLicenseViewController");
    static constexpr double navigationDelay = 0.1;

    AboutPanelWindowController();
    ~AboutPanelWindowController() override;
    static AboutPanelWindowController *sharedWindowController();
    // Takes the shared controller and its window down (at quit, while the application exists).
    static void releaseSharedWindowController();

    // Made on first use.
    QWidget *window();
    NoScrollPageController *pageViewController();
    void showWindow();

    // The pages' objects: the about page's identifier, then a licence's URL.
    QVariantList arrangedObjects() const { return m_arrangedObjects; }
    void setArrangedObjects(const QVariantList &objects);
    void navigateForwardToObject(const QVariant &licenseUrl);
    void back();

    // The page controller's delegate: a text is its own identifier, anything else a licence.
    static QString identifierForObject(const QVariant &object);
    // A new page for that identifier, or nullptr.
    QWidget *viewControllerForIdentifier(const QString &identifier);
    void prepareViewController(QWidget *page, const QVariant &object);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void windowDidLoad();

    QPointer<QWidget> m_window;
    QPointer<NoScrollPageController> m_pageViewController;
    QVariantList m_arrangedObjects;
};
