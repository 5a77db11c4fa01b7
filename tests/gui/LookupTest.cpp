/*
 * Tests Start when the settings ask for an external address lookup before the listener opens.
 * SetUp writes a settings file with GETIP=1, a free port and an SQLite company database, and each
 * test then makes a form whose lookup goes to a loopback address. One test lets the site answer
 * slowly and acts on the window during the wait; the other gives an address where nothing listens.
 * Both then compare the boxes, the log, the service state and the settings file.
 */
#include "app/core/ServerControl.h"
#include "app/gui/TForm1.h"
#include "settings/SettingsFile.h"
#include "support/LoopbackHttpServer.h"
#include "support/RawHttpClient.h"

#include "GuiTestSupport.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace qz {
namespace {

using namespace Qt::StringLiterals;
using test::LoopbackHttpServer;
using Reply = LoopbackHttpServer::Reply;

// Start with the external address lookup as its first step, against a site on loopback.
class LookupTest : public test::InTemporaryFolder {
  protected:
    // The base SetUp has to run first, as it moves into the temporary folder. The file must be
    // complete before a form is made, because the form takes its settings from it.
    void SetUp() override {
        test::InTemporaryFolder::SetUp();
        ASSERT_TRUE(QDir(dir_.path()).mkdir(u"db"_s));
        test::CreateSqliteDatabase(path(u"db/QZ_DEMO.sqlite"_s));
        port_ = test::FreePort();
        test::WriteFile(path(u"Velkor.INI"_s),
                        "[MSSQL]\r\nSunucu=sqlite:" + path(u"db"_s).toUtf8() +
                            "\r\nFirma=DEMO\r\n[WebServis]\r\nUnvan=demo\r\nGETIP=1\r\nPort=" +
                            QByteArray::number(port_) + "\r\n");
    }
    std::unique_ptr<TForm1> makeForm(const QString& lookupBase) {
        TForm1Options options;
        options.settingsPath = QString::fromLatin1(kSettingsFileName);
        options.lookupBase = lookupBase;
        options.trayIcon = false;
        auto form = std::make_unique<TForm1>(options, presenter_);
        form->setBrowserOpener([this](const QString& url) { opened_.append(url); });
        return form;
    }

    test::RecordingPresenter presenter_;
    QStringList opened_;
    std::uint16_t port_ = 0;
};

TEST_F(LookupTest, StartAsksTheSiteFirstWithABusyCursorAndNoOtherHandlerMeanwhile) {
    LoopbackHttpServer site;
    // The 300 ms delay leaves room for the timer below, which fires after 100 ms and so falls
    // inside the wait.
    site.on("/demo/robot.php", Reply{.body = "10.0.0.5", .delayMs = 300});
    site.on("/demo/index.html", Reply{.body = ""});
    const auto form = makeForm(site.baseAddress());

    // Runs inside the lookup's wait, as a queued call or timer of another part would.
    bool busyCursor = false;
    // Both flags start at the value the checks reject, so a timer that never fired would fail the
    // test.
    bool closed = true;
    QTimer::singleShot(100, form.get(), [&] {
        busyCursor = QApplication::overrideCursor() != nullptr &&
                     QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        form->findChild<QPushButton*>(u"ButtonOpenBrowser"_s)->click();
        closed = form->close();
    });
    form->show();
    // By the time click returns, the lookup and the rest of Start are over, so the checks can
    // follow directly.
    form->findChild<QPushButton*>(u"ButtonStart"_s)->click();

    EXPECT_TRUE(busyCursor);
    EXPECT_FALSE(closed);
    // The browser button was clicked during the wait, and its handler must not have run.
    EXPECT_TRUE(opened_.isEmpty());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(presenter_.boxes.empty()) << presenter_.texts().join(u'|').toStdString();
    EXPECT_EQ(site.targets(), (std::vector<QByteArray>{"/demo/robot.php", "/demo/index.html"}));
    EXPECT_EQ(test::LogPanelLines(*form),
              (QStringList{u"Ip:10.0.0.5"_s, u"Web Servis Başladı"_s, u"SQL Servis Başladı"_s}));
    EXPECT_EQ(form->findChild<QLineEdit*>(u"Edit3"_s)->text(), u"http://10.0.0.5");
    EXPECT_EQ(form->serverControl().state(), ServerControl::State::Running);
    EXPECT_TRUE(test::ReadFile(path(u"Velkor.INI"_s)).contains("Host=http://10.0.0.5\r\n"));
}

TEST_F(LookupTest, ASiteThatCannotBeReachedStopsStartBeforeTheListener) {
    const QByteArray before = test::ReadFile(path(u"Velkor.INI"_s));
    // Nothing is started on this free port, so the lookup's connection is expected to fail.
    const auto form = makeForm(u"http://127.0.0.1:"_s + QString::number(test::FreePort()) + u"/"_s);
    form->findChild<QPushButton*>(u"ButtonStart"_s)->click();

    ASSERT_EQ(presenter_.boxes.size(), 1u);
    EXPECT_FALSE(presenter_.boxes[0].text.isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(form->serverControl().state(), ServerControl::State::Stopped);
    EXPECT_TRUE(form->findChild<QPushButton*>(u"ButtonStart"_s)->isEnabled());
    // Connecting to the service's own port must throw, which shows that no listener was opened.
    EXPECT_THROW(test::RawHttpClient client(port_), std::exception);
    EXPECT_TRUE(test::LogPanelLines(*form).isEmpty());
    EXPECT_EQ(test::ReadFile(path(u"Velkor.INI"_s)), before);
}

}  // namespace
}  // namespace qz
