/*
 * Shows the client linked to the current timeline and lets the user link, switch or remove it,
 * edit its number or bring up an address book. Menu choices and card drops both end in
 * addClient(), which changes the timeline and then refills the widgets through syncClient(). The
 * number field is read-only except during an edit started from the menu. The address book is
 * looked for on a worker thread, with a local folder as the fallback.
 */
#include "timelines/TimelineContactViewController.h"

#include "contacts/VCardFolderAddressBook.h"
#include "model/ClientMO.h"
#include "model/TimelineMO.h"
#include "model/VCardPerson.h"
#include "timelines/TimelineCardDrop.h"
#include "timelines/TimelineContactView.h"
#include "timelines/TimelinesLog.h"
#include "widgets/FieldNotice.h"

#include <QDesktopServices>
#include <QDir>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Holds the replacement for opening URLs, shared by all panes. It starts empty, which means
// QDesktopServices is used.
TimelineContactViewController::UrlOpener &installedOpener()
{
    static TimelineContactViewController::UrlOpener opener;
    return opener;
}

TimelineContactViewController::ApplicationStarter &installedStarter()
{
    static TimelineContactViewController::ApplicationStarter starter;
    return starter;
}

} // namespace

void TimelineContactViewController::setUrlOpener(UrlOpener opener)
{
    installedOpener() = std::move(opener);
}

// Like the URL opener, this applies to the whole process; an empty function restores
// DesktopApplications::start().
void TimelineContactViewController::setApplicationStarter(ApplicationStarter starter)
{
    installedStarter() = std::move(starter);
}

