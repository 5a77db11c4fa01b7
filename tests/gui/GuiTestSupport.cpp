/*
 * Splits a log panel's text into lines and creates one-table SQLite files; an empty panel gives an
 * empty list, where split would give one empty string.
 */
#include "GuiTestSupport.h"

#include "support/SqliteFile.h"

namespace qz::test {

QStringList LogPanelLines(const QPlainTextEdit& panel) {
    const QString text = panel.toPlainText();
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

QStringList LogPanelLines(const TForm1& form) {
    return LogPanelLines(*form.findChild<QPlainTextEdit*>(QStringLiteral("Memo1")));
}

void CreateSqliteDatabase(const QString& path) {
    WriteSqliteFile(path, {"CREATE TABLE StokKart (StokKodu TEXT)"});
}

}  // namespace qz::test
