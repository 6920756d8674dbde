// The drawable and clickable image of the events of one time view. A time
// view (MTimeView, mtimeview.h) owns exactly one image and hands it every
// event it shows, with the event's context: the image draws it (the look
// comes from the process-wide scheme, meventimagescheme.h), decides which
// manipulator a tool click starts and which cursor shows over it, offers
// the small click zones (size handles, takes button, front button) and may
// take over some of the view's own look-ups through its hooks (an answer of
// 3 leaves the work to the view). The image holds no event.
//
// Process-wide: the option word that switches the optional zones of every
// image (the edition's scheme sets bits 6 and 8, the application bit 7),
// the five event display settings (tags 123 to 127, "Show Event Names" a
// preference) and the store of display values (MEventImageValues).
//
// The edit operations a click starts (meventimageedits.cpp): sizing by an
// edge (one or many events, live), dragging out repeats, moving the border
// of adjacent events, slipping contents and splitting with the scissors.
// Drawing new events, the takes menu and the front button are
// meventimagetakes.cpp's.
//
// Main thread only.
#pragma once

#include "core/iptr.h"
#include "objects/cmobject.h"
#include "ui/base/ugeometry.h"

#include <vector>

class CmContainer;
class GManipulator;
class GSelection;
class GTool;
class MContext;
class MEvent;
class MTimeView;
class MEventImageScheme;
struct MEventDrawState;
class UBitmap;
class UDrawPort;
class UIntValue;
class UMenu;
class UOverlayDrawing;
class UpdateHandler;
class UValue;

/** Bits of the option word. */
enum EventImageOptions : uint32
{
	kEventHoverRedraw = 0x1,
	kEventHoverHighlight = 0x2,
	kEventSplitZone = 0x4,
	kEventRepeatHandle = 0x8,
	kEventMuteZone = 0x10,
	kEventNameZone = 0x20,
	kEventTakesZone = 0x40,
	kEventBorderSizing = 0x80,
	kEventFrontZone = 0x100,
};
uint32 getEventImageOptions ();
void setEventImageOptions (uint32 options);
void setEventImageOption (uint32 bit, bool on);

/** The event display settings by tag. */
enum EventDisplaySetting : int32
{
	kShowEventNames = 123,    ///< bool, on
	kEventSetting124 = 124,   ///< bool, on; stored only
	kOverlapDisplayMode = 125, ///< 0 "Never", 1 "Always", 2 "On Mouse Over" (2)
	kEventValueSetting = 126, ///< value 0 of the display values (12)
	kPatternOpacity = 127,    ///< the sequencer scheme's pattern opacity x 255 (128)
};
int32 getEventDisplaySetting (int32 tag);
/** Stores the setting ("Event Image" group) and, when it changed, tells
 * every time editor to redraw ("timeEditorInvalid"). */
void setEventDisplaySetting (int32 tag, int32 value);
/** Every setting and the option word back to their defaults (tests). */
void resetEventDisplaySettings ();

class MEventImage : public CmObject
{
public:
	DECLARE_CMCLASS (MEventImage, CmObject)

	explicit MEventImage (MTimeView* viewer = nullptr);
	/** The same viewer and tool delegate; hover and overlay start empty. */
	MEventImage (const MEventImage& other);
	~MEventImage () override;

	int32 handleMessage (FMessage* message) override;

