/*
 * A checkbox with an optional line of small text beneath, bound to one boolean preference. A click
 * writes the box's state to the user defaults, and a change of that key, whoever makes it, is read
 * back into the box. Setting another key shows that key's stored value at once.
 */
#include "preferences/ActionTableCellView.h"

#include "platform/UserDefaults.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

ActionTableCellView::ActionTableCellView(const QString &title, const QString &preferenceKey, QWidget *parent)
    : QWidget(parent)
    , m_stateButton(new QCheckBox(title, this))
    , m_subTitle(new QLabel(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(0);
    layout->addWidget(m_stateButton);
    m_subTitle->setContentsMargins(22, 0, 0, 0);
    m_subTitle->setWordWrap(true);
    QFont small = m_subTitle->font();
    small.setPixelSize(11);
    m_subTitle->setFont(small);
    m_subTitle->setForegroundRole(QPalette::PlaceholderText);
    m_subTitle->hide();
    layout->addWidget(m_subTitle);
    // clicked, not toggled: a state set from the stored value must not write it back.
    connect(m_stateButton, &QCheckBox::clicked, this, &ActionTableCellView::activationButton);
    connect(UserDefaults::standardUserDefaults(), &UserDefaults::valueChanged, this, [this](const QString &key) {
        if (key == m_preferenceKey)
            showStoredState();
    });
    // Comes last, since it reads the stored value into the checkbox.
    setPreferenceKey(preferenceKey);
}

void ActionTableCellView::setPreferenceKey(const QString &key)
{
    m_preferenceKey = key;
    showStoredState();
}

void ActionTableCellView::setSubTitleText(const QString &text)
{
    m_subTitle->setText(text);
    // Hidden when empty, so that the layout gives it no room.
    m_subTitle->setVisible(!text.isEmpty());
}

void ActionTableCellView::activationButton()
{
    // Without a key a click changes the box alone, and showStoredState() likewise leaves it as it
    // stands.
    if (m_preferenceKey.isEmpty())
        return;
    UserDefaults::standardUserDefaults()->setBool(m_stateButton->isChecked(), m_preferenceKey);
}

void ActionTableCellView::showStoredState()
{
    if (!m_preferenceKey.isEmpty())
        m_stateButton->setChecked(UserDefaults::standardUserDefaults()->boolForKey(m_preferenceKey));
}
