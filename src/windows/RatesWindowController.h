#pragma once

#include "services/CurrencyItem.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

class CurrencyController;
class CurrencyListModel;
class QDialog;
class QLabel;
class QMenu;
class QProgressBar;
class QTableView;
class QWidget;

// The exchange-rate sheet: a window-modal dialog over a parent window in which the user edits,
// adds and removes rates and has them fetched. Fetched rates and edits change the shared items
// in memory; they reach the user defaults at the next archive of the list.
class RatesWindowController : public QObject {
    Q_OBJECT

public:
    enum class Segment { Add = 0, Remove = 1, CurrencyMenu = 2 };

    // `controller` nullptr: the shared controller.
    explicit RatesWindowController(CurrencyController *controller = nullptr, QObject *parent = nullptr);
    ~RatesWindowController() override;

    static RatesWindowController *sharedWindowController();
    static void setSharedWindowController(std::unique_ptr<RatesWindowController> controller);

    CurrencyController *currencyController() const { return m_controller; }

    // Opens the sheet over `parentWindow`, which stays blocked until the sheet is closed.
    void beginSheet(QWidget *parentWindow);
    // Made on first use; owned by the parent window it was last opened over.
    QDialog *window();
    QTableView *tableView();
    QProgressBar *progressIndicator();
    QMenu *currencyMenu();
    // Where a fetch that found no rate is reported.
    QLabel *statusLabel();
    bool isBusy() const { return m_busyCount > 0; }

    void retriveSelectedRates();
    void retriveAllRates();
    void addRemoveAction(Segment segment);
    // Commits an edit in progress and closes the sheet.
    void closeSheet();

Q_SIGNALS:
    void sheetClosed();

private:
    void buildWindow(QWidget *parentWindow);
    void fetchRates(const QList<CurrencyItemPtr> &items);
    QList<CurrencyItemPtr> selectedItems() const;
    void addPairFromCurrency(const QString &code);
    void selectItem(const CurrencyItemPtr &item);
    QString defaultCurrency() const;
    void updateProgress();

    QPointer<CurrencyController> m_controller;
    QPointer<QDialog> m_window;
    QPointer<QTableView> m_table;
    QPointer<QProgressBar> m_progress;
    QPointer<QMenu> m_currencyMenu;
    QPointer<QWidget> m_segments;
    QPointer<QLabel> m_status;
    CurrencyListModel *m_model = nullptr;
    int m_busyCount = 0;
};
