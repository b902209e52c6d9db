/*
 * Pairs a list of sources with a detail area that holds the settings widget of the selected one. A
 * row change leads to changeViewController, which drops the old widget and finds a factory for the
 * new one by the source's settings controller name. The factory table is static and so shared
 * between panes. List row, position in m_sources and position in m_buttons are one and the same
 * index, which the loop in the constructor keeps by adding one button per source.
 */
#include "preferences/PreferencesAdditionsPane.h"

#include "additions/AdditionType.h"
#include "additions/AdditionTypeEvent.h"
#include "additions/AdditionTypeReminder.h"
#include "preferences/AdditionEventsViewController.h"
#include "preferences/AdditionReminderViewController.h"
#include "preferences/AdditionSettingsPanes.h"
#include "preferences/PreferencesLog.h"
#include "windows/ShellServices.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace {
QList<AdditionType *> applicationSources()
{
    // Without shell services the list is empty, and the pane then shows its "No additions are
    // loaded." text instead of failing.
    ShellServices *delegate = ShellServices::shared();
    return delegate ? delegate->additionArray() : QList<AdditionType *>();
}
} // namespace

// The table is filled on the first call and handed out by reference, so registerSettingsPane
// changes the very table that changeViewController reads. A factory may answer nullptr, which
// leaves the detail area empty.
QHash<QString, PreferencesAdditionsPane::PaneFactory> &PreferencesAdditionsPane::factories()
{
    static QHash<QString, PaneFactory> registered {
        { QStringLiteral("AdditionEventsViewController"),
            [](AdditionType *source, QWidget *parent) -> QWidget * {
                // The name alone does not prove the type: the cast gives nullptr for a source of
                // another class, and then no pane is made.
                auto *events = qobject_cast<AdditionTypeEvent *>(source);
                return events ? new AdditionEventsViewController(events, parent) : nullptr;
            } },
        { QStringLiteral("AdditionReminderViewController"),
            [](AdditionType *source, QWidget *parent) -> QWidget * {
                auto *reminders = qobject_cast<AdditionTypeReminder *>(source);
                return reminders ? new AdditionReminderViewController(reminders, parent) : nullptr;
            } },
        { QStringLiteral("AdditionLocationViewController"), &AdditionSettingsPanes::createPane },
        { QStringLiteral("AdditionContextViewController"), &AdditionSettingsPanes::createPane },
        { QStringLiteral("AdditionThingsViewController"), &AdditionSettingsPanes::createPane },
    };
    return registered;
}

void PreferencesAdditionsPane::registerSettingsPane(const QString &name, PaneFactory factory)
{
    // insert replaces an existing entry, so a built-in pane can be overridden by its name. A
    // widget already on show stays; the new factory is used the next time a row with that name is
    // selected.
    factories().insert(name, std::move(factory));
}

PreferencesAdditionsPane::PreferencesAdditionsPane(QWidget *parent)
    : PreferencesAdditionsPane(applicationSources(), parent)
{
}

PreferencesAdditionsPane::PreferencesAdditionsPane(const QList<AdditionType *> &sources, QWidget *parent)
    : QWidget(parent)
    , m_sources(sources)
{
    setWindowTitle(tr("Additions"));
    setObjectName(u"AdditionViewController"_qs);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    m_sourceTable = new QListWidget(this);
    m_sourceTable->setObjectName(u"sourceTableView"_qs);
    m_sourceTable->setFixedWidth(190);
    m_sourceTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_sourceTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (AdditionType *source : sources) {
        auto *item = new QListWidgetItem(m_sourceTable);
        // An item does not take its height from the widget set on it, so the row height has to be
        // given here.
        item->setSizeHint(QSize(0, RowHeight));
        // makeSourceCell appends its button to m_buttons, so the size before the call is the row
        // being built: 0 for the first source, 1 for the second.
        m_sourceTable->setItemWidget(item, makeSourceCell(source, int(m_buttons.size())));
    }
    // Every source in sight: the window takes the pane's size when it shows it.
    m_sourceTable->setMinimumHeight(int(sources.size()) * RowHeight + 2 * m_sourceTable->frameWidth());
    layout->addWidget(m_sourceTable);

    m_detailBox = new QFrame(this);
    m_detailBox->setObjectName(u"detailBox"_qs);
    m_detailLayout = new QVBoxLayout(m_detailBox);
    m_detailLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_detailBox, 1);
    if (sources.isEmpty())
        m_detailLayout->addWidget(new QLabel(tr("No additions are loaded."), m_detailBox));

    connect(m_sourceTable, &QListWidget::currentRowChanged, this, [this](int row) {
        // With no row selected the shown pane stays.
        if (row >= 0)
            changeViewController(row);
    });
    // Has to follow the connect above: selecting row 0 emits currentRowChanged, and that signal is
    // what builds the first settings widget.
    if (!sources.isEmpty())
        m_sourceTable->setCurrentRow(0);
}

