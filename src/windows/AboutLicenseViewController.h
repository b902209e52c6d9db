#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

class AboutPanelWindowController;
class QLabel;
class QTextBrowser;

// A licence page of the About window: the licence's name, its text and a back button.
class AboutLicenseViewController : public QWidget {
    Q_OBJECT

public:
    explicit AboutLicenseViewController(QWidget *parent = nullptr);

    AboutPanelWindowController *aboutPanelWindowController() const { return m_windowController; }
    void setAboutPanelWindowController(AboutPanelWindowController *controller) { m_windowController = controller; }

    QUrl licenseURL() const { return m_licenseURL; }
    // Loads the text (a file or "qrc:" URL); an unreadable file shows an empty text.
    void setLicenseURL(const QUrl &url);
    QString attString() const { return m_attString; }
    // The text file's name without its extension.
    QString licenseName() const { return m_licenseName; }

    // Asks the window controller, a moment later, to go back to the about page.
    void backAction();

private:
    QPointer<AboutPanelWindowController> m_windowController;
    QUrl m_licenseURL;
    QString m_attString;
    QString m_licenseName;
    QLabel *m_nameLabel = nullptr;
    QTextBrowser *m_textView = nullptr;
};
