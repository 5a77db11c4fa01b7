#include "GuiTestSupport.h"

#include <sqlite3.h>

namespace qz::test {

QStringList LogPanelLines(const QPlainTextEdit& panel) {
    const QString text = panel.toPlainText();
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

QStringList LogPanelLines(const TForm1& form) {
    return LogPanelLines(*form.findChild<QPlainTextEdit*>(QStringLiteral("Memo1")));
}

void CreateSqliteDatabase(const QString& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc =
        sqlite3_exec(db, "CREATE TABLE StokKart (StokKodu TEXT)", nullptr, nullptr, &error);
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK);
}

}  // namespace qz::test
