/*
 * Checks reading settings from an INI file and writing the web settings back into it. Each test
 * works in its own temporary folder: it usually puts exact bytes there with WriteFile, calls
 * ReadSettings or WriteINI, and compares the values or the whole file. Reading is expected to fall
 * back to defaults and writing to touch only the eight web keys, so comparisons are made on raw
 * bytes, including encoding, line ends and key order. Failed writes must leave the folder as it
 * was.
 */
#include "settings/SettingsFile.h"

#include "base/Exception.h"
#include "support/FileSizeLimit.h"
#include "support/Files.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qz {
namespace {

using namespace Qt::StringLiterals;
using test::ReadFile;
using test::WriteFile;

// What the window would hand to WriteINI right after reading: the file's values back.
WebServiceSettings WrittenBack(const StoredSettings& s) {
    // WriteINI takes the web part alone, so server, user, password, company and time-outs have no
    // way back into the file.
    return s.web;
}

// Google Test builds a new fixture object for each test, so every test starts with an empty
// folder, which QTemporaryDir removes when the object goes.
class SettingsFileTest : public ::testing::Test {
  protected:
    QString path() const { return dir_.filePath(QString::fromLatin1(kSettingsFileName)); }
    // Hidden entries are listed too, so a temporary file left behind by a write would show up;
    // without the two dot entries an untouched folder gives an empty list.
    QStringList entries() const {
        return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QTemporaryDir dir_;
};

TEST_F(SettingsFileTest, NoFileGivesTheDefaultsAndTheFirstWriteOnlyWebServis) {
    const StoredSettings s = ReadSettings(path());
    EXPECT_EQ(s.server, u"localhost");
    EXPECT_EQ(s.user, u"sa");
    EXPECT_EQ(s.password, u"");
    EXPECT_EQ(s.company, u"ADMIN");
    EXPECT_EQ(s.web.title, u"unvan");
    EXPECT_EQ(s.web.host, QString::fromLatin1(kDefaultHost));
    EXPECT_TRUE(s.web.host.startsWith(u"http://"));
    EXPECT_EQ(s.web.port, u"8080");
    EXPECT_FALSE(s.web.md5);
    EXPECT_FALSE(s.web.useExternalAddress);
    EXPECT_EQ(s.web.top, 0);
    EXPECT_EQ(s.web.left, 0);
    EXPECT_FALSE(s.web.maximised);
    // An absent time-out must stay distinct from 0, which means no limit.
    EXPECT_EQ(s.connectionTimeout, std::nullopt);
    EXPECT_EQ(s.commandTimeout, std::nullopt);
    EXPECT_TRUE(entries().isEmpty());  // reading creates nothing

    WriteINI(path(), WrittenBack(s));
    // The literal fixes the section name, the key order and the CRLF ends of a new file. It also
    // spells out the default host, so a change of kDefaultHost must be made here as well.
    EXPECT_EQ(ReadFile(path()),
              "[WebServis]\r\nUnvan=unvan\r\nTop=0\r\nLeft=0\r\nHost=http://192.168.1.10\r\n"
              "Port=8080\r\nMD5=0\r\nGETIP=0\r\nInitMax=0\r\n");
}

TEST_F(SettingsFileTest, UnreadableFileGivesTheDefaults) {
    // A directory with the settings file's name makes the path exist but impossible to open as a
    // file.
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QString::fromLatin1(kSettingsFileName)));
    const StoredSettings s = ReadSettings(path());
    EXPECT_EQ(s.server, u"localhost");
    EXPECT_EQ(s.web.title, u"unvan");
    EXPECT_EQ(s.web.port, u"8080");
}

TEST_F(SettingsFileTest, BooleansAreReadAsIntegers) {
    // The text is taken as an integer and any value but 0 is true: $1F is hexadecimal 31, so true,
    // while 0X0 is hexadecimal zero. Words, and numbers with a fraction such as 1.0, count as 0
    // and give false. Surrounding blanks and one pair of quotes are dropped first.
    const struct {
        QByteArray text;
        bool expected;
    } cases[] = {
        {"True", false}, {"yes", false}, {"1", true},    {"-1", true},    {"0x1", true},
        {"$1F", true},   {"x0", false},  {"", false},    {" 1 ", true},   {"0", false},
        {"2", true},     {"0X0", false}, {"1.0", false}, {"\"1\"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        WriteFile(path(), "[WebServis]\r\nMD5=" + c.text + "\r\nGETIP=" + c.text +
                              "\r\nInitMax=" + c.text + "\r\n");
        const StoredSettings s = ReadSettings(path());
        EXPECT_EQ(s.web.md5, c.expected);
        EXPECT_EQ(s.web.useExternalAddress, c.expected);
        EXPECT_EQ(s.web.maximised, c.expected);
    }
}

