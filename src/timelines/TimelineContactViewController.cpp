#include "timelines/TimelineContactViewController.h"

#include "model/ClientMO.h"
#include "model/TimelineMO.h"
#include "timelines/TimelineCardDrop.h"
#include "timelines/TimelineContactView.h"
#include "timelines/TimelinesLog.h"
#include "widgets/FieldNotice.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

TimelineContactViewController::UrlOpener &installedOpener()
{
    static TimelineContactViewController::UrlOpener opener;
    return opener;
}

} // namespace

QUrl TimelineContactViewController::contactsUrl(const QString &addressbookIdentifier, bool edit)
{
    // Encoded whole, so that no character of the identifier can add a part to the address. The
    // identifier is the address's path: as a host, identifiers with ':' would not be valid.
    QByteArray text = "addressbook:" + QUrl::toPercentEncoding(addressbookIdentifier);
    if (edit)
        text += "?edit";
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

void TimelineContactViewController::setUrlOpener(UrlOpener opener)
{
    installedOpener() = std::move(opener);
}

TimelineContactViewController::TimelineContactViewController(QWidget *parent)
    : TimelinePane(parent)
{
    setObjectName(QStringLiteral("timelineContactViewController"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 6);

    m_dropArea = new TimelineContactView(this);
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
    m_titleSub = new QLabel(m_dropArea);
    m_titleSub->setStyleSheet(QStringLiteral("font-size: 11px; color: #707070;"));
    texts->addStretch();
    texts->addWidget(m_title);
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
    connect(m_contactMenu, &QMenu::aboutToShow, this, [this] { menuNeedsUpdate(m_contactMenu); });
    connect(m_clientListMenu, &QMenu::aboutToShow, this, [this] { menuNeedsUpdate(m_clientListMenu); });
    m_menuButton->setMenu(m_contactMenu);

    connect(m_clientID, &QLineEdit::editingFinished, this, &TimelineContactViewController::controlTextDidEndEditing);
}

void TimelineContactViewController::prepaireForDisplay()
{
    syncClient();
}

void TimelineContactViewController::syncClient()
{
    ClientMO *client = timeline() ? timeline()->client() : nullptr;
    m_title->setText(client ? client->title() : tr("Drop a contact card here"));
    m_titleSub->setText(client ? client->titleSub() : QString());
    const QImage icon = client ? client->icon() : QImage();
    m_icon->setPixmap(icon.isNull()
            ? QIcon(QStringLiteral(":/timelines/paneContact.svg")).pixmap(40, 40)
            : QPixmap::fromImage(icon.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    m_clientID->setText(client ? client->clientID() : QString());
    m_clientID->setEnabled(client != nullptr);
}

void TimelineContactViewController::addClient(ClientMO *client)
{
    if (!client || !timeline())
        return;
    timeline()->setClient(client);
    syncClient();
}

void TimelineContactViewController::removeClient()
{
    if (!timeline())
        return;
    timeline()->setClient(nullptr);
    syncClient();
}

void TimelineContactViewController::editClientID()
{
    if (!timeline() || !timeline()->client())
        return;
    m_clientID->setReadOnly(false);
    m_clientID->setFocus();
    m_clientID->selectAll();
}

void TimelineContactViewController::controlTextDidEndEditing()
{
    if (m_clientID->isReadOnly())
        return;
    if (ClientMO *client = timeline() ? timeline()->client() : nullptr)
        client->setClientID(m_clientID->text());
    m_clientID->setReadOnly(true);
}

void TimelineContactViewController::showInContacts()
{
    openContacts(false);
}

void TimelineContactViewController::editInContacts()
{
    openContacts(true);
}

void TimelineContactViewController::openContacts(bool edit)
{
    ClientMO *client = timeline() ? timeline()->client() : nullptr;
    const QUrl url = contactsUrl(client ? client->addressbookIdentifier() : QString(), edit);
    const bool opened = installedOpener() ? installedOpener()(url) : QDesktopServices::openUrl(url);
    if (!opened)
        qCWarning(lcTimelines) << "the contacts application could not be opened";
}

void TimelineContactViewController::menuNeedsUpdate(QMenu *menu)
{
    if (menu == m_clientListMenu) {
        updateClientListMenu(menu);
        return;
    }
    for (QAction *action : menu->actions()) {
        if (action->data().toInt() == ContactMenuTag) {
            const bool hasClient = timeline() && timeline()->client();
            action->setText(hasClient ? tr("Switch Contact") : tr("Add Contact"));
        }
    }
}

void TimelineContactViewController::updateClientListMenu(QMenu *menu)
{
    menu->clear();
    const QList<QAction *> items = ClientMO::allClientMenuItemArray();
    for (QAction *item : items) {
        item->setParent(menu);
        auto *client = item->data().value<ClientMO *>();
        QPointer<ClientMO> guard(client);
        connect(item, &QAction::triggered, this, [this, guard] { addClient(guard); });
        menu->addAction(item);
    }
    if (items.isEmpty()) {
        QAction *open = menu->addAction(tr("Open Contacts "));
        connect(open, &QAction::triggered, this, &TimelineContactViewController::showInContacts);
    }
}

bool TimelineContactViewController::performDrop(const QMimeData *data)
{
    if (!timeline() || !TimelineContactView::acceptsDrag(data))
        return false;
    // An unreadable card counts as one without identifier: the look-up beeps.
    ClientMO *client = ClientMO::getClientWithvCardData(TimelineCardDrop::cardData(data).value_or(QByteArray()));
    if (!client) {
        // Said below the area too, where the desktop sounds no beep.
        FieldNotice::show(dropArea(), tr("The card names no address-book entry, so it cannot become the client."));
        return false;
    }
    addClient(client);
    return true;
}
