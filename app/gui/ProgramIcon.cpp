/*
 * Builds one icon from four PNG sizes, so Qt can pick the closest.
 */
#include "app/gui/ProgramIcon.h"

namespace qz {

QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48, 256}) {
        icon.addFile(QStringLiteral(":/icons/qzwebserver-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

}  // namespace qz
