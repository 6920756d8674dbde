// MCommand: the undoable model command, the only road by which the project's
// event tree is changed. A command knows how to do, undo and redo one change,
// which nodes and events it touches, how to describe itself for the history
// and whether it merges with the step recorded before it. MMacroCommand runs
// an ordered list of child commands as one step.
//
// Main thread. Commands change the model through accessors, which hold the
// root's model lock while they live.
#pragma once

#include "framework/actions/gaction.h"
#include "objects/cmcontainer.h"

#include <vector>

class GActionProcessorBase;
class MAccessor;
class MDataNode;
class MEvent;
class MRoot;

/** States (the action framework's): 0 new, 1 done, 2 undone, 3 void (the
 * command found nothing to change), 4 failed.
 *
 * Ownership: a command holds a counted reference on every event and node it
 * names, so whatever its state leaves outside the model stays alive while
 * the command does and goes with it; undo and redo never meet a freed
 * object, and a root that goes leaves its commands safe to release. The
 * insertion commands take over the reference their creator hands them on
 * the event (or track) they put in; every other command adds its own. The
 * owning bit (1) is cleared where a command turned out to hold nothing
 * outside the model (a void removal). */
class MCommand : public GActionTarget
{
	DECLARE_ABSTRACT_CMCLASS (MCommand, GActionTarget)
public:
	static constexpr uint16 kOwning = 0x1;
	static constexpr uint16 kQuiet = 0x2;

	MCommand () = default;
	MCommand (const MCommand& other) = default;

	// ---- GActionTarget ----
	bool redoIt () override { return doIt (); }
	/** The names of the affected objects (tracks, parts, events or nodes). */
	bool getDescription (String& out) override;
	bool mergeWith (IActionTarget* next) override;
	void unmerge (IActionTarget* next) override;
	/** The filter accepts the command itself, or else one of its nodes, or
	 * else one of its events. */
	bool acceptFilter (CmObjectFilter* filter, int32 mode, TArray<IPtr<FUnknown>>* removed) override;
	using GActionTarget::acceptFilter;

	// ---- the command's own operations ----
	/** Merges a newer command of the same step position (the receiver is the
	 * earlier one); false in the base. */
	virtual bool mergeWithCommand (MCommand* newer) { return false; }
	virtual void unmergeCommand (MCommand* newer) {}
	/** Appends the command's container nodes to nodes and its events to
	 * events; either may be null. */
	virtual void collectAffected (CmContainer* nodes, CmContainer* events) = 0;
	/** The command is of the named class or derives from it. */
	virtual bool containsKind (const char8* className);
	/** Appends the command when it is of the kind; true when it did. */
	virtual bool collectKind (const char8* className, CmContainer& list);
	/** The command moves, sizes, adds or removes no event (it changes
	 * attribute values only), so the project's extent stays as it was: the
	 * root then skips its length update when recording the step. False in
	 * the base, which is always safe. */
	virtual bool keepsEventTimes () const { return false; }
	/** Every command of the action keeps event times (an action without
	 * commands, or with a target of another kind, does not). */
	static bool actionKeepsEventTimes (GAction* action);

	// ---- performing ----
	/** State 0, do, state 1 on success (void stays void); nothing recorded. */
	bool execute ();
	/** State 1, undo, state 2 on success; nothing recorded. */
	bool unexecute ();
	/** Performs the command as one step of the chosen history (the root's,
	 * else the application's, else the process-wide default). False when
	 * nothing was recorded (failed, or void). */
	bool submit (const char16* title, MRoot* root);
	bool submitWithAction (GAction* action, const char16* title, MRoot* root);
	/** Records the command, already performed, as one step (state 1). */
	bool recordDone (const char16* title, MRoot* root);
	bool recordDoneWithAction (GAction* action, const char16* title, MRoot* root);
	/** Adds the command to the action (a reference of the action's) and sets
	 * the title when given; nothing is performed. */
	void addToAction (GAction* action, const char16* title);

