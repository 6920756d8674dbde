// The notepad of a project object (the root or a track): a text buffer kept
// as the object's attribute "Note", stored with the object.
#pragma once

#include "core/ftypes.h"

class MEvent;
class UTextEditorBuffer;

/** The object's notepad (borrowed: the object keeps it), made and stored
 * when create is set; null otherwise or for null. Main thread. */
UTextEditorBuffer* getNotepadBuffer (MEvent* object, bool create);

/** The attribute key of the notepad ("Note", first character lowest). */
constexpr uint32 kNotepadKey = 0x65746F4E;
