#pragma once

#include "http/ReplyLease.h"
#include "web/WebModule.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace qz {

class ServiceContext;
class TWebRequest;
class TWebResponse;

// The process-wide web request handler: a pool of web module instances, at most MaxConnections
// in use, idle ones kept for reuse. Each request runs on one instance; a handler's failure becomes
// the internal error page.
class TWebRequestHandler {
  public:
    using ModuleClass = std::function<std::unique_ptr<WebModule>()>;

    static constexpr int MaxConnections = 32;

    // The class of module to create. Instances of an earlier class that are idle are dropped.
    void setWebModuleClass(ModuleClass moduleClass);

    // Takes an instance and dispatches. The instance stays in use until the returned lease ends,
    // which the transport does once the reply has been sent; empty when no instance was taken
    // (the pool-limit reply). Never throws: failures become replies.
    [[nodiscard]] ReplyLeasePtr HandleRequest(ServiceContext& context, const TWebRequest& request,
                                              TWebResponse& response);

  private:
    class ModuleLease;

    // An instance counted in use, with the generation that tells later whether its class is
    // still current.
    std::unique_ptr<ModuleLease> take();
    void giveBack(std::unique_ptr<WebModule> module, unsigned generation);

    mutable std::mutex mutex_;
    ModuleClass moduleClass_;
    std::vector<std::unique_ptr<WebModule>> idle_;
    int inUse_ = 0;
    unsigned generation_ = 0;
};

// The process-wide handler.
TWebRequestHandler* WebRequestHandler();

}  // namespace qz
