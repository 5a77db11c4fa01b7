#include "settings/IniFile.h"

#include "base/AsciiCase.h"
#include "base/Blanks.h"
#include "base/Platform.h"
#include "base/StrToInt.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <charconv>

namespace qz {

namespace {

bool IsBlankLine(QStringView line) {
    return TrimBlanks(line).isEmpty();
}

// The profile functions compare names without regard to case, but only for ASCII letters: a
// Turkish dotted or dotless i never equals a Latin one.
bool SameName(QStringView a, QStringView b) {
    return EqualsAsciiNoCase(a, b);
}

// "[name]", blanks allowed around the brackets and the name; without a closing bracket the rest of
// the line is the name.
std::optional<QStringView> SectionName(QStringView line) {
    const QStringView t = TrimBlanks(line);
    if (!t.startsWith(u'[')) {
        return std::nullopt;
    }
    QStringView name = t.sliced(1);
    const qsizetype close = name.lastIndexOf(u']');
    if (close >= 0) {
        name = name.first(close);
    }
    return TrimBlanks(name);
}

struct KeyLine {
    QStringView key;
    qsizetype valueStart = 0;  // index in the line just after the "="
};

std::optional<KeyLine> ParseKeyLine(QStringView line) {
    const QStringView t = TrimBlanks(line);
    if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'[')) {
        return std::nullopt;
    }
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0) {
        return std::nullopt;
    }
    const QStringView key = TrimBlanks(line.first(eq));
    if (key.isEmpty()) {
        return std::nullopt;
    }
    return KeyLine{key, eq + 1};
}

QString ValueOf(QStringView line, const KeyLine& k) {
    QStringView v = TrimBlanks(line.sliced(k.valueStart));
    if (v.size() >= 2 && v.front() == u'"' && v.back() == u'"') {
        v = v.sliced(1, v.size() - 2);
    }
    if (v.size() > IniFile::kMaxValueLength) {
        qsizetype keep = IniFile::kMaxValueLength;
        if (v[keep - 1].isHighSurrogate()) {
            --keep;  // never half a character
        }
        v = v.first(keep);
    }
    return v.toString();
}

QString OneLine(QStringView value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < value.size() && value[i + 1] == u'\n') {
                ++i;
            }
            out += u' ';
        } else {
            out += c;
        }
    }
    return out;
}

void WriteInPlace(const QString& path, const QByteArray& bytes, const QString& shownName) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        throw IniWriteError(shownName);
    }
}

}  // namespace

Exception IniWriteError(const QString& shownName) {
    return Exception(kIniFileError,
                     FormatMessage(QStringLiteral("Unable to write to %s"), {shownName}));
}

IniFile IniFile::fromBytes(const QByteArray& bytes) {
    IniFile ini;
    ini.encoding_ = DetectTextEncoding(bytes);
    QByteArrayView body(bytes);
    if (ini.encoding_ == TextEncoding::Utf8WithBom) {
        body = body.sliced(sizeof(kUtf8Bom) - 1);
    }
    // CR and LF never occur inside a multi-byte UTF-8 sequence, so the bytes split safely before
    // they are decoded.
    qsizetype start = 0;
    const qsizetype n = body.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && body[end] != '\r' && body[end] != '\n') {
            ++end;
        }
        qsizetype next = end;
        if (next < n && body[next] == '\r') {
            ++next;
        }
        if (next < n && body[next] == '\n') {
            ++next;
        }
        Line line;
        line.raw = body.sliced(start, end - start).toByteArray();
        line.text = DecodeText(line.raw, ini.encoding_);
        line.lineEnd = body.sliced(end, next - end).toByteArray();
        ini.lines_.push_back(std::move(line));
        start = next;
    }
    return ini;
}

std::optional<IniFile> IniFile::load(const QString& path) {
    if (!QFileInfo::exists(path)) {
        return IniFile{};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return fromBytes(bytes);
}

qsizetype IniFile::findSection(QStringView section) const {
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        const auto name = SectionName(lines_[i].text);
        if (name && SameName(*name, section)) {
            return i;
        }
    }
    return -1;
}

qsizetype IniFile::findKey(QStringView section, QStringView key) const {
    // A section that appears twice is searched in both places, the first line of the key wins.
    bool inSection = false;
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        const QString& text = lines_[i].text;
        if (const auto name = SectionName(text)) {
            inSection = SameName(*name, section);
            continue;
        }
        if (!inSection) {
            continue;
        }
        const auto k = ParseKeyLine(text);
        if (k && SameName(k->key, key)) {
            return i;
        }
    }
    return -1;
}

