// The undoable change of one named attribute of a medium (or any list node
// with attributes): an integer (a clip's sync point, for one), a float or a
// 16-bit text. The command holds the value to apply and, once done, the value
// it replaced, so undo and redo are the same swap. An attribute that was
// absent is absent again after undo. The command counts its node, so a node
// that leaves the project while the command is in the history stays alive.
#pragma once

#include "core/fstring.h"
#include "core/iptr.h"
#include "model/commands/mcommand.h"

class MListNode;
class PMediaDescriptor;

/** The node, the name and whether the attribute was present; the forms add
 * their value. Main thread. */
class PMediaAttribCommandBase : public MCommand
{
	DECLARE_ABSTRACT_CMCLASS (PMediaAttribCommandBase, MCommand)
public:
	/** Applies the held value and keeps what was there; change flag 2 and a
	 * notification. Void (silent) when the value is that already. */
	bool doIt () override;
	bool undoIt () override { return swap (); }
	bool redoIt () override { return swap (); }
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

	MListNode* getNode () const { return node.get (); }
	/** The node as a medium, or null. */
	PMediaDescriptor* getMedium () const;
	const String& getKey () const { return key; }

protected:
	PMediaAttribCommandBase () = default;
	/** Holds a reference on the node. */
	PMediaAttribCommandBase (MListNode* node, const char8* key);
	PMediaAttribCommandBase (const PMediaAttribCommandBase& other) = default;

	IPtr<MListNode> node;
	String key;
	bool present = true;

	/** Whether the node holds the command's value under the key. */
	virtual bool holdsValue () = 0;
	/** Writes the command's value (or removes the attribute when it was
	 * absent) and keeps the replaced one. */
	virtual void exchange () = 0;
	bool swap ();
};

class PMediaLongAttribCommand : public PMediaAttribCommandBase
{
	DECLARE_CMCLASS (PMediaLongAttribCommand, PMediaAttribCommandBase)
public:
	PMediaLongAttribCommand () = default;
	PMediaLongAttribCommand (MListNode* node, const char8* key, int64 value);
	PMediaLongAttribCommand (const PMediaLongAttribCommand& other) = default;
	int64 getValue () const { return value; }

protected:
	bool holdsValue () override;
	void exchange () override;
	int64 value = 0;
};

class PMediaFloatAttribCommand : public PMediaAttribCommandBase
{
	DECLARE_CMCLASS (PMediaFloatAttribCommand, PMediaAttribCommandBase)
public:
	PMediaFloatAttribCommand () = default;
	PMediaFloatAttribCommand (MListNode* node, const char8* key, double value);
	PMediaFloatAttribCommand (const PMediaFloatAttribCommand& other) = default;
	double getValue () const { return value; }

protected:
	bool holdsValue () override;
	void exchange () override;
	double value = 0;
};

class PMediaStringAttribCommand : public PMediaAttribCommandBase
{
	DECLARE_CMCLASS (PMediaStringAttribCommand, PMediaAttribCommandBase)
public:
	PMediaStringAttribCommand () = default;
	PMediaStringAttribCommand (MListNode* node, const char8* key, const char16* text);
	PMediaStringAttribCommand (const PMediaStringAttribCommand& other) = default;
	const String& getValue () const { return value; }

protected:
	bool holdsValue () override;
	void exchange () override;
	String value;
};
