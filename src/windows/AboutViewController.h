#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

class AboutPanelWindowController;
class QLabel;
class QPushButton;

// The about page: the application's picture, name and version, and one button per licence text.
class AboutViewController : public QWidget {
    Q_OBJECT

public:
    explicit AboutViewController(QWidget *parent = nullptr);

    AboutPanelWindowController *aboutPanelWindowController() const { return m_windowController; }
    void setAboutPanelWindowController(AboutPanelWindowController *controller) { m_windowController = controller; }
    QLabel *versionTextField() const { return m_versionTextField; }
    QList<QPushButton *> licenseButtons() const { return m_licenseButtons; }

    // "Version <short> (<build>) ", as the version field shows it.
    static QString versionText(const QString &shortVersion, const QString &build);
    // The licence texts that come with the program, by component name.
    static QList<std::pair<QString, QUrl>> licenseURLs();
    // Asks the window controller, a moment later, to show that licence.
    void showLicense(const QUrl &url);

private:
    QPointer<AboutPanelWindowController> m_windowController;
    QLabel *m_versionTextField = nullptr;
    QList<QPushButton *> m_licenseButtons;
};