std::optional<QString> IniFile::value(QStringView section, QStringView key) const {
    const qsizetype i = findKey(section, key);
    if (i < 0) {
        return std::nullopt;
    }
    const QString& text = lines_[i].text;
    return ValueOf(text, *ParseKeyLine(text));
}

QString IniFile::readString(QStringView section, QStringView key, const QString& fallback) const {
    return value(section, key).value_or(fallback);
}

int IniFile::readInteger(QStringView section, QStringView key, int fallback) const {
    const auto text = value(section, key);
    if (!text) {
        return fallback;
    }
    return TryStrToInt(*text, IntegerSyntax::SettingsFile).value_or(fallback);
}

bool IniFile::readBool(QStringView section, QStringView key, bool fallback) const {
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

QByteArray IniFile::newLineEnd() const {
    for (const Line& line : lines_) {
        if (!line.lineEnd.isEmpty()) {
            return line.lineEnd;
        }
    }
    return QByteArrayLiteral("\r\n");  // what the ERP's Windows programs write
}

void IniFile::insertLine(qsizetype at, QString text) {
    const QByteArray lineEnd = newLineEnd();
    if (at > 0 && lines_[at - 1].lineEnd.isEmpty()) {
        lines_[at - 1].lineEnd = lineEnd;
    }
    Line line;
    line.text = std::move(text);
    line.lineEnd = lineEnd;
    line.changed = true;
    lines_.insert(at, std::move(line));
}

void IniFile::writeString(QStringView section, QStringView key, QStringView value) {
    const QString written = OneLine(value);
    const qsizetype found = findKey(section, key);
    if (found >= 0) {
        Line& line = lines_[found];
        // The key as spelt in the file, and the blanks after "=", stay.
        qsizetype keep = ParseKeyLine(line.text)->valueStart;
        while (keep < line.text.size() && IsBlank(line.text[keep].unicode())) {
            ++keep;
        }
        QString text = line.text.first(keep) + written;
        if (text != line.text) {
            line.text = std::move(text);
            line.changed = true;
        }
        return;
    }
    QString keyLine = key.toString() + u'=' + written;
    const qsizetype header = findSection(section);
    if (header >= 0) {
        qsizetype last = header;
        for (qsizetype i = header + 1; i < lines_.size(); ++i) {
            if (SectionName(lines_[i].text)) {
                break;
            }
            if (!IsBlankLine(lines_[i].text)) {
                last = i;
            }
        }
        insertLine(last + 1, std::move(keyLine));
        return;
    }
    const auto end = lines_.size();
    if (end > 0 && !IsBlankLine(lines_.back().text)) {
        insertLine(end, QString());  // a blank line between sections, as the profile functions do
    }
    insertLine(lines_.size(), u'[' + section.toString() + u']');
    insertLine(lines_.size(), std::move(keyLine));
}

void IniFile::writeInteger(QStringView section, QStringView key, int value) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    writeString(section, key, QString::fromLatin1(buffer, result.ptr - buffer));
}

void IniFile::writeBool(QStringView section, QStringView key, bool value) {
    writeString(section, key, value ? u"1" : u"0");
}

QByteArray IniFile::toBytes() const {
    QByteArray bytes;
    if (encoding_ == TextEncoding::Utf8WithBom) {
        bytes += kUtf8Bom;
    }
    for (const Line& line : lines_) {
        bytes += line.changed ? EncodeText(line.text, encoding_) : line.raw;
        bytes += line.lineEnd;
    }
    return bytes;
}

void IniFile::save(const QString& path, const QString& shownName) const {
    const QByteArray bytes = toBytes();
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly)) {
        throw IniWriteError(shownName);
    }
    // The replacement takes the old file's mode (QSaveFile sees to that), owner and group. When
    // this account may not give it the owner or group, the file is written where it is instead,
    // as when only the file and not its folder is writable: it then keeps all three, and a file
    // the account may not write stays unwritten.
    if (!platform::CopyOwnerAndGroup(QFile::encodeName(path).constData(), file.handle())) {
        file.cancelWriting();
        WriteInPlace(path, bytes, shownName);
        return;
    }
    // QSaveFile::commit() alone does not notice a buffered write that the disk cut short: the
    // flush has to be checked first, or a full disk leaves a truncated file behind.
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit()) {
        throw IniWriteError(shownName);
    }
}

}  // namespace qz
