/*
 * Edits the link of one work-time and opens it on request. setTimeRecord fills the field through
 * refresh; typing changes just the button, and store writes the text back when editing finishes,
 * on commitEditing and before the link is opened. openableUrl decides both whether the button is
 * enabled and whether openLink passes anything on, so the two agree.
 */
#include "inspectors/TRURLViewController.h"

#include "inspectors/TimeRecordInfoViewController.h"
#include "model/TimeRecordMO.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {
TRURLViewController::UrlOpener &opener()
{
    // One opener serves all instances; while it is empty, openLink uses the desktop.
    static TRURLViewController::UrlOpener s_opener;
    return s_opener;
}
} // namespace

TRURLViewController::TRURLViewController(TimeRecordInfoViewController *inspector, QWidget *parent)
    : InfoSection(inspector, parent)
    , m_inspector(inspector)
{
    setFocusPolicy(Qt::ClickFocus);
    m_caption = new QLabel(tr("Link"), this);
    setDimmedText(m_caption);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("urlField"));
    m_field->setPlaceholderText(tr("Add Link"));
    m_field->setFrame(false);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    m_open = new QToolButton(this);
    m_open->setObjectName(QStringLiteral("openUrlButton"));
    m_open->setText(QStringLiteral("↗"));
    m_open->setToolTip(tr("Open Link"));
    m_open->setAutoRaise(true);
    // Clicking the button leaves the focus in the field, so editingFinished need not come first;
    // openLink stores the text itself for that reason.
    m_open->setFocusPolicy(Qt::NoFocus);
    auto layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 0, 10, 0);
    layout->setSpacing(6);
    layout->addWidget(m_caption);
    layout->addWidget(m_field, 1);
    layout->addWidget(m_open);
    connect(m_field, &QLineEdit::editingFinished, this, &TRURLViewController::store);
    // textEdited comes from typing and not from setText, so refresh and store set the button's
    // state themselves.
    connect(m_field, &QLineEdit::textEdited, this,
        [this](const QString &text) { m_open->setEnabled(!openableUrl(text).isEmpty()); });
    connect(m_open, &QToolButton::clicked, this, &TRURLViewController::openLink);
    refresh();
}

TimeRecordInfoViewController *TRURLViewController::trInfoViewController() const
{
    return m_inspector.data();
}

void TRURLViewController::setTrInfoViewController(TimeRecordInfoViewController *inspector)
{
    m_inspector = inspector;
}

void TRURLViewController::setTimeRecord(TimeRecordMO *record)
{
    if (m_record)
        disconnect(m_record, nullptr, this, nullptr);
    m_record = record;
    if (record)
        connect(record, &ManagedObject::valueChanged, this, [this](const QString &key) {
            // A change from elsewhere must not replace what the user is typing.
            if (key == ModelKeys::url && !m_field->hasFocus())
                refresh();
        });
    refresh();
}

void TRURLViewController::refresh()
{
    m_field->setText(m_record ? m_record->url() : QString());
    m_open->setEnabled(!openableUrl(m_field->text()).isEmpty());
}

void TRURLViewController::displayDetails()
{
    m_field->setFocus(Qt::OtherFocusReason);
}

void TRURLViewController::commitEditing()
{
    store();
}

void TRURLViewController::store()
{
    if (!m_record)
        return;
    const QString text = m_field->text().trimmed();
    // setText moves the cursor to the end, so it runs just when trimming changed something.
    if (text != m_field->text())
        m_field->setText(text);
    if (text != m_record->url())
        m_record->setUrl(text);
    m_open->setEnabled(!openableUrl(text).isEmpty());
}

QUrl TRURLViewController::openableUrl(const QString &text)
{
    // Text without a scheme parses as relative and gives an empty URL, as do a file link, a web
    // scheme with no host and "mailto:" with nothing after it.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.isRelative())
        return {};
    const bool web = (scheme == QLatin1String("https") || scheme == QLatin1String("http")) && !url.host().isEmpty();
    const bool mail = scheme == QLatin1String("mailto") && !url.path().isEmpty();
    return web || mail ? url : QUrl();
}

void TRURLViewController::openLink()
{
    store();
    const QUrl url = openableUrl(m_field->text());
    if (url.isEmpty())
        return;
    if (opener())
        opener()(url);
    else
        QDesktopServices::openUrl(url);
}

void TRURLViewController::setUrlOpener(UrlOpener urlOpener)
{
    opener() = std::move(urlOpener);
}
