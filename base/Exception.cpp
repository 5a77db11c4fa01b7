#include "base/Exception.h"

namespace qz {

Exception::Exception(std::string className, QString message)
    : className_(std::move(className)),
      message_(std::move(message)),
      utf8_(message_.toStdString()) {}

AbortException::AbortException() : Exception("EAbort", QStringLiteral("Operation aborted")) {}

QString FormatMessage(const QString& pattern, std::initializer_list<QString> args) {
    QString out;
    out.reserve(pattern.size() + 16);
    auto next = args.begin();
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'%' && i + 1 < pattern.size()) {
            const QChar d = pattern[i + 1];
            if (d == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            if ((d == u's' || d == u'd') && next != args.end()) {
                out += *next++;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

}  // namespace qz
