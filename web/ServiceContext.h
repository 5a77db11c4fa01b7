#pragma once

#include <QString>

namespace qz {
class LogSink;
namespace db {
struct Database;
}

// What the web module's handlers may touch besides the request and the reply: the log, the MD5
// option and the shared database. The server control provides it.
class ServiceContext {
  public:
    virtual ~ServiceContext() = default;
    virtual LogSink& log() = 0;
    // Read from request threads: the option's state at this moment.
    virtual bool md5Option() const = 0;
    virtual db::Database& database() = 0;
};

}  // namespace qz
