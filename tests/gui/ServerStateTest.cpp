/*
 * Drives the service through the real Start and Stop buttons and checks the three states it can be
 * in: stopped, running and half started. Each test writes a settings file, makes a form that reads
 * it and presses buttons, then compares the state, the enabled controls, the log lines and whether
 * the port answers. The failing cases break either the listener step or the later database step,
 * and the two leave different states behind. The fixture's port and recorded boxes are shared by
 * all steps of a test.
 */
#include "app/core/ServerControl.h"
#include "app/gui/ApplicationTitle.h"
#include "app/gui/TForm1.h"
#include "settings/SettingsFile.h"
#include "support/RawHttpClient.h"

#include "GuiTestSupport.h"

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <asio.hpp>

namespace qz {
namespace {

using namespace Qt::StringLiterals;

// Start, Stop and the port box as the window shows them.
struct Controls {
    bool start;
    bool stop;
    bool port;
    // Lets one EXPECT_EQ compare all three flags together.
    bool operator==(const Controls&) const = default;
};

// gtest finds this by argument-dependent lookup, so a failed comparison prints the flags by name
// and not as raw bytes.
void PrintTo(const Controls& c, std::ostream* os) {
    *os << "{start " << c.start << ", stop " << c.stop << ", port box " << c.port << "}";
}

// Start and Stop through the real buttons, with the listener on a free loopback port and the
// company database an SQLite file of the test's folder.
class ServerStateTest : public test::WindowTest {
  protected:
    // QZ_DEMO.sqlite is what makes the company DEMO available; a settings file naming another
    // company finds no database in this folder.
    void SetUp() override {
        test::InTemporaryFolder::SetUp();
        ASSERT_TRUE(QDir(dir_.path()).mkdir(u"db"_s));
        test::CreateSqliteDatabase(path(u"db/QZ_DEMO.sqlite"_s));
        port_ = test::FreePort();
    }

    // Writes just these three keys. It leaves out Top on purpose of the check in settingsWritten,
    // which takes that key as the mark of a save by the program.
    void writeSettings(const QString& server, const QString& company, const QString& port) {
        test::WriteFile(path(u"Velkor.INI"_s),
                        (u"[MSSQL]\r\nSunucu="_s + server + u"\r\nFirma="_s + company +
                         u"\r\n[WebServis]\r\nPort="_s + port + u"\r\n"_s)
                            .toUtf8());
    }
    void writeSettings(const QString& company = u"DEMO"_s) {
        writeSettings(u"sqlite:"_s + path(u"db"_s), company, QString::number(port_));
    }

    static QPushButton* button(TForm1& form, const char* name) {
        return form.findChild<QPushButton*>(QString::fromLatin1(name));
    }
    static void press(TForm1& form, const char* name) { button(form, name)->click(); }

    static Controls controls(TForm1& form) {
        return {button(form, "ButtonStart")->isEnabled(), button(form, "ButtonStop")->isEnabled(),
                form.findChild<QLineEdit*>(u"EditPort"_s)->isEnabled()};
    }
    // The values follow the field order: Start, Stop, port box. Start and the port box are enabled
    // together, and Stop is their opposite.
    static constexpr Controls kStopped{true, false, true};
    static constexpr Controls kStarted{false, true, false};  // Running and Half started alike

    // Any reply at all counts, whatever its status, and a failed exchange counts as no service.
    // The port is read at the time of the call, so a test can point this at another one by
    // changing port_.
    bool answers() const {
        try {
            return !test::Exchange(port_, "GET / HTTP/1.1\r\nHost: x\r\n\r\n").empty();
        } catch (const std::exception&) {
            return false;
        }
    }
    bool settingsWritten() const { return test::ReadFile(path(u"Velkor.INI"_s)).contains("Top="); }

