#pragma once

#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace qz {

class ServiceContext;
class TWebRequest;
class TWebResponse;

// A web module: an action table whose handlers answer by assigning the reply's content. An
// instance holds no request data; what a handler touches besides the request and the reply comes
// through the service context.
class WebModule {
  public:
    // Sender, Request, Response, Handled (arrives true, no handler changes it).
    using THTTPMethodEvent =
        std::function<void(ServiceContext&, const TWebRequest&, TWebResponse&, bool& handled)>;

    struct Action {
        QString name;
        QString path;
        bool isDefault = false;
        THTTPMethodEvent handler;
    };

    virtual ~WebModule() = default;

    const std::vector<Action>& actions() const { return actions_; }

    // Picks the action by the request's path and runs it. Errors pass to the caller.
    void dispatch(ServiceContext& context, const TWebRequest& request, TWebResponse& response);

    // The action that answers `pathInfo`: the first whose path equals it (ASCII letters without
    // regard to case, "/" standing for the empty path), else the default action.
    const Action* actionFor(const QString& pathInfo) const;

  protected:
    void addAction(Action action) { actions_.push_back(std::move(action)); }

  private:
    std::vector<Action> actions_;
};

}  // namespace qz
