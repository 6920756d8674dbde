// Drag and drop: UDragPack carries one drag from its start to its drop (the
// data, the source view, the target under the mouse with its feedback, the
// copy and constraint rules). Drags started in the program and drags from
// other programs both run through it: the platform reports a drag entering a
// window, every step, the drop and the exit, and the pack turns them into the
// views' onDragEnter, onDragOver, onDragLeave and onDrop. Feedback objects
// show where the data would land; global drag observers hear of every drag.
// Main thread only.
#pragma once

#include "core/rect.h"
#include <memory>
#include "objects/cmobject.h"
#include "ui/base/ugeometry.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/upen.h"

class IDataSource;
class UBitmap;
class UDragPack;
class UOverlayDrawing;
class UScroller;
class UView;

/** Decides copy and constraint from the modifier keys; owned by the pack. */
class IModifierCallback
{
public:
	virtual ~IModifierCallback () = default;
	virtual bool isCopy (int32 modifiers, int32 flags) = 0;
	virtual bool isConstrain (int32 modifiers) = 0;
};

/** What a target shows while a drag hovers over it; owned by the pack, which
 * deletes it when the drag leaves the target or ends. */
class IDragFeedback
{
public:
	virtual ~IDragFeedback () = default;
	virtual void show (UDragPack* pack, UView* target) = 0;
	virtual void hide (UDragPack* pack, UView* target) = 0;
	/** Point in the target's coordinates. */
	virtual void move (UDragPack* pack, UView* target, const UPoint& where) = 0;
	/** Whether the feedback must be hidden while the target scrolls. */
	virtual bool hidesWhileScrolling () { return true; }
};

/** Hears of every drag, wherever it happens. */
class IGlobalDragObserver : public FUnknown
{
public:
	virtual void dragStarted (UDragPack* pack) = 0;
	virtual void dragFinished (UDragPack* pack) = 0;
	virtual void dragPackChanged (UDragPack* pack) = 0;

	static constexpr FUID iid{0x5A0C7E93, 0x21D64B8F, 0xA74E19C0, 0x6D3B82F5};

protected:
	~IGlobalDragObserver () = default;
};

/** Appends the observer (the list keeps a reference). */
void registerGlobalDragObserver (IGlobalDragObserver* observer);
/** Removes it and releases the list's reference. */
void unregisterGlobalDragObserver (IGlobalDragObserver* observer);
/** Releases every observer and the list (shut-down). True. */
bool deleteGlobalDragObservers ();

class UDragPack : public CmObject
{
public:
	DECLARE_CMCLASS (UDragPack, CmObject)

	enum Flags : int32
	{
		kExternal = 0x1,           ///< from the platform (another program)
		kVerticalAllowed = 0x2,    ///< may be held to vertical movement
		kVerticalActive = 0x4,     ///< x stays at the start point's
		kHorizontalAllowed = 0x8,  ///< may be held to horizontal movement
		kHorizontalActive = 0x10,  ///< y stays at the start point's
		kAccepted = 0x20,          ///< the target accepts at the position
		kFeedbackVisible = 0x40,
		kCopyByModifier = 0x80,
		kConstrainForced = 0x100,
		kCopy = 0x200,
		kNoFeedbackOnEnter = 0x400,
		kInsideWindow = 0x800,
	};
	enum Options : int32
	{
		kOptionVertical = 0x1,
		kOptionHorizontal = 0x2,
		kOptionForceConstrain = 0x4,
		kOptionCopyByModifier = 0x8,
	};

	/** A pack for a drag from the platform: keeps the data (the caller's
	 * reference), external. Becomes the current pack. */
	explicit UDragPack (IDataSource* data = nullptr);
	/** A pack for a drag the program starts from the source view; the start
	 * point is the controller's mouse-down point. Takes over the data. */
	UDragPack (IDataSource* data, UView* source, int32 options);
	/** The same with a new package holding the object. */
	UDragPack (CmObject* object, UView* source, int32 options);
	/** A copy of the fields; the data is shared (counted); feedback and
	 * modifier callback belong to the original. */
	UDragPack (const UDragPack& other);
	~UDragPack () override;

	/** The current pack, or null. */
	static UDragPack* getCurrent ();
	/** An empty package for a pack (the caller's reference). */
	static IDataSource* createDataPackage ();

	/** Makes the pack current, sets the options and the start point. */
	void setup (UView* source, int32 options);

	//--- Data
	/** Takes over the caller's reference; the same data again releases it.
	 * Replacing data inside a window tells the observers. */
	void setData (IDataSource* data);
	IDataSource* getData () const { return data; }
	int32 countObjects () const;
	/** Object n (borrowed); with a class name null unless it is one. */
	CmObject* getObject (int32 n, const char* className = nullptr) const;
	/** Object n with a reference: itself when of the class, else converted. */
	CmObject* getObjectAs (int32 n, const char* className) const;

	//--- Feedback and modifiers
	void setFeedback (IDragFeedback* feedback);
	IDragFeedback* getFeedback () const { return feedback; }
	void showFeedback ();
	void hideFeedback ();
	void removeFeedback ();
	void updateFeedback (bool accepted, bool ask);
	void setModifierCallback (IModifierCallback* callback);
	bool isCopyRequested (int32 modifiers) const;
	bool isConstrainRequested (int32 modifiers) const;

