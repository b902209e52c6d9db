/*
 * Picks the inspector widget for a list object by testing its type step by step and returning at
 * the first match: a work-time, then a context, then the kind that AdditionDetail reports. A
 * property check serves as the last resort for places.
 */
#include "inspectors/InspectorFactory.h"

#include "inspectors/AdditionInfoViewController.h"
#include "inspectors/TimeRecordInfoViewController.h"
#include "model/AdditionContextMO.h"
#include "model/TimeRecordMO.h"

namespace InspectorFactory {

InfoPopoverContainer *makeInspector(QObject *item, QWidget *parent)
{
    if (auto *record = qobject_cast<TimeRecordMO *>(item)) {
        auto inspector = new TimeRecordInfoViewController(parent);
        inspector->setTimeRecord(record);
        return inspector;
    }
    if (qobject_cast<AdditionContextMO *>(item))
        return new AdditionInfoViewController(AdditionDetail::Kind::Context, item, parent);
    AdditionDetail::Kind kind = AdditionDetail::kindOf(item);
    // An object of no known kind is still taken for a place when its meta-object declares a
    // shortTitle property. The item test keeps a null pointer from being dereferenced.
    if (kind == AdditionDetail::Kind::Other && item && item->metaObject()->indexOfProperty("shortTitle") >= 0)
        kind = AdditionDetail::Kind::Location;
    if (kind == AdditionDetail::Kind::Other || (kind == AdditionDetail::Kind::Location && !item))
        return nullptr;
    return new AdditionInfoViewController(kind, item, parent);
}
} // namespace InspectorFactory
