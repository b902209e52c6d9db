#pragma once

#include "additions/things/AdditionTypeThings.h"
#include "additions/things/ThingsScriptCalls.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

// The to-do manager as the to-do source finds it installed: the bridge script in a scripts
// folder and the manager's command on PATH, for as long as this object lives.
class FakeToDoInstall {
public:
    FakeToDoInstall()
        : m_path(qgetenv("PATH"))
    {
        m_valid = m_folder.isValid() && makeExecutable(m_folder.filePath(AdditionTypeThings::ScriptFileName))
            && QDir().mkpath(m_folder.filePath(u"bin"_qs))
            && makeExecutable(m_folder.filePath(u"bin/"_qs + AdditionTypeThings::ToDoCommand));
        qputenv("PATH", m_folder.filePath(u"bin"_qs).toLocal8Bit() + ':' + m_path);
    }
    ~FakeToDoInstall() { qputenv("PATH", m_path); }
    FakeToDoInstall(const FakeToDoInstall &) = delete;
    FakeToDoInstall &operator=(const FakeToDoInstall &) = delete;

    bool isValid() const { return m_valid; }
    QString scriptsFolder() const { return m_folder.path(); }
    // Takes the command off PATH again, as an uninstall does.
    void removeCommand() { qputenv("PATH", QByteArray()); }

private:
    static bool makeExecutable(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.close();
        return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QTemporaryDir m_folder;
    QByteArray m_path;
    bool m_valid = false;
};

// The bridge's answers: the projects it was given (in the group "Projects"), no to-dos; each
// answered after the call returns, as the script runner does.
class FakeToDoCalls : public ThingsScriptCalls {
public:
    FakeToDoCalls(const QString &folder, const QStringList &projects)
        : m_folder(folder)
    {
        QJsonArray entries;
        for (const QString &project : projects) {
            QJsonObject entry;
            entry.insert(u"entryName"_qs, project);
            entry.insert(u"entryIdent"_qs, QString(u"project:"_qs + project));
            entry.insert(u"groupName"_qs, u"Projects"_qs);
            entries.append(entry);
        }
        m_projects = QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact));
    }
    QString scriptsFolder() const override { return m_folder; }
    std::optional<QString> scriptPath(const QString &name) const override { return m_folder + u'/' + name; }
    void callHandler(const QString &, const Call &call, AnswerHandler handler) override
    {
        const QString answer = call.handlerName == u"get_projects" ? m_projects : u"[]"_qs;
        QMetaObject::invokeMethod(
            qApp,
            [handler, answer] {
                handler({ answer, std::nullopt });
            },
            Qt::QueuedConnection);
    }

private:
    QString m_folder;
    QString m_projects;
};
