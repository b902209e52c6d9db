#pragma once

#include "services/CurrencyMenuEntry.h"

#include <QList>

// The one currency list every currency pop-up shows: the supported currencies named in the
// user's language, sorted by their labels. Made on first request and kept.
class CurrencyMenu
{
public:
    QList<CurrencyMenuEntry> allCurrencyArray();
    void setAllCurrencyArray(const QList<CurrencyMenuEntry> &entries);

    // A fresh list for the current locale.
    static QList<CurrencyMenuEntry> buildAllCurrencyArray();

private:
    QList<CurrencyMenuEntry> m_entries;
    bool m_made = false;
};