TimelineContactViewController::TimelineContactViewController(QWidget *parent)
    : TimelinePane(parent)
{
    setObjectName(QStringLiteral("timelineContactViewController"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 6);

    m_dropArea = new TimelineContactView(this);
    // The area refuses drops until it knows the pane that performs them.
    m_dropArea->setTimelineContactViewController(this);
    m_dropArea->setMinimumHeight(96);
    m_dropArea->setStyleSheet(QStringLiteral("#timelineContactView { background: white; border: 0.5px solid #c0c0c0;"
                                             " border-radius: 4px; }"));
    auto *card = new QHBoxLayout(m_dropArea);
    m_icon = new QLabel(m_dropArea);
    m_icon->setFixedSize(64, 64);
    m_icon->setAlignment(Qt::AlignCenter);
    card->addWidget(m_icon);
    auto *texts = new QVBoxLayout;
    m_title = new QLabel(m_dropArea);
    m_title->setObjectName(QStringLiteral("clientTitle"));
    m_title->setStyleSheet(QStringLiteral("font-size: 14px; color: #202020;"));
    m_title->setWordWrap(true);
    m_organisation = new QLabel(m_dropArea);
    m_organisation->setObjectName(QStringLiteral("clientOrganisation"));
    m_organisation->setStyleSheet(QStringLiteral("font-size: 12px; color: #404040;"));
    m_organisation->setWordWrap(true);
    m_titleSub = new QLabel(m_dropArea);
    m_titleSub->setStyleSheet(QStringLiteral("font-size: 11px; color: #707070;"));
    texts->addStretch();
    texts->addWidget(m_title);
    texts->addWidget(m_organisation);
    texts->addWidget(m_titleSub);
    texts->addStretch();
    card->addLayout(texts, 1);
    layout->addWidget(m_dropArea);

    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Client number:"), this));
    m_clientID = new QLineEdit(this);
    m_clientID->setObjectName(QStringLiteral("clientIDTextField"));
    m_clientID->setReadOnly(true);
    row->addWidget(m_clientID, 1);
    m_menuButton = new QToolButton(this);
    m_menuButton->setObjectName(QStringLiteral("contactMenuButton"));
    m_menuButton->setIcon(QIcon(QStringLiteral(":/timelines/timelineActionButton.svg")));
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    row->addWidget(m_menuButton);
    layout->addLayout(row);
    layout->addStretch();

    m_contactMenu = new QMenu(this);
    m_contactMenu->setObjectName(QStringLiteral("contactMenu"));
    m_clientListMenu = new QMenu(tr("Add Contact"), this);
    m_clientListMenu->setObjectName(QStringLiteral("clientListMenu"));
    QAction *choose = m_contactMenu->addMenu(m_clientListMenu);
    // The tag lets menuNeedsUpdate() find this entry again, as its text changes between adding and
    // switching.
    choose->setData(ContactMenuTag);
    connect(m_contactMenu->addAction(tr("Remove Contact")), &QAction::triggered, this,
        &TimelineContactViewController::removeClient);
    connect(m_contactMenu->addAction(tr("Edit Client Number")), &QAction::triggered, this,
        &TimelineContactViewController::editClientID);
    m_contactMenu->addSeparator();
    connect(m_contactMenu->addAction(tr("Show in Contacts")), &QAction::triggered, this,
        &TimelineContactViewController::showInContacts);
    connect(m_contactMenu->addAction(tr("Edit in Contacts")), &QAction::triggered, this,
        &TimelineContactViewController::editInContacts);
    // Both menus are refreshed as they open, so changes to the timeline's client or the list of
    // clients need no notification here.
    connect(m_contactMenu, &QMenu::aboutToShow, this, [this] { menuNeedsUpdate(m_contactMenu); });
    connect(m_clientListMenu, &QMenu::aboutToShow, this, [this] { menuNeedsUpdate(m_clientListMenu); });
    m_menuButton->setMenu(m_contactMenu);

    connect(m_clientID, &QLineEdit::editingFinished, this, &TimelineContactViewController::controlTextDidEndEditing);
}

void TimelineContactViewController::prepaireForDisplay()
{
    syncClient();
}

// Fills every client-dependent widget from the timeline, also when there is no timeline or client.
// Code that changes the link has to call it afterwards, as the pane does not watch the model.
void TimelineContactViewController::syncClient()
{
    ClientMO *client = timeline() ? timeline()->client() : nullptr;
    m_title->setText(client ? client->title() : tr("Drop a contact card (.vcf) here"));
    // A person's card names the company the person works for; a company's card is titled by it.
    const std::optional<VCardPerson> person = client ? VCardPerson::fromData(client->vCardData()) : std::nullopt;
    // A person's card with the organisation "Bakery" shows "Bakery" below the name. A company
    // card, a card without organisation or one that does not parse hides the line.
    const bool worksForCompany = person && person->flags != VCardPerson::CompanyFlag && !person->organisation.isEmpty();
    m_organisation->setText(worksForCompany ? person->organisation : QString());
    m_organisation->setVisible(worksForCompany);
    m_titleSub->setText(client ? client->titleSub() : QString());
    const QImage icon = client ? client->icon() : QImage();
    // A missing picture gives the pane's own icon at 40 pixels. Others are fitted into 64 by 64
    // with their proportions kept: 128 by 64 becomes 64 by 32.
    m_icon->setPixmap(icon.isNull()
            ? QIcon(QStringLiteral(":/timelines/paneContact.svg")).pixmap(40, 40)
            : QPixmap::fromImage(icon.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    m_clientID->setText(client ? client->clientID() : QString());
    // Without a client there is nothing the number could be stored in.
    m_clientID->setEnabled(client != nullptr);
}

void TimelineContactViewController::addClient(ClientMO *client)
{
    // A null client is ignored and does not clear the link; that is left to removeClient().
    if (!client || !timeline())
        return;
    timeline()->setClient(client);
    syncClient();
}

void TimelineContactViewController::removeClient()
{
    if (!timeline())
        return;
    // This takes away the timeline's link; the client object is not deleted here.
    timeline()->setClient(nullptr);
    syncClient();
}

void TimelineContactViewController::editClientID()
{
    if (!timeline() || !timeline()->client())
        return;
    // Leaving read-only mode also marks an edit as running: controlTextDidEndEditing() stores the
    // text only in this state.
    m_clientID->setReadOnly(false);
    m_clientID->setFocus();
    m_clientID->selectAll();
}

void TimelineContactViewController::controlTextDidEndEditing()
{
    // The field can report a finished edit when it merely loses the focus, so without this check a
    // number that was just looked at would be written back.
    if (m_clientID->isReadOnly())
        return;
    // The client is looked up now, not remembered from the start of the edit; if it has gone, the
    // text is dropped.
    if (ClientMO *client = timeline() ? timeline()->client() : nullptr)
        client->setClientID(m_clientID->text());
    // Ends the edit, so a second signal, such as focus loss after Return, stores nothing.
    m_clientID->setReadOnly(true);
}

// No desktop address book can be told which person to show or edit: both bring it up.
void TimelineContactViewController::showInContacts()
{
    openContacts();
}

void TimelineContactViewController::editInContacts()
{
    openContacts();
}

// Searches the application folders on a worker thread, so a slow disk does not freeze the window,
// and continues in openContactsWith() when the result is there.
void TimelineContactViewController::openContacts()
{
    using DesktopApplications::Application;
    // The folders are fetched here and copied into the task, so the worker uses no member of the
    // pane and may outlive it.
    const QStringList folders = DesktopApplications::applicationFolders();
    auto *watcher = new QFutureWatcher<std::optional<Application>>(this);
    // Connected before setFuture(), as a quick search could otherwise finish before anyone
    // listens. With the pane as context, the call is dropped if the pane is destroyed first.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        // Deletion waits for the event loop, so the result can still be read on the next line.
        watcher->deleteLater();
        openContactsWith(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([folders] {
        return DesktopApplications::findByCategory(folders, DesktopApplications::ContactManagementCategory);
    }));
}

void TimelineContactViewController::openContactsWith(const std::optional<DesktopApplications::Application> &application)
{
    if (application) {
        const bool started
            = installedStarter() ? installedStarter()(*application) : DesktopApplications::start(*application);
        // A started application ends the matter; having found none or failing to start it both
        // lead on to the folder below.
        if (started)
            return;
        qCWarning(lcTimelines) << "the address-book application" << application->desktopId << "could not be started";
    }
    const QString folder = VCardFolderAddressBook::defaultFolder();
    // mkpath() also succeeds when the folder exists. A failure is logged and opening is still
    // tried.
    if (!QDir().mkpath(folder))
        qCWarning(lcTimelines) << "the address-book folder could not be made";
    const QUrl url = QUrl::fromLocalFile(folder);
    // An installed opener replaces the desktop service completely; its false return is logged just
    // like a failure of the service.
    const bool opened = installedOpener() ? installedOpener()(url) : QDesktopServices::openUrl(url);
    if (!opened)
        qCWarning(lcTimelines) << "the address-book folder could not be opened";
}

// Serves both menus: the client list is rebuilt, while in the main menu just the text of the
// tagged entry changes.
void TimelineContactViewController::menuNeedsUpdate(QMenu *menu)
{
    if (menu == m_clientListMenu) {
        updateClientListMenu(menu);
        return;
    }
    for (QAction *action : menu->actions()) {
        // An action without data reads as 0 here, so the tag must differ from 0 to pick out its
        // entry alone.
        if (action->data().toInt() == ContactMenuTag) {
            const bool hasClient = timeline() && timeline()->client();
            action->setText(hasClient ? tr("Switch Contact") : tr("Add Contact"));
        }
    }
}

void TimelineContactViewController::updateClientListMenu(QMenu *menu)
{
    // Deletes the entries of the last opening, which the menu owns, so the clients are not listed
    // twice.
    menu->clear();
    const QList<QAction *> items = ClientMO::allClientMenuItemArray();
    for (QAction *item : items) {
        // Gives the menu ownership of the action; without it the clear() above would take the
        // action out of the menu but not delete it.
        item->setParent(menu);
        auto *client = item->data().value<ClientMO *>();
        // The client may be destroyed while the menu is open. The guard then turns null and
        // addClient() ignores the choice, where a plain pointer would dangle.
        QPointer<ClientMO> guard(client);
        connect(item, &QAction::triggered, this, [this, guard] { addClient(guard); });
        menu->addAction(item);
    }
    // With no clients to offer, the submenu gets one entry that brings up the address book, so it
    // does not open empty.
    if (items.isEmpty()) {
        QAction *open = menu->addAction(tr("Open Contacts "));
        connect(open, &QAction::triggered, this, &TimelineContactViewController::showInContacts);
    }
}

// Tries to turn the dropped card into the timeline's client. The result goes back to the drop
// area, which accepts the event on true and ignores it on false.
bool TimelineContactViewController::performDrop(const QMimeData *data)
{
    // Checked before the card is read, so without a timeline no client is looked up and no notice
    // appears.
    if (!timeline() || !TimelineContactView::acceptsDrag(data))
        return false;
    // An unreadable card counts as one without identifier: the look-up beeps.
    ClientMO *client = ClientMO::getClientWithvCardData(TimelineCardDrop::cardData(data).value_or(QByteArray()));
    if (!client) {
        // Said below the area too, where the desktop sounds no beep.
        FieldNotice::show(dropArea(), TimelineCardDrop::refusal(data));
        return false;
    }
    // Replaces a client that was linked before and refreshes the pane; a refused drop leaves the
    // earlier link in place.
    addClient(client);
    return true;
}
