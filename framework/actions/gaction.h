// Actions and action targets: every undoable change is a GActionTarget (it
// knows how to do, undo and redo one change), and targets are gathered into
// a GAction, one step of an undo history (framework/actions/gactionprocessor.h).
// The same GAction carries menu and key commands to the controllers as the
// object "Action" of an "Interpret" or "CanInterpret" message, through the
// process-wide IActionDispatcher.
//
// States, shared by targets and actions: 0 new, 1 done, 2 undone, 3 silent
// (performed, nothing to record), 4 failed. A new action is in state 4 (it
// has no target yet) and takes the state of its first target.
//
// Main thread only; nothing here locks.
#pragma once

#include "components/fattributevalue.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "objects/cmobject.h"
#include "objects/cmtime.h"
#include "objects/tarray.h"

class CmObjectFilter;
class FMessage;
class GAction;
class GActionNode;
class GActionProcessorBase;

/** The action states. */
namespace GActionState {
enum : int32
{
	kNew = 0,
	kDone = 1,
	kUndone = 2,
	kSilent = 3,
	kFailed = 4,
};
}

/** The perform modes of a target. */
namespace GActionMode {
enum : int32
{
	kDo = 0,
	kUndo = 1,
	kRedo = 2,
};
}

/** The filter modes of GAction::acceptFilter and IActionTarget::acceptFilter:
 * ask, or strip the matching targets. */
namespace GActionFilterMode {
enum : int32
{
	kAsk = 0,
	kStrip = 1,
};
}

//------------------------------------------------------------------------
/** One undoable change as the history sees it. Operations keep this order. */
class IActionTarget : public FUnknown
{
public:
	/** Mode 0 do, 1 undo, 2 redo; true on success. */
	virtual bool perform (int32 mode) = 0;
	virtual int32 getState () = 0;
	/** A text for the history; false when the target has none. */
	virtual bool getDescription (String& out) = 0;
	/** Absorbs the target at the same place of a following action (two
	 * successive changes of one value); false when it cannot. */
	virtual bool mergeWith (IActionTarget* next) = 0;
	/** Takes back a mergeWith that succeeded before a later target refused. */
	virtual void unmerge (IActionTarget* next) = 0;
	/** Whether the filter accepts the target. Targets that hold other
	 * targets pass mode and removed on to them (mode 1 strips matching
	 * children into removed). */
	virtual bool acceptFilter (CmObjectFilter* filter, int32 mode, TArray<IPtr<FUnknown>>* removed) = 0;

	static constexpr FUID iid{0x4E2A91C7, 0x3B584F06, 0x9D71C2E8, 0x05AF6B3D};

protected:
	~IActionTarget () = default;
};

//------------------------------------------------------------------------
/** The base of every undoable change: subclasses do, undo and redo it and
 * may describe, merge and filter themselves. */
class GActionTarget : public CmObject, public IActionTarget
{
public:
	DECLARE_ABSTRACT_CMCLASS (GActionTarget, CmObject)

	/** State 0. */
	GActionTarget () = default;
	GActionTarget (const GActionTarget& other) = default;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	//--- The target operations, in slot order
	virtual bool doIt () = 0;
	virtual bool undoIt () = 0;
	virtual bool redoIt () = 0;
	/** Mode 0: doIt, then state 1 unless the target set 3 while doing; mode
	 * 1: undoIt, state 2; mode 2: redoIt, state 1; any other mode fails
	 * without calling anything. A failure leaves state 4. */
	bool perform (int32 mode) override;
	int32 getState () override { return state; }
	/** No description in the base. */
	bool getDescription (String& out) override { return false; }
	/** Never merges in the base. */
	bool mergeWith (IActionTarget* next) override { return false; }
	void unmerge (IActionTarget* next) override {}
	/** The filter's answer for this target. */
	virtual bool acceptFilter (CmObjectFilter* filter);
	virtual void setState (int32 newState) { state = newState; }

	/** acceptFilter (filter); targets holding others override this form. */
	bool acceptFilter (CmObjectFilter* filter, int32 mode, TArray<IPtr<FUnknown>>* removed) override;

	/** Performs the target as a one-target step of the processor, or of the
	 * process-wide default processor when none is given; false without
	 * either, else the processor's performAction. */
	bool submit (const char16* title = nullptr, GActionProcessorBase* processor = nullptr);

protected:
	int32 state = GActionState::kNew;
};

//------------------------------------------------------------------------
/** The process-wide action interpreter: the command manager offers an
 * "Interpret" or "CanInterpret" message to its receivers and answers the
 * first non-zero answer (0 when nobody handled it). */
class IActionDispatcher
{
public:
	virtual int32 dispatchMessage (FMessage* message) = 0;

	/** The installed dispatcher, or null. Main thread. */
	static IActionDispatcher* current ();
	/** Installs a dispatcher (borrowed; null removes it); answers the
	 * previous one. The first command manager installs itself. */
	static IActionDispatcher* install (IActionDispatcher* dispatcher);

protected:
	~IActionDispatcher () = default;
};

//------------------------------------------------------------------------
/** One step of a history, or a command on its way to the controllers:
 * targets in the order they were added, a state, category, name and title,
 * named attributes and the time of day it was recorded. */
class GAction : public CmObject
{
public:
	DECLARE_CMCLASS (GAction, CmObject)

