// PProjectEdit: the edit object that turns changes asked for through the
// project interfaces into commands, and runs them at once, runs and
// collects them, or only collects them for one history step. The project
// root hands an empty one to its post-edit hooks after every recorded step.
#pragma once

#include "core/iptr.h"
#include "model/commands/iprojectedit.h"
#include "model/commands/mcommand.h"
#include "model/data/meventfilter.h"
#include "objects/cmobject.h"

class CmContainer;
class MMacroCommand;
class MRoot;

/** Modes: 0 collect (commands wait in the pending macro), 1 execute and
 * collect (each runs at once and joins the macro), 2 immediate (each runs
 * at once and is never recorded). The pending macro is owned; an edit that
 * goes without ending records nothing (in mode 1 its commands stay applied).
 * Main thread. */
class PProjectEdit : public CmObject, public IProjectEdit2
{
	DECLARE_ABSTRACT_CMCLASS (PProjectEdit, CmObject)
public:
	enum Mode : int32
	{
		kCollect = 0,
		kExecuteAndCollect = 1,
		kImmediate = 2,
	};

	PProjectEdit () = default;
	~PProjectEdit () override;
	PProjectEdit (const PProjectEdit&) = delete;
	PProjectEdit& operator= (const PProjectEdit&) = delete;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	/** The same mode changes nothing; another is refused (2) while a macro
	 * is pending, unless it is 2 or the pending macro's own mode; a mode
	 * other than 0, 1 and 2 is refused; else 0. */
	tresult setEditMode (int32 newMode) override;
	int32 getEditMode () const { return mode; }
	/** Records the pending macro as one step of the root (mode 1 as done,
	 * mode 0 performed), then forgets it; in mode 2 it is dropped. False
	 * when a step of mode 0 failed (its commands were rolled back). */
	bool finishEdit (MRoot* root, const char16* title);
	/** Takes over the caller's reference and handles the command by mode.
	 * False when the command ran and failed: it is then released, never
	 * collected (only what ran belongs to the step). */
	bool submitCommand (MCommand* command);

	// ---- IProjectEdit2 (objects borrowed; what the commands keep is referenced anew) ----
	tresult endEdit (FUnknown* root, const char16* title) override;
	tresult insertObject (FUnknown* context, FUnknown* object) override;
	tresult removeObject (FUnknown* context, FUnknown* object) override;
	tresult moveObject (FUnknown* source, FUnknown* destination, FUnknown* object) override;
	tresult moveTrack (FUnknown* context, FUnknown* track, int32 index) override;
	tresult copyRange (FUnknown* root, FUnknown** matrix, double start, double end) override;
	tresult pasteTransfer (FUnknown* root, FUnknown* matrix, uint32 options, double time) override;
	tresult insertTime (FUnknown* root, double start, double length) override;
	tresult deleteTime (FUnknown* root, bool removeTime, double start, double end) override;
	tresult performCommand (FUnknown* command) override;
	/** The pending macro (borrowed); with create, one is made when missing
	 * (done in mode 1, new otherwise). */
	MMacroCommand* getPendingMacro (bool create);
	int32 getMacroMode () const { return macroMode; }
	/** Hands the pending macro out (the caller's reference) and forgets it. */
	MMacroCommand* takePendingMacro ();

	/** Asks every storage listener of the root that is a post-edit hook for
	 * follow-up commands with an empty edit; commands collected to be run are
	 * executed now (a failed or void one is released), performed ones are
	 * taken as they are. Answers the macro they went into: into, or a new one
	 * (the caller's reference) when into is null and anything came; null
	 * when nothing came. */
	static MMacroCommand* collectPostEdits (MRoot& root, MMacroCommand* into);

	/** The paste options of the interface as those of MRoot::pasteTransfer. */
	static uint32 translatePasteOptions (uint32 options);

private:
	/** Submits and answers 0, or 4 when the command ran and failed. */
	tresult submitResult (MCommand* command) { return submitCommand (command) ? 0 : 4; }

	int32 mode = kCollect;
	int32 macroMode = kCollect;
	MMacroCommand* pending = nullptr;
};

/** Answers edit settings by key for code outside the model. */
class PProjectEditInfo : public CmObject, public IProjectEditInfo
{
	DECLARE_ABSTRACT_CMCLASS (PProjectEditInfo, CmObject)
public:
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }
	/** "automation-follows-events" (exact case): integer 1 or 0; any other key 2. */
	tresult getInfo (const char8* key, FVariant& value) override;
};

/** Wraps an undoable command from outside (IQbiCommand, one reference) so
 * that it lives in macros and the history. Its undo and redo report what
 * the wrapped command answers. */
class QbiCommand : public MCommand
{
	DECLARE_ABSTRACT_CMCLASS (QbiCommand, MCommand)
public:
	explicit QbiCommand (FUnknown* command = nullptr);
	QbiCommand (const QbiCommand& other);
	~QbiCommand () override;
	QbiCommand* clone () const override { return new QbiCommand (*this); }

	bool doIt () override;
	bool undoIt () override;
	bool redoIt () override;
	/** The events among what the wrapped command names. */
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

private:
	IQbiCommand* command = nullptr;
};

/** Passes every event except the elements of a container (borrowed, outlives the filter). */
class MNegativeIdentityFilter : public MEventFilter
{
public:
	explicit MNegativeIdentityFilter (const CmContainer& container) : container (container) {}
	bool accept (MEvent* event) const override;

private:
	const CmContainer& container;
};
