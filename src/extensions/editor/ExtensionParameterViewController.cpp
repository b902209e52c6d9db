/*
 * Shows the settings of one extension as a column of rows and keeps both in step. setExtension()
 * rebuilds the column from the extension's parameter array; makeCell() chooses a control by cell
 * ID and registers a closure in m_bound that refreshBound() runs when the extension reports a
 * change. In the other direction a control marks the extension as being edited and writes its
 * value straight into it, until Apply or Revert. A click on a token remembers the token and its
 * field, and the later choice from a menu or popover is written through them. m_contentArray and
 * m_rowWidgets run in parallel, so a row must enter or leave both together.
 */
#include "extensions/editor/ExtensionParameterViewController.h"

#include "extensions/Extension.h"
#include "extensions/ExtensionQueueHost.h"
#include "extensions/csv/ExtensionCSV.h"
#include "extensions/editor/CalendarMenuSource.h"
#include "extensions/editor/CurrencyFormatViewController.h"
#include "extensions/editor/DateTimeFormatViewController.h"
#include "extensions/editor/DurationFormatViewController.h"
#include "extensions/editor/EditorLog.h"
#include "extensions/editor/ExtensionAccess.h"
#include "extensions/editor/TokenField.h"
#include "extensions/editor/TokenFieldEditing.h"
#include "extensions/script/ExtensionScript.h"
#include "platform/ErrorPresenter.h"
#include "platform/Scheduler.h"
#include "widgets/WrappedTextLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileIconProvider>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The keys of a row's dictionary, used alike for the rows an extension supplies and those the pane
// adds. The last constant is not a key but a cell ID.
const QString Label = QStringLiteral("label");
const QString FieldBinding = QStringLiteral("fieldBinding");
const QString CellID = QStringLiteral("cellID");
const QString DefaultHeight = QStringLiteral("defaultHeight");
const QString ButtonTitle = QStringLiteral("buttonTitle");
const QString CellParameterHeader = QStringLiteral("cellParameterHeader");

// Makes a row that no extension supplies, such as the problem row or the buttons, in the same form
// as the others so that makeRow() can treat all alike.
QVariantMap ownRow(const QString &cellID, int height = 38)
{
    return { { Label, QString(u""_qs) }, { FieldBinding, QString(u""_qs) }, { CellID, cellID }, { DefaultHeight, height } };
}

// The problem row: one line for the extension's own problem, two and buttons for failed reports.
constexpr int ProblemRowHeight = 38;
// The problem row's refresh switches between the two heights through problemRowHeight(): 38
// without failed reports, 54 with them.
constexpr int FailedReportsRowHeight = 54;

// The string-encoding numbers a new file can be written in.
const QList<std::pair<const char *, qint64>> &encodings()
{
    // The names are only marked for translation here and pass through tr() when the pop-up is
    // filled. The number becomes the item's data and is what the setting stores, so lines can be
    // reordered without changing the meaning of stored settings.
    static const QList<std::pair<const char *, qint64>> list {
        { QT_TRANSLATE_NOOP("ExtensionParameterViewController", "Unicode (UTF-8)"), ExtensionCSV::UTF8StringEncoding },
        { QT_TRANSLATE_NOOP("ExtensionParameterViewController", "Western (ISO Latin 1)"),
            ExtensionCSV::ISOLatin1StringEncoding },
        { QT_TRANSLATE_NOOP("ExtensionParameterViewController", "Western (ASCII)"), ExtensionCSV::ASCIIStringEncoding },
        { QT_TRANSLATE_NOOP("ExtensionParameterViewController", "Unicode (UTF-16)"),
            ExtensionCSV::UnicodeStringEncoding },
        { QT_TRANSLATE_NOOP("ExtensionParameterViewController", "Unicode (UTF-16 Big-Endian)"),
            ExtensionCSV::UTF16BigEndianStringEncoding },
        { QT_TRANSLATE_NOOP("ExtensionParameterViewController", "Unicode (UTF-16 Little-Endian)"),
            ExtensionCSV::UTF16LittleEndianStringEncoding },
    };
    return list;
}

// A pop-up that fills itself again each time it opens.
class RefreshingComboBox : public QComboBox {
public:
    void setAboutToShow(std::function<void()> aboutToShow) { m_aboutToShow = std::move(aboutToShow); }
    void showPopup() override
    {
        // The closure runs before the base class opens the list, so it is free to clear and refill
        // the items.
        if (m_aboutToShow)
            m_aboutToShow();
        QComboBox::showPopup();
    }

private:
    std::function<void()> m_aboutToShow;
};

// Draws a disc of 8 pixels in the middle of a transparent square of 14 (3 + 8 + 3). An invalid
// colour is shown as gray.
QIcon colorDot(const QColor &color)
{
    QPixmap pixmap(14, 14);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(color.isValid() ? color : QColor(Qt::gray));
    painter.setPen(QPen(Qt::black, 0.5));
    painter.drawEllipse(QRectF(3, 3, 8, 8));
    return QIcon(pixmap);
}

} // namespace

// A control and the closure that copies the extension's value into it. The guarded pointer matters
// because displayProblemNo() deletes its row without removing the entry here; the entry stays, is
// passed over, and goes at the next rebuild.
struct ExtensionParameterViewController::Bound {
    QPointer<QWidget> widget;
    std::function<void()> refresh;
};

