/*
 * Builds a five-page tour in the constructor and moves through it one page at a time. showNext and
 * showPrevious only arm a delayed step; when it runs, forward or back checks the ends and slideTo
 * makes the move. viewWillAppear takes the tour back to its first page and has to drop any step
 * still waiting. The current index changes when a slide starts, not when it ends.
 */
#include "windows/WelcomeBasicViewController.h"

#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "services/DefaultsKeys.h"
#include "widgets/NoScrollPageController.h"
#include "windows/WelcomeContentViewController.h"

#include <QCheckBox>
#include <QVBoxLayout>

WelcomeBasicViewController::WelcomeBasicViewController(QWidget *parent)
    : QWidget(parent)
    , m_pageController(new NoScrollPageController(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pageController);
    m_pageController->setTransitionDuration(slideDuration);
    buildPages();
}

void WelcomeBasicViewController::buildPages()
{
    using Role = WelcomeContentViewController::ButtonRole;
    // Each page enters the page controller and m_pages together and in the same order, which lets
    // slideTo use one index for both.
    auto add = [this](const QString &title, const QString &text, Role left, Role right) {
        auto *page = new WelcomeContentViewController(title, text, left, right, this, m_pageController);
        connect(page, &WelcomeContentViewController::closeRequested, this, &WelcomeBasicViewController::closeRequested);
        m_pageController->addWidget(page);
        m_pages << page;
        return page;
    };
    add(tr("Welcome to Vorlo"),
        tr("Vorlo records the time you spend on your work, project by project, and tells you what it was "
           "worth."),
        Role::None, Role::Next);
    add(tr("Count with one click"),
        tr("Start and stop work-times from the status item or the main window. Vorlo notices when you are "
           "away and stops counting for you."),
        Role::Previous, Role::Next);
    WelcomeContentViewController *settings = add(tr("Make it yours"),
        tr("Choose reminders, idle detection, your currency and hourly rate, and keyboard shortcuts for "
           "the things you do most."),
        Role::Previous, Role::Next);
    settings->addLinkButton(tr("Open Preferences"), [settings] { settings->showPreferences(); });
    settings->addLinkButton(tr("Keyboard Shortcuts"), [settings] { settings->showActionSets(); });
    add(tr("Reports and extensions"),
        tr("See your days, weeks and months at a glance, and pass work-times on to files, calendars and "
           "scripts of your own."),
        Role::Previous, Role::Next);
    WelcomeContentViewController *last = add(tr("Tell us what you think"),
        tr("Vorlo grows with the ideas of the people who use it. We would like to hear from you."), Role::Previous,
        Role::Done);
    last->addLinkButton(tr("Send Feedback"), [last] { last->sendMail(); });
    auto *again = new QCheckBox(tr("Show this window at start"));
    // The page's light text would draw the tick light on the box's white: the tick is dark.
    QPalette tick = again->palette();
    tick.setColor(QPalette::Text, QColor(0x20, 0x20, 0x20));
    again->setPalette(tick);
    // Set before the connection is made, and clicked is used instead of toggled, so only the
    // user's own click writes the setting.
    again->setChecked(UserDefaults::standardUserDefaults()->boolForKey(DefaultsKeys::ShowWelcomeScreen));
    connect(again, &QCheckBox::clicked, this,
        [](bool checked) { UserDefaults::standardUserDefaults()->setBool(checked, DefaultsKeys::ShowWelcomeScreen); });
    last->addExtraWidget(again);
}

WelcomeContentViewController *WelcomeBasicViewController::currentPage() const
{
    // value() gives nullptr for an index outside the list, where at() would not allow it.
    return m_pages.value(m_currentIndex);
}

void WelcomeBasicViewController::viewWillAppear()
{
    // The order matters: a waiting step would otherwise fire later and move the tour off its first
    // page, and a slide still running is finished before the jump to page 0, which is not
    // animated.
    Scheduler::shared()->cancelOperation(this, u"step"_qs);
    m_pageController->completeTransition();
    m_currentIndex = 0;
    m_pageController->setSelectedIndex(0, PageTransition::None);
    m_pages.constFirst()->viewWillAppear();
}

void WelcomeBasicViewController::showNext()
{
    // Shares the operation name "step" with showPrevious, so viewWillAppear can cancel either with
    // one call. Whether there is a next page is decided when the step runs.
    Scheduler::shared()->arm(this, u"step"_qs, 1, stepDelay, [this] { forward(); });
}

void WelcomeBasicViewController::showPrevious()
{
    Scheduler::shared()->arm(this, u"step"_qs, -1, stepDelay, [this] { back(); });
}

void WelcomeBasicViewController::forward()
{
    // With five pages, index 3 moves on to 4, and at 4 nothing happens.
    if (m_currentIndex < m_pages.size() - 1)
        slideTo(m_currentIndex + 1);
}

void WelcomeBasicViewController::back()
{
    // On the first page, index 0, there is nothing to go back to and the call does nothing.
    if (m_currentIndex >= 1)
        slideTo(m_currentIndex - 1);
}

// Expects an index within m_pages; forward and back see to that. The page's viewWillAppear runs
// before the slide starts, so the page can prepare itself before it comes into sight, and
// currentPage() already returns the target during the slide.
void WelcomeBasicViewController::slideTo(int index)
{
    m_currentIndex = index;
    m_pages.at(index)->viewWillAppear();
    m_pageController->setSelectedIndex(index, PageTransition::HorizontalStrip);
}
