#include "journal/ReportRowText.h"

#include <QFontMetrics>

#include <algorithm>

namespace ReportRowText {

Fitted fit(const QFontMetrics &metrics, const QList<AttributedTitle::Run> &runs, const QString &filter, int room)
{
    Fitted fitted;
    const int filterWidth = filter.isEmpty() ? 0 : metrics.horizontalAdvance(filter) + FilterGap;
    // What the period may take: all but the filter's room, or nothing where the filter fills it.
    int left = std::max(0, room - filterWidth);
    for (const AttributedTitle::Run &run : runs) {
        if (left <= 0)
            break;
        const QString text = metrics.elidedText(run.text, Qt::ElideRight, left);
        if (text.isEmpty())
            break;
        fitted.runs.append({ text, run.role });
        left -= metrics.horizontalAdvance(text);
        if (text != run.text)
            break;
    }
    if (!filter.isEmpty()) {
        int used = 0;
        for (const AttributedTitle::Run &run : std::as_const(fitted.runs))
            used += metrics.horizontalAdvance(run.text);
        const int filterRoom = room - used - FilterGap;
        // Whole where its width fits: elidedText() measures finer and may shorten it by a pixel.
        if (filterRoom >= filterWidth - FilterGap)
            fitted.filter = filter;
        else if (filterRoom > 0)
            fitted.filter = metrics.elidedText(filter, Qt::ElideRight, filterRoom);
    }
    return fitted;
}

} // namespace ReportRowText
