#pragma once

#include "inspectors/AdditionDetail.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class InfoSection;
class QVBoxLayout;

// The content of an inspector popover: a column of sections, exactly one of which is expanded
// ("current") once the user has clicked one. It watches mouse presses in its own window while
// shown (didShow to popoverDidClose) and sizes its window to the column. Every way of closing
// ends in popoverDidClose, which first ends typing in the sections, so that typed text is
// stored before anything else happens, and leaves no event filter behind.
class InfoPopoverContainer : public QWidget {
    Q_OBJECT

public:
    explicit InfoPopoverContainer(QWidget *parent = nullptr);
    ~InfoPopoverContainer() override;

    QList<InfoSection *> viewControllerArray() const { return m_sections; }
    InfoSection *currentViewController() const;
    bool isShown() const { return m_filterInstalled; }
    bool hasClosed() const { return m_closed; }

    // The list calls these two once the popover has appeared and once it has closed.
    Q_INVOKABLE void didShow();
    Q_INVOKABLE void popoverDidClose();

    // Closes the popover through its own path (popoverDidClose follows).
    void close();
    void pausePopoverAnimation() { ++m_animationPauses; }
    void resumePopoverAnimation();
    bool popoverAnimationPaused() const { return m_animationPauses > 0; }
    // Makes the section current as a click would; false when this container does not.
    virtual bool prepairNextViewControllerForController(InfoSection *section);

    // What the addition sections ask of their container: the item they act on, whether the
    // container inspects a work-time (it then stays open after show and delete), and that the
    // item is gone after a delete.
    virtual QObject *inspectedItemFor(AdditionDetail::Kind) const { return nullptr; }
    virtual bool hasTimeRecord() const { return false; }
    virtual void setItemValid(AdditionDetail::Kind, bool) { }

    // Simulates the press the event filter sees, at a point in global coordinates; answers
    // whether the press was consumed.
    bool handleMousePress(const QPoint &globalPoint);

Q_SIGNALS:
    void closed();

protected:
    QVBoxLayout *column() const { return m_column; }
    // Adds a section view to the column; a selectable one also joins viewControllerArray.
    enum class Selectable { Yes, No };
    void addSection(InfoSection *section, Selectable selectable, int index = -1);
    void removeSectionView(InfoSection *section);
    // Runs the click on a section; answers whether the press is consumed. The base form
    // switches sections and passes the press on.
    virtual bool handleSectionClick(InfoSection *section, const QPoint &globalPoint);
    void makeCurrent(InfoSection *section);
    // Extra closing steps of a kind of inspector, after typing has been ended.
    virtual void inspectionEnded() { }
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitWindow();
    void removeFilter();

    QVBoxLayout *m_column = nullptr;
    QList<InfoSection *> m_sections;
    QList<QPointer<InfoSection>> m_allSections;
    QPointer<InfoSection> m_current;
    bool m_filterInstalled = false;
    bool m_closed = false;
    int m_animationPauses = 0;
    const QEvent *m_lastPress = nullptr;
    ulong m_lastPressTime = 0;
};
