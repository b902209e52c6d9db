#include "platform/objectstore/TextFolding.h"

#include <algorithm>

namespace TextFolding {

QString fold(const QString &text, int options)
{
    QString result = text;
    // Plain ASCII has no marks and no other forms: only its case folds. Most text is, and a
    // search folds every offered item's text.
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if ((options & DiacriticInsensitive) && !ascii) {
        const QString decomposed = result.normalized(QString::NormalizationForm_D);
        result.clear();
        result.reserve(decomposed.size());
        for (const QChar c : decomposed) {
            if (c.category() != QChar::Mark_NonSpacing)
                result.append(c);
        }
        result = result.normalized(QString::NormalizationForm_C);
    }
    if (options & CaseInsensitive)
        result = result.toCaseFolded();
    return result;
}

} // namespace TextFolding
