#pragma once

#include <QPointer>
#include <QWidget>

class AdditionTypeLocation;
class QCheckBox;

// The places source's settings pane: whether work-times record their start place and their
// journeys, and whether the search list offers the nearby places. Each change is stored at once.
class AdditionLocationViewController : public QWidget {
    Q_OBJECT

public:
    explicit AdditionLocationViewController(QWidget *parent = nullptr);

    AdditionTypeLocation *additionType() const { return m_additionType; }
    void setAdditionType(AdditionTypeLocation *source);
    // Stores the settings and posts "ModelChangedNotification".
    void archiveAction();

    QCheckBox *trackOnStartButton() const { return m_trackOnStart; }
    QCheckBox *trackJourneysButton() const { return m_trackJourneys; }
    QCheckBox *showInSearchButton() const { return m_showInSearch; }

private:
    QPointer<AdditionTypeLocation> m_additionType;
    QCheckBox *m_trackOnStart;
    QCheckBox *m_trackJourneys;
    QCheckBox *m_showInSearch;
};
