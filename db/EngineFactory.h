#pragma once

#include "db/Connection.h"
#include "db/Engine.h"

#include <memory>

namespace qz::db {

// Connects the engine that the server setting names (see ParseServerSetting).
std::unique_ptr<Engine> OpenEngine(const ConnectionSettings& settings, const Timeouts& timeouts);

}  // namespace qz::db
