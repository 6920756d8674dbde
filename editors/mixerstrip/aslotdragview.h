// The drag view of a slot in a channel strip: a transparent view over the
// slot that drags the slot's device to another slot of the same kind and
// takes drops of slots. It moves nothing itself: a drop posts one
// "ASlotDragging" to the folder of the slot dropped on (holding a reference
// to each folder and slot), which copies, moves, replaces or inserts with
// shifting (ASlotFolder::dropSlot). While a drag hovers, a small picture at
// the view's top right corner shows what the drop would do (the skin's
// "bmSlotDragAnimations", six frames stacked).
//
// Threads: main thread only; a drag runs inside the mouse-down handler.
#pragma once

#include "core/iptr.h"
#include "ui/views/uview.h"

class ASlot;
class ASlotFolder;
class FMessage;
class UBitmap;
class UBitmapDisplay;
class UIntValue;

class ASlotDragView : public UView
{
public:
	DECLARE_CMCLASS (ASlotDragView, UView)

	/** The drop states the picture shows. */
	enum States : int32
	{
		kIdle = 0,           ///< no drag (the picture is hidden)
		kSource = 1,         ///< this slot is dragged, or dragged onto itself
		kEmptyTarget = 2,    ///< the slot dropped on is empty
		kInsert = 3,         ///< occupied: the plug-in goes in before it, the rest shifts down
		kInsertShiftUp = 4,  ///< occupied, nothing free after it: the rest shifts up
		kReplace = 5,        ///< the constraint keys held: the plug-in there is replaced
	};
	static constexpr const char8* kAnimationBitmap = "bmSlotDragAnimations";

	/** Borrows folder and slot (the strip's slots outlive its views). */
	ASlotDragView (const URect& frame = URect (), ASlotFolder* folder = nullptr, ASlot* slot = nullptr);
	ASlotDragView (const ASlotDragView& other);
	~ASlotDragView () override;

	ASlotFolder* getFolder () const { return folder; }
	ASlot* getSlot () const { return slot; }
	int32 getState () const;
	/** The picture over the state (null without the skin's bitmap). */
	UBitmapDisplay* getStateDisplay () const { return stateDisplay; }

	/** A slot holding a device may be dragged, an insert only while it is
	 * not deactivated. */
	bool canDrag () const;
	/** The drag of this slot, run to its end (the press became a drag);
	 * the drop's result, 0 when nothing was dropped or no drag ran. */
	int32 dragSlot ();
	/** What a drag shows under the pointer: the device's name in white on a
	 * black rounded box, 20 wider than the text and 10 higher than the font,
	 * held at half its width and two thirds of its height; null when empty. */
	IPtr<UBitmap> makeDragImage (UPoint& hotSpot) const;
	/** The message a drop of the source view here posts (the caller's
	 * reference); null when the drop is refused. */
	FMessage* makeDropMessage (ASlotDragView* source, bool copy) const;
	/** The state a drag of the source onto this view shows. */
	int32 stateFor (ASlotDragView* source) const;

	//--- UView
	/** The skin's tip, after the tip of the slot's field under the view (a
	 * plug-in's name the field shortens, whole): the view lies over the
	 * field and its tip is the one that shows. */
	void getTooltip (String& text) const override;
	bool hitTest (const UPoint& where) const override;
	bool onMouseDown (const UPoint& where) override;
	bool onDragEnter (const UPoint& where, UDragPack* pack) override;
	bool onDragLeave (const UPoint& where, UDragPack* pack) override;
	bool onDragOver (const UPoint& where, UDragPack* pack) override;
	bool onDrop (const UPoint& where, UDragPack* pack) override;

private:
	ASlotFolder* folder;
	ASlot* slot;
	UIntValue* stateValue = nullptr; ///< owned
	UBitmapDisplay* stateDisplay = nullptr; ///< a child view

	void setState (int32 state);
	void makeStateDisplay ();
	ASlotDragView* draggedView (UDragPack* pack) const;
};