ExtensionParameterViewController::ExtensionParameterViewController(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("extensionParameters"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("extensionParameterRows"));
    m_rows = new QVBoxLayout(content);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    // The stretch stays the last item. Rows are inserted before it by index, which keeps a short
    // column at the top of the pane.
    m_rows->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    rebuildRows();
}

ExtensionParameterViewController::~ExtensionParameterViewController()
{
    // The delayed problem display has a closure that captures this pane, so it is cancelled before
    // the pane is gone.
    if (Scheduler *scheduler = Scheduler::shared())
        scheduler->cancelAll(this);
    delete m_popover;
}

void ExtensionParameterViewController::setExtension(Extension *extension)
{
    // Setting the extension already shown changes nothing, so a field being edited keeps its focus
    // and its cursor.
    if (extension == m_extension && !m_rowWidgets.isEmpty())
        return;
    // The connections are kept one by one so that exactly those to the extension shown before can
    // be cut; its signals would otherwise go on refreshing rows that belong to another.
    for (const QMetaObject::Connection &connection : std::as_const(m_extensionConnections))
        disconnect(connection);
    m_extensionConnections.clear();
    // The popover is dismissed while the old extension, token and field are still set, as
    // handlePopoverClosed() needs all three to store a changed title. Only then are they let go;
    // the field itself is deleted with its row in rebuildRows().
    dismissPopover();
    m_currentToken.clear();
    m_currentField = nullptr;
    m_extension = extension;
    if (m_extension) {
        m_extensionConnections.append(connect(
            m_extension, &Extension::problemChanged, this, &ExtensionParameterViewController::handleProblemChanged));
        m_extensionConnections.append(connect(m_extension, &Extension::entryFailuresChanged, this,
            &ExtensionParameterViewController::handleProblemChanged));
        m_extensionConnections.append(
            connect(m_extension, &Extension::settingsChanged, this, &ExtensionParameterViewController::refreshBound));
        m_extensionConnections.append(
            connect(m_extension, &QObject::destroyed, this, [this] { setExtension(nullptr); }));
    }
    rebuildRows();
}

QStringList ExtensionParameterViewController::cellIdentifiers() const
{
    QStringList cells;
    for (const QVariant &row : m_contentArray)
        cells.append(row.toMap().value(CellID).toString());
    return cells;
}

double ExtensionParameterViewController::backgroundWhiteForPosition(int position)
{
    // Positions 0, 1, 2 and 3 give 0.98, 1.0, 0.98 and 1.0. The stripes end after position 11: 12,
    // 13 and all later ones are 0.98.
    return position % 2 == 1 && position <= 11 ? 1.0 : 0.98;
}

void ExtensionParameterViewController::rebuildRows()
{
    // The refresh closures hold plain pointers to the controls, so m_bound is emptied together
    // with the rows it points into.
    for (QWidget *row : std::as_const(m_rowWidgets))
        delete row;
    m_rowWidgets.clear();
    m_bound.clear();
    m_contentArray.clear();
    if (showsProblemRow())
        m_contentArray.append(ownRow(CellProblem, problemRowHeight()));
    const QVariantList parameters = ExtensionAccess::parameterArray(m_extension);
    for (const QVariant &row : parameters)
        m_contentArray.append(row);
    // The last row is Revert and Apply when there are parameters, otherwise the notice that
    // nothing is selected. With a problem row and three parameters the array has five entries, and
    // their widgets take the layout places 0 to 4, ahead of the stretch.
    m_contentArray.append(ownRow(parameters.isEmpty() ? CellNoExtension : CellBotton));
    for (int index = 0; index < m_contentArray.size(); ++index) {
        QWidget *row = makeRow(m_contentArray[index].toMap(), index);
        m_rows->insertWidget(index, row);
        m_rowWidgets.append(row);
    }
    restyleRows();
}

void ExtensionParameterViewController::restyleRows()
{
    // The problem row is not counted, so the other rows keep their shade when it comes or goes.
    // With it at index 0, the row at index 1 still has position 0 and the shade 0.98.
    int position = -1;
    for (int index = 0; index < m_rowWidgets.size(); ++index) {
        const QString cell = m_contentArray[index].toMap().value(CellID).toString();
        double white = 0.98;
        if (cell != CellProblem) {
            position += 1;
            white = backgroundWhiteForPosition(position);
        }
        QPalette palette = m_rowWidgets[index]->palette();
        palette.setColor(QPalette::Window, QColor::fromRgbF(white, white, white, 1.0));
        m_rowWidgets[index]->setPalette(palette);
        m_rowWidgets[index]->setAutoFillBackground(true);
        m_rowWidgets[index]->setProperty("whiteLevel", white);
    }
}

QWidget *ExtensionParameterViewController::makeRow(const QVariantMap &row, int)
{
    auto *widget = new QWidget;
    widget->setObjectName(row.value(CellID).toString());
    widget->setFixedHeight(row.value(DefaultHeight).toInt());
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(12, 4, 12, 4);
    layout->setSpacing(8);
    const QString cell = row.value(CellID).toString();
    // The header, problem, button and notice rows use the full width. Every other row starts with
    // a caption 110 pixels wide, so that the controls line up below each other.
    if (cell != CellParameterHeader && cell != CellProblem && cell != CellBotton && cell != CellNoExtension) {
        auto *label = new QLabel(row.value(Label).toString(), widget);
        label->setFixedWidth(110);
        label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        label->setContentsMargins(0, 6, 0, 0);
        label->setStyleSheet(QStringLiteral("color: #505050;"));
        layout->addWidget(label);
    }
    QWidget *control = makeCell(row);
    // makeCell() returns a control without a parent. From here on the row owns it, and deleting
    // the row deletes it too.
    control->setParent(widget);
    layout->addWidget(control, 1);
    return widget;
}

