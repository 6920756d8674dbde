// Highlight views and planes. A highlight view is a view that highlights
// areas of itself in several states (hover, focus and others); a highlight
// plane is an enclosing view that collects the highlight views inside it,
// keeps one highlight mode for all of them and redraws their highlighted
// areas. A highlight view finds its plane by walking up the view tree to the
// nearest ancestor that answers the plane's interface. No view class of the
// framework is a plane yet: views that show highlights redraw their own and
// tests bring a plane. Main thread.
#pragma once

#include "core/funknown.h"
#include "core/iptr.h"
#include "objects/cmcontainer.h"
#include "ui/base/ugeometry.h"

#include <vector>

class IHiliteView;
class UView;

/** An object passes when its interface query for the ID succeeds (the
 * interface obtained is released at once). */
class CmHasInterfaceFilter : public CmObjectFilter
{
public:
	explicit CmHasInterfaceFilter (const FUID& id) : interfaceId (id) {}
	bool matches (CmObject* object) const override;
	FUID interfaceId;
};

/** The plane: the class that implements it supplies the interface query,
 * the reference count and the view that is the plane. */
class IHilitePlane : public FUnknown
{
public:
	static constexpr FUID iid {0x48696C50, 0x6C616E65, 0x56445A31, 0x00000001};

	int32 getMode () const { return mode; }
	/** A different mode is stored and told to modeChanged. */
	void setMode (int32 newMode);
	/** Appends the view (a reference taken); the same view may be added twice. */
	void addView (IHiliteView* view);
	/** Removes its first occurrence (the reference released). */
	void removeView (IHiliteView* view);
	int32 countViews () const { return int32 (hiliteViews.size ()); }
	/** Every registered view's highlight area when it has any of 0x1, 0x2,
	 * 0x4, its focus area when it has 0x8 or 0x10. */
	void redrawHilites ();
	/** The view of the plane, whose areas are invalidated. */
	virtual UView* getPlaneView () = 0;

protected:
	IHilitePlane () = default;
	virtual ~IHilitePlane ();
	virtual void modeChanged (int32 newMode) = 0;

private:
	int32 mode = 1;
	std::vector<IPtr<IHiliteView>> hiliteViews;
};

/** The highlight part of a view. */
class IHiliteView : public FUnknown
{
public:
	static constexpr FUID iid {0x48696C56, 0x69657720, 0x56445A31, 0x00000001};

	enum State : int32
	{
		kHover = 0x1,
		kState2 = 0x2,
		kState4 = 0x4,
		kFocus = 0x8,
		kState10 = 0x10,
		kState20 = 0x20,
		kState40 = 0x40,
		kInnerFocus = 0x80,
	};
	/** The packed word that stands for no colour. */
	static constexpr uint32 kNoColor = 0x1000000;

	explicit IHiliteView (int32 tag = 0) : hiliteTag (tag) {}
	IHiliteView (const IHiliteView& other) = default;

	/** The view this highlight part belongs to; null when it is no view. */
	virtual UView* getHiliteOwner () = 0;
	/** An inner highlight view's focus came or went. */
	virtual void setLinkedFocus (bool on) = 0;
	/** The area of the states 0x1, 0x2 and 0x4, in the view's coordinates. */
	virtual bool getHiliteRect (URect& rect) = 0;
	/** The area of 0x8 and 0x10. */
	virtual bool getFocusRect (URect& rect) { return getHiliteRect (rect); }
	virtual bool getSpareRect (URect& rect) { return getHiliteRect (rect); }
	/** The area of 0x40. */
	virtual bool getState40Rect (URect& rect) { return getHiliteRect (rect); }

	//--- Colours (packed 0xAARRGGBB, kNoColor for none); a null view answers kNoColor.
	static uint32 hiliteColor (const IHiliteView* view);
	static uint32 state40Color (const IHiliteView* view);
	static uint32 focusColor (const IHiliteView* view);
	static uint32 noColor () { return kNoColor; }

	int32 getHiliteState () const { return hiliteState; }
	int32 getHiliteTag () const { return hiliteTag; }
	bool isHover () const { return (hiliteState & kHover) != 0; }
	bool isState2 () const { return (hiliteState & kState2) != 0; }
	bool isState4 () const { return (hiliteState & kState4) != 0; }
	bool isFocus () const { return (hiliteState & kFocus) != 0; }
	bool isState10 () const { return (hiliteState & kState10) != 0; }
	bool isState40 () const { return (hiliteState & kState40) != 0; }
	bool isInnerFocus () const { return (hiliteState & kInnerFocus) != 0; }

	//--- Setters: the area is redrawn before the change; on sets the plane's mode.
	void setHover (bool on);
	void setState2 (bool on);
	void setState4 (bool on);
	void setState10 (bool on);
	void setState40 (bool on);
	/** Sets 0x8 (clearing 0x10) or clears it; every enclosing highlight view
	 * hears setLinkedFocus and takes or drops 0x80; on sets mode 3. */
	void setFocus (bool on);
	void setInnerFocus (bool on);
	/** The mouse moves over the view: mode 2 and the highlight area redrawn. */
	void touch ();
	/** On: the plane's mode by the bits, the last that applies staying: 2
	 * for 0x7, 3 for 0x18, 4 for 0x20, 5 for 0x40. */
	void enterMode (bool on, int32 bits);

	/** The plane (borrowed): the nearest ancestor view answering the
	 * plane's interface, else this view itself when it does; null else. */
	IHilitePlane* findPlane ();
	/** The nearest ancestor view answering the highlight view's interface. */
	IHiliteView* findOuterHiliteView ();
	/** Into and out of the plane (attached to and detached from a window). */
	void registerInPlane ();
	void unregisterFromPlane ();

	//--- Area redraws: the area converted to the plane's coordinates and
	// invalidated there; nothing without a plane or an area.
	void redrawHiliteArea ();
	void redrawFocusArea ();
	void redrawSpareArea ();
	void redrawState40Area ();
	/** The rectangle in the plane's coordinates; invalidated there when asked. */
	bool toPlane (URect& rect, bool invalidate);

protected:
	virtual ~IHiliteView () = default;
	void setBit (int32 bit, bool on) { hiliteState = on ? (hiliteState | bit) : (hiliteState & ~bit); }

	int32 hiliteState = 0;
	int32 hiliteTag = 0;

private:
	void setModeIf (bool on, int32 mode);
};
