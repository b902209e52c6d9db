#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class AdditionType;
class QCheckBox;

// The "Additions" preferences pane: the addition sources with their activation switches. The
// sources' own settings come with the sources.
class PreferencesAdditionsPane : public QWidget {
    Q_OBJECT

public:
    // `sources` in list order; by default the application's addition sources.
    explicit PreferencesAdditionsPane(QWidget *parent = nullptr);
    PreferencesAdditionsPane(const QList<AdditionType *> &sources, QWidget *parent = nullptr);

    QList<QCheckBox *> activationButtons() const { return m_buttons; }

private:
    QList<QCheckBox *> m_buttons;
};
