/*
 * Closes the main window and checks what that does to Velkor.INI: a close saves the settings and
 * hides the window, while a failed save shows a message and keeps it open. Each test prepares the
 * file's path first, then makes the form, closes it and reads the file back.
 */
#include "app/gui/TForm1.h"
#include "settings/SettingsFile.h"

#include "GuiTestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>

namespace qz {
namespace {

using namespace Qt::StringLiterals;

class CloseTest : public test::WindowTest {
  protected:
    // The name must be that of an existing line edit, since the result of findChild is used
    // without a check.
    static void type(TForm1& form, const char* box, const QString& text) {
        form.findChild<QLineEdit*>(QString::fromLatin1(box))->setText(text);
    }
};

TEST_F(CloseTest, ClosingWritesTheEightKeysInOrderAndLeavesTheRestAlone) {
    for (const bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "maximised" : "normal");
        const QByteArray before =
            "; kept\r\n[MSSQL]\r\nSunucu=db1\r\nFirma=DEMO\r\n[WebServis]\r\nPort=8080\r\n"
            "Extra=kept\r\n[Other]\r\nKey=kept\r\n";
        // Written anew on each pass, so the second does not start from the keys that the first one
        // added.
        test::WriteFile(path(u"Velkor.INI"_s), before);
        const auto form = makeForm();
        form->show();
        if (maximised) {
            form->showMaximized();
        }
        type(*form, "Edit6", u"Sirket A.S."_s);
        type(*form, "Edit3", u"http://10.0.0.7"_s);
        type(*form, "EditPort", u"9090"_s);
        // This text must not turn up in the expected file: closing does not save this box.
        type(*form, "Edit1", u"typed but never saved"_s);
        form->findChild<QCheckBox*>(u"CheckBox1"_s)->setChecked(true);
        // Taken after any maximising and before the close, because Top and Left are expected to
        // hold this position.
        const QPoint place = form->pos();

        EXPECT_TRUE(form->close());
        EXPECT_FALSE(form->isVisible());
        EXPECT_TRUE(presenter_.boxes.empty());
        // Port is already there and changes in place; the seven missing keys go to the end of
        // their section, before [Other].
        const QByteArray expected =
            "; kept\r\n[MSSQL]\r\nSunucu=db1\r\nFirma=DEMO\r\n[WebServis]\r\nPort=9090\r\n"
            "Extra=kept\r\nUnvan=Sirket A.S.\r\nTop=" +
            QByteArray::number(place.y()) + "\r\nLeft=" + QByteArray::number(place.x()) +
            "\r\nHost=http://10.0.0.7\r\nMD5=1\r\nGETIP=0\r\nInitMax=" + (maximised ? "1" : "0") +
            "\r\n[Other]\r\nKey=kept\r\n";
        EXPECT_EQ(test::ReadFile(path(u"Velkor.INI"_s)), expected);
    }
}

TEST_F(CloseTest, AFileThatCannotBeWrittenKeepsTheWindowOpenUntilTheCauseIsGone) {
    // A directory with the file's name makes the write fail whatever rights the user has.
    ASSERT_TRUE(QDir(dir_.path()).mkdir(u"Velkor.INI"_s));
    const auto form = makeForm();
    form->show();

    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(presenter_.texts(), QStringList{u"Unable to write to .\\Velkor.INI."_s});

    ASSERT_TRUE(QDir(dir_.path()).rmdir(u"Velkor.INI"_s));
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->isVisible());
    // Still the one box from the failed attempt: a close that succeeds shows none.
    EXPECT_EQ(presenter_.boxes.size(), 1u);
    EXPECT_TRUE(test::ReadFile(path(u"Velkor.INI"_s)).startsWith("[WebServis]\r\nUnvan=unvan\r\n"));
}

}  // namespace
}  // namespace qz
