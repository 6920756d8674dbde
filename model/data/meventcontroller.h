// The user-interface controllers of events. Views never talk to events
// directly: each event has a controller (MEventController, made on first
// demand through the component registry, category "EventController", and
// cached in the event) that offers its properties as named values.
// MEventInfoController drives the info line: the name, start, end, length,
// offset, mute, lock and transposition of the selected event, and turns
// every edit made there into one undoable step for one event or for all
// selected events. Main thread.
#pragma once

#include "core/fstring.h"
#include "core/iptr.h"
#include "model/data/mrelativetimevalue.h"
#include "model/data/prangeselection.h"
#include "model/edit/meditunit.h"
#include "transport/time/ttimevalue.h"
#include "values/fcontroller.h"
#include "values/uintvalue.h"

#include <utility>
#include <vector>

class IKeyService;
class MCommand;
class MCommandPreparer;
class MContext;
class MEditCandidateList;
class MEditContext;
class MEvent;
class MRoot;
class UStringListValue;
class UStringValue;

/** An event's lock flags as a value: 1 position locked, 2 size locked, 4
 * the other attributes locked (the model's MEvent::getEditLock). Its range
 * is 0 to 7, or 1 to 7 without "none". Its text names the locked
 * attributes ("Position + Size + Other"), " - " for none. */
class MLockValue : public UValue
{
public:
	DECLARE_CMCLASS (MLockValue, UValue)

	explicit MLockValue (bool allowNone = true) : allowNone (allowNone), lockFlags (allowNone ? 0 : 1) {}
	MLockValue (const MLockValue& other) = default;

	/** Held within the range; stored and announced only when it changes. */
	void setValue (int32 value) override;
	int32 getValue () override { return lockFlags; }
	int32 getMin () override { return allowNone ? 0 : 1; }
	int32 getMax () override { return 7; }
	void toString (String& text) override;
	bool allowsNone () const { return allowNone; }

private:
	bool allowNone = true;
	int32 lockFlags = 0;
};

class MEventController : public FController
{
public:
	DECLARE_CMCLASS (MEventController, FController)

	MEventController ();
	/** A reference on the event; the context is borrowed. */
	MEventController (MEvent* event, MContext* context);
	MEventController (const MEventController& other);
	~MEventController () override;

	/** When only the event's cache holds the controller any more, the cache
	 * lets it go (so a controller lives while someone outside uses it). */
	uint32 release () override;

	/** "TextEditTyping" marks the event's project modified; "Reset State"
	 * calls resetState with the object "Parent"; the rest goes on. */
	int32 handleControllerMessage (FMessage* message) override;

	MEvent* getEvent () const { return event.get (); }
	/** The event served (a reference); the cache gives it to a component
	 * that was made without one. */
	void setEvent (MEvent* newEvent);
	MContext* getContext () const { return context; }
	virtual void setContext (MContext* newContext) { context = newContext; }
	virtual void resetState (FUnknown* parent) {}
	virtual void setSelection (GSelection* selection, MEditUnit* unit) {}
	virtual bool isSelectionMode () const { return false; }
	/** The view of the controller's skin template, when it names one. */
	virtual CmObject* createTemplateView () { return nullptr; }
	virtual void setStartResizes (bool on) {}
	virtual bool startResizes () const { return false; }
	virtual void stepValue (const char8* name, int32 steps) {}

protected:
	IPtr<MEvent> event;
	MContext* context = nullptr; ///< borrowed here
};

/** The info line. Values are made when a view asks for them by name
 * ("name", "start", "end", "length", "offset", "muted", "locked",
 * "transpose"; "rootkey" only in subclasses) and follow the target: in
 * selection mode (the default of the empty constructor) the first event of
 * the range selection, else the controller's own event. */
class MEventInfoController : public MEventController
{
public:
	DECLARE_CMCLASS (MEventInfoController, MEventController)

	enum Tags : int32
	{
		kAllValues = 141414,
		kName = 141415,
		kStart = 141416,
		kEnd = 141417,
		kLength = 141418,
		kOffset = 141419,
		kMuted = 141420,
		kLocked = 141421,
		kTranspose = 141422,
		kRootKey = 141423,
	};
	enum Modes : int32
	{
		kSelectionMode = 0x1,
		kStartResizes = 0x2,
	};
	/** Told when a start typed for several events would move one of them
	 * before the project's start (nothing moves). */
	static constexpr const char16* kStartBeforeProject =
	    u"Not moved: a selected event would start before the project's start. Type a later start.";
	/** Told when an end, a length or an offset typed for several events
	 * suits the first but not another one (nothing changes). */
	static constexpr const char16* kValueNotForAll =
	    u"Not changed: another selected event cannot take that value. Type one every selected event can take.";

