/*
 * Defines the logging category under which the editor's warnings appear.
 */
#include "extensions/editor/EditorLog.h"

Q_LOGGING_CATEGORY(lcEditor, "vorlo.extensions.editor")
