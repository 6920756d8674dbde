// The crossfade editor window: the skin template "CrossfadeEditControlsSimple"
// bound to a crossfade controller (MCrossfadeEditUnitController) for the
// crossfades of the given (audio event, context) pairs: the view of the
// current crossfade, the two fade curves with their kinds and presets, the
// lengths, volumes, splice ratios and positions, the nudges, the curve
// links, the auditions and "OK". The window cannot be resized (its size is
// the template's) and the left fade length has the keyboard focus. One
// editor is open at a time: opening another closes it. Every step goes to
// the history of the project of the first crossfade.
//
// Main thread only.
#pragma once

#include "core/iptr.h"
#include "editors/fades/mcrossfadeeditcontroller.h"
#include "ui/views/udialog.h"

class PCrossfadeEditor : public UDialog
{
public:
	DECLARE_CMCLASS (PCrossfadeEditor, UDialog)

	PCrossfadeEditor ();
	/** The editor of the crossfades of the events; without one (no event
	 * with a next crossfade partner, or no project) the window has no
	 * controller and no content. */
	explicit PCrossfadeEditor (const MCrossfadeEditUnitController::EventList& events);
	PCrossfadeEditor (const PCrossfadeEditor& other);
	~PCrossfadeEditor () override;

	MCrossfadeEditUnitController* getCrossfadeController () const { return controller.get (); }
	/** The open editor, or null. */
	static PCrossfadeEditor* openEditor ();
	/** A new editor of the events opened (the window system holds its
	 * creation reference), the open one closed; null when the events hold
	 * no crossfade. The view it was opened from chooses the events of the
	 * crossfade moved to while "selectionFollows" is set. */
	static PCrossfadeEditor* openFor (const MCrossfadeEditUnitController::EventList& events, UView* from = nullptr);

	/** "ok" closes the window. */
	void updateFrom (CmObject* sender, int32 message) override;
	void doClose () override;

private:
	IPtr<MCrossfadeEditUnitController> controller;

	void build ();
};