	/** Selection mode. */
	MEventInfoController ();
	/** The event (counted) in the context (counted). */
	MEventInfoController (MEvent* event, MContext* context);
	/** Shares event, context and selection with references of its own; a
	 * value has one target, so the copy makes its own values when asked. */
	MEventInfoController (const MEventInfoController& other);
	~MEventInfoController () override;

	/** The named value, made on first demand (borrowed); null for other names. */
	UValue* findValue (const char8* name) override;
	/** "invalid" refreshes every value. */
	int32 handleControllerMessage (FMessage* message) override;
	/** An edit of one of the values becomes one undoable step; a change of
	 * the target's node, context, root or musical tracks refreshes them. */
	void updateFrom (CmObject* sender, int32 message) override;

	void setContext (MContext* newContext) override;
	/** The selection (either kind, a reference) and the editor's unit
	 * (borrowed) whose events it shows. */
	void setSelection (GSelection* selection, MEditUnit* unit) override;
	bool isSelectionMode () const override { return (mode & kSelectionMode) != 0; }
	CmObject* createTemplateView () override;
	void setStartResizes (bool on) override;
	bool startResizes () const override { return (mode & kStartResizes) != 0; }
	/** Start and end by grid steps of the editor (one unit without a grid),
	 * length and offset likewise on their relative value; mute and lock by
	 * one in the direction of steps; the transposition by steps. */
	void stepValue (const char8* name, int32 steps) override;

	/** The event and context the line shows, or false. */
	bool getTarget (MEvent*& event, MContext*& context) const;
	/** The translated title of an edit of the tag (the mute and lock titles
	 * by the new value). */
	virtual const char16* getCommandTitle (int32 tag);
	/** Every tag applies to all selected events. */
	virtual bool isSingleEventTag (int32 tag) { return false; }
	/** Shows the event's values for the tag (kAllValues: all). */
	virtual void updateValues (int32 tag, MEvent* event, MContext* context);
	/** The command of the typed value for one event, or null; refused tells
	 * that the edit must end (the values show the event's own again), done
	 * that the command was performed already. reference is the event the
	 * typed value applies to in relative mode (null: absolute). */
	virtual MCommand* createCommand (int32 tag, MEvent* event, MContext* context, bool& refused, bool& done,
	                                 MEvent* reference, MContext* referenceContext);
	/** For the end: the typed end clamped into the range every candidate can
	 * reach (true when it changed); refused when there is no such range. */
	virtual bool limitEnd (int32 tag, MEditCandidateList& candidates, bool& refused, MEvent* reference,
	                       MContext* referenceContext);
	/** In the transport's edit mode (stopped) the transport locates to the
	 * edited start or end. */
	virtual void afterEdit (int32 tag);

	/** The modifier set "Info Line" with "All Events Same Value" = 4 (the
	 * command key); the start-up hook "MEventInfoController" makes it. */
	static bool registerModifiers ();
	/** The transport panel's edit mode switch (off until it sets it).
	 * The program leaves it unset: this edition's transport panel has no edit mode switch. */
	static void setTransportEditMode (bool on);
	static bool isTransportEditMode ();

	int32 getMode () const { return mode; }
	void setSkinTemplate (const char8* name) { templateName.assign (name ? name : ""); }

protected:
	/** Makes the value of the tag when missing (borrowed), or null. */
	UValue* ensureValue (int32 tag);
	UValue* valueOf (int32 tag) const;
	/** The typed value of the tag in global seconds (times) or its number. */
	double typedValue (int32 tag) const;
	/** The event's current value of the tag in the same units. */
	double currentValue (int32 tag, MEvent* event, MContext* context) const;
	void refresh ();
	void watch (bool on);
	void editValue (UValue* value);
	void addOverlapPostCommand (MCommandPreparer& preparer, MEvent* event, MEditContext* context,
	                            std::vector<std::pair<MContext*, MCommand*>>& posts, int32 tag);
	bool trackLocked (MContext* context) const;
	int32 keyOffset (MEvent* event) const;

	IPtr<GSelection> selection;
	MEditUnit* editUnit = nullptr; ///< borrowed
	IPtr<UStringValue> nameValue;
	IPtr<TTimeValue> startValue;
	IPtr<TTimeValue> endValue;
	IPtr<MRelativeTimeValue> lengthValue;
	IPtr<MRelativeTimeValue> offsetValue;
	IPtr<UStringListValue> mutedValue;
	IPtr<MLockValue> lockedValue;
	IPtr<UIntDefValue> transposeValue;
	IPtr<UValue> rootKeyValue;
	FString templateName;
	int32 mode = 0;
	IKeyService* keyService = nullptr; ///< counted
	bool editing = false;
	/** The objects the controller depends on while it shows a target. */
	std::vector<IPtr<FObject>> watched;
};
