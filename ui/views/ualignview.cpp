/*
 * Places a container's first subview by alignment bits or, in the two adjust modes, only the
 * second one in the room the first leaves. The overrides for inserting, for child frames and for
 * client size run any base-class step first and then end in align, which does all the placing. A
 * skin constructor at the end builds the view from its node.
 */
#include "ui/views/ualignview.h"

#include "core/fstring.h"
#include "ui/skins/uiviewbuilder.h"
#include "ui/skins/viewnodes.h"

DEFINE_FCLASS (UAlignView, &UView::metaClass, 1);

namespace
{
constexpr uint32 kNameHashRange = 0x7FFFFFFF;
} // namespace

UAlignView::UAlignView (const URect& frame, int32 alignment, const char8* alignName)
: UView (frame), alignment (alignment), nameHash (alignName ? (int32)hashText8 (alignName, kNameHashRange) : 0)
{
	setSizeBarrier (true);
}

bool UAlignView::matchesName (const char8* text) const
{
	return (int32)hashText8 (text, kNameHashRange) == nameHash;
}

void UAlignView::align ()
{
	// Resizing this view further down can lead back here through clientSizeChanged. The flag stops
	// that nested pass, so each way out below has to clear it.
	if (aligning || countChildren () == 0)
		return;
	aligning = true;
	UView* child = getChildAt (0);
	int32 w = getWidth ();
	int32 h = getHeight ();
	if (alignment & (kHAdjust | kVAdjust))
	{
		// The first subview keeps its frame. In a 200 by 30 view with a first subview 50 wide,
		// kHAdjust gives the second (50, 0, 200, 30). The other alignment bits are not looked at
		// in this mode.
		if (countChildren () == 2)
		{
			URect rest (0, 0, w, h);
			if (alignment & kHAdjust)
				rest.left = child->getFrame ().getWidth ();
			if (alignment & kVAdjust)
				rest.top = child->getFrame ().getHeight ();
			getChildAt (1)->setFrame (rest, true);
		}
		aligning = false;
		return;
	}
	URect r (child->getFrame ());
	int32 cw = r.getWidth ();
	int32 ch = r.getHeight ();
	if (alignment & kResizeToChild)
	{
		URect f (frame);
		if (f.getWidth () < cw)
			f.right = f.left + cw;
		if (f.getHeight () < ch)
			f.bottom = f.top + ch;
		if (!f.equals (frame))
		{
			if (parent)
				parent->setChildFrame (this, f, isVisible ());
			else
				setFrame (f, true);
			// The parent may have settled on another size than the one asked for, so both are read
			// again.
			w = getWidth ();
			h = getHeight ();
		}
	}
	int32 x = r.left;
	int32 y = r.top;
	// On each axis the first matching bit wins, and without one the child keeps its coordinate.
	// For w = 100 and cw = 140, kHCenter gives x = -20, kHCenterLimitLeft 0 and kHCenterLimitRight
	// -40; for cw = 60 all three give 20.
	if (alignment & kHCenter)
		x = (w - cw) / 2;
	else if (alignment & kHCenterLimitLeft)
		x = cw < w ? (w - cw) / 2 : 0;
	else if (alignment & kHCenterLimitRight)
		x = cw < w ? (w - cw) / 2 : w - cw;
	else if (alignment & kRight)
		x = w - cw;
	if (alignment & kVCenter)
		y = (h - ch) / 2;
	else if (alignment & kVCenterLimitTop)
		y = ch < h ? (h - ch) / 2 : 0;
	else if (alignment & kVCenterLimitBottom)
		y = ch < h ? (h - ch) / 2 : h - ch;
	else if (alignment & kBottom)
		y = h - ch;
	URect placed (x, y, x + cw, y + ch);
	child->setFrame (placed, true);
	if (alignment & kHideClipped)
	{
		URect inside (0, 0, w, h);
		bool fits = placed.left >= inside.left && placed.top >= inside.top && placed.right <= inside.right &&
		            placed.bottom <= inside.bottom;
		if (fits && !child->isShown ())
			child->open ();
		else if (!fits && child->isShown ())
			child->close ();
	}
	aligning = false;
}

bool UAlignView::insertView (int32 index, UView* view)
{
	if (!UView::insertView (index, view))
		return false;
	align ();
	return true;
}

bool UAlignView::setChildFrame (UView* child, const URect& newFrame, bool invalidate)
{
	if (!UView::setChildFrame (child, newFrame, invalidate))
		return false;
	align ();
	return true;
}

void UAlignView::clientSizeChanged (const URect& oldClient)
{
	if (alignment & (kHAdjust | kVAdjust))
		UView::clientSizeChanged (oldClient);
	align ();
}

void UAlignView::sizeToFit (int32 marginX, int32 marginY)
{
	if ((alignment & (kHAdjust | kVAdjust)) || (!hasFlag (kAttached) && frame.isEmpty ()))
		UView::sizeToFit (marginX, marginY);
}

//------------------------------------------------------------------------
// The skin's "align": its style words (centred both ways without any) and
// its name.
//------------------------------------------------------------------------
namespace
{

UView* makeAlignView (UIWizard&, FViewNode* node, IController*, UValue*, const URect& rect)
{
	// The cast is unchecked, so this function may only be registered for a tag whose nodes are
	// FAlignViewNode.
	auto* align = static_cast<FAlignViewNode*> (node);
	return new UAlignView (rect, (int32)align->style, align->name.empty () ? nullptr : align->name.c_str ());
}

const bool alignViewRegistered = registerSkinViewConstructor (kTagAlign, makeAlignView);

} // namespace
