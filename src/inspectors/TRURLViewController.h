#pragma once

#include "inspectors/InfoSection.h"

#include <QUrl>

#include <functional>

class QLabel;
class QLineEdit;
class QToolButton;
class TimeRecordInfoViewController;
class TimeRecordMO;

// The link kept with a work-time: a field that edits it and a button that opens it in the
// desktop's handler. Only a web page or a mail address is opened; any other link is kept as
// typed and never run.
class TRURLViewController : public InfoSection {
    Q_OBJECT

public:
    using UrlOpener = std::function<void(const QUrl &url)>;

    explicit TRURLViewController(TimeRecordInfoViewController *inspector, QWidget *parent = nullptr);

    TimeRecordInfoViewController *trInfoViewController() const;
    void setTrInfoViewController(TimeRecordInfoViewController *inspector);
    void setTimeRecord(TimeRecordMO *record);

    void displayDetails() override;
    void commitEditing() override;

    QLineEdit *urlField() const { return m_field; }
    QToolButton *openButton() const { return m_open; }
    // Opens the link when it is one that may be opened.
    void openLink();
    // The link as it may be opened; empty for any other.
    static QUrl openableUrl(const QString &text);
    // Tests see what would be opened; empty: the desktop's handler.
    static void setUrlOpener(UrlOpener opener);

private:
    void store();
    void refresh();

    QPointer<TimeRecordInfoViewController> m_inspector;
    QPointer<TimeRecordMO> m_record;
    QLabel *m_caption = nullptr;
    QLineEdit *m_field = nullptr;
    QToolButton *m_open = nullptr;
};
