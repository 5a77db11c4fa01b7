/*
 * Checks the main window without starting the service: its layout, fonts and tab order, the values
 * it takes from the settings file, and the way its boxes act as the live settings. Each test makes
 * its own form through makeForm inside a fresh temporary folder, so a settings file has to be
 * written before the form is made. Controls are found by object name, which makes those names part
 * of what is tested. The theme test changes application-wide state and puts it back at its end.
 */
#include "app/gui/StyleManager.h"
#include "app/gui/TForm1.h"
#include "settings/SettingsFile.h"
#include "support/Wine.h"

#include "GuiTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>

#include <atomic>
#include <thread>

namespace qz {
namespace {

using namespace Qt::StringLiterals;

class FormTest : public test::WindowTest {
  protected:
    // Finds a control by object name at any depth below the form. A missing one is recorded as a
    // failure and returned as null, because a gtest ASSERT cannot be used in a function that
    // returns a value. The test goes on after that, so a caller that must stop has to check the
    // pointer itself, as the table loop below does.
    template <class T>
    static T* child(QWidget& form, const char* name) {
        T* found = form.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
};

TEST_F(FormTest, ControlsHaveTheirNamesKindsCaptionsAndPlaces) {
    const auto form = makeForm();
    form->show();
    // One row per control that sits directly on the form. A null caption marks the line edits and
    // the tab set, whose rows take none of the caption branches in the loop.
    const struct {
        const char* name;
        const char* kind;
        QRect place;
        const char16_t* caption;
    } table[] = {
        {"ButtonStart", "QPushButton", {24, 8, 89, 25}, u"Start"},
        {"ButtonStop", "QPushButton", {124, 8, 75, 25}, u"Stop"},
        {"Label5", "QLabel", {27, 52, 36, 13}, u"Ünvan"},
        {"Edit6", "QLineEdit", {26, 71, 128, 21}, nullptr},
        {"Label2", "QLabel", {27, 98, 12, 13}, u"IP"},
        {"Edit3", "QLineEdit", {26, 117, 128, 21}, nullptr},
        {"Label1", "QLabel", {160, 98, 24, 13}, u"Port"},
        {"EditPort", "QLineEdit", {160, 117, 41, 21}, nullptr},
        {"CheckBox2", "QCheckBox", {27, 144, 97, 17}, u"Dış IP Kullan"},
        {"CheckBox1", "QCheckBox", {130, 144, 81, 17}, u"MD5 Kullan"},
        {"Label3", "QLabel", {26, 188, 66, 13}, u"SQL SERVER"},
        {"Edit1", "QLineEdit", {25, 207, 145, 21}, nullptr},
        {"Edit4", "QLineEdit", {25, 234, 64, 21}, nullptr},
        {"Edit2", "QLineEdit", {106, 234, 64, 21}, nullptr},
        {"Label4", "QLabel", {26, 261, 37, 13}, u"FIRMA"},
        {"Edit5", "QLineEdit", {25, 279, 145, 21}, nullptr},
        {"ButtonOpenBrowser", "QPushButton", {25, 392, 145, 25}, u"Test Server(Browser)"},
        {"PageControl1", "QTabWidget", {219, 0, 256, 476}, nullptr},
    };
    for (const auto& row : table) {
        QWidget* widget = child<QWidget>(*form, row.name);
        ASSERT_NE(widget, nullptr);
        // The lookup accepts any QWidget, so the exact class is compared by its meta-object name;
        // a subclass with its own Q_OBJECT would not match.
        EXPECT_STREQ(widget->metaObject()->className(), row.kind) << row.name;
        EXPECT_EQ(widget->parentWidget(), form.get()) << row.name;
        EXPECT_EQ(widget->geometry(), row.place) << row.name;
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            EXPECT_EQ(button->text(), QString::fromUtf16(row.caption)) << row.name;
            // No default button: Enter presses none of them.
            EXPECT_FALSE(button->autoDefault()) << row.name;
            EXPECT_FALSE(button->isDefault()) << row.name;
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            EXPECT_EQ(label->text(), QString::fromUtf16(row.caption)) << row.name;
            EXPECT_TRUE(label->font().bold()) << row.name;
        } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
            EXPECT_EQ(check->text(), QString::fromUtf16(row.caption)) << row.name;
        }
    }

