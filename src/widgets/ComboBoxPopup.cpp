#include "widgets/ComboBoxPopup.h"

#include <QAbstractItemView>
#include <QComboBox>

#include <algorithm>

namespace ComboBoxPopup {
void fitToEntries(QComboBox *combo)
{
    if (!combo)
        return;
    QAbstractItemView *view = combo->view();
    view->setTextElideMode(Qt::ElideRight);
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i) {
        int width = view->fontMetrics().horizontalAdvance(combo->itemText(i));
        if (!combo->itemIcon(i).isNull())
            width += combo->iconSize().width() + 6;
        widest = std::max(widest, width);
    }
    // The item's own margins and the frame, as the style draws them.
    view->setMinimumWidth(widest + 36);
}
} // namespace ComboBoxPopup
