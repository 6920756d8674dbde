// The look of every event a time view shows. An event image (meventimage.h)
// lays out one draw state per event on the stack (MEventDrawState: the
// event's rectangles, eleven colours, state flags, the state bitmaps and the
// name font) and asks the one process-wide scheme (MEventImageScheme) to
// fill the colours and to draw frame, background, name, state bitmaps,
// covered ranges and the click zones. The look is exchangeable as a whole:
// the default scheme here, the sequencer's (PSeqEventImageScheme) and the
// live edition's (PVeloraEventImageScheme, pveloraeventimagescheme.h).
//
// Exactly one scheme is current. Every user fetches it through getInstance
// at the moment of use and never keeps it: installing another deletes the
// previous one at once.
//
// Drawing allocates nothing per event: the draw state lives on the caller's
// stack and borrows what it points to; skin colours, bitmaps, the name
// fonts, the pattern fills and the colour transforms are process-wide,
// built on first use and released at exit.
//
// Main thread only.
#pragma once

#include "ui/base/ugeometry.h"
#include "ui/graphics/ucolor.h"

class FObject;
class MContext;
class MEvent;
class MEventImage;
class MRanges;
class UBitmap;
class String;
class UDrawDevice;
class UDrawPort;
class UFont;

/** The state bitmaps of one event: borrowed, at most kCapacity. */
struct MEventBitmapList
{
	static constexpr int32 kCapacity = 8;
	UBitmap* items[kCapacity] = {};
	int32 count = 0;

	bool add (UBitmap* bitmap)
	{
		if (!bitmap || count >= kCapacity)
			return false;
		items[count++] = bitmap;
		return true;
	}
	bool isEmpty () const { return count == 0; }
};

/** One event as it is drawn: built on the stack for each event. */
struct MEventDrawState
{
	enum Flags : uint32
	{
		kSelected = 0x1,          ///< the view shows selected events and the event is selected
		kMuted = 0x2,             ///< drawn muted (the event is muted, or the view draws it so)
		kSelectedEditing = 0x4,   ///< selected while the last manipulator did not finish: no name
		kPatternBack = 0x8,       ///< derived images: the background is a pattern
		kHidden = 0x10,           ///< derived images: nothing is drawn
		kHovered = 0x20,          ///< under the mouse, or hover highlighting is off
		kMouseInView = 0x40,      ///< the mouse is in the event area, or hover redrawing is off
		kNameShown = 0x80,        ///< a name is drawn
		kHasDataRect = 0x100,     ///< the scheme gave a data rectangle
		kSmall = 0x200,           ///< lower than the skin's track row height - 2
		kLow = 0x400,             ///< lower than 20 pixels
		kNarrow = 0x800,          ///< narrower than 8 pixels
		kHandlesAllowed = 0x1000, ///< click zones may be drawn
		kSizeHandles = 0x2000,
		kTakesButton = 0x4000,
		kAccepted = 0x8000,        ///< the context's edit filter takes the event
		kSpecialEvent = 0x10000,   ///< the event's flag 0x4 (MEvent::testFlag4)
		kSelectToolEmphasis = 0x20000,
		kCurvesShown = 0x40000,
		kOverlapsShown = 0x80000,
		kMuteButton = 0x100000,
		kRepeatHandle = 0x200000,
		kSplitZone = 0x400000,
		kFrontButton = 0x800000,
		kFrontCovered = 0x1000000, ///< a covered range meets the front button's span
		kForceMuted = 0x2000000,   ///< the view draws the event muted (beyond its part): the model stays as it is
	};
	enum ColorIndex : int32
	{
		kBackColor,
		kFrameColor,
		kInnerFrameColor,
		kLightColor,
		kReserved4,
		kReserved5,
		kDataFillColor,
		kDataLineColor,
		kCurveColor,
		kHandleColor,
		kTextColor,
		kNumColors
	};

	/** Six empty rectangles, black colours, no flags, no bitmaps, no font. */
	MEventDrawState (MEvent* event, MContext* context, MEventImage* image) : event (event), context (context), image (image) {}

	MEvent* event = nullptr;
	MContext* context = nullptr;
	MEventImage* image = nullptr;
	URect eventRect;
	URect dataRect;
	URect nameRect;
	URect visibleRect;
	URect updateRect;
	URect textRect;
	UColor colors[kNumColors];
	uint32 flags = 0;
	MEventBitmapList bitmaps;
	int32 bitmapWidth = 0;
	/** Where an event drawn over this one begins across the name's row,
	 * right of the name's start: the name stops before it; far right when
	 * nothing covers the name. (An event over the name's start moves the
	 * name, nameRect, past its right edge.) */
	int32 nameLimit = kNoNameLimit;
	static constexpr int32 kNoNameLimit = 0x3FFFFFFF;
	UFont* nameFont = nullptr; ///< borrowed; null when no name is drawn

	bool has (uint32 bit) const { return (flags & bit) != 0; }
	void set (uint32 bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }
	UColor& color (int32 index) { return colors[index]; }
	const UColor& color (int32 index) const { return colors[index]; }
};

class MEventImageScheme
{
public:
	MEventImageScheme () = default;
	MEventImageScheme (const MEventImageScheme&) = delete;
	MEventImageScheme& operator= (const MEventImageScheme&) = delete;
	virtual ~MEventImageScheme () = default;

	/** The current scheme; a default one is made and installed when none is. */
	static MEventImageScheme* getInstance ();

