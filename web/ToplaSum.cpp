#include "web/ToplaSum.h"

#include "base/NumberText.h"
#include "http/QueryFieldList.h"
#include "web/FloatText.h"
#include "web/Pages.h"

namespace qz {

std::string ToplaReply(const QueryFieldList& fields) {
    if (fields.count() != 2) {
        return kParameterError;
    }
    const long double a = ParseFloatText(fields.value(u"a").toStdString());
    const long double b = ParseFloatText(fields.value(u"b").toStdString());
    // Added in extended precision, then rounded once to the double the texts are made from.
    return GeneralNumberText(static_cast<double>(a + b));
}

}  // namespace qz
