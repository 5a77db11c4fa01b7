#pragma once

#include "app/gui/ErrorDisplay.h"
#include "app/gui/TForm1.h"
#include "settings/SettingsFile.h"
#include "support/Files.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Readable failure messages for the texts the tests compare.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace qz::test {

// Takes the boxes' texts instead of showing modal dialogs.
class RecordingPresenter : public ErrorPresenter {
  public:
    struct Box {
        enum class Kind { Error, Fatal, StyleNotFound } kind;
        QString caption;
        QString text;
    };

    void showError(const QString& caption, const QString& text) override {
        boxes.push_back({Box::Kind::Error, caption, text});
    }
    void showFatalError(const QString& text) override {
        boxes.push_back({Box::Kind::Fatal, QString::fromLatin1(kFatalErrorCaption), text});
    }
    void showStyleNotFound(const QString& caption, const QString& text) override {
        boxes.push_back({Box::Kind::StyleNotFound, caption, text});
    }

    QStringList texts() const {
        QStringList out;
        for (const Box& box : boxes) {
            out.append(box.text);
        }
        return out;
    }

    std::vector<Box> boxes;
};

// A test run inside a fresh temporary folder as the working directory, so that the settings
// file the window reads and writes ("Velkor.INI") is a file of its own.
class InTemporaryFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        previous_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    }
    void TearDown() override { QDir::setCurrent(previous_); }

    QString path(const QString& name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
    QString previous_;
};

// A window test: the window made on the folder's settings file, without a tray icon, its message
// boxes recorded.
class WindowTest : public InTemporaryFolder {
  protected:
    std::unique_ptr<TForm1> makeForm() {
        TForm1Options options;
        options.settingsPath = QString::fromLatin1(kSettingsFileName);
        options.trayIcon = false;
        return std::make_unique<TForm1>(options, presenter_);
    }

    RecordingPresenter presenter_;
};

// The lines of a log panel, of the window's own (Memo1) or of another.
QStringList LogPanelLines(const QPlainTextEdit& panel);
QStringList LogPanelLines(const TForm1& form);
// An SQLite database file with one table, as a company database the service can select.
void CreateSqliteDatabase(const QString& path);

}  // namespace qz::test
