// The application's schemes: PSequencerScheme (the process-wide default:
// its metrics, font colours and the skinnable progress bar),
// PSequencerDialogScheme (dialogs: a dialog scheme on the default scheme,
// with the system scheme's label colour) and PSequencerDialogScheme2 (the second dialog scheme, registered
// with the skin as "seqdialog2", with its own metrics). createSchemes makes
// them once in that order, then the system scheme, then the edition's
// further schemes (a hook, see setAfterSchemes). Main thread.
#pragma once

#include "core/rect.h"
#include "ui/graphics/udialogscheme.h"

class PSequencerScheme : public UScheme
{
public:
	DECLARE_CMCLASS (PSequencerScheme, UScheme)

	enum Metric : int32
	{
		kMargin = 0,
		kButtonHeight = 1,
		kButtonWidth = 2,
		kDataFieldHeight = 3,
		kScrollBarWidth = 6,
		kRadioButtonHeight = 8,
		kTabOverlap = 14,
		kDialogInset = 19,
	};

	/** Writes its metrics (the base's, with "dlg.inset" 6). */
	PSequencerScheme ();
	PSequencerScheme (const PSequencerScheme& other) = default;

	/** The base's colours, then the fonts' colours. True. */
	bool resetColors () override;
	/** The skin's progress colours over the bar and its text. */
	void drawProgress (UDrawPort& port, const URect& rect, bool moving, const char16* text, float fraction) override;

	/** The bar of a progress drawing inside its area (the rectangle inset by
	 * 2): a moving bar a quarter of the width wide, else from the left edge;
	 * clipped to the area. Empty for a negative fraction. */
	static Rect progressBarOf (const Rect& rect, bool moving, float fraction);

	/** Style bits of the skin's control style words. */
	enum ControlStyle : uint32
	{
		kVerticalStyle = 0x1,
		kVerticalSmallStyle = 0x2,
		kVerticalSmallReversedStyle = 0x4,
		kHorizontalStyle = 0x8,
		kHorizontalSmallStyle = 0x10,
		kRampStyle = 0x200,
		kVolumeStyle = 0x1000,
	};
	/** The skin bitmaps of a bitmap slider and the style bits it adds; a
	 * null track for styles that get none. */
	struct SliderBitmaps
	{
		const char8* track = nullptr;
		const char8* handle = nullptr;
		uint32 extraStyle = 0;
	};
	/** Small sliders of windows without "volume": "bmHSlider(Ramps)" or
	 * "bmVSlider(Ramps)" with their handles. */
	static SliderBitmaps mainSliderBitmapsOf (uint32 style);
	/** Dialog sliders: horizontal "bmHSlider2sRamps" with ramp, else
	 * "bmDialogSliderBackH"; vertical "bmDialogSliderBackV" (ramp ignored);
	 * the style gains 0x1000000. */
	static SliderBitmaps dialogSliderBitmapsOf (uint32 style);
	/** A UBitmapSlider when the skin has both bitmaps, else null. */
	static UControl* createBitmapSlider (const SliderBitmaps& names, const URect& rect, uint32 style, UValue* value);

	/** Check boxes (2) and radio buttons (3) with the skin's "bmCheckBox" and
	 * "bmRadioButton", small sliders (5) with the skin's slider bitmaps,
	 * switches (7) with the bitmap their title names (a transparent button
	 * without one); the base's controls otherwise and when the skin lacks
	 * the bitmap. Scroll bars are the base's: bitmap scroll bars do not
	 * exist yet. */
	UControl* createControl (int32 kind, const URect& rect, uint32 style, UValue* value, const char16* text) override;
	/** Work areas (0, and 1 with the scroll-bar corner) sunken in the
	 * scheme's frame pens; other elements the base's. */
	bool drawElement (UDrawPort& port, const URect& rect, int32 kind, const char16* text) override;
	/** Outer top and left edges "framebottom2", bottom and right "frametop2";
	 * one pixel in, top and left "frame2", bottom and right "framebottom2".
	 * With corner, the bottom-right edges go around a square of the
	 * scroll-bar width. */
	void drawWorkArea (UDrawPort& port, const URect& rect, bool corner);
	/** Only a pressed button has an edge (the base's). */
	void drawButtonEdge (UDrawPort& port, const URect& rect, bool sunken) override;

