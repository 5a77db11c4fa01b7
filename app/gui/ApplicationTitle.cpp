/*
 * Makes a title from the program's file name, cut at the first dot: "myAPP.Server.exe" gives
 * "Myapp", and a name that begins with a dot gives an empty title.
 */
#include "app/gui/ApplicationTitle.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace qz {

QString ApplicationTitle(const QString& programFilePath) {
    QString name = QFileInfo(programFilePath).fileName();
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0) {
        name.truncate(dot);
    }
    if (name.isEmpty()) {
        return name;
    }
    return name.left(1).toUpper() + name.mid(1).toLower();
}

QString ApplicationTitle() {
    return ApplicationTitle(QCoreApplication::applicationFilePath());
}

}  // namespace qz
