// The write-aside unit's failures as the engine's own: the engine's callers
// catch DbError, whose message the unit has already worded for the user.
// Engine-internal.
#pragma once

#include <utility>

#include "dbase/dbase.hpp"
#include "platform/files.hpp"

namespace tarvel::dbase::detail {

// Runs `call` (a write or sync of platform/aside.hpp); a files::FileError
// leaves it as a DbError with the same message.
template <class Call>
void asDbError(Call&& call) {
  try {
    std::forward<Call>(call)();
  } catch (const files::FileError& e) {
    throw DbError(e.what());
  }
}

}  // namespace tarvel::dbase::detail
