#pragma once

#include <string>

namespace qz {

// The decimal separator of the regional settings of the account that runs the service, as UTF-8
// (one character). Read once at start-up with LoadDecimalSeparator(); the process-wide C locale is
// never changed for it.
const std::string& DecimalSeparator();
// Reads the regional settings again (start-up; on Windows also when the system announces a change).
void LoadDecimalSeparator();
// For tests and for callers that know better.
void SetDecimalSeparator(std::string separator);

}  // namespace qz
