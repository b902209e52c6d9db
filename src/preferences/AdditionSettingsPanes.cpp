/*
 * Turns the pane name that a source reports into a widget already bound to that source. Both the
 * name and the source's real type have to match before a pane is made.
 */
#include "preferences/AdditionSettingsPanes.h"

#include "additions/context/AdditionTypeContext.h"
#include "additions/location/AdditionTypeLocation.h"
#include "additions/things/AdditionTypeThings.h"
#include "preferences/AdditionContextViewController.h"
#include "preferences/AdditionLocationViewController.h"
#include "preferences/AdditionThingsViewController.h"

QWidget *AdditionSettingsPanes::createPane(AdditionType *source, QWidget *parent)
{
    if (!source)
        return nullptr;
    const QString name = source->settingsControllerName();
    if (name == u"AdditionThingsViewController") {
        // The cast checks that the source really is of the type this pane edits. If the name
        // matches but the type does not, no widget is created and control drops to the final
        // return of null. The two branches below work alike.
        if (auto *things = qobject_cast<AdditionTypeThings *>(source)) {
            auto *pane = new AdditionThingsViewController(parent);
            pane->setAdditionType(things);
            return pane;
        }
    } else if (name == u"AdditionLocationViewController") {
        if (auto *places = qobject_cast<AdditionTypeLocation *>(source)) {
            auto *pane = new AdditionLocationViewController(parent);
            pane->setAdditionType(places);
            return pane;
        }
    } else if (name == u"AdditionContextViewController") {
        if (auto *contexts = qobject_cast<AdditionTypeContext *>(source)) {
            auto *pane = new AdditionContextViewController(parent);
            pane->setAdditionType(contexts);
            return pane;
        }
    }
    return nullptr;
}
