// PArrangeSetupController: the values the project setup dialog binds to
// (and the live settings dialog embeds as "arrangeSetup"): "start",
// "length", "framerate", "timeformat", "samplerate", "samplesize",
// "panlaw", "authorname", "companyname", "usermodified", "applychanges",
// "filmPullFactor", "volumeMax". A change of any value marks the dialog
// modified and enables "applychanges"; applying (the message "apply" while
// modified, or the "applychanges" value) takes the values into the
// document's setup, stores them as the defaults of new projects
// ("Arrangement Setup") and, for the active project, applies the setup.
// A value the user left untouched takes the setup as it is at the apply
// (a dialog kept open gives back nothing changed elsewhere meanwhile), and
// shows it as it changes (the document's change messages: Project Setup,
// undo and redo of the offsets, the running system); a document that goes
// leaves the dialog showing none, every value disabled.
// Main thread.
#pragma once

#include "ui/controllers/uvaluecontainer.h"

class PArrangement;

class PArrangeSetupController : public UValueContainer
{
public:
	DECLARE_ABSTRACT_CMCLASS (PArrangeSetupController, UValueContainer)

	enum Tag : int32
	{
		kStart = 1000,
		kLength = 1001,
		kTimeFormat = 1005,
		kFrameRate = 1006,
		kSampleRate = 1007,
		kSampleSize = 1009,
		kPanLaw = 1011,
		kAuthor = 1014,
		kCompany = 1015,
		kUserModified = 1018,
		kApplyChanges = 1019,
		kFilmPullFactor = 1020,
		kVolumeMax = 1021,
	};

	/** The document is borrowed; the controller depends on it and lets go
	 * of it when it goes. */
	explicit PArrangeSetupController (PArrangement* document);
	/** Stops depending on the document. */
	~PArrangeSetupController () override;

	/** "apply" or "Apply" while modified: the dialog is applied (1). */
	int32 handleMessage (FMessage* message) override;
	/** A value changed: modified; "applychanges" applies. The document
	 * changed: every value the user has not changed shows it; the document
	 * goes: none is shown, every value disabled. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** Takes the values into the document's setup (Algorithm of the class
	 * notes); lengths of 15 s or less become 15 s. */
	void applyDialog ();
	/** A value the user changed and has not applied, also one dropped when
	 * the document went (it was never applied to any project). */
	bool hasUnappliedChanges () const { return touched != 0 || droppedWithDocument; }

	/** The frame types offered: the short list (6) without the edition's
	 * "HDTV_FRAMERATES", else the long one (10). */
	static const int32* frameTypes (int32& count);
	/** The position of the type in the list offered; a type not offered
	 * gives 2, the third entry. */
	static int32 frameRateIndexOf (int32 frameType);
	/** The pan-law code of a dialog entry (1, 5, 2, 4, else 6) and the entry
	 * of a code (3 and unknown codes show "Equal Power"). */
	static int32 panLawOfEntry (int32 entry);
	static int32 entryOfPanLaw (int32 code);

private:
	/** Shows the document's setup, author and company in every value the
	 * user has not changed since the dialog opened or was last applied. */
	void showDocument ();
	bool isTouched (int32 tag) const;
	void documentChanged (int32 message);

	PArrangement* document;
	uint32 touched = 0; ///< bit (tag - kStart) of each value the user changed
	bool applying = false;
	bool droppedWithDocument = false;
};

/** Builds the controller for the document, runs the skin template of that
 * name modally with the title "Project Setup" and applies the dialog when
 * it is confirmed: true then, false when cancelled or when the template
 * cannot be built. The setup is brought up to date from the running system
 * first. Main thread. */
bool openProjectSetupDialog (PArrangement* document, const char8* templateName);
