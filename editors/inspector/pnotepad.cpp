/*
 * Looks up a text buffer among an object's attributes and attaches a new one on request, so later
 * calls find the same buffer.
 */
#include "editors/inspector/pnotepad.h"

#include "model/data/mevent.h"
#include "ui/texteditor/utexteditor.h"

UTextEditorBuffer* getNotepadBuffer (MEvent* object, bool create)
{
	if (!object)
		return nullptr;
	if (auto* buffer = FCast<UTextEditorBuffer> (object->getObject (kNotepadKey)))
		return buffer;
	if (!create)
		return nullptr;
	auto* buffer = new UTextEditorBuffer;
	object->setAttributeObject (kNotepadKey, buffer, 1); // the object takes over the reference
	return buffer;
}
