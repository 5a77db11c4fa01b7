#pragma once

#include <QFont>

namespace qz {

// The font the window was laid out for (Tahoma 8 pt), or where that family is not installed,
// the same size in a condensed sans that stands in for it, so that captions keep to the places
// made for them. The stand-in still names the designed family first.
QFont WindowFont(const QFont& designed);

}  // namespace qz