// Builds the control for one row from its cell ID and its bound key. A control whose key the
// extension does not have is still made, but disabled and not bound, so the row keeps its place.
QWidget *ExtensionParameterViewController::makeCell(const QVariantMap &row)
{
    const QString cell = row.value(CellID).toString();
    const QString key = row.value(FieldBinding).toString();
    Extension *extension = m_extension;
    // Runs the closure once right away and keeps it for refreshBound(). The callers bind a control
    // before they connect its change signal, so the first value is in place before anything is
    // listening.
    auto bind = [this](QWidget *widget, std::function<void()> refresh) {
        refresh();
        m_bound.push_back(std::make_unique<Bound>(Bound { widget, std::move(refresh) }));
    };

    if (cell == CellProblem) {
        auto *problem = new QWidget;
        auto *layout = new QHBoxLayout(problem);
        layout->setContentsMargins(0, 0, 0, 0);
        // A long text (a path, a script's answer) never widens the pane: it wraps and is cut
        // to the row, so the buttons here and below stay in view.
        auto *label = new WrappedTextLabel(problem);
        label->setObjectName(QStringLiteral("problemText"));
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        layout->addWidget(label, 1);
        // A report that failed on its own can be tried again or given up; the extension's own
        // problem ends with Apply.
        auto *retry = new QPushButton(tr("Try Again"), problem);
        retry->setObjectName(QStringLiteral("retryButton"));
        auto *drop = new QPushButton(tr("Drop…"), problem);
        drop->setObjectName(QStringLiteral("dropButton"));
        layout->addWidget(retry);
        layout->addWidget(drop);
        connect(retry, &QPushButton::clicked, this, [] {
            if (ExtensionQueueHost *queue = ExtensionQueueHost::shared())
                queue->publish();
        });
        connect(drop, &QPushButton::clicked, this, &ExtensionParameterViewController::dropFailedReport);
        bind(problem, [this, problem, label, retry, drop] {
            // The extension's own problem comes before failed reports: while it lasts, both flags
            // are false and both buttons hidden. Otherwise Drop needs a failed report, and Try
            // Again needs a waiting one and an extension that is not being edited.
            const bool failed = m_extension && !m_extension->problem() && !m_extension->entryFailures().isEmpty();
            const bool waiting = m_extension && !m_extension->problem() && m_extension->waitingReports() > 0;
            // Reports that wait without a failure of their own (held back, or behind one that
            // was dropped) are said to wait, without the colour of a problem.
            const bool shown = m_extension && m_extension->showsProblem();
            const QString text = !m_extension ? QString()
                : shown                       ? tr("Problem: %1").arg(m_extension->problemSummary())
                                              : m_extension->waitingSummary();
            label->setText(text);
            label->setStyleSheet(
                shown ? QStringLiteral("color: #b00020; font-weight: bold;") : QStringLiteral("color: #505050;"));
            // The whole of a text cut by the row is a hover away.
            label->setToolTip(!m_extension ? QString()
                    : shown                ? m_extension->problemSummary()
                                           : m_extension->waitingSummary());
            retry->setVisible(waiting && !m_extension->editing());
            drop->setVisible(failed);
            // The first refresh comes from bind(), when the cell has no parent yet; makeRow() has
            // already set the height by then. On later calls the row grows or shrinks as failed
            // reports come and go.
            if (QWidget *row = problem->parentWidget())
                row->setFixedHeight(problemRowHeight());
        });
        return problem;
    }
    if (cell == CellNoExtension) {
        auto *label = new QLabel(tr("No extension selected"));
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("color: #909090;"));
        return label;
    }
    if (cell == CellBotton) {
        auto *buttons = new QWidget;
        auto *layout = new QHBoxLayout(buttons);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addStretch(1);
        auto *revert = new QPushButton(tr("Revert"), buttons);
        revert->setObjectName(QStringLiteral("revertButton"));
        auto *apply = new QPushButton(tr("Apply"), buttons);
        apply->setObjectName(QStringLiteral("applyButton"));
        apply->setDefault(true);
        layout->addWidget(revert);
        layout->addWidget(apply);
        connect(apply, &QPushButton::clicked, this, &ExtensionParameterViewController::applyChanges);
        connect(revert, &QPushButton::clicked, this, &ExtensionParameterViewController::revertChanges);
        return buttons;
    }
    if (cell == CellParameterHeader) {
        auto *header = new QWidget;
        auto *layout = new QHBoxLayout(header);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *title = new QLabel(header);
        title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 14px; color: #303030;"));
        // A header row without a label of its own shows the extension's title. It is read again at
        // each refresh, so a rename appears here without a rebuild.
        bind(title, [this, title, row] {
            const QString label = row.value(Label).toString();
            title->setText(!label.isEmpty() ? label : m_extension ? m_extension->extensionTitle() : QString());
        });
        layout->addWidget(title);
        layout->addStretch(1);
        const std::pair<const char *, QString> switches[] = {
            { QT_TR_NOOP("Live"), QStringLiteral("lifeReporting") },
            { QT_TR_NOOP("Mark as billed"), QStringLiteral("flagAsBilled") },
            { QT_TR_NOOP("Export menu"), QStringLiteral("showInExportMenu") },
        };
        for (const auto &[text, switchKey] : switches) {
            auto *box = new QCheckBox(tr(text), header);
            box->setObjectName(switchKey);
            // A plain copy for the closures to capture, as structured bindings cannot be captured
            // before C++20.
            const QString bound = switchKey;
            bind(box, [this, box, bound] {
                // Without the blocker, setting the box from the stored value would emit toggled
                // and mark the extension as being edited although the user did nothing.
                const QSignalBlocker blocker(box);
                box->setChecked(ExtensionAccess::value(m_extension, bound).toBool());
            });
            connect(box, &QCheckBox::toggled, this, [this, bound](bool on) {
                // Editing begins before the value is written, so the extension is already in that
                // state when the change reaches it.
                controlEditing();
                ExtensionAccess::setValue(m_extension, bound, on);
            });
            layout->addWidget(box);
        }
        return header;
    }
    if (cell == u"cellParameterText") {
        const int height = row.value(DefaultHeight).toInt();
        auto *field = new TokenField(TokenField::Role::Editor);
        field->setObjectName(key);
        field->setHasMenu(
            [](const TokenDictionary &token) { return TokenFieldEditing::menuForToken(token).isValid(); });
        // The field is 10 pixels lower than its row but never below 26: a row of 38 gives 28, a
        // row of 30 gives 26. A scroll bar can appear only in rows higher than 60.
        field->setFixedHeight(std::max(26, height - 10));
        field->setVerticalScrollBarPolicy(height > 60 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        if (!key.isEmpty() && ExtensionAccess::hasKey(extension, key)) {
            // A stored token without an identity gets one now, so that a change of it can
            // never reach another token of the array.
            const TokenArray stored = ExtensionAccess::value(extension, key).toList();
            const TokenArray shown = TokenFieldEditing::withIdentities(stored);
            // Written back only when an identity was added, and before the field is bound, so that
            // the field and the extension start with the same tokens. Showing a row is not an
            // edit, hence no call of controlEditing().
            if (shown != stored)
                ExtensionAccess::setValue(extension, key, shown);
            bindTokenField(field, key);
        } else {
            field->setEnabled(false);
        }
        return field;
    }
    if (cell == u"cellParameterButton") {
        auto *box = new QCheckBox(row.value(ButtonTitle).toString());
        box->setObjectName(key);
        if (!key.isEmpty() && ExtensionAccess::hasKey(extension, key)) {
            bind(box, [this, box, key] {
                const QSignalBlocker blocker(box);
                box->setChecked(ExtensionAccess::value(m_extension, key).toBool());
            });
            connect(box, &QCheckBox::toggled, this, [this, key](bool on) {
                controlEditing();
                ExtensionAccess::setValue(m_extension, key, on);
            });
        } else {
            box->setEnabled(false);
        }
        return box;
    }
    if (cell == u"cellFileEncoding" || cell == u"cellRequestMethode") {
        auto *popup = new QComboBox;
        popup->setObjectName(key);
        if (cell == u"cellFileEncoding") {
            for (const auto &[name, number] : encodings())
                popup->addItem(tr(name), number);
        } else {
            popup->addItem(QStringLiteral("GET"), 0);
            popup->addItem(QStringLiteral("POST"), 1);
        }
        popup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        if (!key.isEmpty() && ExtensionAccess::hasKey(extension, key)) {
            bind(popup, [this, popup, key] {
                const QSignalBlocker blocker(popup);
                // A stored number that no item carries makes findData() return -1, and the pop-up
                // then shows no selection instead of a wrong one.
                popup->setCurrentIndex(popup->findData(ExtensionAccess::value(m_extension, key).toLongLong()));
            });
            // activated comes only from a choice of the user, whereas currentIndexChanged would
            // also follow a change made by the program.
            connect(popup, &QComboBox::activated, this, [this, popup, key](int index) {
                controlEditing();
                ExtensionAccess::setValue(m_extension, key, popup->itemData(index));
            });
        } else {
            popup->setEnabled(false);
        }
        // makeRow() gives the cell all the width that is left. The holder's stretch takes it up,
        // and the pop-up keeps its natural size.
        auto *holder = new QWidget;
        auto *layout = new QHBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(popup);
        layout->addStretch(1);
        return holder;
    }
    if (cell == u"cellScriptName") {
        auto *popup = new RefreshingComboBox;
        popup->setObjectName(QStringLiteral("scriptName"));
        // Rebuilds the whole list from the stored name and the folder's present files. It serves
        // the first display and each refresh, the opening of the pop-up, and the return to the
        // stored script after the folder entry was chosen.
        auto fill = [this, popup] {
            const QSignalBlocker blocker(popup);
            popup->clear();
            const QString stored = ExtensionAccess::value(m_extension, QStringLiteral("scriptName")).toString();
            popup->addItem(tr("None"), QString());
            popup->insertSeparator(popup->count());
            const QString folder = ExtensionScript::appScriptsDirectory();
            const QFileInfoList entries = folder.isEmpty()
                ? QFileInfoList()
                : QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
            // With no name stored there is nothing to miss, so the search starts as successful and
            // no "(missing)" entry is added.
            bool found = stored.isEmpty();
            for (const QFileInfo &entry : entries) {
                popup->addItem(entry.fileName(), entry.fileName());
                found = found || entry.fileName() == stored;
            }
            if (!found) {
                // The stored name stays: the script may come back, and the user sees which.
                popup->addItem(tr("%1 (missing)").arg(stored), stored);
                popup->setItemData(popup->count() - 1, QColor(0xb0, 0x00, 0x20), Qt::ForegroundRole);
            }
            if (!entries.isEmpty() || !found)
                popup->insertSeparator(popup->count());
            // The leading control character keeps this entry's data apart from ordinary file
            // names, whose data is the name itself. The handler below compares with the same
            // literal, so both must change together.
            popup->addItem(tr("Open Scripts Folder"), QStringLiteral("\x01open"));
            const int index = popup->findData(stored);
            popup->setCurrentIndex(index < 0 ? 0 : index);
        };
        bind(popup, fill);
        // The folder may have changed since: what it holds now is offered.
        popup->setAboutToShow(fill);
        connect(popup, &QComboBox::activated, this, [this, popup, fill](int index) {
            const QString value = popup->itemData(index).toString();
            if (value == u"\x01open") {
                const QString folder = ExtensionScript::appScriptsDirectory();
                if (!folder.isEmpty()) {
                    // The folder is created when it does not exist yet, so that there is something
                    // to open.
                    QDir().mkpath(folder);
                    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
                }
                // Choosing the folder entry has made it the current item. Filling the list again
                // puts the selection back on the stored script, and the setting is not touched.
                fill();
                return;
            }
            if (value.isEmpty())
                return;
            controlEditing();
            ExtensionAccess::setValue(m_extension, QStringLiteral("scriptName"), value);
        });
        auto *holder = new QWidget;
        auto *layout = new QHBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        popup->setMinimumWidth(200);
        layout->addWidget(popup);
        layout->addStretch(1);
        return holder;
    }
    if (cell == u"cellFileLocation") {
        auto *holder = new QWidget;
        auto *layout = new QHBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *segment = new QToolButton(holder);
        segment->setObjectName(QStringLiteral("fileLocationSegment"));
        segment->setText(tr("Folder…"));
        segment->setCheckable(true);
        auto *icon = new QToolButton(holder);
        icon->setObjectName(QStringLiteral("pathImageButton"));
        icon->setAutoRaise(true);
        // A folder's name may be longer than the pane: cut to one line, it never widens it.
        auto *path = new WrappedTextLabel(holder);
        path->setObjectName(QStringLiteral("pathTextField"));
        path->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        path->setMaximumHeight(path->fontMetrics().lineSpacing());
        layout->addWidget(segment);
        layout->addWidget(icon);
        layout->addWidget(path, 1);
        auto *csv = qobject_cast<ExtensionCSV *>(extension);
        // The cast gives null for an extension that is not a CSV one. The row then shows the text
        // for a missing location and hides the folder icon.
        bind(holder, [this, segment, icon, path] {
            auto *kind = qobject_cast<ExtensionCSV *>(m_extension.data());
            const QSignalBlocker blocker(segment);
            // One folder segment: shown unselected whatever the mode, a click toggles it.
            segment->setChecked(false);
            const QString text = kind ? kind->localPathText() : QString();
            path->setText(text.isEmpty() ? tr("No file location: an export opens a window") : text);
            path->setStyleSheet(text.isEmpty() ? QStringLiteral("color: #909090;") : QString());
            path->setToolTip(kind ? kind->localPathTipText() : QString());
            icon->setVisible(!text.isEmpty());
            icon->setIcon(QFileIconProvider().icon(QFileIconProvider::Folder));
            icon->setToolTip(kind ? kind->localPathTipText() : QString());
        });
        if (csv) {
            connect(segment, &QToolButton::clicked, this, [this, segment] {
                // The extension is looked up at the time of the click instead of being captured,
                // so no pointer to a deleted one is used.
                auto *kind = qobject_cast<ExtensionCSV *>(m_extension.data());
                if (!kind)
                    return;
                controlEditing();
                kind->setFileMode(ExtensionCSV::LocalFolder, window());
                // The click itself has checked the button, so it is unchecked again once
                // setFileMode() returns, whatever was chosen.
                segment->setChecked(false);
            });
            // The extension is the receiver here, so the connection ends with it as well as with
            // the button.
            connect(icon, &QToolButton::clicked, csv, &ExtensionCSV::activateFileViewer);
        } else {
            segment->setEnabled(false);
        }
        return holder;
    }
    // makeRow() uses the control without testing it, so an unknown cell ID must still yield a
    // widget. The row also keeps m_rowWidgets as long as m_contentArray.
    qCWarning(lcEditor) << "parameter row of unknown cell" << cell;
    return new QLabel(row.value(Label).toString());
}

