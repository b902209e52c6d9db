/*
 * Shows messages and confirmation questions either through an installed presenter or as a
 * QMessageBox. Each call looks at the presenter first, member by member, so one may be replaced
 * while the other still uses the box. The boxes are opened without waiting, and the answer to a
 * question arrives later through the callback.
 */
#include "timelines/TimelineAlerts.h"

#include <QMessageBox>
#include <QPushButton>

namespace TimelineAlerts {

namespace {

// The function-local static is built on first use, so it exists whichever call comes first.
Presenter &installed()
{
    static Presenter presenter;
    return presenter;
}

} // namespace

void setPresenter(Presenter presenter)
{
    installed() = std::move(presenter);
}

void showMessage(QWidget *window, const QString &message)
{
    if (installed().message) {
        installed().message(window, message);
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Warning, QString(), message, QMessageBox::NoButton, window);
    box->addButton(QMessageBox::tr("OK"), QMessageBox::AcceptRole);
    box->setInformativeText(QString());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

void ask(QWidget *window, const QString &question, const QString &detail, std::function<void(bool confirmed)> answer)
{
    if (installed().question) {
        installed().question(window, question, detail, std::move(answer));
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Question, QString(), question, QMessageBox::NoButton, window);
    box->setInformativeText(detail);
    QPushButton *confirm = box->addButton(QMessageBox::tr("Remove"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QMessageBox::tr("Cancel"), QMessageBox::RejectRole);
    // Return and Escape both lead to Cancel, so removal needs a deliberate choice.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // Closing the box without the Remove button answers false, so the callback hears of a cancel
    // too.
    QObject::connect(
        box, &QMessageBox::finished, box, [box, confirm, answer] { answer(box->clickedButton() == confirm); });
    box->open();
}

} // namespace TimelineAlerts
