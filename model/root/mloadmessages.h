// The messages a project load leaves for the user (features the file uses
// that this program lacks): each key once per run, shown by the
// application when it sees fit. Main thread.
#pragma once

#include "core/ftypes.h"

#include <string>
#include <vector>

namespace MLoadMessages {
/** Queues the text unless its key was queued before in this run; true when queued now. */
bool add (const char8* key, const char16* text);
/** The queued texts, in order; taking them empties the queue (keys stay spent). */
std::vector<std::u16string> take ();
/** Forgets texts and keys (tests). */
void reset ();
} // namespace MLoadMessages
