/*
 * Builds the HTML pages the server answers with: a fixed information page, and an error page whose
 * message and path go through HtmlEscaped before they are placed in the markup.
 */
#include "web/Pages.h"

namespace qz {

const std::string& InfoPage() {
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid; the language runs this initialization once even when threads arrive together.
    static const std::string page =
        std::string(
            "<html><head><title>Velkor Web Server</title></head><body>VelkorSQL "
            "v.1.2.2021 - Web Server Application</body>"
            "<p>http://localhost:port/user?ara=???? </p>"
            "<p>http://localhost:port/cari?ara=???? </p>"
            "<p>http://localhost:port/stok?ara=???? </p><p>") +
        QZ_VENDOR_NAME + " | " + QZ_VENDOR_ADDRESS + "  </p></html>";
    return page;
}

QString HtmlEscaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    // A single pass over the input, so the ampersands of the entities written here are not escaped
    // again.
    for (const QChar c : text) {
        switch (c.unicode()) {
            case u'&':
                out += QStringLiteral("&amp;");
                break;
            case u'<':
                out += QStringLiteral("&lt;");
                break;
            case u'>':
                out += QStringLiteral("&gt;");
                break;
            case u'"':
                out += QStringLiteral("&quot;");
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string InternalErrorPage(const QString& message, const QString& pathInfo) {
    const QString page = QStringLiteral("<html><body><h1>Internal Application Error</h1>\r\n<p>") +
                         HtmlEscaped(message) + QStringLiteral("\r\n<p><hr width=\"100%\"><i>") +
                         HtmlEscaped(pathInfo) + QStringLiteral("</i></body></html>");
    // toStdString yields UTF-8.
    return page.toStdString();
}

}  // namespace qz
