#include "base/Platform.h"

#include "SavedEnvironment.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <string>

#ifndef _WIN32
#include <strings.h>
#endif

namespace qz {
namespace {

#ifndef _WIN32

// Whether "DRIVER" and "driver" are the same without regard to case under the C library's case
// rules of the moment, as the ODBC driver manager and the drivers compare keywords. The address
// sanitizer puts a strcasecmp of its own in the C library's place that follows no locale; under
// it the C library's case table, which its own strcasecmp reads, tells the same.
bool KeywordsMatchWithoutCase() {
#if defined(__SANITIZE_ADDRESS__)
    const std::string upper = "DRIVER";
    const std::string lower = "driver";
    for (std::size_t i = 0; i < upper.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(upper[i])) != lower[i]) {
            return false;
        }
    }
    return true;
#else
    return strcasecmp("DRIVER", "driver") == 0;
#endif
}

// What the application object does with LANG=tr_TR.UTF-8, and what the service undoes at once.
// The fixture puts the process locale and the environment back as they were.
class NeutralCLocaleTest : public ::testing::Test {
  protected:
    void SetUp() override { saved_ = std::setlocale(LC_ALL, nullptr); }
    void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }
    static void Set(const char* name, const char* value) {
        test::SavedEnvironment::Set(name, value);
    }

  private:
    std::string saved_;
    test::SavedEnvironment environment_{
        "LC_ALL",       "LC_CTYPE",       "LC_COLLATE",        "LC_MONETARY", "LC_NUMERIC",
        "LC_TIME",      "LC_MESSAGES",    "LC_PAPER",          "LC_NAME",     "LC_ADDRESS",
        "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION", "LANG"};
};

TEST_F(NeutralCLocaleTest, KeywordsMatchWithoutCaseAndNumbersUseThePointAgain) {
    for (const char* regional : {"tr_TR.UTF-8", "az_AZ.UTF-8"}) {
        SCOPED_TRACE(regional);
        ASSERT_NE(std::setlocale(LC_ALL, regional), nullptr)
            << "the locale is missing: localedef -i " << std::string(regional, 5) << " -f UTF-8 "
            << regional;
        // The fault: under these case rules "DRIVER" and "driver" differ.
        ASSERT_FALSE(KeywordsMatchWithoutCase());

        platform::UseNeutralCLocale();
        EXPECT_TRUE(KeywordsMatchWithoutCase());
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

// A library that sets its locale from the environment by itself, as the PostgreSQL driver does at
// every connection, gets the neutral case rules too, and every other category stays regional.
TEST_F(NeutralCLocaleTest, ALocaleTakenFromTheEnvironmentKeepsNeutralCaseRules) {
    const struct {
        const char* lcAll;
        const char* lcCtype;
        const char* lang;
    } cases[] = {
        {"tr_TR.UTF-8", "", "en_US.UTF-8"},
        {"", "", "tr_TR.UTF-8"},
        {"", "az_AZ.UTF-8", "tr_TR.UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "LC_ALL=" << c.lcAll << " LC_CTYPE=" << c.lcCtype << " LANG=" << c.lang);
        for (const char* name : {"LC_ALL", "LC_CTYPE", "LC_COLLATE", "LC_NUMERIC", "LC_MESSAGES"}) {
            Set(name, "");
        }
        Set("LC_ALL", c.lcAll);
        Set("LC_CTYPE", c.lcCtype);
        Set("LANG", c.lang);
        ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr);
        ASSERT_FALSE(KeywordsMatchWithoutCase()) << "the regional case rules";

        platform::NeutralizeLocaleEnvironment();
        ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr);
        EXPECT_TRUE(KeywordsMatchWithoutCase());
        EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C.UTF-8");
        EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "tr_TR.UTF-8");
        EXPECT_STREQ(std::setlocale(LC_MESSAGES, nullptr), "tr_TR.UTF-8");
        EXPECT_EQ(std::getenv("LC_ALL"), nullptr);
    }
}

#endif

}  // namespace
}  // namespace qz
