#pragma once

#include <QComboBox>

// A pop-up button that shows a short title for its chosen item (the item's ShortTitleRole, where
// it has one: "GBP £" for "British Pound (£)"), so that the button keeps a small width; its list
// shows each item's whole title, and the button's tip the chosen one's.
class ShortTitleComboBox : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(QString shownText READ shownText)

public:
    static constexpr int ShortTitleRole = Qt::UserRole + 40;

    explicit ShortTitleComboBox(QWidget *parent = nullptr);

    // What the closed button shows.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
