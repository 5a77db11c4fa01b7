#include "web/WebModule.h"

#include "web/TWebRequest.h"

namespace qz {

namespace {

QStringView withoutLoneSlash(const QString& path) {
    return path == u"/" ? QStringView() : QStringView(path);
}

bool samePath(QStringView a, QStringView b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x >= u'A' && x <= u'Z') {
            x = static_cast<char16_t>(x - u'A' + u'a');
        }
        if (y >= u'A' && y <= u'Z') {
            y = static_cast<char16_t>(y - u'A' + u'a');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

}  // namespace

const WebModule::Action* WebModule::actionFor(const QString& pathInfo) const {
    const QStringView wanted = withoutLoneSlash(pathInfo);
    const Action* fallback = nullptr;
    for (const Action& action : actions_) {
        if (samePath(withoutLoneSlash(action.path), wanted)) {
            return &action;
        }
        if (action.isDefault && !fallback) {
            fallback = &action;
        }
    }
    return fallback;
}

void WebModule::dispatch(ServiceContext& context, const TWebRequest& request,
                         TWebResponse& response) {
    const Action* action = actionFor(request.PathInfo());
    if (!action) {
        return;
    }
    bool handled = true;
    action->handler(context, request, response, handled);
}

}  // namespace qz