void ExtensionParameterViewController::bindTokenField(TokenField *field, const QString &key)
{
    QPointer<TokenField> guard(field);
    auto refresh = [this, guard, key] {
        if (!guard)
            return;
        const TokenArray stored = ExtensionAccess::value(m_extension, key).toList();
        // The field is set only when its tokens differ. After typing, storeFieldTokens() writes to
        // the extension, and a refresh that follows finds the field's own tokens stored; setting
        // them again would replace the text under the user's cursor.
        if (guard->tokenArray() != stored)
            guard->setTokenArray(TokenFieldEditing::withIdentities(stored));
    };
    refresh();
    m_bound.push_back(std::make_unique<Bound>(Bound { field, refresh }));
    // The key travels with the field under this property name. storeFieldTokens(),
    // tokenFieldForKey() and both token updates read it back to find the setting.
    field->setProperty("fieldBinding", key);
    connect(field, &TokenField::editingBegan, this, &ExtensionParameterViewController::controlEditing);
    connect(field, &TokenField::tokenArrayEdited, this,
        [this, field](const TokenArray &tokens) { storeFieldTokens(field, tokens); });
    connect(field, &TokenField::tokenClicked, this,
        [this, field](const TokenDictionary &token, const QPoint &at) { handleTokenClicked(field, token, at); });
}

