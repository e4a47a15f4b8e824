#include "core/app_version.h"

#include <QtGlobal>

// Only this file knows the number, so that a new version recompiles one file.
QString appVersion()
{
    return QStringLiteral(ZORVEL_VERSION);
}

QString qtRuntimeVersion()
{
    return QString::fromLatin1(qVersion());
}

QString builtServerUrl()
{
    return QStringLiteral(ZORVEL_BASE_URL);
}
