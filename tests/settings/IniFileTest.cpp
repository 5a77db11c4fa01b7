/*
 * Checks how the ini code reads, edits and saves files, with expected results written as exact
 * strings or bytes. Most tests parse literal bytes into an IniFile, look values up or write them,
 * and compare the outcome, often from a table of cases run in a loop. The disk tests share a
 * fixture that owns a temporary folder, and go through load, edit and save before looking at the
 * file and at what else lies in the folder. Owner, group and failed-write checks use POSIX calls,
 * so they are built for Unix alone, and two of them skip unless run as root.
 */
#include "settings/IniFile.h"

#include "support/FileSizeLimit.h"
#include "support/Files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace qz {
namespace {

using namespace Qt::StringLiterals;

using test::ReadFile;
using test::WriteFile;

// One input holds many odd lines so that lookups also have to pass over their neighbours. Blanks
// around key and value go first, then one matching pair of outer double quotes: "a"b" reads as
// a"b, while "open has no closing quote and stays as written. A repeated key gives its first
// value, yet a second section of the same name is still searched, which is how Later is found.
TEST(IniFileRead, FindsValuesTheWayTheProfileFunctionsDo) {
    const QByteArray file =
        "top=before any section\r\n"
        "[MSSQL]\r\n"
        "Sunucu=srv\r\n"
        "  kullanici  =   sa user  \r\n"
        "Parola=\r\n"
        "Firma=\"QUOTED\"\r\n"
        "Empty=\"\"\r\n"
        "Single='kept'\r\n"
        "Inner=\"a\"b\"\r\n"
        "HalfQuote=\"open\r\n"
        "Padded=  \"  inside  \"  \r\n"
        "Tabs=\tx\t\r\n"
        "Equals=a=b\r\n"
        ";Commented=yes\r\n"
        "NoEquals\r\n"
        "Dup=first\r\n"
        "Dup=second\r\n"
        "\r\n"
        "  [ webservis ]  \r\n"
        "UNVAN=Title\r\n"
        "[Other]\r\n"
        "Sunucu=other\r\n"
        "[mssql]\r\n"
        "Later=from the second [MSSQL]\r\n";
    const IniFile ini = IniFile::fromBytes(file);
    const struct {
        const char16_t* section;
        const char16_t* key;
        // nullopt means no such key, which is different from a key with an empty value such as
        // Parola.
        std::optional<QString> expected;
    } cases[] = {
        {u"MSSQL", u"Sunucu", u"srv"_s},
        {u"mssql", u"SUNUCU", u"srv"_s},
        {u"MSSQL", u"Kullanici", u"sa user"_s},
        {u"MSSQL", u"Parola", u""_s},
        {u"MSSQL", u"Firma", u"QUOTED"_s},
        {u"MSSQL", u"Empty", u""_s},
        {u"MSSQL", u"Single", u"'kept'"_s},
        {u"MSSQL", u"Inner", u"a\"b"_s},
        {u"MSSQL", u"HalfQuote", u"\"open"_s},
        {u"MSSQL", u"Padded", u"  inside  "_s},
        {u"MSSQL", u"Tabs", u"x"_s},
        {u"MSSQL", u"Equals", u"a=b"_s},
        {u"MSSQL", u"Commented", std::nullopt},
        {u"MSSQL", u";Commented", std::nullopt},
        {u"MSSQL", u"NoEquals", std::nullopt},
        {u"MSSQL", u"Dup", u"first"_s},
        {u"MSSQL", u"Later", u"from the second [MSSQL]"_s},
        {u"MSSQL", u"top", std::nullopt},
        {u"MSSQL", u"Missing", std::nullopt},
        {u"WebServis", u"Unvan", u"Title"_s},
        {u"WebServis", u"Sunucu", std::nullopt},
        {u"Other", u"Sunucu", u"other"_s},
        {u"Missing", u"Sunucu", std::nullopt},
        // ASCII case only: the Turkish capital dotted I is not "I".
        {u"WEBSERVİS", u"Unvan", std::nullopt},
    };
    for (const auto& c : cases) {
        // The rows have no name, so section and key go into the failure message.
        EXPECT_EQ(ini.value(c.section, c.key), c.expected)
            << QString::fromUtf16(c.section).toStdString() << "/"
            << QString::fromUtf16(c.key).toStdString();
    }
    // An existing but empty key wins over the default; the default is for a key that is not there.
    EXPECT_EQ(ini.readString(u"MSSQL", u"Parola", u"default"_s), u"");
    EXPECT_EQ(ini.readString(u"MSSQL", u"Missing", u"default"_s), u"default"_s);
}

// The limit applies after blanks and quotes are removed. In the quoted row the opening quote does
// not use up one of the 2047 places, so 2047 letters come back and the b is lost. Lengths are
// UTF-16 units: 2046 letters plus a surrogate pair make 2048, and a plain cut at 2047 would leave
// half a pair, so the result has 2046.
TEST(IniFileRead, CutsValuesTo2047Characters) {
    const QString a2047(2047, u'a');
    const struct {
        QString line;
        QString expected;
    } cases[] = {
        {u"K="_s + a2047, a2047},
        {u"K="_s + a2047 + u"bcd"_s, a2047},
        {u"K=\""_s + a2047 + u"b\""_s, a2047},
        {u"K=   "_s + a2047 + u"   "_s, a2047},
        // A character outside the BMP that would straddle the cut is dropped whole.
        {u"K="_s + QString(2046, u'a') + QString::fromUtf8("\xF0\x9F\x98\x80"),
         QString(2046, u'a')},
    };
    for (const auto& c : cases) {
        const IniFile ini = IniFile::fromBytes("[S]\n" + c.line.toUtf8() + "\n");
        const auto value = ini.value(u"S", u"K");
        // Stops here when the key is not found, since the next lines dereference the optional.
        ASSERT_TRUE(value);
        EXPECT_EQ(value->size(), c.expected.size());
        EXPECT_EQ(*value, c.expected);
    }
}

// Quotes and blanks are stripped before the number is parsed, and both x and $ introduce
// hexadecimal: $7FFFFFFF is 2147483647, the largest 32-bit signed value.
TEST(IniFileRead, IntegersAndBooleansFallBackOnlyWhenNotANumber) {
    const IniFile ini = IniFile::fromBytes(
        "[S]\nzero=0\nhexzero=x0\nspaced= 1 \nquoted=\"-3\"\nword=True\nempty=\nbig=$7FFFFFFF\n");
    // A default of true tells "read as zero" apart from "gave the default".
    EXPECT_FALSE(ini.readBool(u"S", u"zero", true));
    EXPECT_FALSE(ini.readBool(u"S", u"hexzero", true));
    EXPECT_TRUE(ini.readBool(u"S", u"spaced", false));
    // True is text, not a number, so the result follows the default both times: true here, false
    // on the next line.
    EXPECT_TRUE(ini.readBool(u"S", u"word", true));
    EXPECT_FALSE(ini.readBool(u"S", u"word", false));
    EXPECT_TRUE(ini.readBool(u"S", u"empty", true));
    EXPECT_TRUE(ini.readBool(u"S", u"missing", true));
    EXPECT_EQ(ini.readInteger(u"S", u"quoted", 9), -3);
    EXPECT_EQ(ini.readInteger(u"S", u"empty", 9), 9);
    EXPECT_EQ(ini.readInteger(u"S", u"big", 9), 2147483647);
}

// Arguments of one writeString call. Section and key point at string literals, so rows can be
// copied freely.
struct Write {
    const char16_t* section;
    const char16_t* key;
    QString value;
};

// Each case compares whole files byte for byte, so a change to a line that was not written shows
// up. An added line takes the line end of the line before it; if that line has none, the first
// line end in the file; if the file has none, CR LF. So "[A]\na=1" grows with LF, and a lone "[A]"
// with CR LF.
TEST(IniFileWrite, ChangesOnlyTheWrittenLines) {
    const struct {
        const char* name;
        QByteArray before;
        // Applied in order to one object, so a later write sees the earlier ones: the first write
        // to B creates the section, the second adds its key below.
        std::vector<Write> writes;
        // In the lone CR case the blank line must be a CR too, as an LF there would join the CR
        // before it into a single CR LF. In the line break case CR LF counts as one break and
        // gives one space, while two LFs give two.
        QByteArray after;
    } cases[] = {
        {"replace in place, the rest untouched",
         "; head comment\r\n[A]\r\nk=old\r\n; c\r\n\r\n[B]\r\nk=x\r\nodd line\r\n",
         {{u"A", u"k", u"new"_s}},
         "; head comment\r\n[A]\r\nk=new\r\n; c\r\n\r\n[B]\r\nk=x\r\nodd line\r\n"},
        {"key spelling and blanks before the value kept",
         "[webservis]\r\n  UNVAN = old value  \r\n",
         {{u"WebServis", u"Unvan", u"new"_s}},
         "[webservis]\r\n  UNVAN = new\r\n"},
        {"the same value leaves the bytes as they were",
         "[A]\r\nk = \"v\"\r\n",
         {{u"A", u"k", u"\"v\""_s}},
         "[A]\r\nk = \"v\"\r\n"},
        {"missing key after the last non-blank line of its section",
         "[A]\r\na=1\r\n; note\r\n\r\n\r\n[B]\r\nb=2\r\n",
         {{u"A", u"new", u"x"_s}},
         "[A]\r\na=1\r\n; note\r\nnew=x\r\n\r\n\r\n[B]\r\nb=2\r\n"},
        {"missing key in the last section, before trailing blank lines",
         "[A]\na=1\n\n\n",
         {{u"a", u"b", u"2"_s}},
         "[A]\na=1\nb=2\n\n\n"},
        {"missing key in an empty section",
         "[A]\r\n[B]\r\n",
         {{u"A", u"k", u"v"_s}},
         "[A]\r\nk=v\r\n[B]\r\n"},
        {"missing section at the end, after a blank line",
         "[A]\r\na=1\r\n",
         {{u"B", u"k", u"v"_s}, {u"B", u"l", u"w"_s}},
         "[A]\r\na=1\r\n\r\n[B]\r\nk=v\r\nl=w\r\n"},
        {"missing section after trailing blank lines",
         "[A]\na=1\n\n",
         {{u"B", u"k", u"v"_s}},
         "[A]\na=1\n\n[B]\nk=v\n"},
        {"last line without a line end gets one when a line follows",
         "[A]\na=1",
         {{u"A", u"b", u"2"_s}},
         "[A]\na=1\nb=2\n"},
        {"last line without a line end, replaced in place",
         "[A]\na=1",
         {{u"A", u"a", u"22"_s}},
         "[A]\na=22"},
        {"a lone header without a line end: CR LF",
         "[A]",
         {{u"A", u"k", u"v"_s}},
         "[A]\r\nk=v\r\n"},
        {"empty file", "", {{u"B", u"k", u"v"_s}}, "[B]\r\nk=v\r\n"},
        {"each line keeps its own line end; a new line takes the one before it",
         "[A]\na=1\r\nb=2\rc=3\n",
         {{u"A", u"b", u"x"_s}, {u"A", u"d", u"4"_s}, {u"A", u"e", u"5"_s}},
         "[A]\na=1\r\nb=x\rc=3\nd=4\ne=5\n"},
        {"a blank line after a lone CR stays a line of its own",
         "\n; c\r",
         {{u"B", u"k", u"v"_s}},
         "\n; c\r\r[B]\rk=v\r"},
        {"a last line without a line end: the first of the file",
         "\r\n[A]\na=1",
         {{u"A", u"b", u"2"_s}},
         "\r\n[A]\na=1\r\nb=2\r\n"},
        {"line breaks in a value become spaces",
         "[A]\r\nk=old\r\n",
         {{u"A", u"k", u"one\r\ntwo\nthree\rfour\n\nfive\r\n"_s}},
         "[A]\r\nk=one two three four  five \r\n"},
        {"a commented-out key is not the key",
         "[A]\r\n;k=old\r\n",
         {{u"A", u"k", u"v"_s}},
         "[A]\r\n;k=old\r\nk=v\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IniFile ini = IniFile::fromBytes(c.before);
        for (const Write& w : c.writes) {
            ini.writeString(w.section, w.key, w.value);
        }
        EXPECT_EQ(ini.toBytes(), c.after);
    }
}

TEST(IniFileWrite, NumbersInDecimalBooleansAsOneOrZero) {
    IniFile ini = IniFile::fromBytes("[A]\r\nt=True\r\n");
    // The key exists with the text True, so this replaces it with 1 in place; the keys after it
    // are new and are appended in the order written.
    ini.writeBool(u"A", u"t", true);
    ini.writeBool(u"A", u"f", false);
    ini.writeInteger(u"A", u"neg", -42);
    // Written as a subtraction because 2147483648 does not fit in an int, so the negated literal
    // would have a wider type.
    ini.writeInteger(u"A", u"min", -2147483647 - 1);
    ini.writeInteger(u"A", u"max", 2147483647);
    EXPECT_EQ(ini.toBytes(),
              "[A]\r\nt=1\r\nf=0\r\nneg=-42\r\nmin=-2147483648\r\nmax=2147483647\r\n");
    EXPECT_EQ(ini.readInteger(u"A", u"min", 0), -2147483647 - 1);
}

// The encoding is taken from the bytes: a BOM or valid non-ASCII UTF-8 means UTF-8, otherwise
// Windows-1254. D0 DD is not valid UTF-8, since DD cannot continue a sequence, so that file is
// Windows-1254. With a BOM the file stays UTF-8 even though FF FE does not decode. Replacement is
// per character, so two Japanese characters become two question marks.
TEST(IniFileWrite, KeepsTheFileEncoding) {
    const struct {
        const char* name;
        QByteArray before;
        const char16_t* value;
        // A hex escape in a literal swallows the hex digits that follow it; split the literal when
        // the next letter is a to f.
        QByteArray after;
    } cases[] = {
        {"Windows-1254 stays Windows-1254", "[A]\r\nold=\xD0\xDD\xDE\r\nk=x\r\n", u"ğüşıöçĞÜŞİÖÇ",
         "[A]\r\nold=\xD0\xDD\xDE\r\nk=\xF0\xFC\xFE\xFD\xF6\xE7\xD0\xDC\xDE\xDD\xD6\xC7\r\n"},
        {"pure ASCII is written as Windows-1254", "[A]\r\nk=x\r\n", u"Şirket",
         "[A]\r\nk=\xDEirket\r\n"},
        {"UTF-8 stays UTF-8", "[A]\nold=\xC4\x9E\nk=x\n", u"Şirket",
         "[A]\nold=\xC4\x9E\nk=\xC5\x9Eirket\n"},
        {"UTF-8 with BOM keeps its BOM", "\xEF\xBB\xBF[A]\r\nk=x\r\n", u"Şirket",
         "\xEF\xBB\xBF[A]\r\nk=\xC5\x9Eirket\r\n"},
        {"what Windows-1254 cannot carry becomes ?", "[A]\r\nk=x\r\n", u"Ş日本",
         "[A]\r\nk=\xDE??\r\n"},
        {"UTF-8 carries it", "\xEF\xBB\xBF[A]\r\nk=x\r\n", u"Ş日本",
         "\xEF\xBB\xBF[A]\r\nk=\xC5\x9E\xE6\x97\xA5\xE6\x9C\xAC\r\n"},
        // Bytes that are wrong in the file's own encoding are not ours to repair.
        {"untouched lines keep bytes that do not decode",
         "\xEF\xBB\xBF[A]\r\nbad=\xFF\xFE\r\nk=x\r\n", u"y",
         "\xEF\xBB\xBF[A]\r\nbad=\xFF\xFE\r\nk=y\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IniFile ini = IniFile::fromBytes(c.before);
        ini.writeString(u"A", u"k", c.value);
        EXPECT_EQ(ini.toBytes(), c.after);
    }
}

// The same twelve letters stored as Windows-1254, as UTF-8 without a BOM and as UTF-8 with one
// must decode to the same string.
TEST(IniFileRead, DecodesTurkishTextInEachEncoding) {
    const QString turkish = u"ğüşıöçĞÜŞİÖÇ"_s;
    const QByteArray files[] = {
        "[A]\r\nk=\xF0\xFC\xFE\xFD\xF6\xE7\xD0\xDC\xDE\xDD\xD6\xC7\r\n",
        "[A]\r\nk=" + turkish.toUtf8() + "\r\n",
        "\xEF\xBB\xBF[A]\r\nk=" + turkish.toUtf8() + "\r\n",
    };
    for (const QByteArray& file : files) {
        // The bytes are shown in hex because part of the input is not valid UTF-8 and would print
        // badly.
        EXPECT_EQ(IniFile::fromBytes(file).value(u"A", u"k"), turkish) << file.toHex().data();
    }
}

// GoogleTest builds a new fixture for each test, so tests do not see each other's files; the
// folder is removed when the fixture is destroyed.
class IniFileOnDisk : public ::testing::Test {
  protected:
    QString path(const QString& name) const { return dir_.filePath(name); }
    // Hidden entries are listed too, so that a leftover temporary file with a leading dot would be
    // noticed.
    QStringList entries() const {
        return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QTemporaryDir dir_;
};

// A missing file loads as an engaged optional holding an empty ini. With nothing to take an
// encoding or line end from, the saved file gets Windows-1254, where ğ is F0, and CR LF.
TEST_F(IniFileOnDisk, MissingFileIsEmptyAndIsCreated) {
    const auto ini = IniFile::load(path("new.ini"));
    ASSERT_TRUE(ini);
    EXPECT_EQ(ini->toBytes(), QByteArray());
    IniFile edited = *ini;
    edited.writeString(u"S", u"k", u"ğ");
    // The second argument is the name used in error messages, not the place written to.
    edited.save(path("new.ini"), "shown");
    EXPECT_EQ(ReadFile(path("new.ini")), QByteArray("[S]\r\nk=\xF0\r\n"));
}

TEST_F(IniFileOnDisk, ExistingFileUnreadableGivesNothing) {
    // A directory stands in for an unreadable file, because root can read a file whatever its mode
    // says.
    ASSERT_TRUE(QDir(dir_.path()).mkdir("dir.ini"));
    EXPECT_FALSE(IniFile::load(path("dir.ini")));
}

TEST_F(IniFileOnDisk, SaveReplacesContentKeepsPermissionsAndLeavesNoTemporaryFile) {
    WriteFile(path("a.ini"), "[S]\r\nk=old\r\nother=1\r\n");
#ifndef _WIN32
    // Windows files have no such modes (Qt maps only the read-only attribute there).
    ASSERT_TRUE(QFile::setPermissions(
        path("a.ini"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
#endif
    // Read back rather than reusing the flags set above, because Qt also reports the current
    // user's rights here, so the two sets can differ.
    const auto mode = QFile::permissions(path("a.ini"));
#ifndef _WIN32
    ASSERT_FALSE(mode & QFileDevice::ReadOther);  // not what a new file would get
#endif
    auto ini = IniFile::load(path("a.ini"));
    ASSERT_TRUE(ini);
    ini->writeString(u"S", u"k", u"new");
    ini->save(path("a.ini"), "shown");
    EXPECT_EQ(ReadFile(path("a.ini")), QByteArray("[S]\r\nk=new\r\nother=1\r\n"));
    EXPECT_EQ(QFile::permissions(path("a.ini")), mode);
    EXPECT_EQ(entries(), QStringList{"a.ini"});
}

// One target is a directory, the other lies in a folder that does not exist. Both must raise the
// same exception, with the shown name in the message instead of the real path.
TEST_F(IniFileOnDisk, FailedSaveNamesTheShownFileAndChangesNothing) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir("dir.ini"));
    const QString targets[] = {path("dir.ini"), path("no such folder/a.ini")};
    for (const QString& target : targets) {
        IniFile ini;
        ini.writeString(u"S", u"k", u"v");
        try {
            ini.save(target, ".\\shown.ini");
            // Reached only when save returns without throwing.
            ADD_FAILURE() << "saved to " << target.toStdString();
        } catch (const Exception& e) {
            EXPECT_EQ(e.className(), "EIniFileException");
            EXPECT_EQ(e.message(), u"Unable to write to .\\shown.ini");
        }
    }
    // The missing folder was not created and no temporary file stayed behind, neither here nor
    // inside dir.ini.
    EXPECT_EQ(entries(), QStringList{"dir.ini"});
    EXPECT_TRUE(QDir(path("dir.ini")).isEmpty());
}

#if defined(Q_OS_UNIX)
// The keyword struct is needed because the function stat hides the type of that name. ASSERT
// macros cannot be used in a function that returns a value, so a failed call is recorded and a
// zeroed struct comes back.
struct stat StatOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st;
}

// Another account's file, as the service's account sees it: 1000:1000 in a folder anyone may
// write (root changes owners; tests run as root in CI).
constexpr uid_t kOtherAccount = 1000;
// Used as user and group id alike. It must differ from kOtherAccount, so that the mode bits for
// others decide what this account may do.
constexpr uid_t kServiceAccount = 65534;

TEST_F(IniFileOnDisk, TheReplacementKeepsOwnerGroupAndMode) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can hand a file to another account";
    }
    WriteFile(path("a.ini"), "[S]\r\nk=old\r\n");
    ASSERT_EQ(::chown(QFile::encodeName(path("a.ini")).constData(), kOtherAccount, kOtherAccount),
              0);
    // 0604 gives others more than the group, which a usual umask would not produce, so the mode
    // must have been copied.
    ASSERT_EQ(::chmod(QFile::encodeName(path("a.ini")).constData(), 0604), 0);
    const struct stat before = StatOf(path("a.ini"));
    auto ini = IniFile::load(path("a.ini"));
    ASSERT_TRUE(ini);
    ini->writeString(u"S", u"k", u"new");
    ini->save(path("a.ini"), "shown");

    EXPECT_EQ(ReadFile(path("a.ini")), QByteArray("[S]\r\nk=new\r\n"));
    const struct stat after = StatOf(path("a.ini"));
    // The old file still exists while its replacement is written, so a new inode number shows that
    // a second file took its place.
    EXPECT_NE(after.st_ino, before.st_ino) << "replaced in one step";
    EXPECT_EQ(after.st_uid, kOtherAccount);
    EXPECT_EQ(after.st_gid, kOtherAccount);
    // The mask drops the file type bits and keeps the permission and set-id bits.
    EXPECT_EQ(after.st_mode & 07777, 0604u);
    EXPECT_EQ(entries(), QStringList{"a.ini"});
}

// An account that may not give the replacement the old owner writes the file where it is: the
// owner stays, and a file it may not write stays as it was, whatever the folder allows.
TEST_F(IniFileOnDisk, AnAccountThatCannotKeepTheOwnerWritesInPlaceOrNotAtAll) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can act as two accounts";
    }
    // With the folder open to everyone, the account could create and rename files there, so a
    // refusal in the 0644 case comes from the file's own mode.
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0777), 0);
    const struct {
        mode_t mode;
        const char* content;  // after the write
    } cases[] = {
        {0666, "[S]\r\nk=new\r\n"},
        {0644, "[S]\r\nk=old\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const QByteArray native = QFile::encodeName(path("a.ini"));
        WriteFile(path("a.ini"), "[S]\r\nk=old\r\n");
        ASSERT_EQ(::chown(native.constData(), kOtherAccount, kOtherAccount), 0);
        ASSERT_EQ(::chmod(native.constData(), c.mode), 0);
        const struct stat before = StatOf(path("a.ini"));
        // Loaded as root before the fork, so that the child's result depends on the save alone.
        auto ini = IniFile::load(path("a.ini"));
        ASSERT_TRUE(ini);
        ini->writeString(u"S", u"k", u"new");

        // A process that gives up root this way cannot take it back, so a child does it and the
        // parent stays root for the checks and the next case.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Exit codes: 0 saved, 1 failed with the expected message, 2 failed with another
            // message, 3 could not change account. Leaving through _exit skips destructors, so the
            // child does not delete the temporary folder the parent still uses.
            int code = 3;
            // The group goes first, because after setuid the process no longer has the right to
            // change it.
            if (::setgid(kServiceAccount) == 0 && ::setuid(kServiceAccount) == 0) {
                try {
                    ini->save(path("a.ini"), "shown");
                    code = 0;
                } catch (const Exception& e) {
                    code = e.message() == u"Unable to write to shown" ? 1 : 2;
                }
            }
            ::_exit(code);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The exit code is meaningful only if the child ended normally rather than by a signal.
        ASSERT_TRUE(WIFEXITED(status));
        // The write bit for others: set in 0666, clear in 0644.
        const bool writable = (c.mode & 0002) != 0;
        EXPECT_EQ(WEXITSTATUS(status), writable ? 0 : 1);

        EXPECT_EQ(ReadFile(path("a.ini")), QByteArray(c.content));
        const struct stat after = StatOf(path("a.ini"));
        // The same inode in both cases: written in place, or not touched.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, kOtherAccount);
        EXPECT_EQ(after.st_gid, kOtherAccount);
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        EXPECT_EQ(entries(), QStringList{"a.ini"}) << "no temporary file left";
    }
}
#endif

#if defined(QZ_HAVE_FILE_SIZE_LIMIT)
TEST_F(IniFileOnDisk, DiskFullLeavesTheOldFileWhole) {
    const QByteArray before = "[S]\r\nk=old\r\n";
    WriteFile(path("a.ini"), before);
    // Smaller and larger than the file device's write buffer: the two fail at different places.
    for (const qsizetype size : {4096, 100000}) {
        SCOPED_TRACE(size);
        // Loaded again for each size, which works because the failed save before it must have left
        // the old content.
        auto ini = IniFile::load(path("a.ini"));
        ASSERT_TRUE(ini);
        ini->writeString(u"S", u"k", QString(size, u'x'));
        {
            // Both new contents are larger than 1024 bytes, so the write breaks off part way. The
            // inner block lifts the limit before the checks below run, as it applies to the whole
            // process.
            test::FileSizeLimit limit(1024);
            EXPECT_THROW(ini->save(path("a.ini"), "shown"), Exception);
        }
        EXPECT_EQ(ReadFile(path("a.ini")), before);
        EXPECT_EQ(entries(), QStringList{"a.ini"});
    }
}
#endif

}  // namespace
}  // namespace qz
