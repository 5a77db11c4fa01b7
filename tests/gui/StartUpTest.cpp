/*
 * Checks the program's start from theme to exit code: a theme is applied or reported missing, a
 * factory builds the main window, and the event loop runs until that window closes. The presenter
 * handed to each call collects the message boxes, so a test compares their kind, text and caption
 * instead of waiting for a user. Style, style sheet and palette belong to the one application
 * object that the tests share, so the fixture restores them after each test.
 */
#include "app/core/ServerControl.h"
#include "app/gui/ApplicationTitle.h"
#include "app/gui/StyleManager.h"
#include "app/gui/TForm1.h"
#include "app/gui/WindowProgram.h"
#include "base/Exception.h"
#include "settings/SettingsFile.h"

#include "GuiTestSupport.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStyle>
#include <QTimer>

namespace qz {
namespace {

using namespace Qt::StringLiterals;
using test::RecordingPresenter;
using Kind = RecordingPresenter::Box::Kind;

class StartUpTest : public test::InTemporaryFolder {
  protected:
    void SetUp() override {
        test::InTemporaryFolder::SetUp();
        // Noted before a test can load a theme: TearDown goes back to this style, and the
        // missing-theme test compares against it.
        styleName_ = QApplication::style()->name();
    }
    void TearDown() override {
        qApp->setStyleSheet(QString());
        QApplication::setStyle(styleName_);
        // Read after setStyle, so the palette is the restored style's own and a dark one does not
        // leak into the next test.
        QApplication::setPalette(QApplication::style()->standardPalette());
        test::InTemporaryFolder::TearDown();
    }

    // A window that closes itself as soon as the event loop runs, noting that it was shown.
    FormFactory selfClosing(bool& shown) {
        // The flag is held by reference through both lambdas, so the caller's variable must
        // outlive the RunApplication call.
        return [&shown]() -> std::unique_ptr<QWidget> {
            auto form = std::make_unique<QWidget>();
            // With the form as its context the timer cannot fire after the form is gone, which
            // keeps the raw pointer valid. Visibility has to be read before close(), which would
            // make it false.
            QTimer::singleShot(0, form.get(), [&shown, w = form.get()] {
                shown = w->isVisible();
                w->close();
            });
            return form;
        };
    }

    QString styleName_;
};

TEST_F(StartUpTest, MissingThemeShowsItsNameOnceAndKeepsTheDefaultLook) {
    RecordingPresenter presenter;
    EXPECT_FALSE(TrySetStyle(u"X"_s, presenter));
    // An assertion rather than an expectation, because the next lines index the first box.
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_EQ(presenter.boxes[0].kind, Kind::StyleNotFound);
    EXPECT_EQ(presenter.boxes[0].text, u"Style 'X' not found");
    EXPECT_EQ(presenter.boxes[0].caption, ApplicationTitle());
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    EXPECT_EQ(QApplication::style()->name(), styleName_);
}

TEST_F(StartUpTest, TheThemeIsKeptInsideTheProgram) {
    // The sheet is read straight from the resource and serves below as the expected value, so
    // restyling the theme needs no change here.
    QFile resource(StyleResourcePath(QString::fromLatin1(kThemeName)));
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    const QString sheet = QString::fromUtf8(resource.readAll());
    EXPECT_TRUE(sheet.contains(u"QPushButton"));

    RecordingPresenter presenter;
    EXPECT_TRUE(TrySetStyle(QString::fromLatin1(kThemeName), presenter));
    EXPECT_TRUE(presenter.boxes.empty());
    EXPECT_EQ(qApp->styleSheet(), sheet);
    // Dialogs the sheet does not reach are dark too.
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 64);
    // Lightness runs from 0 to 255, so the two bounds ask for a background in the darkest quarter
    // and text in the lightest.
    EXPECT_GT(QApplication::palette().color(QPalette::WindowText).lightness(), 192);
}

TEST_F(StartUpTest, RunWithAMissingThemeShowsTheDialogThenTheWindowAndEndsWithZero) {
    RecordingPresenter presenter;
    bool shown = false;
    // The third argument names the theme to load; the next test leaves it out and takes the
    // default. A missing theme costs one box but does not stop the run.
    EXPECT_EQ(RunApplication(presenter, selfClosing(shown), u"Metropolis UI Light"_s), 0);
    EXPECT_TRUE(shown);
    EXPECT_EQ(presenter.texts(), QStringList{u"Style 'Metropolis UI Light' not found"_s});
}

TEST_F(StartUpTest, RunWithTheThemeShowsNoBox) {
    RecordingPresenter presenter;
    bool shown = false;
    EXPECT_EQ(RunApplication(presenter, selfClosing(shown)), 0);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(presenter.boxes.empty());
}

TEST_F(StartUpTest, AnErrorWhileTheWindowIsMadeShowsTheApplicationErrorBoxAndEndsWithZero) {
    RecordingPresenter presenter;
    // The factory throws before there is a window, so RunApplication must catch the exception
    // itself and return without waiting for a window to close.
    const int code = RunApplication(presenter, []() -> std::unique_ptr<QWidget> {
        throw Exception("EOutOfResources", u"Cannot Create System Shell Notification Icon"_s);
    });
    EXPECT_EQ(code, 0);
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_EQ(presenter.boxes[0].kind, Kind::Fatal);
    EXPECT_EQ(presenter.boxes[0].caption, u"Application Error");
    // The box names the running executable, here the test program, so the expected name is worked
    // out at run time.
    const QString module = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // The thrown message has no full stop; the one after "Icon" is added when the box text is put
    // together.
    EXPECT_EQ(presenter.boxes[0].text,
              u"Exception EOutOfResources in module "_s + module +
                  u" at 00000000.\r\nCannot Create System Shell Notification Icon.\r\n"_s);
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty() ||
                std::none_of(QApplication::topLevelWidgets().begin(),
                             QApplication::topLevelWidgets().end(),
                             [](QWidget* w) { return w->isVisible(); }));
}

TEST_F(StartUpTest, TheMainWindowStartedAndClosedWithoutStartStillWritesTheSettings) {
    RecordingPresenter presenter;
    bool listened = false;
    const int code = RunApplication(presenter, [&]() -> std::unique_ptr<QWidget> {
        TForm1Options options;
        options.settingsPath = QString::fromLatin1(kSettingsFileName);
        auto form = std::make_unique<TForm1>(options, presenter);
        QTimer::singleShot(0, form.get(), [&listened, w = form.get()] {
            // Sampled while the event loop runs and before the close, so it shows that opening the
            // window alone does not start the server.
            listened = w->serverControl().bridge().Active();
            w->close();
        });
        return form;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(listened);
    EXPECT_TRUE(presenter.boxes.empty());
    // Only the start and the end of the file are compared; the values from Top= up to Host= are
    // left open.
    const QByteArray written = test::ReadFile(path(u"Velkor.INI"_s));
    EXPECT_TRUE(written.startsWith("[WebServis]\r\nUnvan=unvan\r\nTop="));
    EXPECT_TRUE(
        written.endsWith("\r\nHost=http://192.168.1.10\r\nPort=8080\r\nMD5=0\r\n"
                         "GETIP=0\r\nInitMax=0\r\n"))
        << written.toStdString();
}

}  // namespace
}  // namespace qz