	/** Makes the application's schemes once (default, dialog, second
	 * dialog, system, then the after-schemes hook); true. */
	static bool createSchemes ();
	/** What the edition adds after the application's schemes (the media
	 * browser scheme); null: nothing. */
	static void (*&afterSchemes ()) ();

private:
	UControl* createMainSlider (const URect& rect, uint32 style, UValue* value);
};

class PSequencerDialogScheme : public UDialogScheme
{
public:
	DECLARE_CMCLASS (PSequencerDialogScheme, UDialogScheme)

	/** parent: the scheme it stands on, the default scheme (counted; null:
	 * the current scheme). */
	explicit PSequencerDialogScheme (UScheme* parent = nullptr) : UDialogScheme (parent) {}
	PSequencerDialogScheme (const PSequencerDialogScheme& other) = default;

	/** "labelcolor" (20) from the system scheme; every other index as the
	 * dialog scheme answers it ("windowback" 17 is the parent's
	 * "dialogback" 18). */
	const UColor& getColor (int32 index) override;
	UBrush& getBrush (int32 index) override;
	UPen& getPen (int32 index) override;
	/** Sliders (5) are the base's platform sliders; every other control
	 * the parent's. */
	UControl* createControl (int32 kind, const URect& rect, uint32 style, UValue* value, const char16* text) override;
};

class PSequencerDialogScheme2 : public PSequencerDialogScheme
{
public:
	DECLARE_CMCLASS (PSequencerDialogScheme2, PSequencerDialogScheme)

	/** Registers itself as "seqdialog2". */
	explicit PSequencerDialogScheme2 (UScheme* parent = nullptr);
	PSequencerDialogScheme2 (const PSequencerDialogScheme2& other) = default;
	~PSequencerDialogScheme2 () override;

	/** Data fields 18, scroll bars 12, radio buttons 20, tab overlap 4;
	 * everything else the parent's. */
	int32 getSize (int32 index) override;
	/** Sliders (5) with the skin's dialog slider bitmaps, scroll bars (4)
	 * over the skin's "scrollbar2s" parts (more than eleven); every other
	 * control, and one the skin has no bitmaps for, the parent's. */
	UControl* createControl (int32 kind, const URect& rect, uint32 style, UValue* value, const char16* text) override;

	/** The second dialog scheme once made, else null. */
	static PSequencerDialogScheme2* instance ();

	/** The skin bitmap of a group frame's code (the 0xRRGGBB of the port's
	 * fill colour), its margin set (1: 14 by 20, 2: 20 by 27) and whether
	 * the title is bold; a null bitmap for codes of no frame. */
	struct GroupFrame
	{
		const char8* bitmap = nullptr;
		int32 marginSet = 1;
		bool boldTitle = false;
	};
	static GroupFrame groupFrameOf (uint32 code);
	/** Group frames (3) with the skin's bitmaps (the default scheme's frame
	 * without one), multi-pane areas (11, 12), top tabs (13 active, 14),
	 * boxes (15 without top edge, 16) and separators (17); other elements,
	 * work areas and dialog frames included, as the parent draws them. */
	bool drawElement (UDrawPort& port, const URect& rect, int32 kind, const char16* text) override;
	/** One rectangle in "framebottom" (with corner, around the scroll-bar
	 * square at the bottom right). */
	void drawWorkArea (UDrawPort& port, const URect& rect, bool corner);
	/** "bmMultiPaneWorkarea" with margins of 16 (the parent's element
	 * without it). */
	void drawMultiPaneArea (UDrawPort& port, const URect& rect, int32 kind, const char16* text);
	/** "bmMultiPaneTabTopActive" or "bmMultiPaneTabTopNormal" with left and
	 * right margins of 16 (the parent's element without it). */
	void drawTopTab (UDrawPort& port, const URect& rect, bool active, const char16* text);
	/** Filled with "dialogback"; left edge "buttontop2", bottom and right
	 * "buttonbottom2" with the corner cut by two pixels and "buttonbottom"
	 * one pixel in; withTop adds "buttonbottom" along the top (one pixel
	 * wider on each side) and "buttonbottom2" below it. */
	void drawBox (UDrawPort& port, const URect& rect, bool withTop);
	/** One line in the port's pen from the top-left corner: down the left
	 * edge when taller than wide, else along the top. */
	void drawSeparator (UDrawPort& port, const URect& rect) override;
	/** Filled with the skin colour "dialogback" (the default scheme's
	 * "dialogback" without one) under a raised bevel. */
	void drawColumnHeader (UDrawPort& port, const URect& rect);
};
