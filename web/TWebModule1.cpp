/*
 * Fills the action table that dispatch searches and defines the handlers for the info page and the
 * sum. Both only set the reply content and leave the service context unused.
 */
#include "web/TWebModule1.h"

#include "base/Exception.h"
#include "http/TWebRequest.h"
#include "http/TWebResponse.h"
#include "web/Pages.h"
#include "web/ToplaSum.h"

namespace qz {

TWebModule1::TWebModule1() {
    // The one default action: besides / and the empty path, it answers every path that matches no
    // other entry.
    addAction({QStringLiteral("DefaultHandler"), QStringLiteral("/"), true,
               &TWebModule1::WebModule1DefaultHandlerAction});
    addAction({QStringLiteral("toplaAct"), QStringLiteral("/topla"), false,
               &TWebModule1::WebModule1toplaActAction});
    addAction({QStringLiteral("Stok"), QStringLiteral("/stok"), false,
               &TWebModule1::WebModule1QueryAction});
    addAction({QStringLiteral("Cari"), QStringLiteral("/cari"), false,
               &TWebModule1::WebModule1CariAction});
    addAction({QStringLiteral("User"), QStringLiteral("/user"), false,
               &TWebModule1::WebModule1UserAction});
}

void TWebModule1::WebModule1DefaultHandlerAction(ServiceContext&, const TWebRequest&,
                                                 TWebResponse& response, bool&) {
    response.setContent(InfoPage());
}

// The sum only: it touches no database, so it is answered even while the database is down.
void TWebModule1::WebModule1toplaActAction(ServiceContext&, const TWebRequest& request,
                                           TWebResponse& response, bool&) {
    // A field count other than two yields kParameterError as ordinary content, while an unreadable
    // operand throws and ends up as the internal error page.
    response.setContent(ToplaReply(request.QueryFields()));
}

}  // namespace qz
