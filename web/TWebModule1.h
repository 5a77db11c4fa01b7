/*
 * Declares the concrete module: its constructor registers the handlers below, and the base class
 * picks one by path for each request.
 */
#pragma once

#include "web/WebModule.h"

#include <memory>

namespace qz {

// The service's web module: the info page, the sum and the three listings.
class TWebModule1 : public WebModule {
  public:
    TWebModule1();

    // Fits the ModuleClass signature of the request handler's pool, which calls such a function
    // when no idle instance is left.
    static std::unique_ptr<WebModule> create() { return std::make_unique<TWebModule1>(); }

    // The handlers are static, so the table can store them without binding an instance, and all
    // they work on arrives as arguments.
    static void WebModule1DefaultHandlerAction(ServiceContext& context, const TWebRequest& request,
                                               TWebResponse& response, bool& handled);
    static void WebModule1toplaActAction(ServiceContext& context, const TWebRequest& request,
                                         TWebResponse& response, bool& handled);
    static void WebModule1QueryAction(ServiceContext& context, const TWebRequest& request,
                                      TWebResponse& response, bool& handled);
    static void WebModule1CariAction(ServiceContext& context, const TWebRequest& request,
                                     TWebResponse& response, bool& handled);
    static void WebModule1UserAction(ServiceContext& context, const TWebRequest& request,
                                     TWebResponse& response, bool& handled);
};

}  // namespace qz
