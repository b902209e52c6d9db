#include "preferences/AdditionThingsViewController.h"

#include "additions/things/AdditionTypeThings.h"
#include "platform/NotificationCenter.h"
#include "preferences/PreferencesLog.h"
#include "store/ModelNotifications.h"

#include <QCheckBox>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

AdditionThingsViewController::AdditionThingsViewController(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"AdditionThingsViewController"_qs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    QScrollArea *scroll = m_scroll;
    // The preferences window takes the pane's size when it shows it, before the rows arrive.
    scroll->setMinimumHeight(MinimumHeight);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_rows = new QWidget(scroll);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(8, 4, 8, 4);
    m_rowsLayout->setSpacing(0);
    scroll->setWidget(m_rows);
    layout->addWidget(scroll);
    NotificationCenter::defaultCenter()->addObserver(
        this, ModelNotifications::ModelChangedNotification, nullptr, [this](const auto &) { refreshView(); });
}

void AdditionThingsViewController::setAdditionType(AdditionTypeThings *source)
{
    if (source == m_additionType)
        return;
    m_additionType = source;
    refreshView();
}

void AdditionThingsViewController::archiveAction()
{
    if (m_additionType)
        m_additionType->archiveAdditionTypeWithRefresh(AdditionTypeThings::Refresh::Yes);
}

void AdditionThingsViewController::refreshView()
{
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    m_checkBoxes.clear();
    m_contentArray = m_additionType ? m_additionType->settingsDisplayArray() : QList<QVariantMap>();
    for (qsizetype row = 0; row < m_contentArray.size(); ++row) {
        const QVariantMap &entry = m_contentArray.at(row);
        if (entry.value(u"cellIdent"_qs).toString() == u"noThingsCell") {
            auto *notice = new QLabel(
                tr("The to-do manager is not installed. Install Taskwarrior (the \"task\" command) to count on "
                   "its to-dos."),
                m_rows);
            notice->setWordWrap(true);
            m_rowsLayout->addWidget(notice);
            m_checkBoxes.append(nullptr);
            continue;
        }
        if (entry.contains(u"headerTitle"_qs)) {
            auto *header = new QLabel(entry.value(u"headerTitle"_qs).toString(), m_rows);
            QFont font = header->font();
            font.setBold(true);
            header->setFont(font);
            header->setMinimumHeight(RowHeight);
            m_rowsLayout->addWidget(header);
            m_checkBoxes.append(nullptr);
            continue;
        }
        const int cellKind = row == 0 ? 0 : entry.contains(u"sectionTitle"_qs) ? 1 : 2;
        const QString text = cellKind == 0 ? tr("Show all Lists and Projects")
            : cellKind == 1                ? tr("Show all %1").arg(entry.value(u"sectionTitle"_qs).toString())
                                           : entry.value(u"entryName"_qs).toString();
        auto *box = new QCheckBox(text, m_rows);
        box->setMinimumHeight(RowHeight);
        box->setChecked(entry.value(u"listed"_qs).toBool());
        if (cellKind == 2)
            box->setContentsMargins(16, 0, 0, 0);
        const QString ident = entry.value(u"entryIdent"_qs).toString();
        connect(box, &QCheckBox::clicked, this, [this, cellKind, ident](bool checked) {
            if (m_additionType)
                m_additionType->setRowListed(cellKind, ident, checked);
        });
        m_rowsLayout->addWidget(box);
        m_checkBoxes.append(box);
    }
    m_rowsLayout->addStretch(1);
    qCDebug(lcPreferences) << "to-do pane shows" << m_contentArray.size() << "rows";
}
