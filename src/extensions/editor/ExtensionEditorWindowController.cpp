/*
 * Runs the window where extensions are listed, created, duplicated, deleted, imported and
 * exported. The window is built on first use, with the list on the left, the settings in the
 * middle and the token palette on the right. A change of selection has the engine store its list
 * and then hands the selected extension to the settings pane. New, duplicated and imported
 * extensions all pass through addToList, which gives ownership to the engine, reloads the model
 * and selects the new row. The file dialogs do not block, so importing and exporting continue in
 * their callbacks.
 */
#include "extensions/editor/ExtensionEditorWindowController.h"

#include "engine/CountController.h"
#include "extensions/Extension.h"
#include "extensions/calendar/ExtensionCalendar.h"
#include "extensions/csv/ExtensionCSV.h"
#include "extensions/editor/DefaultTokenViewController.h"
#include "extensions/editor/EditorLog.h"
#include "extensions/editor/ExtensionFile.h"
#include "extensions/editor/ExtensionListModel.h"
#include "extensions/editor/ExtensionParameterViewController.h"
#include "extensions/script/ExtensionScript.h"
#include "extensions/webservice/ExtensionWebservice.h"
#include "platform/ErrorPresenter.h"
#include "platform/PropertyList.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Returns the holder itself rather than the editor, so that one function can fill it and another
// can empty it.
std::unique_ptr<ExtensionEditorWindowController> &sharedEditor()
{
    static std::unique_ptr<ExtensionEditorWindowController> editor;
    return editor;
}

// A row of the list: the kind's icon, the title and the status icon on the right.
class ExtensionRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 34);
    }

    // Draws the whole row itself without calling the base class, so selection colour, icons and
    // text all come from here.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // A copy is needed because the option passed in is const and initStyleOption fills it from
        // the index.
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        painter->save();
        if (item.state & QStyle::State_Selected)
            painter->fillRect(item.rect, QColor(0xd5, 0xe2, 0xf7));
        const QRect rect = item.rect.adjusted(8, 0, -8, 0);
        const QIcon icon = index.data(ExtensionListModel::ExtensionIconRole).value<QIcon>();
        icon.paint(painter, QRect(rect.left(), rect.center().y() - 10, 20, 20));
        const QString status = index.data(ExtensionListModel::StatusIconRole).toString();
        // Reserves room for the status icon only when there is one. In a row 200 pixels wide
        // starting at 0, the text begins at 36 and is 136 wide with a status icon, 156 without.
        const int statusWidth = status.isEmpty() ? 0 : 20;
        if (!status.isEmpty())
            ExtensionListModel::iconNamed(status).paint(
                painter, QRect(rect.right() - 16, rect.center().y() - 8, 16, 16));
        painter->setPen(QColor(0x20, 0x20, 0x20));
        const QRect textRect = rect.adjusted(28, 0, -statusWidth, 0);
        painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
            item.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, textRect.width()));
        painter->restore();
    }
};

// Reports the closing of the widget it is installed on. It only observes: the event is passed on,
// so the window still closes.
class CloseWatcher : public QObject {
public:
    CloseWatcher(std::function<void()> onClose, QObject *parent)
        : QObject(parent)
        , m_onClose(std::move(onClose))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close)
            m_onClose();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onClose;
};

// The settings a new extension of another kind starts with: its bundled template
// (":/extensions/CalendarExtensionTemplate.vorloext" for "ExtensionCalendar"), else none.
QVariantMap templateForKind(const QString &className)
{
    QString stem = className;
    // Nine is the length of "Extension", so "ExtensionCalendar" becomes "Calendar"; a name without
    // that prefix is used whole.
    if (stem.startsWith(u"Extension"))
        stem.remove(0, 9);
    QVariantMap settings;
    QFile file(QStringLiteral(":/extensions/%1ExtensionTemplate.vorloext").arg(stem));
    if (file.open(QIODevice::ReadOnly)) {
        const Result<QVariant> read = PropertyList::fromData(file.readAll());
        // A file that cannot be parsed, or whose top level is not a map, is ignored, and the
        // settings then hold just the class.
        if (read && read.value().typeId() == QMetaType::QVariantMap)
            settings = read.value().toMap();
    }
    // Inserted after reading, so the requested class replaces any class the template names.
    settings.insert(Extension::ExtensionClassKey, className);
    settings.remove(Extension::ExtensionTitleKey);
    return settings;
}

