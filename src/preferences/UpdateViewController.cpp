/*
 * Lays out a bold version label above a wrapped note about where updates come from; everything is
 * fixed at construction.
 */
#include "preferences/UpdateViewController.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

UpdateViewController::UpdateViewController(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(tr("Update"));
    setObjectName(u"UpdateViewController"_qs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 24);
    // VORLO_VERSION must be a string literal macro, so the text shown is set when the program is
    // built.
    m_version = new QLabel(tr("Vorlo %1").arg(QStringLiteral(VORLO_VERSION)), this);
    QFont big = m_version->font();
    big.setPixelSize(16);
    big.setBold(true);
    m_version->setFont(big);
    layout->addWidget(m_version);
    auto *text = new QLabel(tr("Updates of Vorlo come with the packages of your distribution. Install them with "
                               "your system's software updates or package manager."),
        this);
    text->setWordWrap(true);
    text->setMinimumWidth(360);
    layout->addWidget(text);
    // Takes up the spare height, so both labels stay at the top.
    layout->addStretch(1);
}
