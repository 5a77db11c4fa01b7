#include "app/gui/LogHandOff.h"
#include "app/gui/TForm1.h"
#include "settings/SettingsFile.h"
#include "support/RawHttpClient.h"

#include "GuiTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextCursor>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace qz {
namespace {

using namespace Qt::StringLiterals;

constexpr int kThreads = 8;
constexpr int kLinesEach = 250;

QString ThreadLine(int thread, int line) {
    // Long enough that two lines written at once would show if they were mixed.
    return u"?cari:ara=thread "_s + QString::number(thread) + u" line "_s + QString::number(line) +
           u" "_s + QString(40, QChar(u'a' + thread));
}

// Every line of the threads is there, whole, and each thread's lines in the order it wrote them.
void ExpectWholeLinesInThreadOrder(const QStringList& lines) {
    static const QRegularExpression form(uR"(^\?cari:ara=thread (\d) line (\d+) ([a-z])\3{39}$)"_s);
    std::map<int, int> next;
    int seen = 0;
    for (const QString& line : lines) {
        if (!line.startsWith(u"?cari:")) {
            continue;
        }
        const QRegularExpressionMatch match = form.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        const int thread = match.captured(1).toInt();
        EXPECT_EQ(match.captured(3), QString(QChar(u'a' + thread))) << line.toStdString();
        EXPECT_EQ(match.captured(2).toInt(), next[thread]++) << line.toStdString();
        ++seen;
    }
    EXPECT_EQ(seen, kThreads * kLinesEach);
}

void LogFromThreads(LogSink& log) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kLinesEach; ++i) {
                log.AppendLogLine(ThreadLine(t, i));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

class LogPanelTest : public test::WindowTest {
  protected:
    static QPlainTextEdit& memo(TForm1& form) {
        return *form.findChild<QPlainTextEdit*>(u"Memo1"_s);
    }
};

TEST_F(LogPanelTest, LinesFromManyThreadsArriveWholeAndInOrderWithoutWaitingForTheUiThread) {
    const auto form = makeForm();
    // The UI thread is busy (here: joining the threads) and handles no events meanwhile; a
    // hand-over that waited for it would never return.
    LogFromThreads(*form);
    EXPECT_TRUE(memo(*form).toPlainText().isEmpty());

    QCoreApplication::sendPostedEvents();
    const QStringList lines = test::LogPanelLines(memo(*form));
    EXPECT_EQ(lines.size(), kThreads * kLinesEach);
    ExpectWholeLinesInThreadOrder(lines);
}

TEST_F(LogPanelTest, LinesLoggedWhileStopWaitsForTheConnectionsShowAfterStop) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir(u"db"_s));
    test::CreateSqliteDatabase(path(u"db/QZ_DEMO.sqlite"_s));
    const std::uint16_t port = test::FreePort();
    test::WriteFile(path(u"Velkor.INI"_s), "[MSSQL]\r\nSunucu=sqlite:" + path(u"db"_s).toUtf8() +
                                               "\r\nFirma=DEMO\r\n[WebServis]\r\nPort=" +
                                               QByteArray::number(port) + "\r\n");
    const auto form = makeForm();
    form->findChild<QPushButton*>(u"ButtonStart"_s)->click();
    ASSERT_TRUE(presenter_.boxes.empty()) << presenter_.texts().join(u'|').toStdString();

    // A connection whose request never comes: Stop closes it and waits for its thread.
    test::RawHttpClient idle(port);
    idle.send("GET /cari?ara=");
    std::thread loggers([&] { LogFromThreads(*form); });
    form->findChild<QPushButton*>(u"ButtonStop"_s)->click();
    loggers.join();
    EXPECT_TRUE(presenter_.boxes.empty());

    QCoreApplication::sendPostedEvents();
    const QStringList lines = test::LogPanelLines(memo(*form));
    ExpectWholeLinesInThreadOrder(lines);
    EXPECT_EQ(lines.size(), 4 + kThreads * kLinesEach);
    EXPECT_EQ(lines.mid(0, 2), (QStringList{u"Web Servis Başladı"_s, u"SQL Servis Başladı"_s}));
    EXPECT_EQ(lines.count(u"SQL Servis Durdu."_s), 1);
    EXPECT_EQ(lines.count(u"Web Servis Durdu."_s), 1);
    // Lines of other threads may fall between the two: they are in the order of the calls.
    EXPECT_LT(lines.indexOf(u"SQL Servis Durdu."_s), lines.indexOf(u"Web Servis Durdu."_s));
}

TEST_F(LogPanelTest, LinesGoToTheEndAndComeIntoViewWhereverTheOperatorIs) {
    const auto form = makeForm();
    form->show();
    QPlainTextEdit& panel = memo(*form);
    for (int i = 0; i < 300; ++i) {
        form->AppendLogLine(u"line "_s + QString::number(i));
    }
    // The operator scrolled up and put the cursor at the start, typing a word there.
    panel.verticalScrollBar()->setValue(0);
    QTextCursor cursor = panel.textCursor();
    cursor.movePosition(QTextCursor::Start);
    panel.setTextCursor(cursor);
    panel.insertPlainText(u"typed "_s);
    panel.verticalScrollBar()->setValue(0);

    form->AppendLogLine(u"the newest"_s);  // on the UI thread: shown at once
    const QStringList lines = test::LogPanelLines(panel);
    ASSERT_EQ(lines.size(), 301);
    EXPECT_EQ(lines.front(), u"typed line 0");
    EXPECT_EQ(lines.back(), u"the newest");
    EXPECT_GT(panel.verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(panel.verticalScrollBar()->value(), panel.verticalScrollBar()->maximum());
}

TEST(LogHandOff, ALineOfTheUiThreadFollowsTheLinesOtherThreadsHandedOverBeforeIt) {
    QPlainTextEdit panel;
    const auto handOff = std::make_shared<LogHandOff>(&panel);
    std::thread other([&] { handOff->append(u"from a request"_s); });
    other.join();
    handOff->append(u"from the window"_s);
    EXPECT_EQ(panel.toPlainText(), u"from a request\nfrom the window");
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(panel.toPlainText(), u"from a request\nfrom the window");
}

TEST(LogHandOff, LinesAfterTheWindowIsGoneAreDropped) {
    {
        // Closed: lines waiting and lines handed over later are both dropped.
        QPlainTextEdit panel;
        const auto handOff = std::make_shared<LogHandOff>(&panel);
        std::thread before([&] { handOff->append(u"waiting"_s); });
        before.join();
        handOff->close();
        std::thread after([&] { handOff->append(u"too late"_s); });
        after.join();
        handOff->append(u"too late on the UI thread"_s);
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(panel.toPlainText().isEmpty());
    }
    {
        // The panel destroyed with a hand-over still queued: the queued call is dropped, and
        // the hand-over outlives the panel without touching it.
        auto panel = std::make_unique<QPlainTextEdit>();
        const auto handOff = std::make_shared<LogHandOff>(panel.get());
        std::thread queued([&] { handOff->append(u"queued"_s); });
        queued.join();
        EXPECT_EQ(handOff.use_count(), 2);  // the queued call holds it
        handOff->close();
        panel.reset();
        EXPECT_EQ(handOff.use_count(), 1);  // gone with the panel, never run
        std::thread later([&] { handOff->append(u"later"_s); });
        later.join();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(handOff.use_count(), 1);  // nothing queued once closed
    }
}

}  // namespace
}  // namespace qz
