#pragma once

#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QPushButton;
class QVBoxLayout;
class WelcomeBasicViewController;

// One page of the welcome window: a picture, a title, a text, optional link buttons and the
// page's previous and next (or finish) buttons at the bottom.
class WelcomeContentViewController : public QWidget {
    Q_OBJECT

public:
    enum class ButtonRole { None, Previous, Next, Done };
    static constexpr double fadeDuration = 0.25;
    static constexpr double closeDelay = 0.3;

    WelcomeContentViewController(const QString &title, const QString &text, ButtonRole left, ButtonRole right,
        WelcomeBasicViewController *pager, QWidget *parent = nullptr);

    QPushButton *leftButton() const { return m_leftButton; }
    QPushButton *rightButton() const { return m_rightButton; }
    // Adds a link-like button under the text that runs `action`.
    QPushButton *addLinkButton(const QString &title, std::function<void()> action);
    // Also adds a widget of the page's own under the text (a check box).
    void addExtraWidget(QWidget *widget);

    // Both buttons fade out and are hidden when the fade ends; the pager takes the request at once.
    void showNext();
    void showPrevious();
    // The buttons fade out; the window closes closeDelay seconds after the fade.
    void done();
    void showPreferences();
    void showActionSets();
    void sendMail();
    // Both buttons fully opaque and visible again, as a page about to appear shows them.
    void viewWillAppear();

    // Opacity of a page button, 0 to 1.
    double buttonOpacity(const QPushButton *button) const;

Q_SIGNALS:
    void closeRequested();

private:
    QPushButton *makeButton(ButtonRole role);
    void fadeButtons(std::function<void()> completion);

    QPointer<WelcomeBasicViewController> m_pager;
    QPushButton *m_leftButton = nullptr;
    QPushButton *m_rightButton = nullptr;
    QVBoxLayout *m_extras = nullptr;
};