	//--- Drawing and view hooks (fixed order)
	/** Draws one event; extraFlags are draw-state flags the view adds
	 * (MEventDrawState::kForceMuted). */
	virtual void draw (MEvent* event, MContext* context, UDrawPort& port, const URect& eventRect,
	                   const URect& updateRect, const URect& visibleRect, uint32 extraFlags = 0);
	virtual void drawContent (MEvent* event, MContext* context, UDrawPort& port, MEventDrawState& state) {}
	virtual int32 viewHookReserved (int32 flags, const URect& update) { return 3; }
	virtual int32 acceptEventHook (MEvent* event, MContext* context, URect& out) { return 3; }
	virtual int32 selectionRectHook (GSelection* selection, URect& out) { return 3; }
	virtual int32 findEventHook (const UPoint& where, MEvent*& event, MContext*& context) { return 3; }
	virtual int32 collectEventsHook (const URect& rect, CmContainer& receiver) { return 3; }
	virtual int32 eventIteratorHook (int32 flags, MContext* context, CmObject*& iterator) { return 3; }
	virtual int32 dragHook (const UPoint& where, CmObject* dragData) { return 3; }
	virtual void forwardToAudition (CmObject* target) {}
	virtual GManipulator* createManipulator (GTool* tool, const UPoint& where);
	virtual GManipulator* createDrawManipulator (GTool* tool, const UPoint& where, int32 modifiers);
	virtual bool onMouseMove (const UPoint& where);
	virtual bool onMouseLeave (const UPoint& where);
	virtual bool onWheel (int32 wheelFlag, double distance) { return false; }
	virtual bool splitAt (MEvent* event, MContext* context, const UPoint& where, bool equalParts,
	                      bool withSelection, bool withOverlapping);
	/** The takes menu without its remove item as a submenu: 2, else 0. */
	virtual int32 appendTakesMenu (UMenu* menu, MEvent* event);
	virtual int32 auditionAt (GTool* tool, const UPoint& where, CmObject* target) { return 3; }
	virtual int32 scrubAt (GTool* tool, const UPoint& where, CmObject* target) { return 3; }

	//--- Option queries (the option word)
	virtual bool isHoverRedraw () const;
	virtual bool isHoverHighlight () const;
	virtual bool hasSplitZone () const;
	virtual bool hasRepeatHandle () const;
	virtual bool hasMuteZone () const;
	virtual bool hasNameZone () const;
	virtual bool hasTakesZone () const;
	virtual bool hasBorderSizing () const;
	virtual bool hasSizeHandles () const { return true; }
	virtual bool hasDefaultHandles () const { return true; }

	//--- Zones
	/** Cursor feedback; true when it set a cursor itself. */
	virtual bool updateCursor (const UPoint& where);
	virtual bool hasSizeHandle (MEvent* event, int32 side) { return true; }
	/** The size-edge code of the event under the point. */
	virtual int32 hitSizeZone (const UPoint& where);
	virtual bool getSizeHandleRect (const URect& eventRect, int32 side, URect& out);
	/** A size drag on an edge of the event under the point (the grabbed
	 * event and the selection; with more than 20 the plain resize), or with
	 * the "Repeat Event" modifier on the end edge a repeat drag; none off
	 * the edges. */
	virtual GManipulator* createSizeManipulator (GTool* tool, const UPoint& where);
	/** A slip of the event under the point; none for the range tool off an
	 * event that may slip, a refusing manipulator for other tools. */
	virtual GManipulator* createSlipManipulator (GTool* tool, const UPoint& where);
	/** A drag of the border between the left and the right event (with the
	 * neighbours on it for the select tool outside a part). */
	virtual GManipulator* createBorderManipulator (GTool* tool, const UPoint& where, MEvent* left, MEvent* right,
	                                               MContext* context);
	/** 0 none, 1 start edge, 2 end edge, 5 and 6 the start and end handle
	 * moved into the visible area. */
	virtual int32 hitTestSizeEdge (MContext* context, MEvent* event, const UPoint& where, URect* outEventRect);
	/** The common limits (global seconds) of the dragged side of every
	 * selected event; false without selection or when one may not be sized. */
	virtual bool getSizeLimits (double& minimum, double& maximum, GSelection* selection, int32 sides);
	virtual bool getSplitZoneRect (const URect& eventRect, URect& out);
	virtual void drawSplitZone (UDrawPort& port, MEventDrawState& state);
	virtual bool canShowRepeatHandle (UDrawPort& port, MEvent* event, MEventDrawState& state) { return true; }
	virtual bool hitRepeatHandle (const UPoint& where, MEvent* event, MContext* context);
	virtual bool hitMuteZone (const UPoint& where, MEvent* event, MContext* context);
	virtual bool hitTakesZone (const UPoint& where, MEvent* event, MContext* context);
	virtual void drawExtras (UDrawPort& port, MEventDrawState& state) {}
	virtual bool hitFrontZone (const UPoint& where, MEvent* event, MContext* context);
	virtual bool getNameRect (const URect& eventRect, URect& out);
	virtual bool hitAdjacentBorder (const UPoint& where, MEvent*& left, MEvent*& right, MContext*& context);
	virtual bool isTakesContext (MEvent* event, MContext* context);
	virtual bool isCoverable (MEvent* event, MContext* context);

