/*
 * Keeps an error's text in two encodings, sorts the exception being handled by rethrowing it, and
 * fills message templates in one pass.
 */
#include "base/Exception.h"

#include <new>

namespace qz {

// message_ is declared before utf8_, so the conversion reads the stored text, not the moved-from
// parameter.
Exception::Exception(std::string className, QString message)
    : className_(std::move(className)),
      message_(std::move(message)),
      utf8_(message_.toStdString()) {}

AbortException::AbortException() : Exception("EAbort", QStringLiteral("Operation aborted")) {}

QString CurrentExceptionMessage() {
    try {
        // With no exception being handled, this rethrow ends the process through std::terminate.
        throw;
    } catch (const Exception& error) {
        return error.message();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Out of memory");
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

std::string CurrentExceptionClassName() {
    try {
        throw;
    } catch (const Exception& error) {
        return error.className();
    } catch (const std::bad_alloc&) {
        return "EOutOfMemory";
    } catch (...) {
        return "Exception";
    }
}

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
            // Inserted text is not scanned again. Once the arguments run out, a placeholder stays
            // as written: "%s-%s" with only "a" gives "a-%s".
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
