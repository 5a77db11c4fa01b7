#pragma once

#include <QString>

namespace qz {

class ErrorPresenter;

// The program's look, kept inside the program as a resource.
inline constexpr const char* kThemeName = "Metropolis UI Dark";

// Makes the named theme the look of every window. When the program holds no theme of that name,
// shows "Style '<name>' not found" and leaves the look as it was. Returns whether it applied.
bool TrySetStyle(const QString& name, ErrorPresenter& presenter);

// Where the theme of that name is kept among the resources.
QString StyleResourcePath(const QString& name);

}  // namespace qz
