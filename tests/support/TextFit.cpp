/*
 * Walks all the widgets inside a window and compares the room each text needs with the room its
 * widget has, returning one line for each text that does not fit. Labels, buttons and combo boxes
 * are each measured in their own way, and other widgets are passed over. Nothing is shown, resized
 * or laid out here, so the window must already have the size to be judged when cutTexts() is
 * called.
 */
#include "support/TextFit.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace {
QString finding(const QWidget *widget, const QString &text, int needs, int has, const char *what)
{
    return u"%1 '%2': needs %3 %4, has %5"_qs.arg(QString::fromLatin1(widget->metaObject()->className()), text)
        .arg(needs)
        .arg(QString::fromLatin1(what))
        .arg(has);
}
} // namespace

namespace TextFit {

QStringList cutTexts(const QWidget *top)
{
    QStringList found;
    for (const QWidget *widget : top->findChildren<QWidget *>()) {
        // isVisibleTo() leaves out what is hidden within the window, such as the pages of a stack
        // that are not on top.
        if (!widget->isVisibleTo(top) || widget->width() <= 0)
            continue;
        if (const auto *label = qobject_cast<const QLabel *>(widget)) {
            const QString text = label->text();
            // Under the automatic format a label draws text that looks like markup as rich text,
            // so such text is left out too.
            if (text.isEmpty() || label->textFormat() == Qt::RichText || Qt::mightBeRichText(text))
                continue;
            if (label->wordWrap()) {
                const int needs = label->heightForWidth(label->width());
                if (needs > label->height())
                    found.append(finding(label, text, needs, label->height(), "high"));
            } else if (label->sizeHint().width() > label->width()) {
                found.append(finding(label, text, label->sizeHint().width(), label->width(), "wide"));
            }
        } else if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
            if (button->text().isEmpty())
                continue;
            // A button whose text wraps needs its height for its width.
            if (button->hasHeightForWidth()) {
                const int needs = button->heightForWidth(button->width());
                if (needs > button->height())
                    found.append(finding(button, button->text(), needs, button->height(), "high"));
            } else if (button->sizeHint().width() > button->width())
                found.append(finding(button, button->text(), button->sizeHint().width(), button->width(), "wide"));
        } else if (const auto *combo = qobject_cast<const QComboBox *>(widget)) {
            // What the closed button shows, where it shows another text than its item's.
            const QVariant shown = combo->property("shownText");
            const QString text = shown.isValid() ? shown.toString() : combo->currentText();
            if (text.isEmpty() || combo->isEditable())
                continue;
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.currentText = text;
            option.currentIcon = combo->itemIcon(combo->currentIndex());
            option.iconSize = combo->iconSize();
            const int icon = option.currentIcon.isNull() ? 0 : option.iconSize.width() + 4;
            const QSize contents(combo->fontMetrics().horizontalAdvance(text) + icon, combo->fontMetrics().height());
            // The combo's own sizeHint() can depend on all its items, so the style is asked for
            // the width of this one text, with frame and arrow added. An icon 16 wide adds 20 to
            // the contents: its width and a gap of 4.
            const int needs = combo->style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, combo).width();
            if (needs > combo->width())
                found.append(finding(combo, text, needs, combo->width(), "wide"));
        }
    }
    return found;
}

} // namespace TextFit