QWidget *PreferencesAdditionsPane::makeSourceCell(AdditionType *source, int row)
{
    // The check box alone switches the source; its image and title only select the row, as
    // any other click on it does.
    auto *cell = new QWidget(m_sourceTable);
    cell->setObjectName(u"MainCell"_qs);
    auto *cellLayout = new QHBoxLayout(cell);
    cellLayout->setContentsMargins(8, 2, 8, 2);
    cellLayout->setSpacing(6);
    auto *button = new QCheckBox(cell);
    // Set before the slot is connected, and setChecked does not emit clicked anyway, so building
    // the cell never switches a source.
    button->setChecked(source->activated());
    button->setAccessibleName(source->title());
    button->setToolTip(tr("Use %1").arg(source->title()));
    cellLayout->addWidget(button);
    auto *image = new QLabel(cell);
    image->setObjectName(u"image"_qs);
    image->setFixedSize(ImageSize, ImageSize);
    // Passing the device pixel ratio keeps the image sharp on scaled screens while its layout size
    // stays ImageSize.
    image->setPixmap(QIcon(u":/app/"_qs + source->imageName() + u".svg"_qs)
                         .pixmap(QSize(ImageSize, ImageSize), m_sourceTable->devicePixelRatioF()));
    cellLayout->addWidget(image);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *title = new QLabel(source->title(), cell);
    title->setObjectName(u"title"_qs);
    texts->addWidget(title);
    if (!source->functional()) {
        // Only the switch is disabled. The row can still be selected and its settings shown.
        button->setEnabled(false);
        // Short enough for the list's width; the whole reason is in the cell's tip.
        auto *note = new QLabel(tr("Not available here"), cell);
        cell->setToolTip(tr("%1 is not available on this system.").arg(source->title()));
        note->setForegroundRole(QPalette::PlaceholderText);
        QFont small = note->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        note->setFont(small);
        texts->addWidget(note);
    }
    cellLayout->addLayout(texts, 1);
    // Clicks on the image and the title reach the list, which selects the row.
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    cell->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    QPointer<AdditionType> guarded(source);
    // The guarded pointer turns null if the source is destroyed while the pane lives, and a click
    // then only selects the row. Switching comes before selecting, so a settings widget built by
    // the selection already sees the new state. If the row was current before, nothing is rebuilt.
    connect(button, &QCheckBox::clicked, this, [this, guarded, row](bool checked) {
        if (guarded)
            guarded->setActivated(checked);
        m_sourceTable->setCurrentRow(row);
    });
    m_buttons << button;
    return cell;
}

void PreferencesAdditionsPane::changeViewController(int row)
{
    if (row < 0 || row >= m_sources.size())
        return;
    if (m_current) {
        m_detailLayout->removeWidget(m_current);
        m_current->hide();
        // Deletion waits for the event loop, so code of the old widget that is still running can
        // finish. Until then the widget exists, which is why it is taken out of the layout and
        // hidden first.
        m_current->deleteLater();
    }
    AdditionType *source = m_sources.at(row);
    const auto factory = factories().constFind(source->settingsControllerName());
    // An unregistered name is no error: m_current becomes null, the detail area stays empty, and
    // the next row change has nothing to remove.
    m_current = factory == factories().constEnd() ? nullptr : (*factory)(source, m_detailBox);
    if (m_current)
        m_detailLayout->addWidget(m_current);
    qCDebug(lcPreferences) << "additions pane shows" << source->settingsControllerName();
}