TEST_F(SettingsFileTest, ReadsEveryKeyAsTheFileHasIt) {
    // Section and key names are found in any case and blanks around the equals sign are dropped.
    // Only the first equals sign splits a line and a semicolon inside a value starts no comment,
    // so the password keeps both. GETIP is left out to show its default beside keys that are
    // present.
    WriteFile(path(),
              "[mssql]\r\n"
              "SUNUCU = db\\inst \r\n"
              "Kullanici=\"ERP user\"\r\n"
              "Parola=p=w;rd\r\n"
              "Firma=\r\n"
              "[WebServis]\r\n"
              "Unvan=Title\r\n"
              "Top=-20\r\n"
              "Left=$10\r\n"
              "Host=\r\n"
              "Port=abc\r\n"
              "MD5=1\r\n"
              "InitMax=word\r\n");
    const StoredSettings s = ReadSettings(path());
    EXPECT_EQ(s.server, u"db\\inst");
    EXPECT_EQ(s.user, u"ERP user");
    EXPECT_EQ(s.password, u"p=w;rd");
    EXPECT_EQ(s.company, u"");  // present but empty: not the default
    EXPECT_EQ(s.web.title, u"Title");
    EXPECT_EQ(s.web.top, -20);
    // The dollar sign marks hexadecimal: $10 is 16.
    EXPECT_EQ(s.web.left, 16);
    EXPECT_EQ(s.web.host, u"");
    // The port is kept as text, so a word passes through unchecked.
    EXPECT_EQ(s.web.port, u"abc");
    EXPECT_TRUE(s.web.md5);
    EXPECT_FALSE(s.web.useExternalAddress);
    EXPECT_FALSE(s.web.maximised);
}

