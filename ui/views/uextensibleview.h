// UExtensibleView: a base view and, while an on/off value is on, an
// extension built from a skin template beside it (above, below, left or
// right), optionally split from it by a draggable separator
// (USeparatorView, limits as its minimum sizes). It shares its space
// between the two or, growing (0x4, while its window is in its normal state
// or it has none), grows to make room and shrinks back. With 0x200 the
// geometry of both parts and the extension's own view state are kept
// ("AddedMembers" in the attribute form) and restored on the next extend.
// The controller hears "View Added" and "Reset State".
//
// A size value (an integer value, counted) carries the extension's extent
// along the axis: it follows the extension (the view is a dependent of the
// extension while it is shown) and moves the separator when it changes in
// an open window, or records the split for the next extend otherwise. Its
// range runs from the extension side's limit to the view's extent less the
// other limit. With 0x200 and a separator, the room the separator took
// from the parts is stored ("SeparatorExtBaseDelta", "SeparatorExtDelta")
// and given back before stored geometry is used again, so extending and
// retracting never drift the split by the separator's thickness.
//
// The view tree's names: onResized is clientSizeChanged. The skin builder
// is borrowed (it outlives what it builds); null means the current one.
//
// The separator's options come from the view's flags: without 0x80
// ("full-sep") or 0x4000 it is a thin undrawn line ("simple"); 0x100
// ("reset-sep") resets it with a double click, 0x1000
// ("no-topleft-enlarge") and 0x2000 ("no-bottomright-enlarge") fix its range
// to the top/left or bottom/right part's extent ("tl-max", "br-max"), 0x2
// keeps it to the bottom/right edge ("attach-tl"), and 0x4000 lays it
// beneath the extension drawn on top ("sep-beneath"). Without 0x200 its
// position is part of the window's view state; with it the split is this
// view's to store.
//
// Main thread only.
#pragma once

#include "storage/fattributes.h"
#include "ui/views/uview.h"

#include <string>

class IController;
class UIWizard;
class UValue;

class UExtensibleView : public UView
{
public:
	DECLARE_CMCLASS (UExtensibleView, UView)

	enum Flags : int32
	{
		kWithSeparator = 0x1,
		kBaseKeepsSize = 0x2, ///< without separator: the extension follows, the base keeps its size
		kGrow = 0x4,
		kAbove = 0x8,
		kBelow = 0x10,
		kLeft = 0x20,
		kRight = 0x40,
		kFullSeparator = 0x80,  ///< "full-sep": a drawn separator, not a thin line
		kResetSeparator = 0x100, ///< "reset-sep": a double click resets the separator
		kKeepState = 0x200,
		kNoBaseRestore = 0x400,
		kNoTopLeftEnlarge = 0x1000,     ///< the separator's range: the top/left part's extent
		kNoBottomRightEnlarge = 0x2000, ///< the separator's range: the bottom/right part's extent
		kExtensionOnTop = 0x4000, ///< drawn above the rest, the separator beneath it
	};

	UExtensibleView () = default;
	/** The base view (taken over) fills the client area or gives the size
	 * of an empty frame; the value (counted, may be null: extended at once)
	 * switches the extension; the controller is counted. */
	UExtensibleView (const URect& frame, UValue* extensionValue, int32 flags, UView* baseView, IController* controller,
	                 const char8* templateName, int32 firstLimit, int32 secondLimit, int32 separatorSize);
	UExtensibleView (const UExtensibleView& other);
	~UExtensibleView () override;

	void extend ();
	void retract ();
	bool isExtended () const { return getExtension () != nullptr; }
	bool isGrowing () const;
	UView* getBaseView () const { return baseView; }
	/** Replaces the size value (counted, may be null), sets its range and,
	 * with apply, brings the extension to its extent. */
	void setSizeValue (UValue* value, bool apply);
	UValue* getSizeValue () const { return sizeValue; }
	/** The builder of the extension (borrowed); null: the current one. */
	void setSkinBuilder (UIWizard* builder) { skinBuilder = builder; }
	/** Moves the separator so that the extension gets the extent. */
	void setExtensionSize (int32 extent);
	/** With 0x200 and a base view: records the split at the extent from the
	 * extension's side for the next extend; false otherwise. */
	bool storeExtensionSize (int32 extent);
	/** The size value's range: the extension side's limit up to the view's
	 * extent less the other limit. */
	void updateSizeRange ();
	/** The size value takes the extension's current extent. */
	void updateSizeValue ();
	/** The first subview that is neither the base view nor a separator. */
	UView* getExtension () const;
	UView* getSeparator () const;

	void updateFrom (CmObject* sender, int32 message) override;
	/** "Reset Position" ("Separator"): the extension back to its extent when
	 * it was added; 1 when handled. */
	int32 handleMessage (FMessage* message) override;
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;
	/** With a size value: its range, and in an open window its value. */
	void clientSizeChanged (const URect& oldClient) override;
	bool removeView (UView* view) override;

private:
	UValue* extensionValue = nullptr;
	int32 flags = 0;
	FAttributes storedState;
	FAttributes extensionState;
	UView* baseView = nullptr;
	IController* controller = nullptr;
	std::string templateName;
	int32 separatorSize = 0;
	int32 firstLimit = -1;
	int32 secondLimit = -1;
	UValue* sizeValue = nullptr;
	UIWizard* skinBuilder = nullptr;
	UView* followed = nullptr; ///< the extension while the view is its dependent
	bool updatingSizeValue = false;

	bool verticalAxis () const { return (flags & (kAbove | kBelow)) != 0; }
	int32 extentOf (const URect& r) const { return verticalAxis () ? r.getHeight () : r.getWidth (); }
	UView* buildExtension ();
	void storeRect (const char8* key, const URect& r);
	bool loadRect (const char8* key, URect& r);
	void addSeparator (UView* extension);
	/** The separator's style words from this view's flags and side. */
	uint32 separatorStyle () const;
	void moveExtensionTo (int32 extent);
	bool leftOrAbove () const { return (flags & (kLeft | kAbove)) != 0; }
	bool isInOpenWindow () const;
	void follow (UView* extension);
	/** The separator into the gap between the two parts (none: unmoved). */
	void placeSeparatorInGap ();
	/** The separator's thickness (3 for the thin line). */
	int32 separatorThickness () const;
};
