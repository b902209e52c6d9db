#pragma once

#include "model/SystemBeepInterface.h"
#include "timelines/TimelineAlerts.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

// What the timeline tests share: a counting beep, alerts that answer at once, and cards.
class CountingBeep : public SystemBeepInterface {
public:
    void beep() override { ++beeps; }
    int beeps = 0;
};

// Installs itself as the alert presenter while it lives; questions get `answer`.
class AnsweringAlerts {
public:
    AnsweringAlerts()
    {
        TimelineAlerts::setPresenter({ [this](QWidget *, const QString &message) { messages.append(message); },
            [this](QWidget *, const QString &question, const QString &detail, std::function<void(bool)> reply) {
                questions.append(question);
                details.append(detail);
                reply(answer);
            } });
    }
    ~AnsweringAlerts() { TimelineAlerts::setPresenter({}); }
    AnsweringAlerts(const AnsweringAlerts &) = delete;
    AnsweringAlerts &operator=(const AnsweringAlerts &) = delete;

    bool answer = true;
    QStringList messages;
    QStringList questions;
    QStringList details;
};

// `lines`: more content lines, each ended by CRLF ("ORG:Acme\r\n").
inline QByteArray vCard(const QString &uid, const QString &name, const QString &lines = {})
{
    QString text = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\n");
    if (!uid.isEmpty())
        text += QStringLiteral("UID:") + uid + QStringLiteral("\r\n");
    text += QStringLiteral("N:") + name + QStringLiteral(";;;\r\nFN:x\r\n") + lines + QStringLiteral("END:VCARD\r\n");
    return text.toUtf8();
}