// Runs an action for some keys pressed in a widget that is not editing.
class KeyWatcher : public QObject {
public:
    // The view is both parent and watched widget, so the watcher is deleted along with it and
    // m_view does not outlive its target.
    KeyWatcher(QList<int> keys, std::function<void()> action, QAbstractItemView *parent)
        : QObject(parent)
        , m_view(parent)
        , m_keys(std::move(keys))
        , m_action(std::move(action))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // While a title is edited in place the keys go to the editor, not here.
        if (watched == m_view && event->type() == QEvent::KeyPress
            && m_keys.contains(static_cast<QKeyEvent *>(event)->key())) {
            m_action();
            // Stops the key here, so the view does not handle it as well.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QAbstractItemView *m_view;
    QList<int> m_keys;
    std::function<void()> m_action;
};

} // namespace

ExtensionEditorWindowController::ExtensionEditorWindowController(CountController *engine, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
{
}

ExtensionEditorWindowController::~ExtensionEditorWindowController()
{
    // The window is created without a parent, so it has to be deleted here; if it was never
    // loaded, this deletes null and does nothing.
    delete m_window;
}

ExtensionEditorWindowController *ExtensionEditorWindowController::sharedWindowController()
{
    if (!sharedEditor())
        sharedEditor() = std::make_unique<ExtensionEditorWindowController>();
    return sharedEditor().get();
}

// Destroys the shared editor and its window. A later sharedWindowController() call builds a new
// one, so pointers from before must not be kept.
void ExtensionEditorWindowController::releaseSharedWindowController()
{
    sharedEditor().reset();
}

// Uses the engine given to the constructor, or the shared one when there is none.
CountController *ExtensionEditorWindowController::countController() const
{
    return m_engine ? m_engine.data() : CountController::sharedCountController();
}

QWidget *ExtensionEditorWindowController::window()
{
    if (!m_window)
        loadWindow();
    return m_window;
}

void ExtensionEditorWindowController::showWindow()
{
    QWidget *editor = window();
    // A window that is already open is only brought to the front and keeps the place and size it
    // has.
    if (!editor->isVisible())
        fitIntoScreen(editor);
    editor->show();
    editor->raise();
    editor->activateWindow();
}

// Chooses a size and position such that the window, including its frame, fits the screen's
// available area. The margins are taken off first because setGeometry places the content without
// the frame.
void ExtensionEditorWindowController::fitIntoScreen(QWidget *editor)
{
    QScreen *screen = editor->screen() ? editor->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Room for the desktop's title bar and borders, which are not known before the first showing.
    const QMargins frame = editor->testAttribute(Qt::WA_WState_Created) && editor->frameGeometry() != editor->geometry()
        ? QMargins(editor->geometry().left() - editor->frameGeometry().left(),
            editor->geometry().top() - editor->frameGeometry().top(),
            editor->frameGeometry().right() - editor->geometry().right(),
            editor->frameGeometry().bottom() - editor->geometry().bottom())
        : QMargins(4, 32, 4, 4);
    const QRect room = screen->availableGeometry().marginsRemoved(frame);
    // The minimum is itself limited to the room, so the result never exceeds it. On a 1024 by 768
    // area with the default margins the room is 1016 by 732, and 1080 by 640 becomes 1016 by 640,
    // provided the minimum is no wider.
    const QSize size
        = editor->size().boundedTo(room.size()).expandedTo(editor->minimumSizeHint().boundedTo(room.size()));
    // Centred the first time, and whenever where it was would not be inside.
    QRect placed(editor->pos(), size);
    if (!editor->testAttribute(Qt::WA_Moved) || !room.contains(placed))
        placed.moveCenter(room.center());
    // Keeps the content's top inside the room, which leaves the margin above it for the title bar.
    placed.moveTop(std::max(room.top(), placed.top()));
    editor->setGeometry(placed);
}

void ExtensionEditorWindowController::loadWindow()
{
    // Assigned before anything else, because selectRow below calls window(), which would start
    // loading again while this is null.
    m_window = new QWidget(nullptr, Qt::Window);
    m_window->setObjectName(QStringLiteral("extensionEditor"));
    m_window->setWindowTitle(tr("Extensions"));
    m_window->resize(1080, 640);
    buildMenus();

    m_splitView = new QSplitter(Qt::Horizontal, m_window);
    m_splitView->setChildrenCollapsible(false);
    m_splitView->setHandleWidth(1);

    auto *listPane = new QWidget(m_splitView);
    auto *listLayout = new QVBoxLayout(listPane);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    m_model = new ExtensionListModel(countController(), this);
    m_tableView = new QListView(listPane);
    m_tableView->setObjectName(QStringLiteral("extensionList"));
    m_tableView->setModel(m_model);
    m_tableView->setItemDelegate(new ExtensionRowDelegate(m_tableView));
    m_tableView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setStyleSheet(QStringLiteral("QListView { background: #f0f0f0; }"));
    listLayout->addWidget(m_tableView, 1);
    // Delete and Backspace in the list ask to delete the selected extension.
    m_tableView->installEventFilter(new KeyWatcher(
        { Qt::Key_Delete, Qt::Key_Backspace }, [this] { deleteExtension(); }, m_tableView));
    auto *segments = new QWidget(listPane);
    segments->setObjectName(QStringLiteral("extensionSegments"));
    auto *segmentLayout = new QHBoxLayout(segments);
    segmentLayout->setContentsMargins(6, 4, 6, 6);
    segmentLayout->setSpacing(0);
    const QStringList texts { QStringLiteral("+"), QStringLiteral("\u2212"), QStringLiteral("\u2699") };
    const QStringList tips { tr("Add an extension"), tr("Delete the selected extension"), tr("More") };
    // The number captured here is what segmentedControllAction receives: 0 adds, 1 deletes, 2
    // opens the further options.
    for (int segment = 0; segment < 3; ++segment) {
        auto *button = new QToolButton(segments);
        button->setObjectName(QStringLiteral("segment%1").arg(segment));
        button->setText(texts[segment]);
        button->setToolTip(tips[segment]);
        button->setFixedSize(30, 24);
        connect(button, &QToolButton::clicked, this, [this, segment] { segmentedControllAction(segment); });
        segmentLayout->addWidget(button);
        m_segments.append(button);
    }
    segmentLayout->addStretch(1);
    listLayout->addWidget(segments);
    listPane->setMinimumWidth(200);

    m_parameters = new ExtensionParameterViewController(m_splitView);
    m_parameters->setMinimumWidth(420);
    m_palette = new DefaultTokenViewController(m_splitView);
    // The order of these three calls fixes the indexes used below: 0 for the list, 1 for the
    // settings, 2 for the palette.
    m_splitView->addWidget(listPane);
    m_splitView->addWidget(m_parameters);
    m_splitView->addWidget(m_palette);
    // Resizing the window resizes the settings pane only.
    m_splitView->setStretchFactor(0, 0);
    m_splitView->setStretchFactor(1, 1);
    m_splitView->setStretchFactor(2, 0);
    // The widths add up to 1080, the width the window was given above.
    m_splitView->setSizes({ 220, 580, 280 });

    auto *layout = new QHBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitView);

    // Must come after setModel, which gives the view a new selection model; a connection to an
    // earlier one would be lost.
    connect(m_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &ExtensionEditorWindowController::handleSelectionChanged);
    // A reset clears the selection without emitting selectionChanged, so the settings pane would
    // otherwise go on showing the previous extension.
    connect(m_model, &QAbstractItemModel::modelReset, this, &ExtensionEditorWindowController::handleSelectionChanged);
    m_window->installEventFilter(new CloseWatcher([this] { windowWillClose(); }, this));
    selectRow(0);
    // With an empty list selectRow(0) changes nothing and no signal arrives; this call still puts
    // the pane into its state without an extension.
    handleSelectionChanged();
}

