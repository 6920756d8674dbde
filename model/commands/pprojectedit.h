// PProjectEdit: the edit object that turns changes asked for through the
// project interfaces into commands, and runs them at once, runs and
// collects them, or only collects them for one history step. The project
// root hands an empty one to its post-edit hooks after every recorded step.
#pragma once

#include "core/iptr.h"
#include "objects/cmobject.h"

class MCommand;
class MMacroCommand;
class MRoot;

/** Modes: 0 collect (commands wait in the pending macro), 1 execute and
 * collect (each runs at once and joins the macro), 2 immediate (each runs
 * at once and is never recorded). The pending macro is owned; an edit that
 * goes without ending records nothing (in mode 1 its commands stay applied).
 * Main thread. */
class PProjectEdit : public CmObject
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

	/** The same mode changes nothing; another is refused (2) while a macro
	 * is pending, unless it is 2 or the pending macro's own mode; else 0. */
	int32 setEditMode (int32 newMode);
	int32 getEditMode () const { return mode; }
	/** Records the pending macro as one step of the root (mode 1 as done,
	 * mode 0 performed), then forgets it. */
	void endEdit (MRoot* root, const char16* title);
	/** Takes over the caller's reference and handles the command by mode. */
	void submitCommand (MCommand* command);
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

private:
	int32 mode = kCollect;
	int32 macroMode = kCollect;
	MMacroCommand* pending = nullptr;
};
