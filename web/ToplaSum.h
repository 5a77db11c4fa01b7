#pragma once

#include <string>

namespace qz {
class QueryFieldList;

// The reply content of /topla: the sum of the fields "a" and "b" as GeneralNumberText, read with
// the regional decimal separator; "Parametre Hata" unless there are exactly two fields. An operand
// that is no number (also an empty or missing one) fails with EConvertError, "a" being read
// first. A sum beyond the range of a double gives "INF" or "-INF".
std::string ToplaReply(const QueryFieldList& fields);

}  // namespace qz