void ExtensionParameterViewController::storeFieldTokens(TokenField *field, const TokenArray &tokens)
{
    if (!m_extension || !field)
        return;
    controlEditing();
    ExtensionAccess::setValue(m_extension, field->property("fieldBinding").toString(), tokens);
}

// Searches the rows as they stand now. A field that was disabled for want of its key was never
// given the property and is not found under that key.
TokenField *ExtensionParameterViewController::tokenFieldForKey(const QString &key) const
{
    for (QWidget *row : m_rowWidgets) {
        for (TokenField *field : row->findChildren<TokenField *>()) {
            if (field->property("fieldBinding").toString() == key)
                return field;
        }
    }
    return nullptr;
}

void ExtensionParameterViewController::refreshBound()
{
    // A closure called here must not add or remove entries of m_bound while the loop runs. Showing
    // the problem row does add some, and it happens later, through the scheduler.
    for (const auto &bound : m_bound) {
        if (bound->widget)
            bound->refresh();
    }
}

void ExtensionParameterViewController::controlEditing()
{
    // Controls call this at every change, so the test limits setEditing(true) to the first one.
    if (m_extension && !m_extension->editing())
        m_extension->setEditing(true);
}

void ExtensionParameterViewController::applyChanges()
{
    // Taking the focus away gives a field that is still being edited the chance to store its text
    // before the changes are applied.
    if (QWidget *focus = window()->focusWidget())
        focus->clearFocus();
    if (!m_extension)
        return;
    // Apply is how a stopped extension starts again: its problem ends even without an edit.
    if (m_extension->problem())
        controlEditing();
    // The guarded pointer is tested again after the call, in case the extension was deleted during
    // it. The dictionary taken after applying is the state a later Revert goes back to.
    QPointer<Extension> extension = m_extension;
    extension->applyChanges();
    if (extension)
        extension->setRevertExtensionDict(extension->convertToDictionary());
}

