#include "store/AppPaths.h"

#include <QStandardPaths>

namespace AppPaths {

QString applicationFilesDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Vorlo");
}

} // namespace AppPaths
