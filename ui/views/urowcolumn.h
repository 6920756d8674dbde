// URowColumn: the plain layout container of the view framework. It owns a
// layouter (UViewLayouter) and arranges its subviews again whenever one is
// added, inserted or removed, a subview's frame is set through it, its own
// size changes, or it is attached. The skin builds it for "rowcol".
//
// USlotsView: a column of slot views made by a slot provider, showing the
// used slots and one empty slot after them.
//
// URackView: a rack of expandable views ("rack" in skins) whose expanded
// states go into the window's stored view state and that can be driven as
// an accordion (one expanded at a time). Its list of expand views borrows
// them; a view leaves the list when it leaves the rack, so the list never
// names a view the rack does not hold.
//
// Main thread only.
#pragma once

#include "ui/views/uview.h"
#include "ui/views/uviewlayouter.h"

#include <vector>

class BitSet;
class FMessage;
class UExpandView;
class UValue;

class URowColumn : public UView, public UViewLayouter
{
public:
	DECLARE_CMCLASS (URowColumn, UView)

	URowColumn () = default;
	URowColumn (const URect& size, int32 style) : UView (size), UViewLayouter (style) {}
	URowColumn (const URowColumn& other) = default;

	/** Stores the margins and spacings and lays out. */
	void setMargins (int32 newMarginX, int32 newMarginY, int32 newSpacingX, int32 newSpacingY);
	void setMarginAndSpacing (int32 x, int32 y);
	/** insertView with the arguments the other way round. */
	bool insertViewAt (UView* view, int32 index) { return insertView (index, view); }
	/** Appends the view, moves it before the other one (when given) and lays
	 * out; false when the append failed. */
	bool addViewBefore (UView* view, UView* before);
	/** Lays the subviews out now. */
	void layout () { layoutView (this); }

	bool addView (UView* view) override;
	bool insertView (int32 index, UView* view) override;
	bool removeView (UView* view) override;
	void clientSizeChanged (const URect& oldClient) override;
	bool setChildFrame (UView* child, const URect& newFrame, bool invalidate) override;
	void sizeToFit (int32 marginX, int32 marginY) override;
	bool attached (UView* newParent) override;
};

/** Makes the views of a slots view's slots. Plain interface, not counted;
 * it must outlive the view. */
class USlotsViewProvider
{
public:
	virtual ~USlotsViewProvider () = default;
	virtual int32 getSlotCount (int32 providerId) = 0;
	virtual bool isSlotEmpty (int32 slot, int32 providerId) = 0;
	/** A new view for the slot (the caller's reference), or null. */
	virtual UView* createSlotView (int32 slot, int32 providerId) = 0;
};

class USlotsView : public URowColumn
{
public:
	DECLARE_CMCLASS (USlotsView, URowColumn)

	USlotsView () : URowColumn (URect (), kVertical) {}
	/** Builds the views of the used slots and of one empty slot after them. */
	USlotsView (const URect& size, int32 providerId, USlotsViewProvider* provider);
	USlotsView (const USlotsView& other) = default;

	/** "Update Slot" with the integer "Index" runs updateSlot. */
	int32 handleMessage (FMessage* message) override;
	/** Brings the views up to date after the provider changed one slot and
	 * makes the parent the size of this view; false for an index outside
	 * the provider's slots. */
	bool updateSlot (int32 index);

private:
	int32 providerId = 0;
	USlotsViewProvider* provider = nullptr;

	bool appendSlotView (int32 slot);
	void fitParent ();
};

class URackView : public URowColumn
{
public:
	DECLARE_CMCLASS (URackView, URowColumn)

	URackView () = default;
	/** The value (counted when given) hears a reset to 0 whenever an expand
	 * view tells the rack that its state changed. */
	URackView (const URect& size, int32 style, UValue* value);
	/** A copy of the row/column part sharing the value; the copy holds no
	 * subviews, so its list of expand views starts empty. */
	URackView (const URackView& other);
	~URackView () override;

	/** Appends the view; an expand view joins the rack's list (once). */
	bool addView (UView* view) override;
	/** A view that leaves the rack leaves the list. */
	bool removeView (UView* view) override;
	/** For every expand view the integer under its storage name: 1 when
	 * expanded, else 0. */
	bool storeAttributes (FAttributes& attributes) override;
	/** Every expand view is expanded exactly when its stored integer exists
	 * and is above 0. */
	bool loadAttributes (FAttributes& attributes) override;
	/** "UExpandViewAware" is handled; "expandStateChanged" resets the value
	 * to 0 with notification. */
	int32 handleMessage (FMessage* message) override;

	bool isAllCollapsed () const;
	/** Bit i expands the i-th expand view; the others collapse. */
	void setExpandedStates (const BitSet& bits);
	void setAllExpanded (bool expand);
	/** expand: this one expanded and all others collapsed; else this one
	 * collapsed. */
	void expandExclusively (UExpandView* view, bool expand);
	void expandFirstExclusively ();
	UExpandView* findExpandView (const char16* name) const;
	bool isExpanded (const char16* name) const;
	/** False when no expand view has the name. */
	bool setExpanded (const char16* name, bool expand, bool exclusive);
	/** -1 when none is expanded. */
	int32 getFirstExpandedIndex () const;
	/** The view before the first expanded one, wrapping to the last. */
	void expandPrevious ();
	/** The view after the first expanded one, wrapping to the first. */
	void expandNext ();
	UView* getFirstExpanded () const;
	const std::vector<UExpandView*>& getExpandViews () const { return expandViews; }
	UValue* getValue () const { return value; }

private:
	std::vector<UExpandView*> expandViews;
	UValue* value = nullptr;
};
