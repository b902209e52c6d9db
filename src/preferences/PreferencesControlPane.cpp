/*
 * Builds the pane around whatever widget the given factory returns, created with the pane as its
 * parent, or around a wrapped explanatory label when no widget results.
 */
#include "preferences/PreferencesControlPane.h"

#include <QLabel>
#include <QVBoxLayout>

PreferencesControlPane::PreferencesControlPane(const EditorFactory &editorFactory, QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(tr("Control"));
    setObjectName(u"ControlViewController"_qs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 24);
    // Calling an empty std::function throws, so the factory is tested before its result is.
    if (editorFactory)
        m_editor = editorFactory(this);
    if (m_editor) {
        layout->addWidget(m_editor);
        return;
    }
    auto *text = new QLabel(tr("Keyboard shortcuts for showing the window and for starting and stopping "
                               "work-times are set here. They are not available in this version yet."),
        this);
    text->setWordWrap(true);
    text->setMinimumWidth(360);
    layout->addWidget(text);
    layout->addStretch(1);
}
