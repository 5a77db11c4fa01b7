// The headless program under the regional settings of its users: every engine form connects and
// every listing is what it is under C, except the decimal separator, which follows LANG (on
// Windows the account's regional settings).

#include "ListingTest.h"
#include "support/StopProcess.h"
#include "support/UserDecimalSeparator.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace qz::test {
namespace {

// A value for LANG and the decimal separator expected under it.
struct Regional {
    const char* lang;
    const char* separator;
};
// Two settings for each separator, so neither the point nor the comma can pass merely as a fixed
// default.
constexpr Regional kRegionalSettings[] = {
    {"C", "."},
    {"tr_TR.UTF-8", ","},
    {"az_AZ.UTF-8", ","},
    {"en_US.UTF-8", "."},
};

// '#' marks the place of the separator in a number. "45#00" with "," gives "45,00"; just the first
// mark is replaced, and a text without one comes back unchanged.
std::string WithSeparator(const char* text, const std::string& separator) {
    std::string out = text;
    const std::size_t at = out.find('#');
    if (at != std::string::npos) {
        out.replace(at, 1, separator);
    }
    return out;
}

// From the shared tables of exact replies: Turkish letters in the term, the texts and the units.
std::string StockBody(const std::string& s) {
    // The term KALEM finds KALEM01 by its code alone, KALEM02 by code and description, and S002 by
    // description alone; the order is that of the descriptions. KALEM02 has no movements and S002
    // has 1 in and 1 out, so both quantities are a plain 0 without a separator, while prices keep
    // two decimals.
    return Document("StokKart", {{{"Kod", "KALEM01"},
                                  {"Aciklama", "Defter 100 Yaprak"},
                                  {"Fiyat1", WithSeparator("45#00", s)},
                                  {"Miktar", WithSeparator("3#125", s)},
                                  {"Birim", "ADET"},
                                  {"Kdv", "20"},
                                  {"Resim", ""}},
                                 {{"Kod", "KALEM02"},
                                  {"Aciklama", "KALEM Kutusu"},
                                  {"Fiyat1", WithSeparator("0#50", s)},
                                  {"Miktar", "0"},
                                  {"Birim", "ADET"},
                                  {"Kdv", "20"},
                                  {"Resim", kSmallPictureBase64}},
                                 {{"Kod", "S002"},
                                  {"Aciklama", "Tükenmez KALEM"},
                                  {"Fiyat1", WithSeparator("2#25", s)},
                                  {"Miktar", "0"},
                                  {"Birim", "KOLİ"},
                                  {"Kdv", "20"},
                                  {"Resim", ""}}});
}
// Not built on ListingTest, which runs the service inside the test process: LANG has to be in
// place when a program starts, so each setting gets a process of its own.
class RegionalSettingsTest : public ::testing::TestWithParam<Peer> {};

TEST_P(RegionalSettingsTest, ListingsDifferOnlyInTheDecimalSeparator) {
    if (const std::optional<std::string> absent = PeerAbsence(GetParam())) {
        GTEST_SKIP() << *absent;
    }
    std::string why;
    const std::optional<StoredSettings> values = ListingSettings(GetParam(), kCompany, why);
    ASSERT_TRUE(values.has_value()) << why;
    // Folder, port and process are new in each round, so nothing carries over from one regional
    // setting to the next. The databases are shared, as the listings only read them.
    for (const Regional& regional : kRegionalSettings) {
        SCOPED_TRACE(regional.lang);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const std::uint16_t port = FreePort();
        QFile file(dir.filePath(QString::fromLatin1(kSettingsFileName)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            QStringLiteral("[MSSQL]\r\nSunucu=%1\r\nKullanici=%2\r\nParola=%3\r\nFirma=%4\r\n"
                           "[WebServis]\r\nPort=%5\r\n")
                .arg(values->server, values->user, values->password, values->company)
                .arg(port)
                .toUtf8());
        // Closing writes out what is still buffered; the service must find the whole file when it
        // starts.
        file.close();

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // LC_ALL and the single LC_ variables take precedence over LANG. Left in place, the host's
        // own values would decide the separator.
        for (const char* name : {"LC_ALL", "LC_CTYPE", "LC_NUMERIC", "LANGUAGE"}) {
            environment.remove(QString::fromLatin1(name));
        }
        environment.insert(QStringLiteral("LANG"), QString::fromLatin1(regional.lang));
        // Declared ahead of the process object, so it is destroyed after it and covers the whole
        // run of the service.
        const UserDecimalSeparator windowsRegional(QString::fromLatin1(regional.separator));
        QProcess service;
        service.setProcessEnvironment(environment);
        // The command line names no settings file; the one written above lies in this folder.
        service.setWorkingDirectory(dir.path());
        PrepareForStop(service);
        service.start(QStringLiteral(QZ_SERVER_BINARY),
                      {QStringLiteral("--headless"), QStringLiteral("--no-lookup")});
        ASSERT_TRUE(service.waitForStarted());
        // The listener answers before the database step of Start has ended; its lines tell.
        QByteArray output;
        // Ends at the line of the database step, or after 20 seconds without new output, or when
        // the process exits. What is read here is kept, because the full output is compared at the
        // end.
        while (!output.contains("SQL Servis Başladı") && service.waitForReadyRead(20000)) {
            output += service.readAllStandardOutput();
        }
        ASSERT_TRUE(WaitUntilServing(port)) << service.readAllStandardError().toStdString();

        const auto get = [port](const std::string& target) {
            return Exchange(port, "GET " + target + " HTTP/1.1\r\nHost: t\r\n\r\n",
                            std::chrono::seconds(30));
        };
        EXPECT_TRUE(IsReply(get("/stok?ara=KALEM"), StockBody(regional.separator)));
        EXPECT_TRUE(IsReply(get("/cari?ara=G%C4%B1da"), GidaCustomerDocument(regional.separator)));

        // The service is asked to stop rather than killed: the exit code 0 and the two stop lines
        // below can come only from an orderly end.
        RequestStop(service);
        ASSERT_TRUE(service.waitForFinished(20000));
        EXPECT_EQ(service.exitCode(), 0) << service.readAllStandardError().toStdString();
        // The text read while waiting plus the rest must be exactly seven lines: two for the
        // start, two for /stok, one for /cari and two for the stop. They are the same under every
        // LANG, Turkish letters included.
        EXPECT_EQ(QString::fromUtf8(output + service.readAllStandardOutput()),
                  NativeLines(QStringLiteral(
                      "Web Servis Başladı\nSQL Servis Başladı\n?stok:ara=KALEM\n"
                      "çerez=\n?cari:ara=Gıda\nSQL Servis Durdu.\nWeb Servis Durdu.\n")));
    }
}

QZ_INSTANTIATE_FOR_EVERY_PEER(RegionalSettingsTest);

}  // namespace
}  // namespace qz::test
