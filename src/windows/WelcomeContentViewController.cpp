/*
 * Builds one page of the welcome window and runs the way its buttons leave it. A click on a bottom
 * button starts a fade of both, then either hands the step to the pager at once or, for the finish
 * button, arms a timer that emits closeRequested. The role given to a button at construction picks
 * its text and slot and is kept on the button. viewWillAppear undoes what a fade leaves behind, so
 * it has to run before a page that was left is shown again.
 */
#include "windows/WelcomeContentViewController.h"

#include "platform/Scheduler.h"
#include "preferences/PreferencesWindowController.h"
#include "widgets/Animation.h"
#include "windows/ShellServices.h"
#include "windows/WelcomeBasicViewController.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kFadeKey = QStringLiteral("buttonFade");

QGraphicsOpacityEffect *opacityOf(const QPushButton *button)
{
    return button ? qobject_cast<QGraphicsOpacityEffect *>(button->graphicsEffect()) : nullptr;
}

void setOpacity(QPushButton *button, double opacity)
{
    if (QGraphicsOpacityEffect *effect = opacityOf(button))
        effect->setOpacity(opacity);
}
} // namespace

WelcomeContentViewController::WelcomeContentViewController(const QString &title, const QString &text, ButtonRole left,
    ButtonRole right, WelcomeBasicViewController *pager, QWidget *parent)
    : QWidget(parent)
    , m_pager(pager)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(48, 48, 48, 24);
    layout->setSpacing(12);
    auto *picture = new QLabel(this);
    picture->setPixmap(QIcon(u":/app/vorloIcon.svg"_qs).pixmap(96, 96));
    picture->setAlignment(Qt::AlignHCenter);
    layout->addWidget(picture);
    auto *titleLabel = new QLabel(title, this);
    QFont titleFont(u"DejaVu Sans"_qs);
    titleFont.setWeight(QFont::ExtraLight);
    titleFont.setPixelSize(28);
    titleLabel->setFont(titleFont);
    titleLabel->setAlignment(Qt::AlignHCenter);
    layout->addWidget(titleLabel);
    auto *textLabel = new QLabel(text, this);
    textLabel->setWordWrap(true);
    textLabel->setAlignment(Qt::AlignHCenter);
    QFont textFont = textLabel->font();
    textFont.setPixelSize(14);
    textLabel->setFont(textFont);
    layout->addWidget(textLabel);
    m_extras = new QVBoxLayout;
    m_extras->setAlignment(Qt::AlignHCenter);
    layout->addLayout(m_extras);
    layout->addStretch(1);

    auto *buttons = new QHBoxLayout;
    m_leftButton = makeButton(left);
    m_rightButton = makeButton(right);
    buttons->addWidget(m_leftButton);
    buttons->addStretch(1);
    buttons->addWidget(m_rightButton);
    layout->addLayout(buttons);
}

QPushButton *WelcomeContentViewController::makeButton(ButtonRole role)
{
    auto *button = new QPushButton(this);
    // The fade works on this effect, so it has to be in place before the first setOpacity; the
    // button owns it.
    button->setGraphicsEffect(new QGraphicsOpacityEffect(button));
    button->setMinimumWidth(110);
    switch (role) {
    case ButtonRole::None:
        // Opacity alone would leave the unseen button open to clicks and keyboard focus.
        button->setEnabled(false);
        button->setFlat(true);
        break;
    case ButtonRole::Previous:
        button->setText(tr("Back"));
        connect(button, &QPushButton::clicked, this, &WelcomeContentViewController::showPrevious);
        break;
    case ButtonRole::Next:
        button->setText(tr("Continue"));
        connect(button, &QPushButton::clicked, this, &WelcomeContentViewController::showNext);
        break;
    case ButtonRole::Done:
        button->setText(tr("Start"));
        connect(button, &QPushButton::clicked, this, &WelcomeContentViewController::done);
        break;
    }
    // A role-less button keeps its place in the row, so the other stays where it is.
    if (role == ButtonRole::None)
        setOpacity(button, 0.0);
    // viewWillAppear reads this back to tell a button meant to stay unseen from one that was faded
    // out.
    button->setProperty("welcomeRole", int(role));
    return button;
}

