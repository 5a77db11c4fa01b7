#pragma once

#include <QString>

#include <string>

namespace qz {

// The decimal separator of the regional settings of the account that runs the service, as UTF-8
// (usually one character). Read once at start-up with LoadDecimalSeparator(); the process-wide C
// locale is never changed for it. Request threads may read it while it is being replaced: the
// reference stays valid for the life of the process.
const std::string& DecimalSeparator();
// Reads the regional settings again: at start-up, and on Windows whenever the system announces a
// change (WM_SETTINGCHANGE with "intl"), which the window forwards here. An unknown or unreadable
// locale gives ".". Returns a line for the log when the environment names a locale that is not
// installed here, saying which separator is used instead; empty otherwise.
QString LoadDecimalSeparator();
// For tests and for callers that know better. An empty text stands for ".".
void SetDecimalSeparator(std::string separator);

}  // namespace qz
