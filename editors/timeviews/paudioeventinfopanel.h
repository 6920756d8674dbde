// The full info view of one audio event in a small floating window: the
// skin's "AudioEventInfoView" bound to the event's own audio event
// controller, which the window keeps while it is open. The live Audio menu's
// "Event Info..." opens it for the first chosen audio event; one is open at
// a time. Every edit there is one undo step of the project. Main thread.
#pragma once

#include "core/iptr.h"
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

private:
	IPtr<MEventController> controller;
};