QPushButton *WelcomeContentViewController::addLinkButton(const QString &title, std::function<void()> action)
{
    auto *button = new QPushButton(title, this);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // `action` is called without a check on each click, so it must not be empty.
    connect(button, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    m_extras->addWidget(button, 0, Qt::AlignHCenter);
    return button;
}

void WelcomeContentViewController::addExtraWidget(QWidget *widget)
{
    // The page becomes the owner and deletes the widget with itself.
    widget->setParent(this);
    m_extras->addWidget(widget, 0, Qt::AlignHCenter);
}

// Runs one value from 1 to 0 for both buttons; `completion` may be empty and is called only after
// a fade that ran to its end.
void WelcomeContentViewController::fadeButtons(std::function<void()> completion)
{
    Animation::animateValue(
        this, kFadeKey, 1.0, 0.0, fadeDuration, Easing::EaseInEaseOut,
        [this](const QVariant &value) {
            const double opacity = value.toDouble();
            // The value may only lower a button's opacity. A role-less button at 0 stays unseen,
            // and when a second fade starts at 1.0 with a button already at 0.4, the button waits
            // at 0.4 until the value falls below it.
            if (!m_leftButton->isHidden() && buttonOpacity(m_leftButton) > opacity)
                setOpacity(m_leftButton, opacity);
            if (!m_rightButton->isHidden() && buttonOpacity(m_rightButton) > opacity)
                setOpacity(m_rightButton, opacity);
        },
        [this, completion = std::move(completion)](AnimationEnd end) {
            // A fade that was cut short must not hide buttons that are just being shown again.
            if (end != AnimationEnd::Finished)
                return;
            m_leftButton->hide();
            m_rightButton->hide();
            if (completion)
                completion();
        },
        this);
}

void WelcomeContentViewController::showNext()
{
    // The fade is not waited for: it ends 0.25 seconds after the click, while the pager starts its
    // slide after 0.1 seconds.
    fadeButtons({});
    if (m_pager)
        m_pager->showNext();
}

void WelcomeContentViewController::showPrevious()
{
    fadeButtons({});
    if (m_pager)
        m_pager->showPrevious();
}

void WelcomeContentViewController::done()
{
    fadeButtons([this] {
        // Armed from the completion, so closeRequested comes about 0.55 seconds after the click:
        // 0.25 of fade and 0.3 of delay.
        Scheduler::shared()->rearm(this, u"closeWindow"_qs, {}, closeDelay, [this] { Q_EMIT closeRequested(); });
    });
}

void WelcomeContentViewController::showPreferences()
{
    if (ShellServices *delegate = ShellServices::shared())
        delegate->openPreferencesShowView(int(PreferencesPaneIndex::General));
}

void WelcomeContentViewController::showActionSets()
{
    if (ShellServices *delegate = ShellServices::shared())
        delegate->openPreferencesShowView(int(PreferencesPaneIndex::Control));
}

void WelcomeContentViewController::sendMail()
{
    if (ShellServices *delegate = ShellServices::shared())
        delegate->sendFeedback();
}

void WelcomeContentViewController::viewWillAppear()
{
    // The fade and the pending close go first: a later step of the fade would dim the buttons
    // again, and the timer would still ask for the window to close.
    Animation::stop(this, kFadeKey);
    Scheduler::shared()->cancel(this, u"closeWindow"_qs);
    for (QPushButton *button : { m_leftButton, m_rightButton }) {
        const auto role = ButtonRole(button->property("welcomeRole").toInt());
        setOpacity(button, role == ButtonRole::None ? 0.0 : 1.0);
        button->show();
    }
}

double WelcomeContentViewController::buttonOpacity(const QPushButton *button) const
{
    const QGraphicsOpacityEffect *effect = opacityOf(button);
    return effect ? effect->opacity() : 1.0;
}