void ExtensionParameterViewController::revertChanges()
{
    if (QWidget *focus = window()->focusWidget())
        focus->clearFocus();
    if (!m_extension)
        return;
    // As with Apply, an extension with a problem is put into editing first, even when the user
    // changed nothing.
    if (m_extension->problem())
        controlEditing();
    ExtensionAccess::revertChanges(m_extension);
}

void ExtensionParameterViewController::handleProblemChanged()
{
    // Text and buttons follow at once, while the row itself comes or goes only after the delay.
    // Each change cancels the waiting operation and arms a new one, so a problem that appears and
    // ends within the delay never moves the rows.
    refreshBound();
    const bool problem = showsProblemRow();
    Scheduler::shared()->cancelOperation(this, QStringLiteral("displayProblem"));
    Scheduler::shared()->arm(this, QStringLiteral("displayProblem"), problem, ProblemRowDelaySeconds,
        [this, problem] { problem ? displayProblemYes() : displayProblemNo(); });
}

bool ExtensionParameterViewController::showsProblemRow() const
{
    // Waiting reports are enough for the row to appear, even without a problem; its text then says
    // that they wait.
    return m_extension && (m_extension->showsProblem() || m_extension->waitingReports() > 0);
}

int ExtensionParameterViewController::problemRowHeight() const
{
    // The same condition that shows the Drop button in makeCell(). The two must stay equal, or the
    // higher row and the button would not come together.
    const bool reports = m_extension && !m_extension->problem() && !m_extension->entryFailures().isEmpty();
    return reports ? FailedReportsRowHeight : ProblemRowHeight;
}

