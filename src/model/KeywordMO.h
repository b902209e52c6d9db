#pragma once

#include "model/ModelObject.h"

// A tag of work-times, optionally below a parent tag.
class KeywordMO : public ModelObject
{
    Q_OBJECT

public:
    static inline const QString EntityName = QStringLiteral("Keyword");

    KeywordMO();

    QString label() const { return stringValue(ModelKeys::label); }
    void setLabel(const QString &label);
    KeywordMO *parentKeyword() const;
    void setParentKeyword(KeywordMO *parent);
    // Only whether it is set matters.
    bool hasMultible() const { return value(ModelKeys::multible).isValid(); }
    void setMultible(const QVariant &value);
};
