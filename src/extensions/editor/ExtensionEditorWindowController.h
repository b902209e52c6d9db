#pragma once

#include "platform/Result.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

class CountController;
class DefaultTokenViewController;
class Extension;
class ExtensionListModel;
class ExtensionParameterViewController;
class QListView;
class QMenu;
class QSplitter;
class QWidget;

// The extension editor: the engine's extensions in a list, the selected one's settings in the
// middle and the token palette on the right. Adds extensions of every kind, duplicates,
// deletes after asking, renames in place, and imports and exports extension files. The list
// is stored whenever the selection changes, a deletion is confirmed, Apply is pressed or the
// window closes.
class ExtensionEditorWindowController : public QObject {
    Q_OBJECT

public:
    // `engine` nullptr: the shared counting engine.
    explicit ExtensionEditorWindowController(CountController *engine = nullptr, QObject *parent = nullptr);
    ~ExtensionEditorWindowController() override;

    // Made on first call and kept for the life of the process.
    static ExtensionEditorWindowController *sharedWindowController();
    // Drops the shared editor (at shutdown, and between tests).
    static void releaseSharedWindowController();

    // Made with its panes on first use.
    QWidget *window();
    bool isWindowLoaded() const { return m_window != nullptr; }
    void showWindow();

    CountController *countController() const;
    ExtensionListModel *listModel() const { return m_model; }
    QListView *tableView() const { return m_tableView; }
    QSplitter *splitView() const { return m_splitView; }
    ExtensionParameterViewController *extensionParameterViewController() const { return m_parameters; }
    DefaultTokenViewController *defaultTokenViewController() const { return m_palette; }
    QMenu *addMenu() const { return m_addMenu; }
    QMenu *optionMenu() const { return m_optionMenu; }

    int selectedRow() const;
    Extension *selectedExtension() const;
    void selectRow(int row);

    // A new extension of the kind named ("ExtensionCSV" and so on), selected.
    Extension *newExtension(const QString &className);
    Extension *duplicateExtension();
    // Asks with the title; true when the extension was deleted.
    bool deleteExtension();
    void renameExtension();
    // The open and save panels, then the file operations below.
    void importExtension();
    void exportExtension();
    // Adds the extension the file holds, selected; the error also goes to an alert.
    Result<Extension *> importExtensionFromFile(const QString &path);
    Result<void> exportExtensionToFile(const QString &path, const QVariantMap &dictionary);

    // The menus as the segmented control pops them: 0 add, 1 delete, 2 options.
    void segmentedControllAction(int segment);

Q_SIGNALS:
    void selectionChanged(Extension *extension);

private:
    // Sizes and places the window so that it lies inside its screen's free area.
    static void fitIntoScreen(QWidget *editor);
    void loadWindow();
    void buildMenus();
    void handleSelectionChanged();
    void windowWillClose();
    QStringList existingUUIDs() const;
    QStringList existingTitles() const;
    int addToList(std::unique_ptr<Extension> extension);

    QPointer<CountController> m_engine;
    QWidget *m_window = nullptr;
    ExtensionListModel *m_model = nullptr;
    QListView *m_tableView = nullptr;
    QSplitter *m_splitView = nullptr;
    ExtensionParameterViewController *m_parameters = nullptr;
    DefaultTokenViewController *m_palette = nullptr;
    QMenu *m_addMenu = nullptr;
    QMenu *m_optionMenu = nullptr;
    QList<QWidget *> m_segments;
};
