// PTitleValueSizer: a title and a value side by side (or the value under the
// title) in a control that keeps itself as wide as both texts need, in steps
// of the skin's raster, whenever the value or the language changes. The value
// itself is drawn by a child view built from a skin template; the sizer only
// measures and places. Skins make it as the control class
// "title-value-sizer": name the value, "title" the title (variables
// substituted), "customtemplate" the value's template, "style" the words
// "expand-only", "no-raster", "vertical", "data-font". Skin sizes
// "titlevalue.item.margin.x", "titlevalue.item.raster",
// "titlevalue.item.max.w", "statusview.item.margin.x" and "infoview.top.h"
// default to 10. Main thread.
#pragma once

#include "ui/controls/ucontrol.h"
#include "ui/translation/translationregistries.h"

class FControlNode;
class IController;
class String;
class UFont;

class PTitleValueSizer : public UControl, public ILanguageDependent
{
public:
	DECLARE_CMCLASS (PTitleValueSizer, UControl)

	enum Styles : uint32
	{
		kExpandOnly = 0x1, ///< never shrinks
		kNoRaster = 0x2,   ///< the width is not rounded up to the raster
		kVertical = 0x4,   ///< the value under the title
		kDataFont = 0x8,   ///< the value measured in the scheme's data font
	};

	PTitleValueSizer () : PTitleValueSizer (URect (), nullptr, nullptr, nullptr, 0) {}
	/** The child (the caller's reference, may be null) becomes the value's
	 * view; the width never goes below the rectangle's. */
	PTitleValueSizer (const URect& rect, const char16* title, UValue* value, UView* child, uint32 style);
	/** The view, the value, the style and the minimum width. */
	PTitleValueSizer (const PTitleValueSizer& other);

	/** Measures both texts and resizes (see the class note). */
	void updateSize ();
	/** The value's change re-measures. */
	void updateFrom (CmObject* sender, int32 message) override;
	void languageChanged () override { updateSize (); }

	int32 getMinimumWidth () const { return minimumWidth; }
	/** The width wanted for the two text widths (before the maximum and the
	 * expand-only rule): the style's margins, the minimum, the raster. */
	static int32 widthFor (int32 titleWidth, int32 valueWidth, uint32 style, int32 minimum, int32 margin,
	                       int32 raster);
	/** The style words of a skin's "style" attribute. */
	static uint32 styleOf (const char8* words);
	/** The current scheme's font of the index (the default font without a
	 * scheme): 1 the title's, 5 the data font, 6 the value's. */
	static UFont schemeFont (int32 index);
	/** The factory of the control class "title-value-sizer". */
	static UView* create (FControlNode* node, IController* controller);

private:
	int32 minimumWidth = 0;
};
