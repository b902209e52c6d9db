#pragma once

#include <QComboBox>

// A pop-up button as wide as its selected title: the title's width in the button's font (at
// most 200 points) plus 46 points, or 106 points while nothing is selected. Its origin and
// height stay as they are.
class CustomPopupButton : public QComboBox {
    Q_OBJECT

public:
    static constexpr int titlePadding = 46;
    static constexpr int emptyWidth = 106;
    static constexpr int maxTitleWidth = 200;
    static constexpr int titleMeasureHeight = 18;

    explicit CustomPopupButton(QWidget *parent = nullptr);

    int fittingWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void updateWidth();
};
