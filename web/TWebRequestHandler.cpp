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

std::unique_ptr<WebModule> TWebRequestHandler::take(unsigned& generation) {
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
        generation = generation_;
        if (!idle_.empty()) {
            std::unique_ptr<WebModule> module = std::move(idle_.back());
            idle_.pop_back();
            return module;
        }
        create = moduleClass_;
    }
    // Building an action table is not pool work: done outside the lock.
    try {
        return create();
    } catch (...) {
        std::lock_guard lock(mutex_);
        --inUse_;
        throw;
    }
}

void TWebRequestHandler::HandleRequest(ServiceContext& context, const TWebRequest& request,
                                       TWebResponse& response) {
    std::unique_ptr<WebModule> module;
    unsigned generation = 0;
    try {
        module = take(generation);
    } catch (const Exception& error) {
        response.setStatusCode(500);
        response.setRawContent(error.message().toLatin1().toStdString(),
                               "text/html; charset=ISO-8859-1");
        return;
    } catch (...) {
        // No instance could be made (out of memory): the request still gets the error page.
        SetInternalErrorPage(request, response);
        return;
    }

    try {
        module->dispatch(context, request, response);
    } catch (...) {
        SetInternalErrorPage(request, response);
    }

    std::lock_guard lock(mutex_);
    --inUse_;
    if (generation == generation_) {
        idle_.push_back(std::move(module));
    }  // else an instance of a replaced class is dropped, after the lock is released
}

}  // namespace qz
