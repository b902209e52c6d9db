#include "preferences/PreferencesAdditionsPane.h"

#include "additions/AdditionType.h"
#include "windows/ShellServices.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {
QList<AdditionType *> applicationSources()
{
    ShellServices *delegate = ShellServices::shared();
    return delegate ? delegate->additionArray() : QList<AdditionType *>();
}
} // namespace

PreferencesAdditionsPane::PreferencesAdditionsPane(QWidget *parent)
    : PreferencesAdditionsPane(applicationSources(), parent)
{
}

PreferencesAdditionsPane::PreferencesAdditionsPane(const QList<AdditionType *> &sources, QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(tr("Additions"));
    setObjectName(u"AdditionViewController"_qs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 20);
    auto *intro = new QLabel(tr("Additions offer items to count from other sources."), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    for (AdditionType *source : sources) {
        auto *button = new QCheckBox(source->title(), this);
        button->setChecked(source->activated());
        QPointer<AdditionType> guarded(source);
        connect(button, &QCheckBox::clicked, this, [guarded](bool checked) {
            if (guarded)
                guarded->setActivated(checked);
        });
        layout->addWidget(button);
        m_buttons << button;
        if (!source->functional()) {
            button->setEnabled(false);
            auto *note = new QLabel(tr("Not available on this system"), this);
            note->setContentsMargins(22, 0, 0, 4);
            note->setForegroundRole(QPalette::PlaceholderText);
            layout->addWidget(note);
        }
    }
    if (sources.isEmpty())
        layout->addWidget(new QLabel(tr("No additions are loaded."), this));
    layout->addStretch(1);
}
