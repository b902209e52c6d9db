#pragma once

#include <QString>

enum class SortOrder { Ascending, Descending };

// One sort key of a fetch: an attribute, or a key path through to-one relationships
// ("timeline.title"). Texts compare by code point; missing values come first when ascending.
// Equal keys are ordered by primary key, in the direction of the last descriptor.
struct SortDescriptor {
    QString keyPath;
    SortOrder order = SortOrder::Ascending;
};
