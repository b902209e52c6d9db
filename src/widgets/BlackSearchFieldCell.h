#pragma once

#include <QIcon>
#include <QLineEdit>

class QAction;

// The dark search field of the main window: white text on a rounded near-black fill with a
// thin black outline, no magnifier, and a cancel button only while there is text.
class BlackSearchFieldCell : public QLineEdit {
    Q_OBJECT

public:
    static constexpr qreal cornerRadius = 4.0;
    static constexpr qreal outlineWidth = 0.75;
    static constexpr double fillWhite = 0.14;
    // Where the text begins while the field is being edited; it sits 2 points further right
    // otherwise.
    static constexpr int textInset = 4;
    static constexpr int idleTextShift = 2;

    explicit BlackSearchFieldCell(QWidget *parent = nullptr);

    void setCancelButtonIcon(const QIcon &icon);
    bool isCancelButtonVisible() const;

Q_SIGNALS:
    // The cancel button emptied the field.
    void searchCancelled();

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void updateTextMargins();
    void updateCancelButton();

    QAction *m_cancelAction = nullptr;
};
