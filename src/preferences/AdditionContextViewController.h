#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class AdditionContextMO;
class AdditionTypeContext;
class ManagedObjectContext;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The contexts source's settings pane: every context that is not archived, favourites first,
// with its favourite flag, title and note editable in place, an archive button per row and a
// button that adds a context. Each edit is saved to the store at once (a title or note when
// its field loses focus or Return is pressed). The rows follow every "ModelChangedNotification";
// a context's row stays, and a field with typed text not yet saved keeps it. The fields are wide
// enough to read a title or a note of a few words whole, and a field that is not being edited
// shows the beginning of its text.
class AdditionContextViewController : public QWidget {
    Q_OBJECT

public:
    static constexpr int RowHeight = 24;
    static constexpr int MinimumHeight = 128;
    // How many average characters the title and note fields show at least.
    static constexpr int TitleColumns = 24;
    static constexpr int NoteColumns = 16;

    explicit AdditionContextViewController(QWidget *parent = nullptr);

    AdditionTypeContext *additionType() const { return m_additionType; }
    void setAdditionType(AdditionTypeContext *source);
    void refreshView();
    void archiveAction();
    // The main context of the store; null when it cannot be had.
    ManagedObjectContext *managedObjectContext() const;

    QList<AdditionContextMO *> contentArray() const;
    // A new favourite context "New Context", saved at once.
    AdditionContextMO *addContext();
    void setContextTitle(AdditionContextMO *context, const QString &title);
    void setContextNote(AdditionContextMO *context, const QString &note);
    void setContextFavorite(AdditionContextMO *context, bool favorite);
    // Soft-deletes the context, which takes it out of every list; its work-times keep it.
    void archiveContext(AdditionContextMO *context);
    QPushButton *addButton() const { return m_addButton; }

private:
    struct RowViews {
        QPointer<AdditionContextMO> context;
        QWidget *row = nullptr;
        QCheckBox *favorite = nullptr;
        QLineEdit *title = nullptr;
        QLineEdit *note = nullptr;
    };
    void saveEdit();
    // A row for `record`; for none, a row that edits nothing (to measure).
    RowViews makeRow(AdditionContextMO *record);
    // The width of a field that shows `columns` average characters.
    static int fieldWidth(const QLineEdit *field, int columns);
    static void showBeginning(QLineEdit *field);
    void showValues(const RowViews &views);

    QPointer<AdditionTypeContext> m_additionType;
    QList<QPointer<AdditionContextMO>> m_contentArray;
    QList<RowViews> m_rowViews;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QPushButton *m_addButton = nullptr;
};
