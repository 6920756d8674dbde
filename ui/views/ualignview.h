// UAlignView: a container that places its first subview inside itself,
// centred, right or bottom aligned (or, with "hadjust" and "vadjust", lets
// a second subview fill the room beside or below the first). It aligns
// after a subview is added, after its own size changed and after a
// subview's frame was set through it, and it is a size barrier: size
// changes below it do not resize its ancestors. Dialogs keep their button
// row in one aligned to the right.
//
// Main thread only.
#pragma once

#include "ui/views/uview.h"

class UAlignView : public UView
{
public:
	DECLARE_CMCLASS (UAlignView, UView)

	/** Alignment bits (the skin's style words). */
	enum Alignment : int32
	{
		kHCenter = 0x1,            ///< "hcenter"
		kVCenter = 0x2,            ///< "vcenter"
		kRight = 0x4,              ///< "right"
		kBottom = 0x8,             ///< "bottom"
		kHCenterLimitLeft = 0x10,  ///< "hcenterLimitLeft": centred while narrower, else left
		kHCenterLimitRight = 0x20, ///< "hcenterLimitRight": centred while narrower, else right
		kVCenterLimitTop = 0x40,   ///< "vcenterLimitTop"
		kVCenterLimitBottom = 0x80, ///< "vcenterLimitBottom"
		kHideClipped = 0x100,      ///< "hideclipped": hidden when it does not fit
		kHAdjust = 0x200,          ///< "hadjust": the second subview fills the room right of the first
		kVAdjust = 0x400,          ///< "vadjust": the second subview fills the room below the first
		kResizeToChild = 0x800,    ///< "resizeToChild": grows to at least the first subview's size
	};

	UAlignView () { setSizeBarrier (true); }
	/** The name (may be null) is kept as its text hash for matchesName. */
	UAlignView (const URect& frame, int32 alignment, const char8* alignName = nullptr);
	UAlignView (const UAlignView& other) = default;

	int32 getAlignment () const { return alignment; }
	void setAlignment (int32 bits)
	{
		alignment = bits;
		align ();
	}
	/** Whether the text's hash is the name's (0 without a name). */
	bool matchesName (const char8* text) const;
	int32 getNameHash () const { return nameHash; }
	/** Places the subviews by the alignment; nothing without one. */
	void align ();

	bool insertView (int32 index, UView* view) override;
	bool setChildFrame (UView* child, const URect& newFrame, bool invalidate) override;
	/** The size-mode layout only with "hadjust" or "vadjust"; aligns always. */
	void clientSizeChanged (const URect& oldClient) override;
	/** Fits only with "hadjust" or "vadjust", or while detached with an
	 * empty frame; otherwise the frame stays. */
	void sizeToFit (int32 marginX, int32 marginY) override;

private:
	int32 alignment = 0;
	int32 nameHash = 0;
	bool aligning = false;
};
