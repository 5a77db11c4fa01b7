#include "base/Platform.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cctype>
#include <cstdlib>
#include <string>

#ifndef _WIN32
#include <strings.h>
#endif

namespace qz {
namespace {

#ifndef _WIN32

// What the application object does with LANG=tr_TR.UTF-8, and what the service undoes at once.
// The fixture puts the process locale back as it was.
class NeutralCLocaleTest : public ::testing::Test {
  protected:
    void SetUp() override { saved_ = std::setlocale(LC_ALL, nullptr); }
    void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }

  private:
    std::string saved_;
};

TEST_F(NeutralCLocaleTest, KeywordsMatchWithoutCaseAndNumbersUseThePointAgain) {
    for (const char* regional : {"tr_TR.UTF-8", "az_AZ.UTF-8"}) {
        SCOPED_TRACE(regional);
        ASSERT_NE(std::setlocale(LC_ALL, regional), nullptr)
            << "the locale is missing: localedef -i " << std::string(regional, 5) << " -f UTF-8 "
            << regional;
        // The fault: under these case rules "DRIVER" and "driver" differ.
        ASSERT_NE(strcasecmp("DRIVER", "driver"), 0);

        platform::UseNeutralCLocale();
        EXPECT_EQ(strcasecmp("DRIVER", "driver"), 0);
        EXPECT_EQ(std::toupper('i'), 'I');
        EXPECT_EQ(std::tolower('I'), 'i');
        EXPECT_STREQ(std::localeconv()->decimal_point, ".");
        EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
        EXPECT_STREQ(std::setlocale(LC_COLLATE, nullptr), "C");
        // Multibyte text still converts as UTF-8.
        EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C.UTF-8");
        wchar_t wide[4] = {};
        EXPECT_EQ(std::mbstowcs(wide, "ğİ", 4), 2u);
        EXPECT_EQ(wide[1], L'\u0130');
    }
}

#endif

}  // namespace
}  // namespace qz
