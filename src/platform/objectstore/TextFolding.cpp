#include "platform/objectstore/TextFolding.h"

namespace TextFolding {

QString fold(const QString &text, int options)
{
    QString result = text;
    if (options & DiacriticInsensitive) {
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
