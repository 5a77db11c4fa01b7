/*
 * Selects an action by path and runs its handler; without a match or a default action, the
 * response stays as it was passed in.
 */
#include "web/WebModule.h"

#include "base/AsciiCase.h"
#include "http/TWebRequest.h"

namespace qz {

namespace {

// Applied to both sides of the comparison, so an entry for / also answers an empty path. The view
// refers into path, which must outlive it.
QStringView WithoutLoneSlash(const QString& path) {
    return path == u"/" ? QStringView() : QStringView(path);
}

bool SamePath(QStringView a, QStringView b) {
    return EqualsAsciiNoCase(a, b);
}

}  // namespace

const WebModule::Action* WebModule::actionFor(const QString& pathInfo) const {
    const QStringView wanted = WithoutLoneSlash(pathInfo);
    const Action* fallback = nullptr;
    for (const Action& action : actions_) {
        if (SamePath(WithoutLoneSlash(action.path), wanted)) {
            return &action;
        }
        // Only remembered, because a later entry may still match exactly.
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
