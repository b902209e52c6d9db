#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class AdditionType;
class QCheckBox;
class QListWidget;
class QVBoxLayout;

// The "Additions" preferences pane: the addition sources on the left, each with its activation
// check box, image and title, and on the right the settings pane of the selected source, made by the name the source
// gives (`settingsControllerName`). A source whose pane is not registered shows an empty box.
class PreferencesAdditionsPane : public QWidget {
    Q_OBJECT

public:
    static constexpr int RowHeight = 41;
    static constexpr int ImageSize = 24;
    using PaneFactory = std::function<QWidget *(AdditionType *source, QWidget *parent)>;

    // `sources` in list order; by default the application's addition sources.
    explicit PreferencesAdditionsPane(QWidget *parent = nullptr);
    PreferencesAdditionsPane(const QList<AdditionType *> &sources, QWidget *parent = nullptr);

    // Makes the pane named `name` for a source; the events and reminders panes are built in.
    static void registerSettingsPane(const QString &name, PaneFactory factory);

    QList<QCheckBox *> activationButtons() const { return m_buttons; }
    QListWidget *sourceTableView() const { return m_sourceTable; }
    // The settings pane shown; null for a source without one.
    QWidget *currentViewController() const { return m_current; }
    void changeViewController(int row);

private:
    static QHash<QString, PaneFactory> &factories();
    // A source's row: its activation check box, image and title.
    QWidget *makeSourceCell(AdditionType *source, int row);

    QList<AdditionType *> m_sources;
    QList<QCheckBox *> m_buttons;
    QListWidget *m_sourceTable = nullptr;
    QWidget *m_detailBox = nullptr;
    QVBoxLayout *m_detailLayout = nullptr;
    QPointer<QWidget> m_current;
};