void ExtensionEditorWindowController::buildMenus()
{
    m_addMenu = new QMenu(tr("Add Menu"), m_window);
    // The titles are only marked for translation here; tr() looks them up when the actions are
    // made.
    const std::pair<const char *, QString> kinds[] = {
        { QT_TR_NOOP("New Calendar Extension"), ExtensionCalendar::ClassName },
        { QT_TR_NOOP("New CSV Extension"), ExtensionCSV::ClassName },
        { QT_TR_NOOP("New Webservice Extension"), ExtensionWebservice::ClassName },
        { QT_TR_NOOP("New Apple Script Extension"), ExtensionScript::ClassName },
    };
    for (const auto &[title, className] : kinds) {
        QAction *action = m_addMenu->addAction(tr(title));
        action->setData(className);
        // A kind this build cannot make is shown, but cannot be chosen.
        action->setEnabled(bool(Extension::itemFromDictionary({ { Extension::ExtensionClassKey, className } })));
        // A structured binding cannot be captured by a lambda before C++20, so the name is copied
        // into an ordinary variable.
        const QString kind = className;
        connect(action, &QAction::triggered, this, [this, kind] { newExtension(kind); });
    }
    m_optionMenu = new QMenu(tr("Option Menu"), m_window);
    connect(m_optionMenu->addAction(tr("Duplicate Selected Extension")), &QAction::triggered, this,
        [this] { duplicateExtension(); });
    m_optionMenu->addSeparator();
    connect(m_optionMenu->addAction(tr("Import Extension...")), &QAction::triggered, this,
        &ExtensionEditorWindowController::importExtension);
    connect(m_optionMenu->addAction(tr("Export Extension...")), &QAction::triggered, this,
        &ExtensionEditorWindowController::exportExtension);
}

