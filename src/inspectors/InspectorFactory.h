#pragma once

class InfoPopoverContainer;
class QObject;
class QWidget;

// Makes the inspector for a row of the main list by the kind of its object: a work-time, a
// context, or an item of the sources (event, reminder, to-do, nearby place). Null for any
// other object.
namespace InspectorFactory {
InfoPopoverContainer *makeInspector(QObject *item, QWidget *parent);
} // namespace InspectorFactory
