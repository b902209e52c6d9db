#pragma once

#include "model/ListItemInterface.h"

#include <QObject>
#include <QPointer>
#include <QString>

class ReportMO;

// The first row of the journal: it stands for the current report and carries the report's
// total duration. The main list keeps the one object across rebuilds, so its identity is fixed.
class JournalHeaderItem : public QObject, public ListItemInterface {
    Q_OBJECT

public:
    static inline const QString CellIdentifier = QStringLiteral("cellJournalHeader");

    explicit JournalHeaderItem(QObject *parent = nullptr);

    ReportMO *report() const { return m_report; }
    void setReport(ReportMO *report);
    // Set while the strip still has to be positioned for a newly shown report.
    bool newReport() const { return m_newReport; }
    void setNewReport(bool newReport) { m_newReport = newReport; }

    // Writes `seconds` into subText3 with automatic units in the short style ("12h 5m").
    void setTotalDuration(double seconds);
    // The total as written by setTotalDuration().
    static QString totalText(double seconds);

    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    void setSubText1(const QString &text) { m_subText1 = text; }
    void setSubText2(const QString &text) { m_subText2 = text; }
    void setSubText3(const QString &text);
    QString subText4() const { return m_subText4; }
    void setSubText4(const QString &text) { m_subText4 = text; }
    QString textString() const { return m_textString; }
    void setTextString(const QString &text) { m_textString = text; }
    void setInternalUUID(const QString &) { }

    QString cellIdentifier() const override { return CellIdentifier; }
    QString listTitle() const override { return m_title; }
    QString subText1() const override { return m_subText1; }
    QString subText2() const override { return m_subText2; }
    QColor subText2Color() const override;
    QString subText3() const override { return m_subText3; }
    QString image() const override { return {}; }
    // Always "cellJournalHeader", whatever was assigned.
    QString internalUUID() const override { return CellIdentifier; }
    bool isShowingDetails() const override { return m_isShowingDetails; }
    void setIsShowingDetails(bool showing) override { m_isShowingDetails = showing; }

Q_SIGNALS:
    void reportChanged();
    void subText3Changed();
    // After each computation of the report, whether or not its total moved.
    void totalsComputed();

private:
    QPointer<ReportMO> m_report;
    bool m_newReport = false;
    bool m_isShowingDetails = false;
    QString m_title;
    QString m_subText1;
    QString m_subText2;
    QString m_subText3;
    QString m_subText4;
    QString m_textString;
};
