// The full info view of one audio event in a small floating window: the
// skin's "AudioEventInfoView" bound to the event's own audio event
// controller, which the window keeps while it is open. The live Audio menu's
// "Event Info..." opens it for the first chosen audio event; one is open at
// a time. Every edit there is one undo step of the project, and Undo and
// Redo typed while it is in front follow that project's history (the window
// has no controller of its own to tell it). Escape closes it while it is
// the window in front (a floating window hears no keys of its own: it
// listens as a keyboard hook while open). Main thread.
#pragma once

#include "core/iptr.h"
#include "ui/app/iplatform.h"
#include "ui/views/uframe.h"

class MAudioEvent;
class MContext;
class MEventController;

class PAudioEventInfoPanel : public UPanel
{
public:
	DECLARE_CMCLASS (PAudioEventInfoPanel, UPanel)

	PAudioEventInfoPanel ();
	/** A panel of the frame, titled "Audio Event". */
	explicit PAudioEventInfoPanel (const URect& size);
	PAudioEventInfoPanel (const PAudioEventInfoPanel& other);
	~PAudioEventInfoPanel () override;

	/** A new panel of the event in the context opened (the window system
	 * holds its creation reference), the open one closed; null when the
	 * skin builds no view for the event's controller. */
	static PAudioEventInfoPanel* openFor (MAudioEvent* event, MContext* context);
	/** The open panel, or null. */
	static PAudioEventInfoPanel* openPanel ();

	MEventController* getController () const { return controller.get (); }

	/** Opens, then listens to the keys until closed. */
	bool open () override;
	/** In front, the event's project history becomes the current one (the
	 * window behind let it go); behind, it is let go as every window lets
	 * its own go. */
	bool activate (bool state) override;
	/** The key as the panel's hook hears it: Escape without modifiers while
	 * this panel is the active window closes it (its edits are steps
	 * already) and is taken; every other key is left alone. */
	bool takeKey (const UKeyCode& key);

private:
	struct EscapeHook : IKeyboardHook
	{
		PAudioEventInfoPanel* panel = nullptr;
		bool onKeyDown (const UKeyCode& key) override { return panel->takeKey (key); }
		bool onKeyUp (const UKeyCode&) override { return false; }
	};
	IPtr<MEventController> controller;
	EscapeHook escapeHook;
	void stopListening ();
};
