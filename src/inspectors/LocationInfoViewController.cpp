/*
 * Shows a place, or a start and an end place joined by an arrow, in a single label of fixed
 * height. Both setters write the label directly and keep no reference to the objects, so the text
 * changes only when one of them is called again. A display mode changes only the background here.
 */
#include "inspectors/LocationInfoViewController.h"

#include "model/AdditionJourneyMO.h"
#include "model/AdditionLocationMO.h"
#include "model/LocationMO.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {
QString placeTitle(const LocationMO *place)
{
    // A missing place gives an empty text, which setAdditions treats like a place without a name.
    if (!place)
        return {};
    return place->userTitle().isEmpty() ? place->title() : place->userTitle();
}
} // namespace

LocationInfoViewController::LocationInfoViewController(InfoPopoverContainer *container, QWidget *parent)
    : InfoSection(container, parent)
{
    auto layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 0, 14, 0);
    auto caption = new QLabel(tr("Place"), this);
    setDimmedText(caption);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    layout->addWidget(caption);
    layout->addWidget(m_text, 1);
    setFixedSectionHeight(Height);
    // Calling the base class puts the mode to Unset, so that Short on the next line differs from
    // it and gets past the early return in setDisplayMode.
    InfoSection::setDisplayMode(DisplayMode::Unset);
    setDisplayMode(DisplayMode::Short);
}

void LocationInfoViewController::setAdditions(AdditionLocationMO *location, AdditionJourneyMO *journey)
{
    const QString from = location ? placeTitle(location->location()) : QString();
    const QString to = journey ? placeTitle(journey->location()) : QString();
    // The arrow needs two different, non-empty names: "Home" and "Office" give "Home → Office",
    // while "Home" twice, or on one side only, gives "Home".
    if (!from.isEmpty() && !to.isEmpty() && from != to)
        m_text->setText(tr("%1 → %2").arg(from, to));
    else
        m_text->setText(from.isEmpty() ? to : from);
}

void LocationInfoViewController::setLocationItem(QObject *item)
{
    m_text->setText(item ? item->property("shortTitle").toString() : QString());
    // An object without a readable property may still offer an invokable method of the same name.
    // If that call fails, title stays empty and so does the label.
    if (m_text->text().isEmpty() && item) {
        QString title;
        QMetaObject::invokeMethod(item, "shortTitle", Qt::DirectConnection, Q_RETURN_ARG(QString, title));
        m_text->setText(title);
    }
}

void LocationInfoViewController::setDisplayMode(DisplayMode mode)
{
    if (mode == displayMode())
        return;
    if (mode == DisplayMode::Details)
        setBackgroundMode(BackgroundMode::Selected);
    else if (mode == DisplayMode::Short)
        setBackgroundMode(BackgroundMode::None);
    InfoSection::setDisplayMode(mode);
}

void LocationInfoViewController::displayShort()
{
    setDisplayMode(DisplayMode::Short);
    animateHeight(Height);
}
