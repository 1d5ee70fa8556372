#pragma once
// Opening the files users name (sounds, playlists) so that nothing can hang: a named
// pipe or a device behind a sound name is refused at once instead of waiting for a
// writer or reading for ever. Any thread.

#include "Result.h"

#include <string>

namespace hwsound::detail {

// Opens `path` for reading without blocking and keeps the descriptor only when it is
// a non-empty regular file. Returns the descriptor (blocking reads from then on), or
// -1 with `result` set (ERR_FILE_NOTFOUND or ERR_FILE_BAD) and, when `why` is not
// null, the reason in words.
int OpenRegularFile(const std::string& path, Result* result, std::string* why);

} // namespace hwsound::detail
