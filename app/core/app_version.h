#pragma once

// What the program says of itself: its version, one number set in the build
// (`zorvel --version`, the menu's footer, the About dialog), and the Qt it runs on.

#include <QString>

// "2.0.0".
QString appVersion();
// The Qt library the program runs on, which may be newer than the one it was built with.
QString qtRuntimeVersion();
// The lab server's base URL the program was built for (a build setting).
QString builtServerUrl();
