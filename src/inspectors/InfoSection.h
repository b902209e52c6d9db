#pragma once

#include <QPointer>
#include <QWidget>

class InfoPopoverContainer;
class QLabel;

// One row of an inspector's column: compact when short, showing its editing controls when
// expanded. It draws one of seven backgrounds and animates its own height where it has one.
// The container is held by a non-owning pointer; a section belongs to one inspector.
class InfoSection : public QWidget {
    Q_OBJECT

public:
    enum class DisplayMode { Unset = -1, Short = 0, Details = 1 };
    Q_ENUM(DisplayMode)
    // What the background draws: nothing, the selected fill with its soft edges, a separator
    // line at the top, at the bottom or both (inset by 10), a full-width top line, or the
    // selected gradient.
    enum class BackgroundMode {
        None = 0,
        Selected = 1,
        TopLine = 2,
        BottomLine = 3,
        BothLines = 4,
        FullTopLine = 5,
        SelectedGradient = 6
    };
    Q_ENUM(BackgroundMode)

    static constexpr int AnimationMilliseconds = 300;
    // Tests switch the height animation off so that heights are final at once.
    static void setAnimationsEnabled(bool enabled);
    static bool animationsEnabled();

    explicit InfoSection(InfoPopoverContainer *container, QWidget *parent = nullptr);
    ~InfoSection() override;

    InfoPopoverContainer *parentViewController() const;

    DisplayMode displayMode() const { return m_displayMode; }
    virtual void setDisplayMode(DisplayMode mode);
    BackgroundMode backgroundMode() const { return m_backgroundMode; }
    // Stores the mode and redraws only when it differs.
    void setBackgroundMode(BackgroundMode mode);
    // The background drawn, which the display mode may set apart from the stored mode.
    BackgroundMode drawnBackgroundMode() const { return m_drawnMode; }
    void setDrawnBackgroundMode(BackgroundMode mode);

    virtual void displayShort() { }
    virtual void displayDetails();
    // Whether a click at `globalPoint` belongs to a control of the section that takes it
    // without the section being expanded.
    virtual bool insensitiveForPoint(const QPoint &globalPoint) const;
    // Ends typing in the section's fields, so that what was typed is stored.
    virtual void commitEditing() { }

    // The fixed height the section animates to, or -1 when it keeps its own.
    int targetHeight() const { return m_targetHeight; }
    void setFixedSectionHeight(int height);
    void animateHeight(int height);

Q_SIGNALS:
    void heightChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    // True when `globalPoint` lies on `control` itself (not merely on the section).
    bool pointIsOnControl(const QPoint &globalPoint, const QWidget *control) const;
    // The grey of the sections' captions and remarks.
    static void setDimmedText(QWidget *widget);
    // Lays the section out as one row: `caption` in grey at the left, `control` at the right.
    void layOutCaptionRow(QLabel *caption, QWidget *control);

private:
    QPointer<InfoPopoverContainer> m_container;
    DisplayMode m_displayMode = DisplayMode::Short;
    BackgroundMode m_backgroundMode = BackgroundMode::None;
    BackgroundMode m_drawnMode = BackgroundMode::None;
    int m_targetHeight = -1;
};
