// The stub's registered message table.
#pragma once

namespace qvwin {

/** "new object me" and one line per declared global handler, each ending in a line feed. */
extern const char* const kMessageTable;

} // namespace qvwin
