#pragma once

#include <QLabel>

// A label for a text of any length, a path or an answer without blanks among them: it asks for
// no width of its own, breaks lines between words or, where a word is wider than the label,
// anywhere, and ends the last line that fits its height with "…". text() stays the whole text.
class WrappedTextLabel : public QLabel {
    Q_OBJECT

public:
    explicit WrappedTextLabel(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The lines as drawn in the label's width and height now.
    QStringList shownLines() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
