#pragma once

class AdditionType;
class QWidget;

namespace AdditionSettingsPanes {

// The settings pane a source names in settingsControllerName(), given that source; null when
// no pane of that name exists.
QWidget *createPane(AdditionType *source, QWidget *parent);

} // namespace AdditionSettingsPanes
