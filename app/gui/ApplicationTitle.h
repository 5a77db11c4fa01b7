#pragma once

#include <QString>

namespace qz {

// The program's title, the caption of its message boxes: the program file's name without its
// folder and without everything from its first "." on, every letter after the first in lower
// case and the first in upper case ("/opt/qz/QZWEBSERVER.1.exe" gives "Qzwebserver").
QString ApplicationTitle(const QString& programFilePath);

// The title of the running program.
QString ApplicationTitle();

}  // namespace qz
