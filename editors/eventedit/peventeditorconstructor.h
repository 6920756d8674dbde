// The event editor through the editor-constructor registry: the start-up
// hook "PEventEditor" registers a constructor for track events; opening
// looks for an open event editor window that edits one of the tracks first.
#pragma once

#include <vector>

class MEditContext;
class MRoot;

/** Registers the event editor's constructor (the start-up hook's work). */
void registerEventEditorConstructor ();
/** Opens the event editor on the contexts (tracks; the first current)
 * through the registry: an open event editor editing one of their tracks
 * takes the others and comes to the front, else a new window opens (also
 * when no constructor is registered). False without a root or a context. */
bool openEventEditor (MRoot* root, const std::vector<MEditContext*>& contexts);
