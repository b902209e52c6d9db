#pragma once

#include <QWidget>

#include <functional>

// The "Control" preferences pane: hosts the keyboard-shortcut editor that the shortcut
// controller provides, and says so while there is none.
class PreferencesControlPane : public QWidget {
    Q_OBJECT

public:
    using EditorFactory = std::function<QWidget *(QWidget *parent)>;

    // An empty factory, or one that makes nothing, leaves the explanatory text in place.
    explicit PreferencesControlPane(const EditorFactory &editorFactory = {}, QWidget *parent = nullptr);

    QWidget *editor() const { return m_editor; }

private:
    QWidget *m_editor = nullptr;
};