// The database client's time-outs: seconds as the profile functions read integers, 0 for no
// limit; a missing key, a negative number or no number leaves the client's default.
TEST_F(SettingsFileTest, TimeOutsAreOptionalSecondsThatAreNeverWritten) {
    const struct {
        // What follows the key name, equals sign included; empty means that the file holds neither
        // key.
        QByteArray line;
        std::optional<int> seconds;
    } cases[] = {
        {"", std::nullopt},
        {"=5", 5},
        {"=0", 0},
        {" = 45 ", 45},
        {"=$10", 16},
        {"=\"3\"", 3},
        {"=-1", std::nullopt},
        {"=abc", std::nullopt},
        {"=", std::nullopt},
        {"=1.5", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // The two keys are spelled in different case on purpose of the lookup: both must be found,
        // and both get the same text.
        const QByteArray file = c.line.isEmpty() ? QByteArray("[MSSQL]\r\nSunucu=srv\r\n")
                                                 : "[MSSQL]\r\nConnectionTimeout" + c.line +
                                                       "\r\ncommandtimeout" + c.line + "\r\n";
        WriteFile(path(), file);
        const StoredSettings s = ReadSettings(path());
        EXPECT_EQ(s.connectionTimeout, c.seconds);
        EXPECT_EQ(s.commandTimeout, c.seconds);
        WriteINI(path(), WrittenBack(s));
        // The file has no web section, so the write adds one behind it and the original bytes must
        // remain as the beginning.
        EXPECT_TRUE(ReadFile(path()).startsWith(file)) << ReadFile(path()).toStdString();
        // Lower case makes the count independent of spelling; the two expected hits are the keys
        // the file had from the start.
        EXPECT_EQ(ReadFile(path()).toLower().count("timeout"), c.line.isEmpty() ? 0 : 2)
            << "a time-out key was written";
    }
}

TEST_F(SettingsFileTest, LongTextIsCutTo2047Characters) {
    // 3000 characters are well over the limit, so the last 953 must be gone after reading.
    const QByteArray title(3000, 'T');
    WriteFile(path(), "[WebServis]\r\nUnvan=" + title + "\r\n");
    EXPECT_EQ(ReadSettings(path()).web.title, QString(2047, u'T'));
}

TEST_F(SettingsFileTest, WriteLeavesEverythingElseAsItWas) {
    // The byte C7 followed by 41 is not valid UTF-8, so the company line would not survive
    // decoding and encoding as UTF-8. The A is written as \x41 because a plain A after \xC7 would
    // be read as a further hexadecimal digit.
    WriteFile(path(),
              "; shared with the ERP\r\n"
              "[MSSQL]\r\n"
              "Sunucu=SRV\\ERP\r\n"
              "Kullanici=sa\r\n"
              "Parola=secret\r\n"
              "Firma=\xC7\x41RŞI\r\n"  // not touched, whatever it holds
              "\r\n"
              "[webservis]\r\n"
              "unvan = Old title\r\n"
              "Port=80\r\n"
              "Extra=kept\r\n"
              "MD5=True\r\n"
              "Host=http://old\r\n"
              "GETIP=1\r\n"
              "; end of web settings\r\n"
              "\r\n"
              "[Other]\r\n"
              "Top=99\r\n");
    WebServiceSettings v;
    v.title = u"New title"_s;
    v.top = -8;
    v.left = 1920;
    v.host = u"http://10.0.0.5"_s;
    v.port = u"8081"_s;
    v.md5 = true;
    v.useExternalAddress = false;
    v.maximised = true;
    WriteINI(path(), v);
    // Keys already present change in place and keep their order, spelling and blanks, as in "unvan
    // = ". Top, Left and InitMax are missing, so they go after the section's last non-blank line,
    // here a comment. Top=99 belongs to another section and stays.
    EXPECT_EQ(ReadFile(path()),
              "; shared with the ERP\r\n"
              "[MSSQL]\r\n"
              "Sunucu=SRV\\ERP\r\n"
              "Kullanici=sa\r\n"
              "Parola=secret\r\n"
              "Firma=\xC7\x41RŞI\r\n"
              "\r\n"
              "[webservis]\r\n"
              "unvan = New title\r\n"
              "Port=8081\r\n"
              "Extra=kept\r\n"
              "MD5=1\r\n"
              "Host=http://10.0.0.5\r\n"
              "GETIP=0\r\n"
              "; end of web settings\r\n"
              "Top=-8\r\n"
              "Left=1920\r\n"
              "InitMax=1\r\n"
              "\r\n"
              "[Other]\r\n"
              "Top=99\r\n");
}

TEST_F(SettingsFileTest, MissingWebServisIsAddedAfterMssql) {
    WriteFile(path(), "[MSSQL]\nSunucu=srv\nFirma=ADMIN\n");
    // The values stand in the order title, top, left, host, port, md5, useExternalAddress,
    // maximised. The file ends its lines with LF, and the added section must follow suit.
    WriteINI(path(), WebServiceSettings{u"t"_s, 1, 2, u"h"_s, u"p"_s, false, true, false});
    EXPECT_EQ(ReadFile(path()),
              "[MSSQL]\nSunucu=srv\nFirma=ADMIN\n\n[WebServis]\nUnvan=t\nTop=1\nLeft=2\nHost=h\n"
              "Port=p\nMD5=0\nGETIP=1\nInitMax=0\n");
}

// Turkish letters in both directions: what the ERP's programs wrote is read as the same letters,
// and writing the values back reproduces the file byte for byte.
TEST_F(SettingsFileTest, TurkishTextSurvivesEachEncoding) {
    const QString unvan = u"Çağrı Şirketi İĞÜŞÖÇ ğüşıöç"_s;
    const QString firma = u"İŞĞ"_s;
    // All eight web keys are present with numbers in the form WriteINI uses, so writing the same
    // values back has no reason to change a byte.
    const auto file = [](const QByteArray& u, const QByteArray& f, const char* eol) {
        const QByteArray e(eol);
        return "[MSSQL]" + e + "Firma=" + f + e + "[WebServis]" + e + "Unvan=" + u + e + "Top=-3" +
               e + "Left=7" + e + "Host=http://h" + e + "Port=abc" + e + "MD5=1" + e + "GETIP=0" +
               e + "InitMax=0" + e;
    };
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"Windows-1254",
         file("\xC7"
              "a\xF0r\xFD \xDEirketi \xDD\xD0\xDC\xDE\xD6\xC7 \xF0\xFC\xFE\xFD\xF6\xE7",
              "\xDD\xDE\xD0", "\r\n")},
        {"UTF-8", file(unvan.toUtf8(), firma.toUtf8(), "\r\n")},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + file(unvan.toUtf8(), firma.toUtf8(), "\r\n")},
        {"UTF-8, LF line ends", file(unvan.toUtf8(), firma.toUtf8(), "\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(path(), c.bytes);
        const StoredSettings s = ReadSettings(path());
        EXPECT_EQ(s.web.title, unvan);
        EXPECT_EQ(s.company, firma);
        WriteINI(path(), WrittenBack(s));
        EXPECT_EQ(ReadFile(path()), c.bytes);
    }
}