    auto* tabs = child<QTabWidget>(*form, "PageControl1");
    auto* sheet = child<QWidget>(*form, "TabSheet1");
    auto* memo = child<QPlainTextEdit>(*form, "Memo1");
    ASSERT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->widget(0), sheet);
    EXPECT_EQ(tabs->tabText(0), u"LOG");
    EXPECT_EQ(memo->parentWidget(), sheet);
    // The memo's geometry is in its parent's coordinates, and the sheet's rect starts at (0, 0),
    // so equality means there is no margin on any side.
    EXPECT_EQ(memo->geometry(), sheet->rect());  // the log fills its tab
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_TRUE(memo->toPlainText().isEmpty());
    EXPECT_FALSE(memo->isReadOnly());  // the operator may type into it

    auto* password = child<QLineEdit>(*form, "Edit2");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // The echo mode says only that the text is masked; the mask character comes from the style, so
    // the style is asked for this very widget.
    EXPECT_EQ(
        password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password),
        u'*');
}

TEST_F(FormTest, TheWindowHasItsCaptionFixedSizeFontAndPlace) {
    const auto form = makeForm();
    form->show();
    EXPECT_EQ(form->objectName(), u"Form1");
    EXPECT_EQ(form->windowTitle(), u"QzWEBSERVER 1.3");
    EXPECT_EQ(form->size(), QSize(475, 476));
    // Equal minimum and maximum sizes are what keep the window from being resized, although the
    // maximize hint is set.
    EXPECT_EQ(form->minimumSize(), QSize(475, 476));
    EXPECT_EQ(form->maximumSize(), QSize(475, 476));
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form->font().family(), u"Tahoma");
    EXPECT_EQ(form->font().pointSize(), 8);
    EXPECT_FALSE(form->windowIcon().isNull());

    // The available area leaves out space such as a task bar. QRect::center works in whole pixels,
    // so one pixel of difference is allowed in each direction.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The outer window, frame and all, is what stands centred.
    EXPECT_LE(std::abs(form->frameGeometry().center().x() - area.center().x()), 1);
    EXPECT_LE(std::abs(form->frameGeometry().center().y() - area.center().y()), 1);
}

TEST_F(FormTest, EveryControlKeepsTheWindowFontUnderTheTheme) {
    if (test::UnderWine() && !QFontDatabase::hasFamily(u"Tahoma"_s)) {
        // Qt's font list under Wine holds only the host's fonts; there the window's fallback
        // fonts under the theme resolve to no font at all (no family, point size -1).
        GTEST_SKIP() << "Wine offers Qt no Tahoma";
    }
    // The style belongs to the whole application and would carry over to later tests in the same
    // process, so its name is kept for the restore at the end.
    const QString before = QApplication::style()->name();
    ASSERT_TRUE(TrySetStyle(QString::fromLatin1(kThemeName), presenter_));
    const auto form = makeForm();
    form->show();
    // QFontInfo describes the font that was really matched, where QFont describes the one asked
    // for. Comparing the matched fonts shows a control that fell back to something else.
    const QFontInfo window(form->font());
    EXPECT_EQ(window.pointSize(), 8);
    for (QWidget* control : form->findChildren<QWidget*>()) {
        // Qt's own inner widgets have no name or one starting with "qt_". They are passed over, as
        // is the tab page itself, so the checks cover the window's named controls.
        const bool named =
            !control->objectName().isEmpty() && !control->objectName().startsWith(u"qt_");
        if (!named || control == form->findChild<QWidget*>(u"TabSheet1"_s)) {
            continue;
        }
        const QFontInfo info(control->font());
        const std::string name = control->objectName().toStdString();
        EXPECT_EQ(info.family().toStdString(), window.family().toStdString()) << name;
        EXPECT_EQ(info.pointSize(), 8) << name;
        // Bold is expected of labels and of nothing else, so this one line checks both directions.
        EXPECT_EQ(info.bold(), qobject_cast<QLabel*>(control) != nullptr) << name;
        // The places are fixed, so a wider font would cut a caption off. One pixel beyond the
        // label's width is tolerated.
        if (auto* label = qobject_cast<QLabel*>(control)) {
            // The caption fits the place the window has for it.
            EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()),
                      label->width() + 1)
                << name;
        }
    }
    // The order matters: the style sheet goes first, then the old style comes back, and the
    // palette is last because it is taken from the style that is current by then.
    qApp->setStyleSheet(QString());
    QApplication::setStyle(before);
    QApplication::setPalette(QApplication::style()->standardPalette());
}

