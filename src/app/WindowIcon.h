#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

#include <array>

// The icon the program's windows carry for the window manager: the one an install puts in the
// icon theme, else the built-in drawing, at the few sizes a window manager shows. Reading the
// theme and decoding its large images costs more than mapping a window, so the windows are given
// the icon once the first of them is on screen.
class WindowIcon : public QObject {
    Q_OBJECT

public:
    static inline const QString ThemeName = QStringLiteral("org.vorlo.Vorlo");
    static inline const QString BuiltInPath = QStringLiteral(":/app/vorloIcon.svg");
    // Pixels; a title bar, a task switcher and a dock take theirs from these.
    static constexpr std::array<int, 6> Sizes { 16, 24, 32, 48, 64, 128 };

    // Watches the application's windows until one is first exposed, then sets the application's
    // window icon in a deferred call (the windows shown meanwhile take it on as well).
    explicit WindowIcon(QObject *parent = nullptr);
    ~WindowIcon() override;

    // The theme's icon, else the built-in one, at Sizes only.
    static QIcon load();
    // `source` drawn at Sizes, one image each.
    static QIcon atWindowSizes(const QIcon &source);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_watching = false;
};
