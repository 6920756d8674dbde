// The undoable change of one integer media attribute of a medium (a clip's
// sync point, for one): the command holds the value to apply and, once
// done, the value it replaced, so undo and redo are the same swap. An
// attribute that was absent is absent again after undo.
#pragma once

#include "core/fstring.h"
#include "model/commands/mcommand.h"

class PMediaDescriptor;

/** Main thread. */
class PMediaLongAttribCommand : public MCommand
{
	DECLARE_CMCLASS (PMediaLongAttribCommand, MCommand)
public:
	PMediaLongAttribCommand () = default;
	/** Holds a reference on the medium. */
	PMediaLongAttribCommand (PMediaDescriptor* medium, const char8* key, int64 value);
	PMediaLongAttribCommand (const PMediaLongAttribCommand& other) = default;

	/** Applies the held value (or removes the attribute when the held state
	 * is "absent") and keeps what was there; change flag 1 and a
	 * notification. Void when the value is that already. */
	bool doIt () override;
	bool undoIt () override { return swap (); }
	bool redoIt () override { return swap (); }
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

	PMediaDescriptor* getMedium () const { return medium.get (); }
	const String& getKey () const { return key; }
	int64 getValue () const { return value; }

private:
	IPtr<PMediaDescriptor> medium;
	String key;
	int64 value = 0;
	bool present = true;

	bool swap ();
};
