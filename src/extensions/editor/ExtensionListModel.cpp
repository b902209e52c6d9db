/*
 * Presents the engine's extensions as a flat list for a Qt view. reload() copies the engine's
 * order into guarded pointers and connects to each extension, so that a later change of status or
 * settings looks up its row and repaints it. Edits go the other way: setData() changes the
 * extension and has the engine archive the list. Nothing here listens for entries added to or
 * removed from the engine's list, so reload() must be called after that.
 */
#include "extensions/editor/ExtensionListModel.h"

#include "engine/CountController.h"
#include "extensions/Extension.h"

#include <QIcon>

ExtensionListModel::ExtensionListModel(CountController *engine, QObject *parent)
    : QAbstractListModel(parent)
    , m_engine(engine)
{
    reload();
}

QIcon ExtensionListModel::iconNamed(const QString &name)
{
    if (name.isEmpty())
        return {};
    return QIcon(QStringLiteral(":/extensions/%1.svg").arg(name));
}

void ExtensionListModel::reload()
{
    beginResetModel();
    // Extensions deleted since are null and passed over. Without the disconnect, one that stays in
    // the list would be watched twice and announce each change twice.
    for (const QPointer<Extension> &extension : std::as_const(m_extensions)) {
        if (extension)
            disconnect(extension, nullptr, this, nullptr);
    }
    m_extensions.clear();
    for (Extension *extension : m_engine->extensions()) {
        m_extensions.append(extension);
        watch(extension);
    }
    endResetModel();
}

void ExtensionListModel::watch(Extension *extension)
{
    // The row is looked up when the signal arrives, because a reload may have moved the extension;
    // -1 means it has left the list.
    auto changed = [this, extension] {
        const int row = rowOf(extension);
        if (row >= 0)
            Q_EMIT dataChanged(index(row), index(row));
    };
    connect(extension, &Extension::statusIconChanged, this, changed);
    connect(extension, &Extension::settingsChanged, this, changed);
}

int ExtensionListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_extensions.size());
}

Extension *ExtensionListModel::extensionAt(int row) const
{
    // value() gives a null pointer for a row out of range, the -1 of an invalid index included,
    // which is why data() and setData() test only the pointer.
    return m_extensions.value(row);
}

int ExtensionListModel::rowOf(const Extension *extension) const
{
    for (int row = 0; row < m_extensions.size(); ++row) {
        if (m_extensions[row] == extension)
            return row;
    }
    return -1;
}

QVariant ExtensionListModel::data(const QModelIndex &index, int role) const
{
    const Extension *extension = extensionAt(index.row());
    if (!extension)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return extension->extensionTitle();
    case Qt::DecorationRole:
    case ExtensionIconRole:
        return iconNamed(extension->extensionIcon());
    case StatusIconRole:
        return extension->statusIcon();
    case ProblemTextRole:
    case Qt::ToolTipRole:
        return extension->problemSummary();
    default:
        return {};
    }
}

bool ExtensionListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    Extension *extension = extensionAt(index.row());
    if (!extension || role != Qt::EditRole)
        return false;
    const QString title = value.toString().trimmed();
    // Closing the in-place editor without a change, or with blanks only, ends here, so the list is
    // not archived for nothing.
    if (title.isEmpty() || title == extension->extensionTitle())
        return false;
    extension->setExtensionTitle(title);
    m_engine->archiveExtensions();
    return true;
}

Qt::ItemFlags ExtensionListModel::flags(const QModelIndex &index) const
{
    return QAbstractListModel::flags(index) | Qt::ItemIsEditable;
}
