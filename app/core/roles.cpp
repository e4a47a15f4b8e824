/*
 * Maps role names to labels and permissions by exact, case-sensitive comparison, so an unknown
 * role gets no permission and is shown under its own name.
 */
#include "core/roles.h"

QString roleLabel(const QString &role)
{
    if (role == QLatin1String("doctor"))
        return QStringLiteral("Shifokor");
    if (role == QLatin1String("worker"))
        return QStringLiteral("Ishchi");
    if (role == QLatin1String("admin"))
        return QStringLiteral("Administrator");
    if (role == QLatin1String("superadmin"))
        return QStringLiteral("Super admin");
    return role;
}

bool isDoctorRole(const QString &role)
{
    return role == QLatin1String("doctor");
}

bool isAdministratorRole(const QString &role)
{
    return role == QLatin1String("admin") || role == QLatin1String("superadmin");
}

bool isSuperAdminRole(const QString &role)
{
    return role == QLatin1String("superadmin");
}

bool holdsShop(const QString &role)
{
    // Built from the two checks above, so a role added to either gains the shop too; "worker" has
    // none.
    return isDoctorRole(role) || isAdministratorRole(role);
}
