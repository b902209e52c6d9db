/*
 * Gives inspector rows their background, caption layout and animated height. The stored background
 * mode and the drawn one are kept apart, so a subclass can change the look when it expands without
 * losing the stored mode; paintEvent reads only the drawn one. Height changes run through
 * setFixedSectionHeight or animateHeight, which emit heightChanged so that the container can
 * resize its window. An animation also pauses the container's popover animation until it ends.
 */
#include "inspectors/InfoSection.h"

#include "inspectors/InfoPopoverContainer.h"
#include "widgets/Animation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

namespace {
// One switch for all sections in the process.
bool s_animationsEnabled = true;
const QString HeightKey = QStringLiteral("sectionHeight");

const QColor SelectedFill = QColor::fromRgbF(245 / 255.0, 245 / 255.0, 245 / 255.0);
const QColor LineColor = QColor::fromRgbF(0.8, 0.8, 0.8);

// The band fades between a faint black and full transparency, with the dark side at the outer
// edge: above for a top band, below for a bottom one.
void drawSoftEdge(QPainter &painter, const QRect &band, bool top)
{
    QLinearGradient gradient(band.topLeft(), band.bottomLeft());
    const QColor shade(0, 0, 0, 28);
    const QColor clear(0, 0, 0, 0);
    gradient.setColorAt(0, top ? shade : clear);
    gradient.setColorAt(1, top ? clear : shade);
    painter.fillRect(band, gradient);
}
} // namespace

void InfoSection::setAnimationsEnabled(bool enabled)
{
    s_animationsEnabled = enabled;
}

bool InfoSection::animationsEnabled()
{
    return s_animationsEnabled;
}

InfoSection::InfoSection(InfoPopoverContainer *container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setAttribute(Qt::WA_StyledBackground, false);
}

InfoSection::~InfoSection() = default;

void InfoSection::setDisplayMode(DisplayMode mode)
{
    m_displayMode = mode;
}

// Setting the mode that is already stored does nothing, even when another background is drawn at
// the moment, so it does not undo a drawn override.
void InfoSection::setBackgroundMode(BackgroundMode mode)
{
    if (m_backgroundMode == mode)
        return;
    m_backgroundMode = mode;
    setDrawnBackgroundMode(mode);
}

void InfoSection::setDrawnBackgroundMode(BackgroundMode mode)
{
    if (m_drawnMode == mode)
        return;
    m_drawnMode = mode;
    update();
}

// The base form only takes the focus; a subclass that expands has to set the display mode itself.
void InfoSection::displayDetails()
{
    setFocus(Qt::OtherFocusReason);
}

bool InfoSection::insensitiveForPoint(const QPoint &) const
{
    return false;
}

// The point is mapped into the control's own coordinates, where its rect starts at 0,0. A missing
// or hidden control is not hit.
bool InfoSection::pointIsOnControl(const QPoint &globalPoint, const QWidget *control) const
{
    if (!control || !control->isVisible())
        return false;
    return control->rect().contains(control->mapFromGlobal(globalPoint));
}

void InfoSection::setFixedSectionHeight(int height)
{
    // A running animation would otherwise overwrite the fixed height at its next step.
    Animation::stop(this, HeightKey);
    m_targetHeight = height;
    setFixedHeight(height);
    Q_EMIT heightChanged();
}

void InfoSection::animateHeight(int height)
{
    // A height animation that this one replaces resumes the pause it made, as it is cancelled.
    Animation::stop(this, HeightKey);
    // Set before the movement starts, so targetHeight already answers the final height while
    // height() is still changing.
    m_targetHeight = height;
    // With nothing to animate the height is set at once, but heightChanged is still emitted, so
    // listeners hear of the change either way.
    if (!s_animationsEnabled || !isVisible() || this->height() == height) {
        setFixedHeight(height);
        Q_EMIT heightChanged();
        return;
    }
    // Pauses are counted, so this one needs exactly one resume, which the end handler below makes.
    if (m_container)
        m_container->pausePopoverAnimation();
    // On the shared scheduler and clock, as every view animation: the scripts see it move.
    Animation::animateValue(
        this, HeightKey, this->height(), height, AnimationMilliseconds / 1000.0, Easing::EaseInEaseOut,
        [this](const QVariant &value) {
            // Emitting at each step lets the window grow or shrink along with the section.
            setFixedHeight(value.toInt());
            Q_EMIT heightChanged();
        },
        [container = m_container](AnimationEnd) {
            // The handler holds its own guarded pointer to the container, which may be gone by the
            // time the animation ends.
            if (container)
                container->resumePopoverAnimation();
        },
        this);
}

void InfoSection::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    const auto topLine = [&](int from, int to) {
        painter.setPen(LineColor);
        painter.drawLine(from, 0, to, 0);
    };
    const auto bottomLine = [&] {
        painter.setPen(LineColor);
        // The last pixel row is h - 1; a line at h would fall outside the widget. At a width of
        // 300 it runs from 10 to 290.
        painter.drawLine(10, h - 1, w - 10, h - 1);
    };
    switch (m_drawnMode) {
    case BackgroundMode::Selected:
        painter.fillRect(rect(), SelectedFill);
        drawSoftEdge(painter, QRect(0, 0, w, 6), true);
        drawSoftEdge(painter, QRect(0, h - 6, w, 6), false);
        break;
    case BackgroundMode::TopLine:
        topLine(10, w - 10);
        break;
    case BackgroundMode::BottomLine:
        bottomLine();
        break;
    case BackgroundMode::BothLines:
        topLine(10, w - 10);
        bottomLine();
        break;
    case BackgroundMode::FullTopLine:
        topLine(0, w);
        break;
    case BackgroundMode::SelectedGradient: {
        QLinearGradient gradient(0, 0, 0, h);
        gradient.setColorAt(0, SelectedFill);
        gradient.setColorAt(1, QColor::fromRgbF(252 / 255.0, 252 / 255.0, 252 / 255.0));
        painter.fillRect(rect(), gradient);
        drawSoftEdge(painter, QRect(0, 0, w, 6), true);
        break;
    }
    case BackgroundMode::None:
        break;
    }
}

InfoPopoverContainer *InfoSection::parentViewController() const
{
    return m_container.data();
}

// Changes the palette of this one widget, in the role a label draws its text with.
void InfoSection::setDimmedText(QWidget *widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, QColor(140, 140, 140));
    widget->setPalette(palette);
}

// Installs the section's layout, and a widget can have only one. Call it once, and not in a
// section that builds its own layout.
void InfoSection::layOutCaptionRow(QLabel *caption, QWidget *control)
{
    auto layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 0, 14, 0);
    setDimmedText(caption);
    layout->addWidget(caption);
    layout->addStretch();
    layout->addWidget(control);
}
