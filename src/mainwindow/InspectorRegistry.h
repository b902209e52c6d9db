#pragma once

#include "mainwindow/ListItemAccess.h"

#include <QHash>

#include <functional>

class QWidget;

// The inspectors the main list opens, by row kind. A kind without an inspector opens nothing.
// An inspector content may answer the invokable methods "didShow" and "popoverDidClose"; the
// list calls them once the popover has appeared and once it has closed.
class InspectorRegistry {
public:
    // Makes the content for the item, owned by `parent`; null when it cannot.
    using Factory = std::function<QWidget *(QObject *item, QWidget *parent)>;

    static InspectorRegistry *shared();

    void registerInspector(ListRowKind kind, Factory factory);
    void unregisterInspector(ListRowKind kind);
    void clear();
    bool hasInspector(ListRowKind kind) const;
    QWidget *makeInspector(QObject *item, QWidget *parent) const;

private:
    QHash<int, Factory> m_factories;
};
