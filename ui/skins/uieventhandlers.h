// Skin event handlers: what a skin's "switch" names for six events of the
// built view (0 "onMouseover", 1 "onMouseout", 2 "onMousedown", 3
// "onMouseup", 4 "onSwitchon", 5 "onSwitchoff") is a handler kept per view
// in the one process-wide UIEventCollection: a skin script run for the
// view, or an animation of the view's animated bitmap. At most one handler
// of a view is active: starting another stops it first (an animation at
// once), an event without a handler lets the active one end its pass.
//
// The collection keeps views by plain pointer: a view leaves it when it is
// destroyed (UIServices::skinEventsForgetView), and a script handler holds
// its view while the script runs. Windows report the mouse to it through
// UIServices::skinEventsHearMouse once it holds a handler; switches fire
// their on and off events. Main thread only.
#pragma once

#include "objects/cmobject.h"

#include <unordered_map>

class UAnimatedBitmap;
class UAnimation;
class UIEventEntry;
class UIScript;
class UPoint;
class UView;

class UIEventHandler : public CmObject
{
public:
	DECLARE_CMCLASS (UIEventHandler, CmObject)

	/** Starts the handler; nothing in the base. */
	virtual void execute () {}
	/** Stops it (at once, or at the end of its pass); nothing in the base. */
	virtual void stop (bool immediately) {}
	/** Clears its entry's active handler, whichever it is now. */
	virtual void finished ();

	UIEventEntry* getEntry () const { return entry; }
	void setEntry (UIEventEntry* owner) { entry = owner; }

protected:
	UIEventEntry* entry = nullptr; ///< borrowed: the entry owns the handler
};

/** Runs a skin script for its view. */
class UIScriptExecutor : public UIEventHandler
{
public:
	DECLARE_CMCLASS (UIScriptExecutor, UIEventHandler)

	/** Takes a reference to the script; the view is borrowed. */
	UIScriptExecutor (UIScript* script, UView* view);
	UIScriptExecutor (const UIScriptExecutor& other);
	~UIScriptExecutor () override;

	/** Runs the script with the view bound; the view is held meanwhile. */
	void execute () override;
	UIScript* getScript () const { return script; }

private:
	UIScript* script = nullptr;
	UView* view = nullptr;
};

/** Plays an animation of a view's animated bitmap. */
class UAnimationExecutor : public UIEventHandler
{
public:
	DECLARE_CMCLASS (UAnimationExecutor, UIEventHandler)

	/** Takes over the caller's reference to the animation and observes it;
	 * holds the animated bitmap too, so a view that drops its bitmap first
	 * leaves no dangling one. */
	UAnimationExecutor (UAnimation* animation, UAnimatedBitmap* bitmap);
	UAnimationExecutor (const UAnimationExecutor& other);
	~UAnimationExecutor () override;

	/** Starts the animation and makes it the bitmap's current one. */
	void execute () override;
	/** At once: out of the animation timer; else at the end of its pass. */
	void stop (bool immediately) override;
	/** Its animation done: the bitmap's animation cleared, the view redrawn,
	 * finished. Other senders are ignored. */
	void updateFrom (CmObject* sender, int32 message) override;
	UAnimation* getAnimation () const { return animation; }

private:
	UAnimation* animation = nullptr;
	UAnimatedBitmap* bitmap = nullptr; ///< counted
};

/** The handlers of one view: one slot per event, and the active one. */
class UIEventEntry : public CmObject
{
public:
	DECLARE_CMCLASS (UIEventEntry, CmObject)

	static constexpr int32 kEventCount = 6;

	UIEventEntry () = default;
	UIEventEntry (const UIEventEntry& other);
	~UIEventEntry () override;

	UIEventHandler* getHandler (int32 index) const;
	/** Takes over the caller's reference; the one stored before goes. */
	void setHandler (int32 index, UIEventHandler* handler);
	UIEventHandler* getActive () const { return active; }
	void setActive (UIEventHandler* handler) { active = handler; }
	/** The start rule: the event's handler stops another active one at once
	 * and runs; without one the active handler ends its pass. */
	void start (int32 index);

private:
	UIEventHandler* handlers[kEventCount] = {};
	UIEventHandler* active = nullptr; ///< borrowed
};

class UIEventCollection : public CmObject
{
public:
	DECLARE_CMCLASS (UIEventCollection, CmObject)

	enum Event : int32
	{
		kMouseOver = 0,
		kMouseOut = 1,
		kMouseDown = 2,
		kMouseUp = 3,
		kSwitchOn = 4,
		kSwitchOff = 5,
	};

	UIEventCollection () = default;
	UIEventCollection (const UIEventCollection& other);
	~UIEventCollection () override;

	/** The process-wide collection. */
	static UIEventCollection& instance ();

	/** Stores the handler (the caller's reference) for the view's event;
	 * the view's entry is made when it has none. The windows and views
	 * report to the collection from now on. */
	void setHandler (UView* view, int32 index, UIEventHandler* handler);
	UIEventHandler* getHandler (UView* view, int32 index) const;
	bool hasEntry (UView* view) const;
	/** False for a view without entry; else the start rule for the event
	 * (-1: only the active handler ends its pass) and true. */
	bool fire (UView* view, int32 index);
	/** The view's entry goes; a hovered view is forgotten. */
	void removeView (UView* view);
	/** Whether any handler was ever stored. */
	bool hasEvents () const { return eventsSeen; }

	//--- The mouse of a window (point in window coordinates). Nothing
	// happens while a modal dialog that is another window is open.
	void mouseMoved (UView* window, const UPoint& where);
	void mouseDown (UView* window, const UPoint& where);
	void mouseUp (UView* window, const UPoint& where);

	/** The view of the hover, or null. */
	UView* getHoveredView () const { return hoveredView; }

private:
	std::unordered_map<UView*, UIEventEntry*> entries; ///< one reference each
	UView* hoveredView = nullptr;
	UIEventEntry* hoveredEntry = nullptr;
	bool eventsSeen = false;

	UIEventEntry* findEntry (UView* view) const;
	UIEventEntry* findEntryBelow (UView* parent, const UPoint& local) const;
	void installServices ();
};
