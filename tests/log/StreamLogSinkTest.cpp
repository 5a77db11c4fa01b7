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

// Flushing first puts buffered output into the file, and C requires a flush or a reposition
// between writing and reading the same stream. The text "a\nb\n" splits into "a", "b" and an empty
// piece, which takeLast removes, so a cut-off last line shows up as a failure here.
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

// Lines of different threads may mix in any order, so only the order within one thread is checked.
// Eight threads with 2000 lines each must give exactly 16000 lines.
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
    // Holds the next number expected from each thread. A thread seen for the first time starts at
    // 0, so a lost, repeated or swapped line breaks the count.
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

// The "\r" and the "\n" each become one space, hence two spaces before "<html>". An empty line is
// kept as a line of its own.
TEST(StreamLogSink, ALineBreakInsideALineDoesNotSplitIt) {
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    {
        StreamLogSink log(stream);
        log.AppendLogLine(QStringLiteral("Ip:85.1.2.3\r\n<html>"));
        log.AppendLogLine(QString());
        // The sink is still alive when the file is read, so its queue has to be written out first.
        log.flush();
        EXPECT_EQ(WrittenLines(stream), (QStringList{QStringLiteral("Ip:85.1.2.3  <html>"), {}}));
    }
    std::fclose(stream);
}

}  // namespace
}  // namespace qz
