#pragma once

#include <QAbstractListModel>
#include <QPointer>

class CountController;
class Extension;

// The editor's list: the engine's extensions in list order, each with its kind's icon, its
// title (editable in place) and its status icon, which follows editing, problem and live
// reporting.
class ExtensionListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Roles { StatusIconRole = Qt::UserRole + 1, ExtensionIconRole, ProblemTextRole };

    explicit ExtensionListModel(CountController *engine, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    Extension *extensionAt(int row) const;
    int rowOf(const Extension *extension) const;
    // The engine's list changed by the editor: reads it again.
    void reload();

    static QIcon iconNamed(const QString &name);

private:
    void watch(Extension *extension);

    CountController *m_engine = nullptr;
    QList<QPointer<Extension>> m_extensions;
};
