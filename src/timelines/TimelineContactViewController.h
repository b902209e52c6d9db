#pragma once

#include "platform/desktop/DesktopApplications.h"
#include "timelines/TimelinePane.h"

#include <QUrl>

#include <functional>

class ClientMO;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QToolButton;
class TimelineContactView;

// The Contact pane: the timeline's client from the address book (with the company the person
// works for), its client number and a menu to pick another client, remove it or open the
// address book. Dropping a contact card (a .vcf file) here makes (or updates) the client and
// gives it to the timeline. The address book opens as the desktop's address-book application
// where one is installed, else as the folder of cards the program reads, in the file manager,
// from where a card can be dropped here.
class TimelineContactViewController : public TimelinePane {
    Q_OBJECT

public:
    static constexpr int ContactMenuTag = 101;
    using UrlOpener = std::function<bool(const QUrl &url)>;
    using ApplicationStarter = std::function<bool(const DesktopApplications::Application &application)>;

    explicit TimelineContactViewController(QWidget *parent = nullptr);

    void prepaireForDisplay() override;
    void addClient(ClientMO *client);
    void removeClient();
    void editClientID();
    void controlTextDidEndEditing();
    void showInContacts();
    void editInContacts();
    void menuNeedsUpdate(QMenu *menu);
    void updateClientListMenu(QMenu *menu);
    // Takes the first card of the drop; false (after a beep) when it names no person.
    bool performDrop(const QMimeData *data);

    // The address-book folder goes to the desktop's file opener, an address-book application is
    // started, unless a test installs others; empty ones restore them.
    static void setUrlOpener(UrlOpener opener);
    static void setApplicationStarter(ApplicationStarter starter);

    QMenu *clientListMenu() const { return m_clientListMenu; }
    QMenu *contactMenu() const { return m_contactMenu; }
    QLineEdit *clientIDTextField() const { return m_clientID; }
    QLabel *clientTitleLabel() const { return m_title; }
    QLabel *clientOrganisationLabel() const { return m_organisation; }
    TimelineContactView *dropArea() const { return m_dropArea; }

private:
    void syncClient();
    // Looks for the address-book application off the main thread, then opens it or the folder.
    void openContacts();
    void openContactsWith(const std::optional<DesktopApplications::Application> &application);

    TimelineContactView *m_dropArea = nullptr;
    QLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_organisation = nullptr;
    QLabel *m_titleSub = nullptr;
    QLineEdit *m_clientID = nullptr;
    QToolButton *m_menuButton = nullptr;
    QMenu *m_contactMenu = nullptr;
    QMenu *m_clientListMenu = nullptr;
};
