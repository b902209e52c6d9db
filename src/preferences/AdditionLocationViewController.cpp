/*
 * Three check boxes edit the live places source directly. A click runs the matching setter on the
 * source and then stores it through archiveAction(), while setAdditionType() goes the other way
 * and fills the boxes from a source. The pane starts without a source, so its boxes change nothing
 * until one is set.
 */
#include "preferences/AdditionLocationViewController.h"

#include "additions/location/AdditionTypeLocation.h"

#include "widgets/WrappingCheckBox.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

AdditionLocationViewController::AdditionLocationViewController(QWidget *parent)
    : QWidget(parent)
    , m_trackOnStart(new WrappingCheckBox(tr("Record the place where a work-time starts"), this))
    , m_trackJourneys(new WrappingCheckBox(tr("Record the journey when a work-time ends somewhere else"), this))
    , m_showInSearch(new WrappingCheckBox(tr("Offer nearby places in the search list"), this))
{
    setObjectName(u"AdditionLocationViewController"_qs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->addWidget(m_trackOnStart);
    layout->addWidget(m_trackJourneys);
    layout->addWidget(m_showInSearch);
    auto *note = new QLabel(tr("Places are named by the reverse geocoding service set in the settings file."), this);
    note->setWordWrap(true);
    note->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(note);
    layout->addStretch(1);
    auto bind = [this](QCheckBox *box, void (AdditionTypeLocation::*setter)(bool)) {
        // clicked comes from the user and not from setChecked(), so filling the boxes in
        // setAdditionType() neither calls a setter nor stores anything.
        connect(box, &QCheckBox::clicked, this, [this, setter](bool checked) {
            if (!m_additionType)
                return;
            (m_additionType.data()->*setter)(checked);
            // Must follow the setter, since what gets stored is the source's own state.
            archiveAction();
        });
    };
    bind(m_trackOnStart, &AdditionTypeLocation::setTrackOnStart);
    bind(m_trackJourneys, &AdditionTypeLocation::setTrackJourneys);
    bind(m_showInSearch, &AdditionTypeLocation::setShowInSearch);
}

void AdditionLocationViewController::setAdditionType(AdditionTypeLocation *source)
{
    m_additionType = source;
    // A null source unchecks the boxes, as the && stops before the source is read.
    m_trackOnStart->setChecked(source && source->trackOnStart());
    m_trackJourneys->setChecked(source && source->trackJourneys());
    m_showInSearch->setChecked(source && source->showInSearch());
}

void AdditionLocationViewController::archiveAction()
{
    if (m_additionType)
        m_additionType->archiveAdditionType();
}