TEST_F(FormTest, KeyboardFocusMovesInTheWindowsOrder) {
    const auto form = makeForm();
    form->show();
    // This order does not follow the places on the window: Edit6 stands near the top but comes
    // last, and Edit2 comes before Edit3.
    const QStringList expected = {
        u"ButtonStart"_s, u"ButtonStop"_s, u"EditPort"_s,     u"ButtonOpenBrowser"_s,
        u"Edit1"_s,       u"Edit2"_s,      u"PageControl1"_s, u"Memo1"_s,
        u"Edit3"_s,       u"Edit4"_s,      u"Edit5"_s,        u"CheckBox1"_s,
        u"CheckBox2"_s,   u"Edit6"_s};
    QStringList order;
    QWidget* start = child<QWidget>(*form, "ButtonStart");
    QWidget* widget = start;
    // The focus chain is a ring, so the walk ends when it is back at ButtonStart. The test stands
    // at the bottom because the walk also begins there.
    do {
        // A control that hands its focus to an inner part (the tab set's bar, the log's
        // viewport) counts as the control.
        QWidget* named = widget;
        while (named != nullptr && !expected.contains(named->objectName())) {
            named = named->parentWidget();
        }
        // Widgets that Tab does not stop at are skipped, and so are those with no listed control
        // above them, such as the form. A control and its inner part in a row give one entry,
        // because the name is compared with the last one added.
        if ((widget->focusPolicy() & Qt::TabFocus) && named != nullptr &&
            (order.isEmpty() || order.back() != named->objectName())) {
            order.append(named->objectName());
        }
        widget = widget->nextInFocusChain();
    } while (widget != start);
    EXPECT_EQ(order, expected);
}

TEST_F(FormTest, TheBoxesShowTheSettingsFile) {
    // The values probe the edges: Port=80a must reach its box as plain text, an empty Host must
    // stay empty and not turn into the default, and GETIP=0x1 must count as ticked.
    test::WriteFile(path(u"Velkor.INI"_s),
                    "[MSSQL]\r\nSunucu=sqlsrv\\ERP\r\nKullanici=erp\r\nParola=gizli\r\n"
                    "Firma=DEMO\r\nConnectionTimeout=7\r\nCommandTimeout=0\r\n"
                    "[WebServis]\r\nUnvan=Şirket\r\nHost=\r\nPort=80a\r\n"
                    "MD5=1\r\nGETIP=0x1\r\nTop=50\r\nLeft=60\r\nInitMax=1\r\n");
    const auto form = makeForm();
    const struct {
        const char* name;
        const char16_t* text;
    } boxes[] = {
        {"Edit1", u"sqlsrv\\ERP"}, {"Edit4", u"erp"}, {"Edit2", u"gizli"},  {"Edit5", u"DEMO"},
        {"Edit6", u"Şirket"},      {"Edit3", u""},    {"EditPort", u"80a"},
    };
    for (const auto& box : boxes) {
        EXPECT_EQ(child<QLineEdit>(*form, box.name)->text(), QString::fromUtf16(box.text))
            << box.name;
    }
    EXPECT_TRUE(child<QCheckBox>(*form, "CheckBox1")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(*form, "CheckBox2")->isChecked());
    EXPECT_TRUE(form->md5());
    // The time-outs have no box: the window holds what the file has.
    EXPECT_EQ(form->connectionTimeout(), 7);
    // Zero is a value of its own here, distinct from the empty optional that
    // NoFileGivesTheDefaults expects when the key is absent.
    EXPECT_EQ(form->commandTimeout(), 0);
    // The position keys are never read: the window opens centred and in its normal state.
    EXPECT_FALSE(form->isMaximized());
    // The file's Left=60 would be x and its Top=50 would be y, hence this order in the point.
    EXPECT_NE(form->pos(), QPoint(60, 50));
}

