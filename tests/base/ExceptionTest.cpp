/*
 * Throws one failure of each kind and checks, inside a catch-all handler, the message and class
 * name reported for it. The two functions under test take no argument, so the exception being
 * handled is their input.
 */
#include "base/Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

namespace qz {
namespace {

// The one text every place that shows a failure takes from it, and the fatal box's class name.
TEST(CurrentException, MessageAndClassNameForEveryKindOfThrow) {
    const struct {
        const char* name;
        // Wrapping the throw in a callable lets unrelated types, down to a plain int, share one
        // table.
        std::function<void()> raise;
        QString message;
        std::string className;
    } cases[] = {
        {"system", [] { throw Exception(kConvertError, QStringLiteral("'x' is bad")); },
         QStringLiteral("'x' is bad"), kConvertError},
        {"abort", [] { throw AbortException(); }, QStringLiteral("Operation aborted"), "EAbort"},
        {"memory", [] { throw std::bad_alloc(); }, QStringLiteral("Out of memory"), "EOutOfMemory"},
        {"standard", [] { throw std::runtime_error("çalışmadı"); }, QString::fromUtf8("çalışmadı"),
         "Exception"},
        {"other", [] { throw 42; }, QStringLiteral("Unknown error"), "Exception"},
    };
    for (const auto& c : cases) {
        try {
            c.raise();
            ADD_FAILURE() << c.name << " did not throw";
        } catch (...) {
            // Both calls belong inside the handler, since no exception is current once it ends.
            EXPECT_EQ(CurrentExceptionMessage(), c.message) << c.name;
            EXPECT_EQ(CurrentExceptionClassName(), c.className) << c.name;
        }
    }
}

}  // namespace
}  // namespace qz
