#pragma once

#include <QCheckBox>

// A check box whose text goes onto more lines where the box is narrower than the text, rather
// than being cut off; a click anywhere on it toggles it, as on the one-line text.
class WrappingCheckBox : public QCheckBox {
    Q_OBJECT

public:
    explicit WrappingCheckBox(const QString &text, QWidget *parent = nullptr);

    // One line wide; at least the indicator and the text's longest word.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    // Where the text starts: after the indicator and its spacing.
    int textLeft() const;
    int textHeight(int width) const;
};
