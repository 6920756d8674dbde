// The preference page "Tool Modifiers" (category "Editing") that edits the
// process-wide edit-modifier pool (framework/commands/geditmodifiers.h).
//
// While the page shows (its view, GEditModifierView, made by createView), it
// edits a working copy of the pool; "apply" copies the copy into the pool,
// "reset" puts the backup (the sets as the program registered them, taken
// when settings were first read) into the copy and shows it, and closing the
// page (releaseView) drops the copy, so a cancelled dialog leaves the pool as
// it was. The page watches its view without holding it (the preferences
// window keeps the view) and lets the view go of the copy before it releases
// it. The pool is kept in its own settings file
// "Edit Modifiers" (root "EditModifiers"), written safely: the document is
// made in memory and replaces the file in one step, so a failed save leaves
// the previous file. Main thread.
#pragma once

#include "framework/preferences/gpreference.h"
#include "ui/base/guardptr.h"

class GEditModifierPool;
class GEditModifierView;

class GEditModifierPreference : public GPreference
{
public:
	DECLARE_CMCLASS (GEditModifierPreference, GPreference)

	static constexpr const char16* kFileName = u"Edit Modifiers";
	static constexpr const char8* kRootName = "EditModifiers";

	explicit GEditModifierPreference (const char16* name = nullptr);
	GEditModifierPreference (const GEditModifierPreference& other);
	~GEditModifierPreference () override;

	/** The least width of the page's view. */
	static constexpr int32 kMinViewWidth = 350;

	/** The working copy (borrowed), null while no page was made. */
	GEditModifierPool* getWorkingCopy () const { return workingCopy; }
	/** The page's view while it exists (borrowed), else null. */
	GEditModifierView* getView () const;

	/** The working copy, else the process-wide pool; true. */
	bool storeAttributes (FAttributes& attributes) override;
	/** Takes the backup first; then into the working copy, else the
	 * process-wide pool; the view is redrawn. True. */
	bool loadAttributes (FAttributes& attributes) override;
	/** The backup into the working copy (only with both); the view shows
	 * the copy again. */
	void resetToDefault () override;
	/** The working copy into the process-wide pool (only with one). */
	void apply () override;
	/** Makes the working copy from the process-wide pool when there is none
	 * (the page's view edits it); answers it (borrowed). */
	GEditModifierPool* makeWorkingCopy ();
	/** The page: a GEditModifierView on the rectangle widened to at least
	 * 350, editing the working copy (made from the process-wide pool when
	 * there is none). The caller's reference. */
	UView* createView (const URect& rect) override;
	/** Forgets the view (which lets go of the copy) and releases the
	 * working copy. */
	void releaseView () override;
	/** "Edit Modifiers"; true. */
	bool getFullKey (String& out) const override;
	/** Writes the settings file; see lastSaveSucceeded. */
	void save () override;
	/** Reads the settings file into the pool (the backup taken first). */
	void load () override;
	/** Whether the last save wrote the file. */
	bool lastSaveSucceeded () const { return saved; }

private:
	GEditModifierPool* workingCopy = nullptr; // counted
	GuardPtr<GEditModifierView> view;         // watched, held by the window
	bool saved = false;
};

/** Files a new "Tool Modifiers" page under "Editing" with the installed
 * preference manager; false without one. */
bool registerEditModifierPreference ();
