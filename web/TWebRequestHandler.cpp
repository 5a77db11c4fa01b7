#include "web/TWebRequestHandler.h"

#include "base/Exception.h"
#include "http/TWebRequest.h"
#include "http/TWebResponse.h"
#include "web/Pages.h"

namespace qz {

namespace {

// Inside a catch block: the reply becomes the internal error page of the exception being handled.
void SetInternalErrorPage(const TWebRequest& request, TWebResponse& response) {
    response.setStatusCode(500);
    response.setContentType(std::string());
    response.setContent(InternalErrorPage(CurrentExceptionMessage(), request.PathInfo()));
}

}  // namespace

// One place in the pool, from the moment it is counted until the reply has been sent. Ending it is
// the only way an instance goes back, also when making the instance failed.
class TWebRequestHandler::ModuleLease final : public ReplyLease {
  public:
    explicit ModuleLease(TWebRequestHandler& pool) : pool_(pool) {}
    ~ModuleLease() override {
        if (counted) {
            pool_.giveBack(std::move(module), generation);
        }
    }

    bool counted = false;  // set together with the count, under the pool's lock
    std::unique_ptr<WebModule> module;
    unsigned generation = 0;

  private:
    TWebRequestHandler& pool_;
};

TWebRequestHandler* WebRequestHandler() {
    static TWebRequestHandler handler;
    return &handler;
}

void TWebRequestHandler::setWebModuleClass(ModuleClass moduleClass) {
    std::vector<std::unique_ptr<WebModule>> dropped;
    {
        std::lock_guard lock(mutex_);
        moduleClass_ = std::move(moduleClass);
        dropped.swap(idle_);
        ++generation_;
    }
}

std::unique_ptr<TWebRequestHandler::ModuleLease> TWebRequestHandler::take() {
    // Made before anything is counted, so that every count has a lease that undoes it.
    auto lease = std::make_unique<ModuleLease>(*this);
    ModuleClass create;
    {
        std::lock_guard lock(mutex_);
        if (inUse_ >= MaxConnections) {
            throw Exception(kWebBrokerError, QString::fromLatin1(kPoolLimitMessage));
        }
        if (!moduleClass_) {
            throw Exception(kWebBrokerError, QStringLiteral("No web module class is registered"));
        }
        ++inUse_;
        lease->counted = true;
        lease->generation = generation_;
        if (!idle_.empty()) {
            lease->module = std::move(idle_.back());
            idle_.pop_back();
            return lease;
        }
        create = moduleClass_;
    }
    // Building an action table is not pool work: done outside the lock. When it fails, the
    // lease gives the place back.
    lease->module = create();
    return lease;
}

void TWebRequestHandler::giveBack(std::unique_ptr<WebModule> module, unsigned generation) {
    std::lock_guard lock(mutex_);
    --inUse_;
    if (module && generation == generation_) {
        idle_.push_back(std::move(module));
    }  // else an instance of a replaced class is dropped, after the lock is released
}

ReplyLeasePtr TWebRequestHandler::HandleRequest(ServiceContext& context, const TWebRequest& request,
                                                TWebResponse& response) {
    std::unique_ptr<ModuleLease> lease;
    try {
        lease = take();
    } catch (const Exception& error) {
        response.setStatusCode(500);
        response.setRawContent(error.message().toLatin1().toStdString(),
                               "text/html; charset=ISO-8859-1");
        return nullptr;
    } catch (...) {
        // No instance could be made (out of memory): the request still gets the error page.
        SetInternalErrorPage(request, response);
        return nullptr;
    }

    try {
        lease->module->dispatch(context, request, response);
    } catch (...) {
        SetInternalErrorPage(request, response);
    }
    return lease;
}

}  // namespace qz
