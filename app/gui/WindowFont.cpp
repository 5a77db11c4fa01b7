/*
 * Returns the designed font when its family is installed, otherwise a condensed copy with fallback
 * families.
 */
#include "app/gui/WindowFont.h"

#include <QFontDatabase>
#include <QStringList>

namespace qz {

QFont WindowFont(const QFont& designed) {
    if (QFontDatabase::hasFamily(designed.family())) {
        return designed;
    }
    // The copy keeps size and weight; only families and stretch change.
    QFont font = designed;
    font.setFamilies(QStringList{designed.family(), QStringLiteral("DejaVu Sans"),
                                 QStringLiteral("Liberation Sans Narrow"),
                                 QStringLiteral("Arial Narrow"), QStringLiteral("Arial")});
    // Tahoma is narrower than the common sans faces.
    font.setStretch(QFont::Condensed);
    return font;
}

}  // namespace qz
