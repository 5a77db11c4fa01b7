#pragma once

#include "ListingFixture.h"

#include "app/core/ServerControl.h"
#include "settings/StoredLiveSettings.h"
#include "support/RawHttpClient.h"
#include "support/RecordingLog.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qz::test {

// One row object of a listing as the client must see it: the pairs' names and their JSON-escaped
// value texts, in order.
using Pairs = std::vector<std::pair<const char*, std::string>>;

// {"<table>":[{...},{...}]}, written out independently of the service's own writer.
std::string Document(const char* table, const std::vector<Pairs>& rows);

// Two replies of the shared tables, with `separator` as the decimal separator: /stok?ara=Defter
// and /cari?ara=G%C4%B1da (Gıda).
std::string DefterStockDocument(const std::string& separator = ",");
std::string GidaCustomerDocument(const std::string& separator = ",");

// A 200 reply whose body is exactly `body`, sent as UTF-8 HTML with its length.
::testing::AssertionResult IsReply(const RawReply& reply, const std::string& body);
// The internal error page for `message` and `path`, status 500.
::testing::AssertionResult IsErrorPage(const RawReply& reply, const QString& message,
                                       const QString& path);
// The message that an internal error page carries, unescaped; empty when the reply is none.
std::string ErrorPageMessage(const RawReply& reply);

// A case written once and run against every peer through the real endpoint: the whole service
// (ServerControl with live settings) on a free port, started on the peer's company database.
class ListingTest : public ::testing::TestWithParam<Peer> {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Points the live settings at `company` and starts the service; the start lines are dropped
    // from the log.
    void startOn(const char* company);
    // GET `target` with the given extra header lines (each ending in CR LF).
    RawReply get(const std::string& target, const std::string& headers = std::string());

    QTemporaryDir dir_;
    StoredLiveSettings settings_;
    RecordingLog log_;
    std::uint16_t port_ = 0;
    std::unique_ptr<ServerControl> control_;
};

}  // namespace qz::test