	uint16 getCommandFlags () const { return commandFlags; }
	void setCommandFlags (uint16 value) { commandFlags = value; }
	void setCommandFlags (uint16 bits, bool on) { setCommandFlag (bits, on); }
	bool hasCommandFlag (uint16 bit) const { return (commandFlags & bit) != 0; }
	void setCommandFlag (uint16 bit, bool on) { commandFlags = on ? (commandFlags | bit) : (commandFlags & ~bit); }

	/** The history a command goes to for the root: the root's, else the
	 * process-wide default (the application's). */
	static GActionProcessorBase* historyOf (MRoot* root);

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

/** An ordered list of child commands (one reference each) done, undone and
 * redone as one. Children already done (performed while the edit was
 * prepared) are skipped by do and undone with the others when a later child
 * fails. A macro's state follows its children. */
class MMacroCommand : public MCommand
{
	DECLARE_CMCLASS (MMacroCommand, MCommand)
public:
	MMacroCommand () = default;
	explicit MMacroCommand (int32 initialState) { setState (initialState); }
	/** A clone of every child. */
	MMacroCommand (const MMacroCommand& other);

	/** New children in order; a child that fails undoes the children done so
	 * far (also those done before) in reverse order and empties the macro;
	 * void children are dropped; no child left makes the macro void. */
	bool doIt () override;
	/** Undoes the done children from the last. When one fails, the children
	 * undone before it are redone, so the step stays whole, and the answer is
	 * false. */
	bool undoIt () override;
	/** Redoes the undone children from the first; a failure undoes the ones
	 * redone before it and answers false. */
	bool redoIt () override;
	/** Sets the state on every child too. */
	void setState (int32 newState) override;
	/** Another macro of as many children whose children all merge pairwise. */
	bool mergeWithCommand (MCommand* newer) override;
	void unmergeCommand (MCommand* newer) override;
	/** Mode 0: the macro or any child matches. Mode 1: matching children are
	 * taken out (handed to removed); true when none is left. */
	bool acceptFilter (CmObjectFilter* filter, int32 mode, TArray<IPtr<FUnknown>>* removed) override;
	using MCommand::acceptFilter;
	void collectAffected (CmContainer* nodes, CmContainer* events) override;
	bool containsKind (const char8* className) override;
	bool collectKind (const char8* className, CmContainer& list) override;
	/** Every child keeps event times (an empty macro changes nothing). */
	bool keepsEventTimes () const override;

	/** Appends the child, taking over the caller's reference. */
	bool addCommand (MCommand* child);
	/** Only in state 1: does the child at once and appends it when it did
	 * something; otherwise (or in any other state) the child is released. */
	void executeAndAdd (MCommand* child);
	/** Takes out the commands (and emptied child macros) that affect the
	 * object; true when anything went. */
	bool removeCommandsFor (CmObject* object);

	int32 countCommands () const { return (int32)children.size (); }
	MCommand* getCommand (int32 index) const;
	MCommand* commandAt (int32 index) const { return getCommand (index); }
	/** Takes every child out (released). */
	void removeAll () { children.clear (); }
	/** Moves every child of other to the end of this macro. */
	void takeCommands (MMacroCommand& other);

	/** More children than this show the wait cursor while the macro runs. */
	static constexpr int32 kWaitCursorLimit = 9999;

protected:
	std::vector<IPtr<MCommand>> children;
};

/** The event filter of commands that recorded the insertion of an event:
 * accepts an MInsertCommand whose events include it. */
class MWasRecordedFilter : public CmObjectFilter
{
public:
	explicit MWasRecordedFilter (CmObject* event) : event (event) {}
	bool matches (CmObject* object) const override;

private:
	CmObject* event;
};

/** The class record of a command: made by name through its object side. */
#define DEFINE_COMMAND_CLASS(ClassName, parentRecord, version)                                                         \
	MetaClass ClassName::metaClass (                                                                                   \
	    #ClassName, [] () -> FUnknown* { return static_cast<FObject*> (new ClassName); }, nullptr, parentRecord, version)
