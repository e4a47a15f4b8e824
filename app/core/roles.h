#pragma once

// Roles: their labels and what each may reach. Every check of a role stands here.

#include <QString>

// "Shifokor", "Ishchi", "Administrator", "Super admin"; any other role as it is.
QString roleLabel(const QString &role);

bool isDoctorRole(const QString &role);
// "admin" and "superadmin".
bool isAdministratorRole(const QString &role);
// "superadmin" only: the users, the system settings and the price log.
bool isSuperAdminRole(const QString &role);
// Doctors and administrators have the shop.
bool holdsShop(const QString &role);
