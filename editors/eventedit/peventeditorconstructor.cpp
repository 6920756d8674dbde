/*
 * Connects the editor-constructor registry to the event editor window. A start-up hook registers
 * one constructor for "MTrackEvent"; openEventEditor then looks up a constructor by the first
 * context's container and goes through the registry when it finds one. The constructor puts all
 * the editable contexts it is given into a single window, and reports which windows count as event
 * editors.
 */
#include "editors/eventedit/peventeditorconstructor.h"

#include "core/onetimeprocedure.h"
#include "editors/eventedit/peventeditor.h"
#include "editors/timeedit/meditorconstructor.h"
#include "model/context/meditcontext.h"
#include "model/root/mroot.h"
#include "objects/cmarray.h"
#include "ui/desktop/uwindow.h"

namespace {

/** Edits track events in event editor windows. */
class EventEditorConstructor : public MEventEditorConstructor
{
public:
	EventEditorConstructor () : MEventEditorConstructor ("MTrackEvent", nullptr, "Event Editor") {}
	EventEditorConstructor (const EventEditorConstructor& other) = default;
	EventEditorConstructor* clone () const override { return new EventEditorConstructor (*this); }

	bool openEditors (const CmContainer& contexts, CmContainer& windows) override
	{
		CmArray editable;
		collectEditableContexts (contexts, editable);
		std::vector<MEditContext*> list;
		for (int32 i = 0; i < editable.size (); i++)
			if (auto* context = FCast<MEditContext> (editable.at (i)))
				list.push_back (context);
		// The first context's root serves the whole list. An empty list, or a root that is not an
		// MRoot, gives null: no window opens and windows stays as it was.
		MRoot* root = list.empty () || !list.front ()->getRoot () ? nullptr : FCast<MRoot> (list.front ()->getRoot ());
		UWindow* window = root ? openEventEditorWindow (root, list) : nullptr;
		if (!window)
			return false;
		windows.add (window);
		return true;
	}

protected:
	bool qualifies (UWindow* window, CmObject*) const override { return isEventEditorWindow (window); }
};

} // namespace

void registerEventEditorConstructor ()
{
	registerEditorConstructor (new EventEditorConstructor);
}

VD_ONE_TIME_HOOK (true, eventEditorConstructorStartup, "PEventEditor", 60)
{
	registerEventEditorConstructor ();
	return true;
}

bool openEventEditor (MRoot* root, const std::vector<MEditContext*>& contexts)
{
	if (!root || contexts.empty ())
		return false;
	CmArray list;
	for (MEditContext* context : contexts)
		list.add (context);
	MEvent* first = contexts.front ()->getContainer ();
	// Without a registered constructor the window is opened directly, so no open editor is looked
	// for.
	if (findEditorConstructor (first))
		return openEditorFor (first, list);
	return openEventEditorWindow (root, contexts) != nullptr;
}