TEST_F(SettingsFileTest, TurkishTitleIntoANewFileIsWindows1254) {
    WriteINI(path(), WebServiceSettings{u"Işık"_s, 0, 0, u"h"_s, u"8080"_s, false, false, false});
    // In Windows-1254 ş is FE and ı is FD. FE cannot occur in valid UTF-8, so reading back
    // recognises the encoding without a BOM.
    EXPECT_TRUE(ReadFile(path()).startsWith("[WebServis]\r\nUnvan=I\xFE\xFDk\r\n"));
    EXPECT_EQ(ReadSettings(path()).web.title, u"Işık");
}

TEST_F(SettingsFileTest, LineBreaksInAValueNeverSplitTheLine) {
    WriteFile(path(), "[WebServis]\r\nUnvan=x\r\nPort=8080\r\n");
    // Each line break, CRLF counting as one, becomes a single space. Otherwise the part after the
    // lone CR would stand on a line of its own and be read as the MD5 key.
    WebServiceSettings v{
        u"first\r\nsecond\nthird\rMD5=1"_s, 0, 0, u"h"_s, u"8080"_s, false, false, false};
    WriteINI(path(), v);
    const QByteArray bytes = ReadFile(path());
    EXPECT_TRUE(bytes.startsWith("[WebServis]\r\nUnvan=first second third MD5=1\r\nPort=8080\r\n"));
    // The header and eight keys: no stray CR or LF anywhere.
    EXPECT_EQ(bytes.count("\r\n"), 9);
    // With nine CRLF pairs, nine CRs and nine LFs in total mean that each belongs to a pair.
    EXPECT_EQ(bytes.count('\r'), 9);
    EXPECT_EQ(bytes.count('\n'), 9);
    const StoredSettings s = ReadSettings(path());
    EXPECT_EQ(s.web.title, u"first second third MD5=1");
    EXPECT_FALSE(s.web.md5);
}

TEST_F(SettingsFileTest, UnwritableFileFailsWithTheShownName) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir(u"folder.ini"_s));
    const QString targets[] = {
        dir_.filePath(u"folder.ini"_s),                 // a directory where the file should be
        dir_.filePath(u"no such folder/Velkor.INI"_s),  // a folder that does not exist
    };
    for (const QString& target : targets) {
        SCOPED_TRACE(target.toStdString());
        try {
            WriteINI(target, WebServiceSettings{u"t"_s, 0, 0, u"h"_s, u"p"_s, false, false, false});
            ADD_FAILURE() << "no failure";
        } catch (const Exception& e) {
            EXPECT_EQ(e.className(), "EIniFileException");
            // The message carries the fixed display name, whichever path was really given.
            EXPECT_EQ(e.message(), u"Unable to write to .\\Velkor.INI");
            EXPECT_STREQ(e.what(), "Unable to write to .\\Velkor.INI");
        }
    }
    // Only the folder made at the start may remain: no missing folder was created and no temporary
    // file left.
    EXPECT_EQ(entries(), QStringList{u"folder.ini"_s});
    EXPECT_TRUE(QDir(dir_.filePath(u"folder.ini"_s)).isEmpty());
}

#if defined(QZ_HAVE_FILE_SIZE_LIMIT)
// All eight keys go to the disk in one replacement, so a write that fails leaves the file exactly
// as it was: none of the keys written, nothing truncated.
TEST_F(SettingsFileTest, FullDiskWritesNoneOfTheKeys) {
    const QByteArray before = "[MSSQL]\r\nSunucu=srv\r\n[WebServis]\r\nUnvan=old\r\nPort=80\r\n";
    WriteFile(path(), before);
    // The 8000-character host pushes the new content far over the 512-byte limit, while the old
    // content is well below it.
    WebServiceSettings v{u"new"_s, 1, 2, QString(8000, u'h'), u"81"_s, true, true, true};
    {
        // The inner block ends the limit's life before the file is checked.
        test::FileSizeLimit limit(512);
        EXPECT_THROW(WriteINI(path(), v), Exception);
    }
    EXPECT_EQ(ReadFile(path()), before);
    EXPECT_EQ(entries(), QStringList{QString::fromLatin1(kSettingsFileName)});
}
#endif

}  // namespace
}  // namespace qz
