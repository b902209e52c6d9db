#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;

// One row of a settings list: a title, a smaller line below it and a check box that writes its
// state as a boolean to the user defaults under `preferenceKey` on every click.
class ActionTableCellView : public QWidget {
    Q_OBJECT

public:
    explicit ActionTableCellView(const QString &title, const QString &preferenceKey, QWidget *parent = nullptr);

    QString preferenceKey() const { return m_preferenceKey; }
    // Also shows the stored value of the new key.
    void setPreferenceKey(const QString &key);
    QLabel *subTitle() const { return m_subTitle; }
    // An empty text hides the line.
    void setSubTitleText(const QString &text);
    QCheckBox *stateButton() const { return m_stateButton; }

    void activationButton();

private:
    void showStoredState();

    QString m_preferenceKey;
    QCheckBox *m_stateButton = nullptr;
    QLabel *m_subTitle = nullptr;
};
