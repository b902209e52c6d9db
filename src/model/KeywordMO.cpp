/*
 * Writes a tag's label, parent and multible mark into the stored values.
 */
#include "model/KeywordMO.h"

namespace K = ModelKeys;

KeywordMO::KeywordMO() = default;

void KeywordMO::setLabel(const QString &label)
{
    setValueIfChanged(K::label, label);
}

KeywordMO *KeywordMO::parentKeyword() const
{
    return qobject_cast<KeywordMO *>(toOne(K::parent));
}

void KeywordMO::setParentKeyword(KeywordMO *parent)
{
    if (toOne(K::parent) != parent)
        setToOne(K::parent, parent);
}

void KeywordMO::setMultible(const QVariant &value)
{
    // Only an invalid variant clears the mark: a stored false still counts as set.
    setValue(K::multible, value);
}
