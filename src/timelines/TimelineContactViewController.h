#pragma once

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

// The Contact pane: the timeline's client from the address book, its client number and a menu
// to pick another client, remove it or open the person in the contacts application. Dropping
// a contact card here makes (or updates) the client and gives it to the timeline.
class TimelineContactViewController : public TimelinePane {
    Q_OBJECT

public:
    static constexpr int ContactMenuTag = 101;
    using UrlOpener = std::function<bool(const QUrl &url)>;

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

    // "addressbook:<identifier>", the identifier percent-encoded, with "?edit" for editing.
    static QUrl contactsUrl(const QString &addressbookIdentifier, bool edit);
    // Through the desktop's URL handler unless a test installs another; an empty one restores it.
    static void setUrlOpener(UrlOpener opener);

    QMenu *clientListMenu() const { return m_clientListMenu; }
    QMenu *contactMenu() const { return m_contactMenu; }
    QLineEdit *clientIDTextField() const { return m_clientID; }
    QLabel *clientTitleLabel() const { return m_title; }
    TimelineContactView *dropArea() const { return m_dropArea; }

private:
    void syncClient();
    void openContacts(bool edit);

    TimelineContactView *m_dropArea = nullptr;
    QLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_titleSub = nullptr;
    QLineEdit *m_clientID = nullptr;
    QToolButton *m_menuButton = nullptr;
    QMenu *m_contactMenu = nullptr;
    QMenu *m_clientListMenu = nullptr;
};
