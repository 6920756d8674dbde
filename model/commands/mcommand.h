// MCommand: the base of every change of the project model, an undoable
// target of the action framework that tells which nodes and events it
// touches; MMacroCommand: a command made of child commands run in order, the
// unit one edit submits as one undoable step.
#pragma once

#include "framework/actions/gaction.h"

#include <vector>

/** The class record of a command (an object with an interface face), made
 * by name through its object side. */
#define DEFINE_COMMAND_CLASS(ClassName, parentRecord, version)                                                         \
	MetaClass ClassName::metaClass (                                                                                   \
	    #ClassName, [] () -> FUnknown* { return static_cast<FObject*> (new ClassName); }, nullptr, parentRecord, version)

class CmContainer;
class GActionProcessorBase;
class MAccessor;
class MDataNode;
class MEvent;
class MRoot;

/** States are the action framework's (0 new, 1 done, 2 undone, 3 void, 4
 * failed). Command flags: bit 0x1 owning (the command releases the model
 * objects that lie outside the model in its current state), 0x2 quiet for
 * insertion and removal; other bits belong to each class.
 *
 * Main thread. */
class MCommand : public GActionTarget
{
	DECLARE_ABSTRACT_CMCLASS (MCommand, GActionTarget)
public:
	enum Flags : uint16
	{
		kOwning = 0x1,
		kQuiet = 0x2,
	};

	MCommand () = default;
	MCommand (const MCommand& other) = default;

	/** Redo does again. */
	bool redoIt () override { return doIt (); }
	/** Appends the container nodes the command works in to nodes and its
	 * events to events (either may be null; no references added). */
	virtual void collectAffected (CmContainer* nodes, CmContainer* events) = 0;

	/** State 0, do, state 1 on success; nothing is recorded. */
	bool execute ();
	/** State 1, undo, state 2 on success; nothing is recorded. */
	bool unexecute ();
	/** Performs the command as one step of the root's history (without a
	 * root the process-wide default history); false when nothing was
	 * recorded (failed, or void). */
	bool submit (const char16* title, MRoot* root);
	/** The same with an action of the caller's, to which the command is added. */
	bool submitWithAction (GAction* action, const char16* title, MRoot* root);
	/** The history a submission goes to. */
	static GActionProcessorBase* historyOf (MRoot* root);

	uint16 getCommandFlags () const { return commandFlags; }
	void setCommandFlags (uint16 bits, bool on) { commandFlags = on ? (commandFlags | bits) : (commandFlags & ~bits); }

	/** The command behind an action target's face, when it is of class T. */
	template <class T> static T* fromTarget (IActionTarget* target)
	{
		FObject* object = nullptr;
		if (!target || target->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) != kResultOk || !object)
			return nullptr;
		object->release (); // the target's own reference holds it
		return FCast<T> (object);
	}

protected:
	/** The node's write accessor (the model's write lock while it lives), or null. */
	static IPtr<MAccessor> writeAccessorOf (MDataNode* node);
	/** collectAffected of a command of one event in one node. */
	static void addAffected (CmContainer* nodes, CmContainer* events, MDataNode* node, MEvent* event);

	uint16 commandFlags = kOwning;
};

/** Children in the order they were added, one reference each. Do skips
 * children that were done already and rolls back on a failure; undo runs
 * backwards; a child that found nothing to change leaves the macro, and a
 * macro left empty is void. Setting the macro's state sets its children's. */
class MMacroCommand : public MCommand
{
	DECLARE_CMCLASS (MMacroCommand, MCommand)
public:
	MMacroCommand () = default;
	/** A clone of every child. */
	MMacroCommand (const MMacroCommand& other);
	~MMacroCommand () override;

	bool doIt () override;
	bool undoIt () override;
	bool redoIt () override;
	void setState (int32 newState) override;
	/** With a macro of as many children that all merge pairwise; a refusal
	 * takes back the pairs merged before it. */
	bool mergeWith (IActionTarget* next) override;
	void unmerge (IActionTarget* next) override;
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

	/** Appends the child; the macro takes over the caller's reference. */
	bool addCommand (MCommand* child);
	int32 countCommands () const { return (int32)children.size (); }
	MCommand* commandAt (int32 index) const { return children[(size_t)index]; }

private:
	void releaseChildren ();

	std::vector<MCommand*> children;
};