void ExtensionParameterViewController::dropFailedReport()
{
    if (!m_extension || m_extension->entryFailures().isEmpty())
        return;
    // A copy, because the list of failures can change while the alert is open. Only the first
    // failure is offered; the next one follows with the next click.
    const Extension::EntryFailure failure = m_extension->entryFailures().first();
    ExtensionQueueHost *queue = ExtensionQueueHost::shared();
    const QString message = tr("Drop the report of the work-time “%1”?").arg(failure.timeRecordTitle);
    if (failure.sameCause <= 1) {
        const int answer = ErrorPresenter::shared()->runAlert(
            { message, tr("This extension will not write it. The work-time itself stays as it is."),
                { tr("Drop"), tr("Cancel") } });
        // The answer is the index of the button: 0 is Drop, and 1, Cancel, leaves everything as it
        // is.
        if (answer == 0 && queue)
            queue->dropReport(failure.entry);
        return;
    }
    // The reports held back with it wait for the same cause: they can go with it.
    const int answer = ErrorPresenter::shared()->runAlert({ message,
        tr("%n reports wait for the same cause: %1\nThis extension will not write the reports dropped. The "
           "work-times themselves stay as they are.",
            nullptr, failure.sameCause)
            .arg(failure.error),
        { tr("Drop This Report"), tr("Drop All %n", nullptr, failure.sameCause), tr("Cancel") } });
    if (!queue)
        return;
    // With four reports of the same cause the buttons are "Drop This Report" (0), "Drop All 4" (1)
    // and "Cancel" (2). Button 1 selects the reports by the extension's identity and the error
    // text, not by a list of entries.
    if (answer == 0)
        queue->dropReport(failure.entry);
    else if (answer == 1)
        queue->dropReports(m_extension->internalUUID(), failure.error);
}

