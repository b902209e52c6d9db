/*
 * Puts blocking questions through run(), which lists each box while it waits, and shows background
 * errors in one reused notice that does not block. While a box waits in its own event loop,
 * dismissAll() can close it and notifyError() can update the notice, which is held until the list
 * is empty. Once a quit is requested, no question opens and runAlert() gives -1.
 */
#include "app/WidgetErrorPresenter.h"

#include "app/AppLog.h"
#include "platform/QuitRequest.h"

#include <QMessageBox>
#include <QPushButton>

#include <utility>

bool WidgetErrorPresenter::presentError(const Error &error)
{
    qCWarning(lcApp).noquote() << "presenting error" << error.domain << error.code;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Vorlo"), error.description, QMessageBox::Ok);
    box.setInformativeText(error.failureReason);
    box.setWindowModality(Qt::ApplicationModal);
    run(box);
    return false;
}

int WidgetErrorPresenter::runAlert(const Alert &alert)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Vorlo"), alert.messageText, QMessageBox::NoButton);
    box.setInformativeText(alert.informativeText);
    box.setWindowModality(Qt::ApplicationModal);
    QList<QPushButton *> buttons;
    for (const QString &title : alert.buttons)
        buttons.append(box.addButton(title, buttons.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    if (!buttons.isEmpty())
        box.setDefaultButton(buttons.first());
    if (!run(box))
        return -1;
    const int index = int(buttons.indexOf(static_cast<QPushButton *>(box.clickedButton())));
    // A click that matches no listed button counts as the last one: index 2 of three. With no
    // buttons given this is -1, as for an unanswered box.
    return index < 0 ? int(buttons.size()) - 1 : index;
}

namespace {
const char DismissedProperty[] = "vorloDismissed";
} // namespace

bool WidgetErrorPresenter::run(QMessageBox &box)
{
    if (QuitRequest::isSet()) {
        qCInfo(lcApp).noquote() << "not asked while quitting:" << box.text();
        return false;
    }
    m_waiting.append(&box);
    box.exec();
    m_waiting.removeAll(&box);
    m_waiting.removeAll(nullptr);
    // With nested questions, only the last to finish finds the list empty and releases the notice.
    if (m_waiting.isEmpty() && std::exchange(m_noticeHeld, false) && m_notice && !QuitRequest::isSet())
        showNotice();
    return !box.property(DismissedProperty).toBool();
}

void WidgetErrorPresenter::dismissAll()
{
    // done() only ends the box's event loop; run() takes the box off the list later, so the list
    // stays unchanged during this loop.
    for (const QPointer<QMessageBox> &box : std::as_const(m_waiting)) {
        if (box) {
            qCInfo(lcApp).noquote() << "closed unanswered:" << box->text();
            box->setProperty(DismissedProperty, true);
            box->done(QDialog::Rejected);
        }
    }
}

void WidgetErrorPresenter::notifyError(const Error &error)
{
    qCWarning(lcApp).noquote() << "notifying error" << error.domain << error.code;
    if (!m_notice) {
        m_notice = new QMessageBox(QMessageBox::Warning, QStringLiteral("Vorlo"), QString(), QMessageBox::Ok);
        // Closing deletes the box and clears the QPointer, so the next error makes a new one.
        m_notice->setAttribute(Qt::WA_DeleteOnClose);
        m_notice->setWindowModality(Qt::NonModal);
    }
    m_notice->setText(error.description);
    m_notice->setInformativeText(error.failureReason);
    // Above a question that waits, the notice would take no clicks and hide the question's
    // buttons: it shows once every question is answered.
    if (!m_waiting.isEmpty()) {
        m_noticeHeld = true;
        return;
    }
    showNotice();
}

void WidgetErrorPresenter::showNotice()
{
    m_notice->show();
    m_notice->raise();
}
