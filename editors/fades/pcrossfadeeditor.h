// The crossfade editor window: a time editor's document window whose
// controller is the time edit controller (MTimeEditController) of a
// crossfade controller (MCrossfadeEditUnitController, reached through the
// time edit controller's one unit) for the crossfades of the given (audio
// event, context) pairs. Its content is the skin template
// "CrossfadeEditControlsSimple" bound to the time edit controller: the view of the
// current crossfade, the two fade curves with their kinds and presets, the
// lengths, volumes, splice ratios and positions, the nudges, the curve
// links, the auditions and "OK". The window cannot be resized (its size is
// the template's) and the left fade length has the keyboard focus. One
// editor is open at a time: opening another closes it. Every step goes to
// the history of the project of the first crossfade, which is also the
// window's undo history. Closing (close box, or "ok") stops the audition and
// ends the editor.
//
// Main thread only.
#pragma once

#include "core/iptr.h"
#include "editors/fades/mcrossfadeeditcontroller.h"
#include "ui/views/udialog.h"

class PCrossfadeEditor : public UDocWindow
{
public:
	DECLARE_CMCLASS (PCrossfadeEditor, UDocWindow)

	PCrossfadeEditor ();
	/** The editor of the crossfades of the events; without one (no event
	 * with a next crossfade partner, or no project) the window has no
	 * controller and no content. */
	explicit PCrossfadeEditor (const MCrossfadeEditUnitController::EventList& events);
	PCrossfadeEditor (const PCrossfadeEditor& other);
	~PCrossfadeEditor () override;

	/** Style 0x20D8 (title, frame, close box, minimise, remembered position)
	 * with focus navigation between the fields. */
	static constexpr uint32 kEditorStyle = 0x20D8 | kFocusNavigation;

	MCrossfadeEditUnitController* getCrossfadeController () const { return controller.get (); }
	/** The window's controller: the crossfade controller's time edit
	 * controller, or null. */
	MTimeEditController* getTimeEditController () const;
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
	/** Closing ends the editor: a document window whose content is one
	 * skin view would only hide it (to show it again when asked), leaving
	 * a hidden editor and its audition behind. */
	bool requestClose () override;

private:
	IPtr<MCrossfadeEditUnitController> controller;

	void build ();
};