	//--- The click operations a zone leads to (meventimagetakes.cpp)
	/** Whether the takes button is offered on the event: layered drawing,
	 * wide enough, overlapping a neighbour by more than 5 ms. */
	virtual bool offersTakesButton (MEvent* event, MContext* context);
	/** Whether the front button is offered: a takes context whose event
	 * can come to the front or go to the back. */
	virtual bool offersFrontButton (MEvent* event, MContext* context);
	/** Another event of the context covers it (a higher priority). */
	virtual bool canComeToFront (MEvent* event, MContext* context);
	/** Nothing covers it and it overlaps a neighbour by more than 5 ms. */
	virtual bool canGoToBack (MEvent* event, MContext* context);
	/** A new highest priority as one step "To Front" (selected alone when
	 * asked). */
	virtual bool bringToFront (MEvent* event, MContext* context, bool select);
	/** A new lowest priority as one step "To Back". */
	virtual bool sendToBack (MEvent* event, MContext* context);
	/** To the front when it can come there, else to the back. */
	virtual bool toggleFront (MEvent* event, MContext* context);
	/** The takes inside the event's rectangle (at least two, at most 51,
	 * tags 100 on, the event checked), "Remove Overlaps" (151) when asked;
	 * the caller's reference; null without. */
	virtual UMenu* buildTakesMenu (MEvent* event, MContext* context, bool withRemove);
	/** Pops the menu up at the takes button; true when there is a button. */
	virtual bool showTakesMenu (MEvent* event, MContext* context);
	/** A takes menu choice by its tag: 1 for a take, 0 otherwise (the
	 * remove item submits "Remove Takes"), -1 for a take not listed. */
	int32 chooseTake (int32 tag);
	/** Whether the takes menu's item of the tag acts: a listed take, or the
	 * remove item while the menu's event and context are held. */
	bool canChooseTake (int32 tag) const;
	/** Whether the event's content may slip: not refused by the context, not
	 * muted or position locked, with data, not a point event. */
	virtual bool allowsSlip (MEvent* event, MContext* context);

	MTimeView* getViewer () const { return viewer; }
	void setViewer (MTimeView* view) { viewer = view; }
	const URect& getHoverRect () const { return hoverRect; }
	uint32 getHoverState () const { return hoverState; }
	CmObject* getToolDelegate () const { return toolDelegate.get (); }
	void setToolDelegate (CmObject* delegate) { toolDelegate = sharePtr (delegate); }

	/** The "Select Tool" edit modifier of the name is held exactly. */
	static bool isEditModifierHeld (const char8* name);
	/** The edit unit's current context holds a part: a part editor. */
	bool isPartContext () const;

	/** The start-up hook's work: the preference, the four state bitmaps. */
	static bool startup ();
	/** The shut-down hook's work: the bitmaps and the scheme go. */
	static bool shutdown ();
	/** A state bitmap loaded at start-up by name ("bmEventLocked",
	 * "bmEventShared", "bmEventGrouped", "bmEventTransposeLocked"), or null. */
	static UBitmap* getStateBitmap (const char8* name);

protected:
	UOverlayDrawing* splitOverlay = nullptr; ///< stays null here (no split zone)
	MTimeView* viewer = nullptr;             ///< not counted
	URect hoverRect;
	uint32 hoverState = 0;
	IPtr<CmObject> toolDelegate;

	/** The event and context under the point (the viewer's hit test). */
	bool findEvent (const UPoint& where, MEvent*& event, MContext*& context) const;
	bool restack (MEvent* event, MContext* context, bool front);

	/** The last takes menu's events by tag, its event and context. */
	std::vector<IPtr<MEvent>> takesMenuEvents;
	IPtr<MEvent> takesMenuEvent;
	IPtr<MContext> takesMenuContext;
};

/** Six display values (-255 to 255) for the dependents of the display
 * settings; one process-wide instance made on first use. */
class MEventImageValues : public FObject
{
public:
	DECLARE_FCLASS (MEventImageValues, FObject)

	static MEventImageValues* instance ();
	MEventImageValues ();
	~MEventImageValues () override;

	UIntValue* getValue (int32 index) const;
	int32 get (int32 index) const;
	/** Stores a new number (announced to the values' dependents); value 0
	 * also becomes the tag-126 setting. */
	void set (int32 index, int32 value);

	static constexpr int32 kCount = 6;

private:
	UIntValue* values[kCount] = {};
};