void ExtensionParameterViewController::fadeIn(QWidget *row)
{
    auto *effect = new QGraphicsOpacityEffect(row);
    row->setGraphicsEffect(effect);
    auto *animation = new QPropertyAnimation(effect, "opacity", row);
    animation->setDuration(500);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // The effect is taken off at the end, which also deletes it, so the row is painted directly
    // again. Effect and animation are children of the row, and a row deleted halfway takes both
    // along.
    connect(animation, &QPropertyAnimation::finished, row, [row] { row->setGraphicsEffect(nullptr); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ExtensionParameterViewController::displayProblemYes()
{
    // A row that is already there is kept, so a repeated call adds no second one. The new row goes
    // to the front of the array, the layout and the widget list alike, which keeps their indexes
    // equal.
    if (m_contentArray.isEmpty() || m_contentArray.first().toMap().value(CellID) == CellProblem)
        return;
    const QVariantMap row = ownRow(CellProblem, problemRowHeight());
    m_contentArray.prepend(row);
    QWidget *widget = makeRow(row, 0);
    m_rows->insertWidget(0, widget);
    m_rowWidgets.prepend(widget);
    restyleRows();
    fadeIn(widget);
}

void ExtensionParameterViewController::displayProblemNo()
{
    if (m_contentArray.isEmpty() || m_contentArray.first().toMap().value(CellID) != CellProblem)
        return;
    m_contentArray.removeFirst();
    // Deleting the widget also takes it out of the layout, so only the array and the widget list
    // need to be shortened by hand.
    delete m_rowWidgets.takeFirst();
    restyleRows();
}

// Token menus and popovers.

FormatPopover *ExtensionParameterViewController::createPopoverNamed(const QString &className, QWidget *parent)
{
    // Maps a controller name to a new popover owned by the parent. Any other name gives nullptr,
    // and menuForToken() then makes no popover.
    if (className == TokenKeys::DateTimeFormatViewController)
        return new DateTimeFormatViewController(parent);
    if (className == TokenKeys::DurationFormatViewController)
        return new DurationFormatViewController(parent);
    if (className == TokenKeys::CurrencyFormatViewController)
        return new CurrencyFormatViewController(nullptr, parent);
    return nullptr;
}

// Returns a new menu, or nullptr when the token has a format popover, which is then left in
// m_popover for handleTokenClicked() to show. The token's menu value decides: a list gives the
// sub-token menu, a name gives the calendars, the sources or a popover.
QMenu *ExtensionParameterViewController::menuForToken(TokenField *field, const TokenDictionary &token)
{
    // A click while a popover is open only closes it. The token clicked does not become the
    // current one, so the closing popover still stores its title in its own token.
    if (m_popover && m_popover->isVisible()) {
        dismissPopover();
        return nullptr;
    }
    // Remembered for the choice, which comes later from a menu action or from the popover.
    m_currentToken = token;
    m_currentField = field;
    controlEditing();
    const QVariant menu = TokenFieldEditing::menuForToken(token);
    if (menu.typeId() == QMetaType::QVariantList) {
        auto *tagMenu = new QMenu(tr("Tag Menu"), this);
        for (const TokenFieldEditing::SubTokenItem &item : TokenFieldEditing::subTokenMenu(menu.toList(), token)) {
            // Four blanks for each level: an item of indentation 2 starts after eight. Headings
            // are disabled, and only the checked item is made checkable, so the others carry no
            // empty box.
            QAction *action = tagMenu->addAction(QString(item.indentation * 4, u' ') + item.title);
            action->setEnabled(!item.heading);
            action->setCheckable(item.checked);
            action->setChecked(item.checked);
            if (!item.heading) {
                // The closure runs after the loop and its list are gone, so it takes copies.
                const QVariantMap entry = item.entry;
                const QString title = item.title;
                connect(action, &QAction::triggered, this, [this, entry, title] { chooseSubToken(entry, title); });
            }
        }
        return tagMenu;
    }
    const QString name = menu.toString();
    if (name == TokenKeys::Calendars || name == TokenKeys::Sources) {
        auto *choiceMenu = new QMenu(tr("Tag Menu"), this);
        CalendarMenuSource *source = CalendarMenuSource::shared();
        const bool calendars = name == TokenKeys::Calendars;
        const QList<CalendarMenuSource::MenuItem> items = !source ? QList<CalendarMenuSource::MenuItem>()
            : calendars
            ? CalendarMenuSource::calendarMenu(source->eventCalendars(), token.value(TokenKeys::CalendarID).toString())
            : CalendarMenuSource::sourceMenu(source->sources(), token.value(TokenKeys::SourceID).toString());
        for (const CalendarMenuSource::MenuItem &item : items) {
            QAction *action = choiceMenu->addAction(QString(item.indentation * 4, u' ') + item.title);
            action->setEnabled(!item.heading);
            if (calendars && !item.heading)
                action->setIcon(colorDot(item.color));
            action->setCheckable(item.checked);
            action->setChecked(item.checked);
            if (!item.heading) {
                const QString identifier = item.identifier;
                const QString title = item.title;
                connect(action, &QAction::triggered, this, [this, calendars, identifier, title] {
                    calendars ? chooseCalendar(identifier, title) : chooseSource(identifier, title);
                });
            }
        }
        // Without a calendar source the list is empty too, and both cases end in a single disabled
        // line that tells the user there is nothing to choose.
        if (items.isEmpty())
            choiceMenu->addAction(calendars ? tr("No calendars") : tr("No sources"))->setEnabled(false);
        return choiceMenu;
    }
    if (FormatPopover *popover = createPopoverNamed(name, this)) {
        // A popover still held from an earlier click is deleted first, so there is one at most.
        // The new one has its delegate and title before loadView() is called.
        delete m_popover;
        m_popover = popover;
        popover->setDelegate(this);
        popover->setTitleString(TokenFieldEditing::groupNameForToken(token));
        popover->loadView();
        connect(popover, &FormatPopover::closed, this, &ExtensionParameterViewController::handlePopoverClosed);
    }
    return nullptr;
}

void ExtensionParameterViewController::handleTokenClicked(
    TokenField *field, const TokenDictionary &token, const QPoint &globalPosition)
{
    // Asked before menuForToken(), which hides an open popover. Without this, the click meant to
    // close it could show it again below.
    const bool popoverWasShown = m_popover && m_popover->isVisible();
    QMenu *menu = menuForToken(field, token);
    if (menu) {
        // Each click builds a new menu, so it deletes itself when closed. popup() returns at once,
        // which is why the menu cannot be a local object.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(globalPosition);
        return;
    }
    if (!popoverWasShown && m_popover)
        m_popover->popUp(globalPosition);
}

void ExtensionParameterViewController::dismissPopover()
{
    // Only hides the popover; its release is left to handlePopoverClosed().
    if (m_popover && m_popover->isVisible())
        m_popover->hide();
}

void ExtensionParameterViewController::handlePopoverClosed()
{
    FormatPopover *popover = m_popover;
    if (!popover)
        return;
    // The title is read while the popover is still whole. No value means that there is no title to
    // store.
    if (const std::optional<QString> title = popover->updatedTitle())
        updateTokenTitle(*title);
    m_popover = nullptr;
    // This runs inside a signal of the popover, so deleting it must wait for the event loop.
    // m_popover is cleared at once, and a new click can make another one in the meantime.
    popover->deleteLater();
}

void ExtensionParameterViewController::chooseSubToken(const QVariantMap &entry, const QString &title)
{
    // What is stored is the entry's placeholder, while calendars and sources store an identifier.
    // All three choices meet in updateTokenKey().
    updateTokenKey(TokenKeys::SubToken, entry.value(TokenKeys::Placeholder), title);
}

void ExtensionParameterViewController::chooseCalendar(const QString &identifier, const QString &title)
{
    updateTokenKey(TokenKeys::CalendarID, identifier, title);
}

void ExtensionParameterViewController::chooseSource(const QString &identifier, const QString &title)
{
    updateTokenKey(TokenKeys::SourceID, identifier, title);
}

void ExtensionParameterViewController::updateTokenKey(const QString &key, const QVariant &value, const QString &title)
{
    if (!m_currentField || !m_extension)
        return;
    // Starts from the tokens the field holds now, not from those at the time of the click. An
    // empty result means there is nothing to store, and the extension is not marked as edited.
    const std::optional<TokenFieldEditing::Change> change
        = TokenFieldEditing::updateTokenKey(m_currentField->tokenArray(), m_currentToken, key, value, title);
    if (!change)
        return;
    // The changed token becomes the current one, so a further change from the same click starts
    // from it and not from the outdated copy.
    m_currentToken = change->token;
    controlEditing();
    // The field is not set here. The extension takes the new tokens, and the field follows when
    // settingsChanged runs refreshBound().
    ExtensionAccess::setValue(m_extension, m_currentField->property("fieldBinding").toString(), change->tokens);
}

void ExtensionParameterViewController::updateTokenTitle(const QString &title)
{
    if (!m_currentField || !m_extension)
        return;
    const std::optional<TokenFieldEditing::Change> change
        = TokenFieldEditing::updateTokenTitle(m_currentField->tokenArray(), m_currentToken, title);
    if (!change)
        return;
    m_currentToken = change->token;
    // menuForToken() has already put the extension into editing when it made the popover this
    // title comes from.
    ExtensionAccess::setValue(m_extension, m_currentField->property("fieldBinding").toString(), change->tokens);
}
