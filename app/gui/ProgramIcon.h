#pragma once

#include <QIcon>

namespace qz {

// The program's main icon, kept among its resources: the window, the task bar and the
// notification area show it.
QIcon ProgramIcon();

}  // namespace qz
