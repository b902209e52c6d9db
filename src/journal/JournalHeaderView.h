#pragma once

#include <QPointer>
#include <QWidget>

class DateCollectionView;
class JournalHeaderItem;
class QLabel;
class QToolButton;

// The journal's first row: the report's period title and filter, its total duration, the info
// button (shown while the pointer rests on the row) and the date strip. The strip follows the
// report's range; a pick moves the report's range, and the strip glides to it.
class JournalHeaderView : public QWidget {
    Q_OBJECT

public:
    static constexpr int HeaderHeight = 64;

    explicit JournalHeaderView(QWidget *parent = nullptr);

    JournalHeaderItem *item() const { return m_item; }
    // Shows `item`; a different item or report synchronises the strip at once.
    void setObjectValue(JournalHeaderItem *item);
    // Re-reads the texts and brings the strip to the report's range (after each rebuild).
    void refreshColection();
    DateCollectionView *collectionView() const { return m_strip; }
    QToolButton *infoButton() const { return m_infoButton; }

    // Positions the strip on entry `index` (-1: its first selected entry): gliding, or at once.
    void adjustForIndex(int index);
    void adjustForIndexDry(int index);

Q_SIGNALS:
    void infoRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void synchronise();
    void handlePicked();
    void updateTexts();
    void updateInfoButton();

    QPointer<JournalHeaderItem> m_item;
    DateCollectionView *m_strip = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_total = nullptr;
    // Shown while the report's revenue holds amounts without an exchange rate.
    QLabel *m_rateMark = nullptr;
    QToolButton *m_infoButton = nullptr;
    bool m_mouseInside = false;
};
