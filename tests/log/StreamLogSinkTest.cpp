// The headless log: whole lines in call order, whatever number of threads write at once.

#include "log/StreamLogSink.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <thread>
#include <vector>

namespace qz {
namespace {

QStringList WrittenLines(std::FILE* stream) {
    std::fflush(stream);
    std::rewind(stream);
    QByteArray bytes;
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
        bytes.append(buffer, static_cast<qsizetype>(got));
    }
    QStringList lines = QString::fromUtf8(bytes).split(u'\n');
    EXPECT_EQ(lines.takeLast(), QString()) << "the last line ends with a line break";
    return lines;
}

TEST(StreamLogSink, ThreadsGetWholeLinesInTheirOwnOrder) {
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    constexpr int kThreads = 8;
    constexpr int kLines = 2000;
    {
        StreamLogSink log(stream);
        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; ++t) {
            writers.emplace_back([&log, t] {
                for (int i = 0; i < kLines; ++i) {
                    log.AppendLogLine(QStringLiteral("?stok:ara=şube %1 %2").arg(t).arg(i));
                }
            });
        }
        for (std::thread& writer : writers) {
            writer.join();
        }
    }  // the sink writes what is queued before it goes

    const QStringList lines = WrittenLines(stream);
    ASSERT_EQ(lines.size(), kThreads * kLines);
    std::map<int, int> next;
    for (const QString& line : lines) {
        const QStringList parts = line.split(u' ');
        ASSERT_EQ(parts.size(), 3) << line.toStdString();
        ASSERT_EQ(parts[0], u"?stok:ara=şube") << line.toStdString();
        const int thread = parts[1].toInt();
        EXPECT_EQ(parts[2].toInt(), next[thread]++) << "thread " << thread;
    }
    std::fclose(stream);
}

TEST(StreamLogSink, ControlCharactersAreWrittenAsVisibleEscapes) {
    using namespace Qt::StringLiterals;
    const struct {
        QString line;
        QString written;
    } cases[] = {
        // A line break never splits a line, nor forges one.
        {u"Ip:85.1.2.3\r\n<html>"_s, u"Ip:85.1.2.3\\x0D\\x0A<html>"_s},
        {u"?stok:ara=a\nWeb Servis Durdu."_s, u"?stok:ara=a\\x0AWeb Servis Durdu."_s},
        // Terminal controls: colours, clearing the screen, moving back.
        {u"?stok:ara=\x1B[31mRED\x1B[2J\b"_s, u"?stok:ara=\\x1B[31mRED\\x1B[2J\\x08"_s},
        {QString::fromUtf8("\0\x01\x1F\x7F", 4), u"\\x00\\x01\\x1F\\x7F"_s},
        // C1 controls and the Unicode line and paragraph separators.
        {u"a\u0085b\u009Bc\u0080"_s, u"a\\x85b\\x9Bc\\x80"_s},
        {u"x\u2028y\u2029z"_s, u"x\\u2028y\\u2029z"_s},
        // Everything else as it is: tab, Turkish letters, their neighbours, backslashes.
        {u"çerez=\tşube \u00A0\u00A1 \u2027\u202A C:\\yol"_s,
         u"çerez=\tşube \u00A0\u00A1 \u2027\u202A C:\\yol"_s},
        {QString(), QString()},
    };
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    QStringList expected;
    {
        StreamLogSink log(stream);
        for (const auto& c : cases) {
            log.AppendLogLine(c.line);
            expected.append(c.written);
        }
        log.flush();
        EXPECT_EQ(WrittenLines(stream), expected);
    }
    std::fclose(stream);
}

}  // namespace
}  // namespace qz