	/** Attribute keys of this class. */
	static constexpr const char8* kKeyCommand = "KeyCommand";
	static constexpr const char8* kDescription = "GActionDescriptionID";
	/** A description longer than this many characters stops growing. */
	static constexpr int32 kDescriptionLimit = 99;

	/** State 4, no targets, empty title, no attribute list. */
	explicit GAction (const char8* category = nullptr, const char8* name = nullptr);
	/** The targets (a reference each), state, texts, attributes (clones, except
	 * those not to be copied), recorded time and node. */
	GAction (const GAction& other);
	GAction& operator= (const GAction&) = delete;
	~GAction () override;

	const ConstString& getCategory () const { return category; }
	const ConstString& getName () const { return name; }
	const ConstString& getTitle () const { return title; }
	void setCategory (const char8* text) { category.assign (text ? text : ""); }
	void setName (const char8* text) { name.assign (text ? text : ""); }
	/** Replaces the title unless the title's own buffer is passed. */
	const ConstString& setTitle (const char16* text);
	int32 getState () const { return state; }

	// ---- targets ----
	/** Appends the target. The first target gives the action its state.
	 * With addReference the caller keeps its reference and the action takes
	 * one; else the action takes over the caller's reference. Null is
	 * ignored. */
	void addTarget (IActionTarget* target, bool addReference);
	bool containsTarget (IActionTarget* target) const;
	int32 countTargets () const { return targets.count (); }
	IActionTarget* getTarget (int32 index) { return targets.at (index).get (); }
	/** Moves every target of other to the end of this action and takes
	 * other's state; other is left without targets. True. */
	bool takeTargets (GAction& other);

	// ---- performing ----
	/** Only from state 0: does every target in order; on a failure the
	 * targets before it are undone in reverse order and the state is 4.
	 * Silent targets are dropped afterwards; none left gives state 3, as
	 * for an action without targets. True only when the action ends in
	 * state 1. */
	bool execute ();
	/** Only from state 1: undoes the targets from the last; when one fails,
	 * the ones after it are redone and the state stays. */
	bool undo ();
	/** Only from state 2: redoes the targets from the first; when one fails,
	 * the ones before it are undone and the state stays. */
	bool redo ();
	/** Merges the next action's targets pair by pair into this action's;
	 * false (after unmerging the pairs that merged, in reverse order) when
	 * the counts differ or a pair refuses. Two actions without targets
	 * merge. */
	bool mergeTargets (GAction& next);
	/** Mode 0: whether the filter accepts the action or one of its targets.
	 * Mode 1: strips the matching targets (appended to removed when given);
	 * true when the action itself matched or no target is left (state 4). */
	bool acceptFilter (CmObjectFilter* filter, int32 mode = GActionFilterMode::kAsk,
	                   TArray<IPtr<FUnknown>>* removed = nullptr);
	/** The description attribute, else the targets' descriptions joined by
	 * ", " (ending in " ..." once longer than 99 characters); false when
	 * nothing described itself. */
	bool getDescription (String& out);
	/** Sends "Interpret" (perform) or "CanInterpret" with this action as the
	 * borrowed object "Action" to the dispatcher and answers its answer; -1
	 * without a dispatcher. */
	int32 interpret (bool perform);

	// ---- history ----
	/** The number of steps that follow this one in its history; 0 when not
	 * recorded. */
	int32 countFollowingSteps () const;
	/** The step before this one; null for the first step or when not
	 * recorded. */
	GAction* getPreviousAction () const;
	GActionNode* getNode () const { return node; }
	void setNode (GActionNode* holder) { node = holder; }
	const CmTime& getRecordedTime () const { return recordedAt; }
	void setRecordedNow ();

	// ---- attributes (the list is created by the first write) ----
	/** A text value is parsed; 0 when missing. */
	int64 getIntAttribute (const char8* key) const;
	bool setIntAttribute (const char8* key, int64 value);
	double getFloatAttribute (const char8* key) const;
	bool setFloatAttribute (const char8* key, double value);
	/** Null when missing or not a text. */
	const char16* getStringAttribute (const char8* key) const;
	bool setStringAttribute (const char8* key, const char16* text);
	/** No reference added; an interface value answers its CmObject. */
	CmObject* getObjectAttribute (const char8* key) const;
	/** adopt: the action takes over the caller's reference (released when
	 * the entry is replaced or removed); else the entry borrows the object.
	 * Null removes the entry. */
	bool setObjectAttribute (const char8* key, CmObject* object, bool adopt);
	void* getPointerAttribute (const char8* key) const;
	bool setPointerAttribute (const char8* key, void* pointer);
	bool removeAttribute (const char8* key);
	int64 getKeyCommand () const { return getIntAttribute (kKeyCommand); }
	bool setKeyCommand (int32 code) { return setIntAttribute (kKeyCommand, code); }
	/** Null or empty removes the description attribute. */
	void setDescriptionText (const char16* text);

private:
	TArray<IPtr<IActionTarget>> targets;
	int32 state = GActionState::kFailed;
	FString category;
	FString name;
	FString title;
	FStringIDAttributeList attributes;
	CmTime recordedAt;
	GActionNode* node = nullptr;

	FStringIDAttribute* findEntry (const char8* key) const;
};