// The temporary folder starts empty, so each value here comes from the program itself. The
// time-outs have no default and are reported as absent.
TEST_F(FormTest, NoFileGivesTheDefaults) {
    const auto form = makeForm();
    EXPECT_EQ(form->server(), u"localhost");
    EXPECT_EQ(form->user(), u"sa");
    EXPECT_EQ(form->password(), u"");
    EXPECT_EQ(form->company(), u"ADMIN");
    EXPECT_EQ(form->title(), u"unvan");
    EXPECT_EQ(form->host(), QString::fromLatin1(kDefaultHost));
    EXPECT_EQ(form->port(), u"8080");
    EXPECT_FALSE(form->md5());
    EXPECT_FALSE(form->useExternalAddress());
    EXPECT_EQ(form->connectionTimeout(), std::nullopt);
    EXPECT_EQ(form->commandTimeout(), std::nullopt);
    EXPECT_TRUE(test::ReadFile(path(u"Velkor.INI"_s)).isEmpty());  // reading makes no file
}

TEST_F(FormTest, TheLiveSettingsAreTheBoxesAtTheMomentOfUse) {
    const auto form = makeForm();
    const struct {
        const char* name;
        // A pointer to member function pairs each box with the getter that must read it, so one
        // loop serves all seven.
        QString (TForm1::*read)() const;
    } boxes[] = {
        {"Edit6", &TForm1::title},   {"Edit3", &TForm1::host}, {"EditPort", &TForm1::port},
        {"Edit1", &TForm1::server},  {"Edit4", &TForm1::user}, {"Edit2", &TForm1::password},
        {"Edit5", &TForm1::company},
    };
    for (const auto& box : boxes) {
        // Used exactly as typed: no trimming.
        const QString typed = u" typed into "_s + QString::fromLatin1(box.name) + u' ';
        child<QLineEdit>(*form, box.name)->setText(typed);
        // The outer parentheses are needed because a call binds more tightly than the .* operator.
        EXPECT_EQ(((*form).*box.read)(), typed) << box.name;
    }
    // The other direction: setting the host from code must show in its box.
    form->setHost(u"http://10.1.2.3"_s);
    EXPECT_EQ(child<QLineEdit>(*form, "Edit3")->text(), u"http://10.1.2.3");
    child<QCheckBox>(*form, "CheckBox2")->setChecked(true);
    EXPECT_TRUE(form->useExternalAddress());
}

TEST_F(FormTest, TheMd5TickIsReadableFromOtherThreadsAtEveryToggle) {
    const auto form = makeForm();
    auto* box = child<QCheckBox>(*form, "CheckBox1");
    for (const bool ticked : {true, false, true}) {
        box->setChecked(ticked);
        // Starts as the opposite of the expected value, so a reader that stored nothing would fail
        // the comparison.
        bool seen = !ticked;
        // The join comes before the comparison, so the two threads never use the variable at the
        // same time.
        std::thread reader([&] { seen = form->md5(); });
        reader.join();
        EXPECT_EQ(seen, ticked);
    }
    // A click by the operator, not only a programmatic change.
    box->click();
    // The loop ended with the box ticked, so the click clears it. Starting from true shows that
    // the reader really wrote false.
    bool seen = true;
    std::thread reader([&] { seen = form->md5(); });
    reader.join();
    EXPECT_FALSE(seen);
}

TEST_F(FormTest, TheBrowserTestOpensHostColonPortJoinedUnchanged) {
    const auto form = makeForm();
    QStringList opened;
    // Takes the place of the real opener, so the clicks record an address and start no browser.
    form->setBrowserOpener([&](const QString& url) { opened.append(url); });
    const struct {
        const char16_t* host;
        const char16_t* port;
        const char16_t* url;
    } cases[] = {
        {u"http://192.168.1.10", u"8080", u"http://192.168.1.10:8080"},
        {u"http://host/", u"80", u"http://host/:80"},
        {u"", u"", u":"},
    };
    for (const auto& c : cases) {
        child<QLineEdit>(*form, "Edit3")->setText(QString::fromUtf16(c.host));
        child<QLineEdit>(*form, "EditPort")->setText(QString::fromUtf16(c.port));
        child<QPushButton>(*form, "ButtonOpenBrowser")->click();
        // Stops the test before back() is called on an empty list, which would be undefined.
        ASSERT_FALSE(opened.isEmpty());
        EXPECT_EQ(opened.back(), QString::fromUtf16(c.url));
    }
    // Three clicks and three addresses: each click opens exactly one.
    EXPECT_EQ(opened.size(), 3);
    EXPECT_TRUE(presenter_.boxes.empty());  // the outcome is not looked at
}

}  // namespace
}  // namespace qz
