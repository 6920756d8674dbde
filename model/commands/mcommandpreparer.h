// MCommandPreparer: gathers the commands of one edit into a macro before
// anything changes, then commits them as one undoable step of the root's
// history (or executes them without recording). Built on the caller's stack.
#pragma once

#include "core/ftypes.h"

class GActionProcessorBase;
class MCommand;
class MMacroCommand;
class MRoot;

/** The main macro and a post macro (commands that run after all main ones)
 * are made on first use; each takes over the references of the commands
 * handed to it. An abandoned preparer changes nothing. Main thread. */
class MCommandPreparer
{
public:
	/** root may be null (the default history); a given macro is filled
	 * instead of a new one (a reference is added). */
	explicit MCommandPreparer (MRoot* root, MMacroCommand* macro = nullptr);
	/** Appends a non-empty post macro to the main macro, then releases what
	 * it holds; nothing is executed or recorded. */
	virtual ~MCommandPreparer ();
	MCommandPreparer (const MCommandPreparer&) = delete;
	MCommandPreparer& operator= (const MCommandPreparer&) = delete;

	MMacroCommand* getMacro ();
	/** Appends the command (its reference taken over) to the main macro. */
	void addCommand (MCommand* command);
	/** The same for the post macro. */
	void addPostCommand (MCommand* command);
	/** No main macro, or one without children. */
	bool isEmpty () const;
	/** Submits a non-empty main macro with the title as one step of the
	 * root's history; true when something was recorded. The macro is let go
	 * either way. */
	bool commit (const char16* title);
	/** Executes a non-empty main macro at once without recording it (it
	 * stays in the preparer). True. */
	bool execute ();

	MRoot* getRoot () const { return root; }

private:
	void settlePostMacro ();

	MRoot* root;
	MMacroCommand* macro = nullptr;
	MMacroCommand* postMacro = nullptr;
};
