#pragma once

#include "extensions/editor/TokenFormatDelegate.h"

#include <QFrame>

class QLabel;
class QVBoxLayout;

// The frame every format popover shares: a transient pop-up (a click outside closes it) with a
// rounded border, the token's group name as its heading and the controls below.
class FormatPopover : public QFrame, public TokenFormatPopover {
    Q_OBJECT

public:
    explicit FormatPopover(QWidget *parent = nullptr);

    void setDelegate(TokenFormatDelegate *delegate) override { m_delegate = delegate; }
    TokenFormatDelegate *delegate() const { return m_delegate; }
    void setTitleString(const QString &title) override;
    QString titleString() const { return m_titleString; }

    // Reads the token's options into the controls; sent once, before the popover shows.
    virtual void loadView() = 0;

    // Shows the popover below `anchor` (global coordinates).
    void popUp(const QPoint &anchor);

Q_SIGNALS:
    void closed();

protected:
    QVBoxLayout *contentLayout() const { return m_content; }
    void hideEvent(QHideEvent *event) override;

private:
    TokenFormatDelegate *m_delegate = nullptr;
    QString m_titleString;
    QLabel *m_heading = nullptr;
    QVBoxLayout *m_content = nullptr;
};