	virtual void computeColors (MEventDrawState& state);
	/** The event rectangle with its top 1 lower and its bottom 2 higher; true. */
	virtual bool getDataRect (const URect& eventRect, URect& out);
	/** True unless the event is a part. Asked by no one here. */
	virtual bool drawsEventData (MEvent* event);
	/** Frame and background; false when nothing more is to be drawn. */
	virtual bool beginEvent (UDrawPort& port, MEventDrawState& state);
	/** Name and state bitmaps. */
	virtual void drawEvent (UDrawPort& port, MEventDrawState& state);
	virtual void endEvent (UDrawPort& port, MEventDrawState& state) {}
	/** Hatches the spans (pixels) of the row's overlap entry. */
	virtual void drawOverlapEntry (UDrawPort& port, MEventDrawState& state, const MRanges& ranges);
	virtual bool supportsOverlapData () { return true; }
	/** 8 x 8 in the bottom-left (side 1) or bottom-right (side 2) corner;
	 * true when the event is at least 16 high and more than 16 wide. */
	virtual bool getSizeHandleRect (const URect& eventRect, int32 side, URect& out);
	virtual void drawSizeHandle (UDrawPort& port, MEventDrawState& state, const URect& rect);
	virtual bool getSplitZoneRect (const URect& eventRect, URect& out) { return false; }
	virtual void drawSplitZone (UDrawPort& port, MEventDrawState& state, const URect& rect) {}
	virtual bool getRepeatHandleRect (const URect& eventRect, URect& out) { return false; }
	virtual void drawRepeatHandle (UDrawPort& port, MEventDrawState& state, const URect& rect) {}
	virtual bool getMuteZoneRect (const URect& eventRect, URect& out) { return false; }
	virtual void drawMuteZone (UDrawPort& port, MEventDrawState& state, const URect& rect) {}
	virtual bool getTakesZoneRect (const URect& eventRect, URect& out) { return false; }
	virtual void drawTakesZone (UDrawPort& port, MEventDrawState& state, const URect& rect) {}
	virtual bool getFrontZoneRect (const URect& eventRect, URect& out) { return false; }
	virtual void drawFrontZone (UDrawPort& port, MEventDrawState& state, const URect& rect) {}
	/** No name field. */
	virtual bool getNameRect (const URect& eventRect, URect& out) { return false; }
	/** Locked, shared and grouped; true when the list is not empty. */
	virtual bool collectEventBitmaps (MEvent* event, MContext* context, MEventBitmapList& list);
	/** Asked by no one here. */
	virtual bool reservedQuery24 () { return true; }
	virtual bool usesPlainOverlapStyle () { return false; }
	/** The event's own colour, else "eventBackDefault", else Gray 50. */
	virtual UColor getEventColor (MEvent* event, MContext* context);

	/** Between these a view draws its events: the skin's default event
	 * colour is looked up once, on its first use (passes nest). */
	void beginDrawPass ();
	void endDrawPass ();

	/** Whether a colour is light: 0.299 r + 0.587 g + 0.114 b above half. */
	static bool isLight (const UColor& color);
	/** White on a dark background of an unmuted event, else black. */
	static UColor textColorFor (const MEventDrawState& state);

protected:
	/** "eventBackDefault", else Gray 50. */
	UColor getDefaultEventColor ();

private:
	int32 drawPasses = 0;
	bool passDefaultKnown = false;
	UColor passDefault;
};

/** Deletes the current scheme (when there is one) and installs this one
 * (owned from now on; null leaves none, so the next user gets a default). */
void setEventImageScheme (MEventImageScheme* scheme);
/** The current scheme without making one (tests). */
MEventImageScheme* peekEventImageScheme ();

/** The data colour mode (1 by default; the live edition sets 0). */
int32 getDataColorMode ();
void setDataColorMode (int32 mode);

/** Where an event's name starts: at the event's left, or at the visible
 * part's left edge while the event starts left of it and still reaches
 * into it (a long take scrolled into keeps its name readable). */
int32 pinnedNameLeft (const URect& eventRect, const URect& visibleRect);
/** Lays out a draw state made for an event, context and image, then has the
 * scheme fill its colours. The name box sits at the event's left, or at
 * the visible part's left edge when the event starts left of it and the
 * image's view pins names there (`MTimeView::pinsEventNames`). A name
 * ends where an event stacked above this one begins on its row (a take
 * recorded over part of another): its room is the part that is seen; one
 * stacked over the name's start moves the name past its right edge. */
void prepareEventDrawState (MEventDrawState& state, MEventImageScheme* scheme, const URect& eventRect,
                            const URect& updateRect, const URect& visibleRect);
/** Fits an event's name between the pixels left and right with the port's
 * current font: shortened as the info line shortens it ("..." in the
 * middle; letters first below 90 pixels), its width answered. A name that
 * fits stays whole; below 90 pixels a name with a digit fits when it does
 * with every digit as the widest (names differing only in their numbers
 * read alike). A name of 7 characters or fewer stays whole (drawn clipped
 * to the name box). */
int32 fitEventName (UDrawDevice& port, String& name, int32 left, int32 right);
/** 0 not covered, 1 partly, 2 fully; the covered ranges (global seconds)
 * go into out. */
int32 getEventCoverState (MEventImage* image, MEvent* event, MContext* context, MRanges* out);

/** Process-wide skin colours shared by the schemes and the time views. */
const UColor& getSelectionColor ();     ///< "mtvSelectionColor" (Red)
const UColor& getSelectionMuteColor (); ///< "mtvSelectionMuteColor" (Light Red)
const UColor& getMutedBackColor ();     ///< "mtvMutedBackColor" (Gray 40)
/** A process-wide skin colour held in the slot: made on first use,
 * following skin changes, released at exit (then the fallback answers). */
const UColor& eventSkinColor (FObject*& slot, const char8* name, int fallbackIndex);
/** The skin coordinate "trackRowHeight" (20). */
int32 getTrackRowHeight ();