    std::uint16_t port_ = 0;
};

TEST_F(ServerStateTest, StartRunsTheServiceAndStopEndsIt) {
    writeSettings();
    const auto form = makeForm();
    EXPECT_EQ(controls(*form), kStopped);
    EXPECT_FALSE(answers());  // nothing listens before Start

    press(*form, "ButtonStart");
    EXPECT_TRUE(presenter_.boxes.empty()) << presenter_.texts().join(u'|').toStdString();
    EXPECT_EQ(form->serverControl().state(), ServerControl::State::Running);
    EXPECT_EQ(controls(*form), kStarted);
    EXPECT_TRUE(answers());
    EXPECT_EQ(test::LogPanelLines(*form),
              (QStringList{u"Web Servis Başladı"_s, u"SQL Servis Başladı"_s}));
    EXPECT_TRUE(settingsWritten());
    // Taken after Start has saved, so the comparison after Stop would show even a rewrite that
    // changed one byte.
    const QByteArray afterStart = test::ReadFile(path(u"Velkor.INI"_s));

    press(*form, "ButtonStop");
    EXPECT_TRUE(presenter_.boxes.empty());
    EXPECT_EQ(form->serverControl().state(), ServerControl::State::Stopped);
    EXPECT_EQ(controls(*form), kStopped);
    EXPECT_FALSE(answers());
    EXPECT_EQ(test::LogPanelLines(*form),
              (QStringList{u"Web Servis Başladı"_s, u"SQL Servis Başladı"_s, u"SQL Servis Durdu."_s,
                           u"Web Servis Durdu."_s}));
    EXPECT_EQ(test::ReadFile(path(u"Velkor.INI"_s)), afterStart);  // Stop writes nothing
}

TEST_F(ServerStateTest, AFailedListenerStepLeavesTheServiceStopped) {
    asio::io_context io;
    asio::ip::tcp::acceptor holder(io);
    const struct {
        const char* what;
        // A function and not a finished text, because the second case must occupy the port at the
        // moment it runs and not while the table is built.
        std::function<QString()> portText;
        const char16_t* shown;
    } cases[] = {
        {"not a number", [] { return u"80a"_s; }, u"'80a' is not a valid integer value."},
        {"held by another socket",
         [&holder, this] {
             const asio::ip::tcp::endpoint any(asio::ip::tcp::v4(), port_);
             // The acceptor must be opened before it can be bound, and bound before it listens. It
             // lives outside the loop, so it keeps the port taken until it is closed below.
             holder.open(any.protocol());
             holder.bind(any);
             holder.listen();
             return QString::number(port_);
         },
         u"Could not bind socket. Address and port are already in use."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The presenter belongs to the fixture, so the box of the previous case would otherwise
        // count towards this one.
        presenter_.boxes.clear();
        writeSettings(u"sqlite:"_s + path(u"db"_s), u"DEMO"_s, c.portText());
        const auto form = makeForm();
        press(*form, "ButtonStart");
        ASSERT_EQ(presenter_.boxes.size(), 1u);
        EXPECT_EQ(presenter_.boxes[0].text, QString::fromUtf16(c.shown));
        EXPECT_EQ(presenter_.boxes[0].caption, ApplicationTitle());
        EXPECT_EQ(form->serverControl().state(), ServerControl::State::Stopped);
        EXPECT_EQ(controls(*form), kStopped);
        EXPECT_TRUE(test::LogPanelLines(*form).isEmpty());  // the database was not touched
        // A Start that fails at the listener must not save the settings.
        EXPECT_FALSE(settingsWritten());
    }

    // The failed handler blocks nothing: with the port freed, the next Start runs.
    holder.close();
    writeSettings();
    const auto form = makeForm();
    press(*form, "ButtonStart");
    EXPECT_EQ(controls(*form), kStarted);
    EXPECT_EQ(form->serverControl().state(), ServerControl::State::Running);
}

TEST_F(ServerStateTest, AFailedDatabaseStepLeavesTheListenerRunningHalfStarted) {
    // The first case connects to an existing folder but names a company with no database, so Stop
    // has a connection to end and logs two lines. In the second the folder itself is missing, no
    // connection opens, and Stop logs nothing.
    const struct {
        const char* what;
        QString server;
        const char16_t* company;
        QStringList stopLines;  // what Stop logs: only an open connection logs its end
    } cases[] = {
        {"company database missing",
         u"sqlite:"_s + path(u"db"_s),
         u"YOK",
         {u"SQL Servis Durdu."_s, u"Web Servis Durdu."_s}},
        {"connection failed", u"sqlite:"_s + path(u"nowhere"_s), u"DEMO", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        presenter_.boxes.clear();
        // Takes away the file of the previous case, so a Top key found below can come from this
        // case alone.
        QFile::remove(path(u"Velkor.INI"_s));
        writeSettings(c.server, QString::fromUtf16(c.company), QString::number(port_));
        const auto form = makeForm();
        press(*form, "ButtonStart");
        ASSERT_EQ(presenter_.boxes.size(), 1u);
        // The wording is left open; the closing dot shows that the message went through the box
        // text rule.
        EXPECT_TRUE(presenter_.boxes[0].text.endsWith(u'.'));
        EXPECT_EQ(form->serverControl().state(), ServerControl::State::HalfStarted);
        EXPECT_EQ(controls(*form), kStarted);
        EXPECT_TRUE(answers());  // the listener answers requests in Half started
        EXPECT_FALSE(settingsWritten());

        // The count before Stop is the index of its first line, so mid(before) yields what Stop
        // added. With nothing added it yields an empty list, as the second case expects.
        const qsizetype before = test::LogPanelLines(*form).size();
        press(*form, "ButtonStop");
        // Still the one box from Start: stopping a half started service reports no error.
        EXPECT_EQ(presenter_.boxes.size(), 1u);
        EXPECT_EQ(controls(*form), kStopped);
        EXPECT_EQ(form->serverControl().state(), ServerControl::State::Stopped);
        EXPECT_FALSE(answers());
        EXPECT_EQ(test::LogPanelLines(*form).mid(before), c.stopLines);
    }
}

TEST_F(ServerStateTest, ANewPortTakesEffectAtTheNextStartAfterAStop) {
    writeSettings();
    const auto form = makeForm();
    press(*form, "ButtonStart");
    ASSERT_EQ(controls(*form), kStarted);
    press(*form, "ButtonStop");

    // The number is put in while the service is stopped, the state in which the port box is
    // enabled for the operator.
    const std::uint16_t second = test::FreePort();
    form->findChild<QLineEdit*>(u"EditPort"_s)->setText(QString::number(second));
    press(*form, "ButtonStart");
    EXPECT_TRUE(presenter_.boxes.empty());
    EXPECT_FALSE(answers());  // the first port is closed
    // From here on answers() asks the second port; the call above still asked the first.
    port_ = second;
    EXPECT_TRUE(answers());
    EXPECT_TRUE(
        test::ReadFile(path(u"Velkor.INI"_s)).contains("Port=" + QByteArray::number(second)));
}

}  // namespace
}  // namespace qz
