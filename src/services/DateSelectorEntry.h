#pragma once

#include <QDateTime>
#include <QLatin1String>
#include <QString>
#include <QVariantMap>

// One cell of the journal header's date strip: two texts and the start of its period. Blank
// entries pad both ends of a list so the strip can centre its first and last real entries.
class DateSelectorEntry
{
public:
    static constexpr QLatin1String Label1Key{"label1"};
    static constexpr QLatin1String Label2Key{"label2"};
    static constexpr QLatin1String DateKey{"date"};
    static constexpr QLatin1String TodayKey{"today"};
    static constexpr QLatin1String SelectableKey{"selectable"};

    DateSelectorEntry() = default;
    DateSelectorEntry(const QString &label1, const QString &label2, const QDateTime &date);

    // Empty texts, the distant past, neither today nor selectable.
    static DateSelectorEntry blank();
    static QDateTime distantPast();

    QString label1() const { return m_label1; }
    void setLabel1(const QString &label) { m_label1 = label; }
    QString label2() const { return m_label2; }
    void setLabel2(const QString &label) { m_label2 = label; }
    QDateTime date() const { return m_date; }
    void setDate(const QDateTime &date) { m_date = date; }
    bool isToday() const { return m_today; }
    void setToday(bool today) { m_today = today; }
    bool isSelectable() const { return m_selectable; }
    void setSelectable(bool selectable) { m_selectable = selectable; }

    // The dictionary form, under the keys above.
    QVariantMap toVariantMap() const;
    static DateSelectorEntry fromVariantMap(const QVariantMap &map);

    friend bool operator==(const DateSelectorEntry &, const DateSelectorEntry &) = default;

private:
    QString m_label1;
    QString m_label2;
    QDateTime m_date = distantPast();
    bool m_today = false;
    bool m_selectable = false;
};
