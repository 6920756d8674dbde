// The audio edit operations' two settings as the rest of the program sees
// them: the new-version mode (what an edit does with an event whose clip
// other events share: 0 ask, 1 assume new versions, 2 assume skipping) and
// the local-preview flag ("Playback Toggle triggers Local Preview", shown and
// stored only). The start-up hook "MAudioEditMethods" (priority 50) makes the
// mode's value and, with a preference manager, registers both preferences,
// which read the stored settings ("Audio" / "New Version Mode", "Transport" /
// "Local Preview Start/Stop"); the shut-down hook of the same name gives the
// value up, after which the accessors behave as without one.
//
// Threads: main thread only.
#pragma once

#include "core/ftypes.h"

#include <atomic>

class UStringListValue;

namespace MAudioEditMethods {

/** The mode's current integer; 0 without the value. */
int32 getNewVersionMode ();
/** A plain set of the mode (its dependents hear of it); nothing without the value. */
void setNewVersionMode (int32 mode);
bool isLocalPreviewStartStop ();
/** The mode's value (borrowed); null before the start-up hook and after
 * the shut-down hook. */
UStringListValue* getNewVersionModeValue ();
/** What the start-up hook does: the value (made once) and, when a
 * preference manager is installed, the two preferences. */
bool startUp ();
/** What the shut-down hook does: the process's reference to the value goes. */
bool shutDown ();
/** The flag the local-preview preference mirrors. */
std::atomic<bool>& localPreviewFlag ();

} // namespace MAudioEditMethods