void ExtensionEditorWindowController::segmentedControllAction(int segment)
{
    // value() gives null for a number without a button, which is checked before the menu is
    // placed.
    QWidget *control = m_segments.value(segment);
    if (segment == 1) {
        deleteExtension();
        return;
    }
    QMenu *menu = segment == 0 ? m_addMenu : segment == 2 ? m_optionMenu : nullptr;
    if (!menu || !control)
        return;
    // Opens the menu 3 pixels below the button, at y 27 for its height of 24, and returns without
    // waiting for a choice.
    menu->popup(control->mapToGlobal(QPoint(0, control->height() + 3)));
}

// Gives -1 both before the window is loaded and when no row is selected.
int ExtensionEditorWindowController::selectedRow() const
{
    if (!m_tableView)
        return -1;
    const QModelIndexList selected = m_tableView->selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.first().row();
}

Extension *ExtensionEditorWindowController::selectedExtension() const
{
    return m_model ? m_model->extensionAt(selectedRow()) : nullptr;
}

void ExtensionEditorWindowController::selectRow(int row)
{
    // Loads the window if necessary, so that the model and the view exist below.
    window();
    if (row < 0 || row >= m_model->rowCount()) {
        m_tableView->selectionModel()->clearSelection();
        return;
    }
    // Sets the current index along with the selection, so the arrow keys continue from this row.
    m_tableView->selectionModel()->setCurrentIndex(
        m_model->index(row), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Runs for changes of selection and for model resets. The list is stored before the pane switches,
// and the signal comes last, when the pane already has the new extension; that may be null.
void ExtensionEditorWindowController::handleSelectionChanged()
{
    // Unapplied edits of the extension left behind are kept and stored.
    countController()->archiveExtensions();
    Extension *extension = selectedExtension();
    m_parameters->setExtension(extension);
    Q_EMIT selectionChanged(extension);
}

// Closing does not change the selection, so edits made since the last change are stored here.
void ExtensionEditorWindowController::windowWillClose()
{
    countController()->archiveExtensions();
}

QStringList ExtensionEditorWindowController::existingUUIDs() const
{
    QStringList uuids;
    for (Extension *extension : countController()->extensions())
        uuids.append(extension->internalUUID());
    return uuids;
}

QStringList ExtensionEditorWindowController::existingTitles() const
{
    QStringList titles;
    for (Extension *extension : countController()->extensions())
        titles.append(extension->extensionTitle());
    return titles;
}

// Takes over the extension and returns its row. The window is loaded first because the model is
// needed even if the editor was never shown.
int ExtensionEditorWindowController::addToList(std::unique_ptr<Extension> extension)
{
    window();
    // The pointer is taken before the move, which leaves the unique_ptr empty; it is needed to
    // find the row after the reload.
    Extension *added = extension.get();
    countController()->addExtension(std::move(extension));
    m_model->reload();
    const int row = m_model->rowOf(added);
    selectRow(row);
    return row;
}

// The four shipped kinds are created without a dictionary, any other from its template. If nothing
// can be made, the list stays unchanged and null is returned.
Extension *ExtensionEditorWindowController::newExtension(const QString &className)
{
    std::unique_ptr<Extension> extension;
    if (className == ExtensionCSV::ClassName)
        extension = ExtensionCSV::itemFromDictionary(std::nullopt);
    else if (className == ExtensionWebservice::ClassName)
        extension = ExtensionWebservice::itemFromDictionary(std::nullopt);
    else if (className == ExtensionScript::ClassName)
        extension = ExtensionScript::itemFromDictionary(std::nullopt);
    else if (className == ExtensionCalendar::ClassName)
        extension = ExtensionCalendar::itemFromDictionary(std::nullopt);
    else
        extension = Extension::itemFromDictionary(templateForKind(className));
    if (!extension) {
        qCWarning(lcEditor) << "no extension kind" << className;
        return nullptr;
    }
    Extension *added = extension.get();
    addToList(std::move(extension));
    return added;
}

// Passes the titles in use to the copy and returns null when nothing is selected or no copy could
// be made.
Extension *ExtensionEditorWindowController::duplicateExtension()
{
    Extension *source = selectedExtension();
    if (!source)
        return nullptr;
    std::unique_ptr<Extension> copy = source->duplicate(existingTitles());
    if (!copy)
        return nullptr;
    Extension *added = copy.get();
    addToList(std::move(copy));
    return added;
}

bool ExtensionEditorWindowController::deleteExtension()
{
    Extension *extension = selectedExtension();
    if (!extension)
        return false;
    const int answer = ErrorPresenter::shared()->runAlert(
        { tr("Are you sure you want to delete the extension \"%1\"?").arg(extension->extensionTitle()), QString(),
            { tr("OK"), tr("Cancel") } });
    // The answer is the index of the button, so 0 is "OK"; anything else leaves the extension in
    // place.
    if (answer != 0)
        return false;
    // Noted before the removal, since the reload below changes the rows.
    const int row = selectedRow();
    // The pane lets go of the extension before the engine removes it, so it is not left with a
    // pointer to a removed object.
    m_parameters->setExtension(nullptr);
    countController()->removeExtension(extension);
    m_model->reload();
    countController()->archiveExtensions();
    // Selects the row that moved up into the gap, or the new last one: deleting row 2 of 3 selects
    // row 1. An emptied list gives -1, which clears the selection.
    selectRow(std::min(row, m_model->rowCount() - 1));
    return true;
}

void ExtensionEditorWindowController::renameExtension()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    m_tableView->edit(m_model->index(row));
}

void ExtensionEditorWindowController::importExtension()
{
    auto *panel = new QFileDialog(window(), tr("Import Extension"));
    // The panel is made with new and outlives this function, so it deletes itself once closed.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setNameFilter(tr("Extensions (*.%1)").arg(ExtensionFile::FileExtension));
    panel->setDirectory(QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
    connect(panel, &QFileDialog::fileSelected, this, [this](const QString &path) {
        const Result<Extension *> imported = importExtensionFromFile(path);
        // A failure has already been shown by importExtensionFromFile, so the result is not needed
        // here.
        Q_UNUSED(imported)
    });
    panel->open();
}

// Reads the file, builds an extension from it and adds it to the list. Both ways of failing, an
// unreadable file and an unknown kind, show the error and also return it, with the list untouched.
Result<Extension *> ExtensionEditorWindowController::importExtensionFromFile(const QString &path)
{
    const Result<QVariantMap> read = ExtensionFile::read(path, existingUUIDs());
    if (!read) {
        ErrorPresenter::shared()->presentError(read.error());
        return read.error();
    }
    std::unique_ptr<Extension> extension = Extension::itemFromDictionary(read.value());
    if (!extension) {
        const Error error = Error::make(ErrorDomain::File, 0,
            tr("The file \"%1\" names no known kind of extension.").arg(QFileInfo(path).fileName()));
        ErrorPresenter::shared()->presentError(error);
        return error;
    }
    Extension *added = extension.get();
    addToList(std::move(extension));
    // Stored only after the extension has joined the list, so that the stored list includes it.
    countController()->archiveExtensions();
    return added;
}

void ExtensionEditorWindowController::exportExtension()
{
    Extension *extension = selectedExtension();
    if (!extension)
        return;
    // Taken now: later edits do not change what is written.
    const QVariantMap dictionary = extension->convertToDictionary();
    auto *panel = new QFileDialog(window(), tr("Export Extension"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setNameFilter(tr("Extensions (*.%1)").arg(ExtensionFile::FileExtension));
    // Added by the dialog when the typed name has no suffix.
    panel->setDefaultSuffix(ExtensionFile::FileExtension);
    panel->setDirectory(QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
    panel->selectFile(ExtensionFile::proposedFileName(extension->extensionTitle()));
    // The dictionary is captured by value, so the callback does not need the extension, which may
    // be gone by the time a file is chosen.
    connect(panel, &QFileDialog::fileSelected, this, [this, dictionary](const QString &path) {
        const Result<void> written = exportExtensionToFile(path, dictionary);
        Q_UNUSED(written)
    });
    panel->open();
}

Result<void> ExtensionEditorWindowController::exportExtensionToFile(const QString &path, const QVariantMap &dictionary)
{
    const Result<void> written = ExtensionFile::write(path, dictionary);
    if (!written) {
        Error error = written.error();
        // The message now names the file, and the original description moves to the failure
        // reason, so the cause is still shown. The caller receives this reworded error too.
        error.description = tr("The extension could not be exported to \"%1\".").arg(QFileInfo(path).fileName());
        error.failureReason = written.error().description;
        ErrorPresenter::shared()->presentError(error);
        return error;
    }
    return {};
}
