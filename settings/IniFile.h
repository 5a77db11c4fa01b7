#pragma once

#include "base/Exception.h"
#include "settings/TextCodec.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace qz {

// An INI file edited line by line, so that a file the ERP's programs share comes through a write
// with only the written values changed: comments, blank lines, unknown lines, other sections and
// keys, their order, spelling, encoding and line ends stay as they were.
//
// Reading follows the Windows profile functions those programs use: section and key names match
// without regard to ASCII letter case, blanks around key and value are dropped, a pair of double
// quotes enclosing the whole value is removed, and a value is cut to 2047 characters.
class IniFile {
  public:
    static constexpr qsizetype kMaxValueLength = 2047;

    // An empty document: what a file that does not exist yet holds.
    IniFile() = default;

    static IniFile fromBytes(const QByteArray& bytes);
    // A missing file gives an empty document; a file that exists but cannot be read, nothing.
    static std::optional<IniFile> load(const QString& path);

    TextEncoding encoding() const noexcept { return encoding_; }

    // The value of the key's line, or nothing when the key or its section is missing.
    std::optional<QString> value(QStringView section, QStringView key) const;
    QString readString(QStringView section, QStringView key, const QString& fallback) const;
    int readInteger(QStringView section, QStringView key, int fallback) const;
    bool readBool(QStringView section, QStringView key, bool fallback) const;

    // Replaces the value in place, or adds the key after the last non-blank line of its section, or
    // adds the section with the key at the end. A line break in the value becomes one space, so a
    // value never splits a line of the file.
    void writeString(QStringView section, QStringView key, QStringView value);
    void writeInteger(QStringView section, QStringView key, int value);
    void writeBool(QStringView section, QStringView key, bool value);

    QByteArray toBytes() const;

    // Writes through a temporary file in the same folder that replaces the old one only when it
    // is complete. The file keeps its mode, owner and group: when only the file and not its
    // folder is writable, or the account may not give the replacement the old owner and group,
    // the file is written where it is instead. A hard link to the old file keeps the old content.
    // Fails with EIniFileException "Unable to write to <shownName>".
    void save(const QString& path, const QString& shownName) const;

  private:
    struct Line {
        QString text;    // decoded, without its line end
        QByteArray raw;  // the bytes read, written back as they were while the line is unchanged
        QByteArray lineEnd;  // "\r\n", "\n", "\r", or empty on a last line without one
        bool changed = false;
    };

    qsizetype findKey(QStringView section, QStringView key) const;
    qsizetype findSection(QStringView section) const;
    void insertLine(qsizetype at, QString text);
    QByteArray newLineEnd() const;

    QList<Line> lines_;
    TextEncoding encoding_ = TextEncoding::Windows1254;
};

// The failure of writing the settings file, naming it as the operator knows it.
Exception IniWriteError(const QString& shownName);

}  // namespace qz