	//--- Small accessors
	void setDragRect (const URect& rect);
	const URect& getDragRect () const { return dragRect; }
	/** The object the drag started on (borrowed: the source keeps it alive
	 * while the drag runs), or null. */
	void setRefObject (CmObject* object) { refObject = object; }
	CmObject* getRefObject () const { return refObject; }
	const UPoint& getHotSpot () const { return hotSpot; }
	const UPoint& getLastPosition () const { return lastPosition; }
	const UPoint& getStartPoint () const { return startPoint; }
	int32 getFlags () const { return flags; }
	bool isExternal () const { return (flags & kExternal) != 0; }
	bool isAccepted () const { return (flags & kAccepted) != 0; }
	bool isCopy () const { return (flags & kCopy) != 0; }
	bool isSourceView (const UView* view) const { return view && view == sourceView; }
	UView* getSourceView () const { return sourceView; }
	UView* getTargetView () const { return targetView; }
	/** The window the drag is in (a window's root view). */
	UView* getTargetWindow () const { return dragWindow; }
	void setTargetView (UView* view);
	/** A target hands the drag to another view during onDragOver. */
	void setRedirectView (UView* view) { redirectView = view; }
	void setDropResult (int32 result) { dropResult = result; }
	int32 getDropResult () const { return dropResult; }
	/** The object a drop landed on, as the target records it (borrowed:
	 * a view that goes is dropped from it), or null. */
	void setDropTarget (CmObject* object) { dropTarget = object; }
	CmObject* getDropTarget () const { return dropTarget; }
	void setFlag (int32 bits, bool on) { flags = on ? (flags | bits) : (flags & ~bits); }

	//--- The drag protocol (screen points; modifiers -1 reads the controller's)
	/** Wraps the data in a converter that derives no objects and starts the
	 * system drag; 0 without data or source. */
	int32 doDrag (UBitmap* image = nullptr, const UPoint* offset = nullptr);
	/** A drag enters a window (its root view): the current pack takes the
	 * data and a reference, or a platform pack is made. Answers the pack. */
	static UDragPack* dragEnter (IDataSource* data, UView* window, const UPoint& where);
	void dragUpdate (const UPoint& where, int32 modifiers, bool repeat);
	/** The drop result (0 when nothing was dropped); ends the drag. */
	int32 drop (const UPoint& where, int32 modifiers);
	/** Leaves the window; releases the reference of dragEnter. */
	void dragExit (const UPoint& where);

	/** A view goes (the desktop tells the current pack, the target's
	 * destruction message tells it too): target, redirect and source views
	 * that are that view are dropped. */
	void viewRemoved (UView* view);

	// CmObject
	void updateFrom (CmObject* sender, int32 message) override;

private:
	IDataSource* data = nullptr;
	int32 lastModifiers = 0;
	IDragFeedback* feedback = nullptr;
	IModifierCallback* modifierCallback = nullptr;
	URect dragRect {0, 0, 20, 20};
	CmObject* refObject = nullptr;
	UPoint lastPosition;
	UPoint startPoint;
	UPoint hotSpot;
	UPoint startPointInSource;
	UView* targetView = nullptr;
	UView* redirectView = nullptr;
	UView* sourceView = nullptr;
	UView* dragWindow = nullptr;
	int32 scrollInterval = 25;
	UScroller* scroller = nullptr; ///< owned; made at the first auto-scroll
	int32 flags = 0;
	int32 dropResult = 0;
	CmObject* dropTarget = nullptr;

	void setOptions (int32 options);
	/** Scrolls the scroll views around the target a step at a time while the
	 * mouse rests near an edge (paced by the scroller's interval); with
	 * repeat, goes on while a button is held and the mouse stays at the
	 * point, asking the target again after each step. */
	void autoScroll (const UPoint& where, const UPoint& p, bool repeat);
	void readModifiers (int32 modifiers);
	void leaveTarget (const UPoint& where);
	void searchTarget (const UPoint& where);
	void updateCopyMode ();
	UPoint toView (UView* view, const UPoint& screen) const;
	void notifyObservers (int32 what);
};

/** Draws a label of one or more lines beside the mouse above the target, on
 * an overlay over the target's window: the target's pixels never change,
 * and hiding the label erases it from the overlay. */
class UStandardDragFeedback : public IDragFeedback
{
public:
	UStandardDragFeedback ();
	~UStandardDragFeedback () override;
	UStandardDragFeedback (const UStandardDragFeedback&) = delete;
	UStandardDragFeedback& operator= (const UStandardDragFeedback&) = delete;

	void show (UDragPack* pack, UView* target) override;
	void hide (UDragPack* pack, UView* target) override;
	void move (UDragPack* pack, UView* target, const UPoint& where) override;
	/** A hook for sub-classes, before the label is drawn; empty. */
	virtual void drawAt (UDragPack* pack, UView* view, const UPoint& where) {}

	/** Lines separated by line feeds. */
	void setText (const char16* text);
	const String& getText () const { return text; }
	void setInset (int32 value) { inset = value; }
	void setLabelOffset (const UPoint& offset) { labelOffset = offset; }
	/** The area the label covers (view coordinates); empty when none. */
	const URect& getDrawnArea () const { return drawnArea; }

	/** Draws the label at the point (view coordinates). */
	void drawLabel (UView* view, const UPoint& where);
	/** The overlay drawing the label goes through. */
	UOverlayDrawing& getOverlay () { return *overlay; }

protected:
	String text;
	UFont font;
	UBrush brush;
	UPen pen;
	int32 inset = 0;
	int32 textAlignment = 1;
	UPoint labelOffset {2, -2};
	URect drawnArea;
	std::unique_ptr<UOverlayDrawing> overlay;

	void restore (UView* view);
};
