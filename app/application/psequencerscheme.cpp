/*
 * Builds the application's drawing schemes and turns a control kind, style word or element number
 * into skin bitmaps or drawn lines. The second dialog scheme stands on the first, which stands on
 * the default scheme, so a request one level does not handle passes on towards the base classes.
 * Skin lookups may come back null, and the code then falls back to a base control, a parent's
 * drawing or a fixed colour. createSchemes must run before the second dialog scheme can be had
 * from instance(), and the hook it calls last must be set beforehand. The scheme pointers are
 * shared process-wide state.
 */
#include "app/application/psequencerscheme.h"

#include "ui/app/uiservices.h"
#include "ui/controls/ubitmapslider.h"
#include "ui/controls/ubitmapscrollbar.h"
#include "ui/controls/ucheckbox.h"
#include "ui/controls/uswitch.h"
#include "ui/controls/uswitchvariants.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmapcollection.h"
#include "values/uscrollvalue.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/ubitmapfill.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/skins/uiregistries.h"

DEFINE_FCLASS (PSequencerScheme, &UScheme::metaClass, 1);
DEFINE_FCLASS (PSequencerDialogScheme, &UDialogScheme::metaClass, 1);
DEFINE_FCLASS (PSequencerDialogScheme2, &PSequencerDialogScheme::metaClass, 1);

namespace
{

// Not counted: the constructor stores the newest second dialog scheme here and its destructor
// takes it out again. The defaulted copy constructor does not touch it, so a copy never becomes
// the instance.
PSequencerDialogScheme2* secondDialogScheme = nullptr;

// A colour the skin names, else the given default.
UColor skinColor (const char8* name, const UColor& fallback)
{
	// Used only when getNamedColor reports success; with no default scheme or an unknown name this
	// local is dropped and the fallback is returned.
	UColor color;
	if (UScheme* scheme = UScheme::getDefault (); scheme && scheme->getNamedColor (name, color))
		return color;
	return fallback;
}

// A skin bitmap by name, null without a skin or bitmap.
UBitmap* schemeSkinBitmap (const char8* name)
{
	// The service itself may be unset, so it is tested before the call. A null or empty name ends
	// here too, which lets createControl pass a switch's title straight in.
	UIServices& services = uiServices ();
	return name && *name && services.skinBitmap ? services.skinBitmap (name) : nullptr;
}

// A skin bitmap collection by name, null without a skin or collection.
UBitmapCollection* schemeSkinCollection (const char8* name)
{
	// Unlike the bitmap lookup, the name is not tested here, so callers must pass a real one;
	// those in this code pass literals.
	UIServices& services = uiServices ();
	return services.skinBitmapCollection ? services.skinBitmapCollection (name) : nullptr;
}

// A line from (x0, y0) to (x1, y1), both ends included.
void schemeLine (UDrawPort& port, const UPen& pen, int32 x0, int32 y0, int32 x1, int32 y1)
{
	// The pen stays selected in the port afterwards, so a caller that still needs the port's
	// earlier pen must copy it first, as drawSeparator does.
	port.setPen (pen);
	port.moveTo (UPoint (x0, y0));
	port.lineTo (UPoint (x1, y1));
}

} // namespace

//------------------------------------------------------------------------
PSequencerScheme::PSequencerScheme ()
{
	// Runs after the base constructor, so this value replaces whatever the base holds for the
	// dialog inset.
	setSize (kDialogInset, 6);
}

bool PSequencerScheme::resetColors ()
{
	// Must come first: the loop below reads scheme colours through getColor, and would otherwise
	// hand the fonts the colours from before the reset.
	UScheme::resetColors ();
	// Fonts 0 to 11 appear once each, so the order of the rows does not matter. The row {5, 13},
	// for example, gives font 5, the one drawProgress uses, scheme colour 13.
	struct FontColor
	{
		int32 font;
		int32 color; ///< scheme colour index, or -1 for "Gray 10"
	} table[] = {{0, 26}, {9, 26}, {10, 26}, {1, 20}, {3, 20}, {4, 20}, {2, -1},
	             {5, 13}, {6, 13}, {7, 13}, {8, 13}, {11, 29}};
	// A negative index must not reach getColor, so font 2 takes the fixed opaque grey with 0xEB in
	// each channel instead.
	for (const FontColor& entry : table)
		fonts[entry.font].setColor (entry.color < 0 ? UColor (uint32 (0xFFEBEBEB)) : getColor (entry.color));
	return true;
}

// A rectangle from 0 to 104 gives an area from 2 to 102, so w is 100. A standing bar at fraction
// 0.5 then runs from 2 to 52. A fraction above 1 is cut back to the area by the final
// intersection.
Rect PSequencerScheme::progressBarOf (const Rect& rect, bool moving, float fraction)
{
	Rect area (rect);
	area.inset (2);
	if (fraction < 0)
		return Rect ();
	const int32 w = area.getWidth ();
	Rect bar (area);
	if (moving)
	{
		// The bar travels its own width further than the area, so it slides in at the left and out
		// at the right. With w 100 from 2 to 102, fraction 0 puts it at -23 to 2, 0.5 at 39 to 64
		// and 1 at 102 to 127; both end positions lie outside the area.
		bar.left = area.left - w / 4 + int32 ((w + w / 4) * fraction);
		bar.right = bar.left + w / 4;
	}
	else
		bar.right = area.left + int32 (w * fraction);
	// A moving bar may lie wholly outside the area at the ends of its travel; no overlap is
	// answered with an empty rectangle, which drawProgress takes as nothing to fill.
	Rect clipped;
	if (!bar.intersect (area, clipped))
		return Rect ();
	return clipped;
}

void PSequencerScheme::drawProgress (UDrawPort& port, const URect& rect, bool moving, const char16* text, float fraction)
{
	// Font 5 is selected before the negative-fraction return, so the port is left with it in that
	// case too.
	port.setFont (getFont (5));
	port.setBrush (UBrush (skinColor ("progress-back", UColor (uint32 (0xFF000000)))));
	// Fills the whole rectangle; the bar and the inactive area are inset by 2, so this colour
	// remains as a border around them.
	port.drawRect (rect);
	// A negative fraction means no progress to show: the inner area gets the inactive colour and
	// the text is left out, even when one was passed.
	if (fraction < 0)
	{
		URect area (rect);
		area.inset (2);
		port.setBrush (UBrush (skinColor ("progress-inactive", UColor (uint32 (0xFFA0A0A0)))));
		port.drawRect (area);
		return;
	}
	const URect bar (progressBarOf (rect, moving, fraction));
	if (!bar.isEmpty ())
	{
		port.setBrush (UBrush (skinColor ("progress-fore", UColor (uint32 (0xFF0000FF)))));
		port.drawRect (bar);
	}
	if (text && *text)
	{
		// A local copy, so the two text colours set below do not change the scheme's own font 5.
		UFont font (getFont (5));
		font.setColor (skinColor ("progress-text-back", UColor (uint32 (0xFFFFFFFF))));
		port.setFont (font);
		port.drawString (text, rect, 0, 0);
		// The text is drawn a second time in the same rectangle, so the letters fall exactly on
		// the first ones, but clipped to the bar. A letter that straddles the bar's edge thus
		// shows both colours.
		if (!bar.isEmpty ())
		{
			// The caller's clip is kept and put back after the second pass; otherwise later
			// drawing in this port would stay confined to the bar.
			URect previous;
			port.getClipRect (previous);
			port.setClipRect (bar);
			font.setColor (skinColor ("progress-text-fore", UColor (uint32 (0xFF000000))));
			port.setFont (font);
			port.drawString (text, rect, 0, 0);
			port.setClipRect (previous);
		}
	}
}

UControl* PSequencerScheme::createControl (int32 kind, const URect& rect, uint32 style, UValue* value, const char16* text)
{
	// Gives the check box and radio button a string even when text is null. Case 7 still tests
	// text itself, so a null title stays null there.
	String title (text ? text : u"");
	// A case that finds its skin parts returns at once; one that does not breaks out to the base's
	// control at the end. Case 7 is the exception and never gets there.
	switch (kind)
	{
	case 2:
		if (UBitmap* bitmap = schemeSkinBitmap ("bmCheckBox"))
			return new UBitmapCheckBox (rect, value, title.text16 (), bitmap);
		break;
	case 3:
		if (UBitmap* bitmap = schemeSkinBitmap ("bmRadioButton"))
			return new UBitmapRadioButton (rect, value, title.text16 (), bitmap);
		break;
	case 4:
		// The skin's scroll bar of sixteen parts (more than eleven: the
		// arrows, track and thumb of both directions).
		if (UBitmapCollection* parts = schemeSkinCollection ("scrollbar"); parts && parts->count () > 11)
			return new UBitmapScrollBar (rect, parts, style & UBitmapScrollBar::kVertical, FCast<UScrollValue> (value),
			                             true, 2, 0);
		break;
	// A null from createMainSlider covers both a style without bitmaps and a skin that lacks one
	// of them.
	case 5:
		if (UControl* slider = createMainSlider (rect, style, value))
			return slider;
		break;
	case 7:
		// Here the title is a bitmap name, not a caption. Only when the skin has no such bitmap
		// does it become the text of the transparent button.
		if (UBitmap* bitmap = text ? schemeSkinBitmap (String (text).text8 ()) : nullptr)
			return new USwitch (rect, value, bitmap, style);
		return new UTransparentButton (rect, value, nullptr, style, text ? title.text16 () : nullptr);
	default: break;
	}
	return UScheme::createControl (kind, rect, style, value, text);
}

// Style 0x210 (small horizontal with ramp) gives "bmHSliderRamps", and 0x2 gives "bmVSlider".
// Style 0x1010 has the volume bit and 0x8 is a large slider, so both give a null track and end at
// the base's control.
PSequencerScheme::SliderBitmaps PSequencerScheme::mainSliderBitmapsOf (uint32 style)
{
	// Only the small sliders of windows, never volume faders.
	if ((style & kVolumeStyle) || !(style & (kVerticalSmallStyle | kVerticalSmallReversedStyle | kHorizontalSmallStyle)))
		return {};
	// If a style carries both a small horizontal and a small vertical bit, horizontal wins.
	const bool horizontal = (style & kHorizontalSmallStyle) != 0;
	const bool ramp = (style & kRampStyle) != 0;
	if (horizontal)
		return {ramp ? "bmHSliderRamps" : "bmHSlider", "bmHSliderHandle", 0};
	return {ramp ? "bmVSliderRamps" : "bmVSlider", "bmVSliderHandle", 0};
}

// Takes large and small sliders alike and does not look at the volume bit. Style 0x208 gives
// "bmHSlider2sRamps", while 0x201 gives the plain vertical track.
PSequencerScheme::SliderBitmaps PSequencerScheme::dialogSliderBitmapsOf (uint32 style)
{
	if (style & (kHorizontalStyle | kHorizontalSmallStyle))
	{
		if (style & kRampStyle)
			return {"bmHSlider2sRamps", "bmHSlider2sHandle", 0x1000000};
		return {"bmDialogSliderBackH", "bmDialogSliderKnobH", 0x1000000};
	}
	if (style & (kVerticalStyle | kVerticalSmallStyle))
		return {"bmDialogSliderBackV", "bmDialogSliderKnobV", 0x1000000};
	// Reached, for example, by style 0x4 alone, since the reversed small vertical bit is not among
	// those tested above.
	return {};
}

UControl* PSequencerScheme::createBitmapSlider (const SliderBitmaps& names, const URect& rect, uint32 style,
                                                UValue* value)
{
	// The null track is how the two name functions say that a style gets no bitmap slider.
	if (!names.track)
		return nullptr;
	// Both lookups must succeed; with only one bitmap the result is null, and the caller goes on
	// to its fallback instead of showing half a slider.
	UBitmap* track = schemeSkinBitmap (names.track);
	UBitmap* handle = schemeSkinBitmap (names.handle);
	if (!track || !handle)
		return nullptr;
	return new UBitmapSlider (rect, style | names.extraStyle, value, handle, track, UPoint (0, 0));
}

UControl* PSequencerScheme::createMainSlider (const URect& rect, uint32 style, UValue* value)
{
	return createBitmapSlider (mainSliderBitmapsOf (style), rect, style, value);
}

bool PSequencerScheme::drawElement (UDrawPort& port, const URect& rect, int32 kind, const char16* text)
{
	if (kind == 0 || kind == 1)
	{
		drawWorkArea (port, rect, kind == 1);
		return true;
	}
	return UScheme::drawElement (port, rect, kind, text);
}

void PSequencerScheme::drawWorkArea (UDrawPort& port, const URect& rect, bool corner)
{
	// Right and bottom one pixel inside the rectangle.
	const int32 l = rect.left, t = rect.top, r = rect.right - 1, b = rect.bottom - 1;
	// Zero stands for no corner, so a scheme whose scroll bar width is 0 draws the plain rectangle
	// even when corner is set.
	const int32 c = corner ? getSize (kScrollBarWidth) : 0;
	// Outer edges: top and left dark, bottom and right light.
	schemeLine (port, getPen (11), l, b, l, t);
	schemeLine (port, getPen (11), l, t, r, t);
	// Inner edges, one pixel in.
	schemeLine (port, getPen (9), l + 1, b - 1, l + 1, t + 1);
	schemeLine (port, getPen (9), l + 1, t + 1, r - 1, t + 1);
	if (c > 0)
	{
		// Around the scroll bars' square at the bottom right.
		schemeLine (port, getPen (10), l, b, r - c, b);
		// The light edge goes up the left side of the square, right along its top and on up the
		// outer edge. For a rectangle from (0, 0) to (100, 80) and a width of 16, r is 99 and b is
		// 79, so it turns at (83, 63).
		schemeLine (port, getPen (10), r - c, b, r - c, b - c);
		schemeLine (port, getPen (10), r - c, b - c, r, b - c);
		schemeLine (port, getPen (10), r, b - c, r, t);
		// The same path again, one pixel further up and left, so that the inner edge follows the
		// notch.
		schemeLine (port, getPen (11), l + 1, b - 1, r - c - 1, b - 1);
		schemeLine (port, getPen (11), r - c - 1, b - 1, r - c - 1, b - c - 1);
		schemeLine (port, getPen (11), r - c - 1, b - c - 1, r - 1, b - c - 1);
		schemeLine (port, getPen (11), r - 1, b - c - 1, r - 1, t + 1);
		return;
	}
	// Drawn after the top and left edges, so the shared corner pixels at bottom left and top right
	// end up in this pen.
	schemeLine (port, getPen (10), l, b, r, b);
	schemeLine (port, getPen (10), r, b, r, t);
	schemeLine (port, getPen (11), l + 1, b - 1, r - 1, b - 1);
	schemeLine (port, getPen (11), r - 1, b - 1, r - 1, t + 1);
}

void PSequencerScheme::drawButtonEdge (UDrawPort& port, const URect& rect, bool sunken)
{
	if (sunken)
		UScheme::drawButtonEdge (port, rect, sunken);
}

// Hands out a reference to a function-local static, so the hook can be assigned from outside and
// is ready at its first use. Assigning it after createSchemes has made the schemes has no effect,
// as later calls return early.
void (*&PSequencerScheme::afterSchemes ()) ()
{
	static void (*hook) () = nullptr;
	return hook;
}

bool PSequencerScheme::createSchemes ()
{
	// A second call stops here and does not run the hook again. A default scheme of some other
	// class does not count and is replaced below.
	if (UScheme::getDefault () && FCast<PSequencerScheme> (UScheme::getDefault ()))
		return true;
	auto* scheme = new PSequencerScheme;
	UScheme::setDefault (scheme);
	UScheme::setCurrent (scheme);
	// The order follows the parents: each dialog scheme takes the one made before it. Constructing
	// the second also registers it and makes it the one instance() returns.
	auto* dialog = new PSequencerDialogScheme (scheme);
	auto* dialog2 = new PSequencerDialogScheme2 (dialog);
	UScheme::setDialog (dialog2);
	auto* system = new USystemScheme;
	UScheme::setSystem (system);
	// The process-wide pointers hold the schemes; the first dialog scheme
	// is held by the second, which it stands behind.
	scheme->release ();
	dialog->release ();
	dialog2->release ();
	system->release ();
	// Comes last so that the hook finds the default, current, dialog and system schemes already
	// set.
	if (void (*hook) () = afterSchemes ())
		hook ();
	return true;
}

//------------------------------------------------------------------------
namespace
{

// The same index is used for colour, brush and pen, so one constant serves all three overrides.
constexpr int32 kLabelColor = 20;
constexpr int32 kScrollBarControl = 4;
constexpr int32 kSliderControl = 5;

// The system scheme when it answers a dialog scheme's index, else null.
UScheme* systemSourceOf (const UScheme* scheme, int32 index)
{
	// The comparison with the asking scheme prevents endless recursion: if that scheme were itself
	// the system scheme, its getColor would keep calling itself.
	UScheme* system = UScheme::getSystem ();
	return index == kLabelColor && system && system != scheme ? system : nullptr;
}

} // namespace

const UColor& PSequencerDialogScheme::getColor (int32 index)
{
	UScheme* system = systemSourceOf (this, index);
	return system ? system->getColor (index) : UDialogScheme::getColor (index);
}

// Brush and pen are redirected just like the colour, so a label colour looks the same whether it
// is asked for as a fill, a line or a plain colour.
UBrush& PSequencerDialogScheme::getBrush (int32 index)
{
	UScheme* system = systemSourceOf (this, index);
	return system ? system->getBrush (index) : UDialogScheme::getBrush (index);
}

UPen& PSequencerDialogScheme::getPen (int32 index)
{
	UScheme* system = systemSourceOf (this, index);
	return system ? system->getPen (index) : UDialogScheme::getPen (index);
}

UControl* PSequencerDialogScheme2::createControl (int32 kind, const URect& rect, uint32 style, UValue* value,
                                                  const char16* text)
{
	// Uses the dialog slider names, not those for windows. A null result falls through to the
	// parent class, which makes sliders through UScheme.
	if (kind == kSliderControl)
		if (UControl* slider = PSequencerScheme::createBitmapSlider (PSequencerScheme::dialogSliderBitmapsOf (style),
		                                                             rect, style, value))
			return slider;
	// The skin's small scroll bar (12 thick) when it has more than eleven
	// parts; else the parent's.
	if (kind == kScrollBarControl)
		if (UBitmapCollection* parts = schemeSkinCollection ("scrollbar2s"); parts && parts->count () > 11)
			return new UBitmapScrollBar (rect, parts, style & UBitmapScrollBar::kVertical, FCast<UScrollValue> (value),
			                             true, 2, 0);
	return PSequencerDialogScheme::createControl (kind, rect, style, value, text);
}

UControl* PSequencerDialogScheme::createControl (int32 kind, const URect& rect, uint32 style, UValue* value,
                                                 const char16* text)
{
	// Calls UScheme by name to step over UDialogScheme, so a slider does not take the route the
	// other control kinds take below.
	if (kind == kSliderControl)
		return UScheme::createControl (kind, rect, style, value, text);
	return UDialogScheme::createControl (kind, rect, style, value, text);
}

//------------------------------------------------------------------------
PSequencerDialogScheme2::PSequencerDialogScheme2 (UScheme* parent) : PSequencerDialogScheme (parent)
{
	// Done in the constructor, so merely creating a second dialog scheme makes it known under this
	// name; building another registers the name again.
	registerScheme ("seqdialog2", this);
	secondDialogScheme = this;
}

PSequencerDialogScheme2::~PSequencerDialogScheme2 ()
{
	// The test matters when a newer scheme has been built meanwhile: destroying the older one must
	// leave the pointer to the newer one alone.
	if (secondDialogScheme == this)
		secondDialogScheme = nullptr;
}

int32 PSequencerDialogScheme2::getSize (int32 index)
{
	switch (index)
	{
	case PSequencerScheme::kDataFieldHeight: return 18;
	// Also sets the size of the corner square in drawWorkArea, and matches the thickness of the
	// small scroll bar that createControl makes.
	case PSequencerScheme::kScrollBarWidth: return 12;
	case PSequencerScheme::kRadioButtonHeight: return 20;
	case PSequencerScheme::kTabOverlap: return 4;
	default: return PSequencerDialogScheme::getSize (index);
	}
}

PSequencerDialogScheme2* PSequencerDialogScheme2::instance ()
{
	return secondDialogScheme;
}

// A code must match exactly: 0xA5 gives "bmGroupFrameA5" with margin set 2 and a bold title, 0xA6
// the same set without bold. The names cannot be formed from the code, as 0x7F has a differently
// built one, hence the table.
PSequencerDialogScheme2::GroupFrame PSequencerDialogScheme2::groupFrameOf (uint32 code)
{
	struct Entry
	{
		uint32 code;
		const char8* bitmap;
		int32 marginSet;
		bool bold;
	};
	static constexpr Entry kFrames[] = {
	    {0x10, "bmGroupFrame10", 1, false},        {0x20, "bmGroupFrame20", 1, false},
	    {0x60, "bmGroupFrame60", 1, false},        {0x70, "bmGroupFrame70", 1, false},
	    {0x7F, "bmGroupFrameNoShadow7F", 1, false}, {0x80, "bmGroupFrame80", 1, false},
	    {0xA0, "bmGroupFrameA0", 1, true},         {0xB0, "bmGroupFrameB0", 1, true},
	    {0xC0, "bmGroupFrameC0", 1, true},         {0xA1, "bmGroupFrameA1", 1, false},
	    {0xB1, "bmGroupFrameB1", 1, false},        {0xC1, "bmGroupFrameC1", 1, false},
	    {0xA2, "bmGroupFrameA2", 1, false},        {0xB2, "bmGroupFrameB2", 1, false},
	    {0xC2, "bmGroupFrameC2", 1, false},        {0x25, "bmGroupFrame25", 2, false},
	    {0x65, "bmGroupFrame65", 2, false},        {0x75, "bmGroupFrame75", 2, false},
	    {0x85, "bmGroupFrame85", 2, false},        {0xA5, "bmGroupFrameA5", 2, true},
	    {0xB5, "bmGroupFrameB5", 2, true},         {0xC5, "bmGroupFrameC5", 2, true},
	    {0xA6, "bmGroupFrameA6", 2, false},        {0xB6, "bmGroupFrameB6", 2, false},
	    {0xC6, "bmGroupFrameC6", 2, false},        {0xA7, "bmGroupFrameA7", 2, false},
	    {0xB7, "bmGroupFrameB7", 2, false},        {0xC7, "bmGroupFrameC7", 2, false},
	};
	for (const Entry& entry : kFrames)
		if (entry.code == code)
			return {entry.bitmap, entry.marginSet, entry.bold};
	// The null bitmap sends drawElement to the default scheme's frame.
	return {};
}

bool PSequencerDialogScheme2::drawElement (UDrawPort& port, const URect& rect, int32 kind, const char16* text)
{
	constexpr int32 kGroupFrameElement = 3;
	switch (kind)
	{
	case 11:
	case 12: drawMultiPaneArea (port, rect, kind, text); return true;
	case 13:
	case 14: drawTopTab (port, rect, kind == 13, text); return true;
	case 15:
	case 16: drawBox (port, rect, kind == 16); return true;
	case 17: drawSeparator (port, rect); return true;
	default: break;
	}
	// Kinds not drawn here go to the parent scheme object, not just the base class, so the default
	// scheme's drawing can still be reached through it.
	if (kind != kGroupFrameElement)
	{
		UScheme* parent = getParent ();
		return parent ? parent->drawElement (port, rect, kind, text) : UScheme::drawElement (port, rect, kind, text);
	}
	// The caller passes the frame's code as the port's fill colour, so the brush must be set
	// before this call. Masking drops the alpha byte: 0xFF0000A5 becomes 0xA5.
	const GroupFrame frame = groupFrameOf (port.getBrush ().getColor ().getARGB () & 0xFFFFFF);
	UIServices& services = uiServices ();
	UBitmap* bitmap = frame.bitmap && services.skinBitmap ? services.skinBitmap (frame.bitmap) : nullptr;
	if (!bitmap)
	{
		// Asking the default scheme is ruled out when it is this object, which would call this
		// method again without end.
		UScheme* fallback = UScheme::getDefault ();
		return fallback && fallback != this ? fallback->drawElement (port, rect, kind, text)
		                                    : UScheme::drawElement (port, rect, kind, text);
	}
	// side and band serve twice: as the bitmap's margins and as the limits of the title, so both
	// must change together.
	const int32 side = frame.marginSet == 2 ? 20 : 14;
	const int32 band = frame.marginSet == 2 ? 27 : 20;
	drawBitmapWithMargins (port, bitmap, rect, rect, URect (side, band, side, band));
	if (text && *text)
	{
		// A copy, so that bold does not stay on in the scheme's font 1 for later frames.
		UFont font (getFont (1));
		if (frame.boldTitle)
			font.setStyle (UFont::kBold);
		port.setFont (font);
		URect bounds;
		port.getStringBounds (text, bounds);
		// A title that does not fit between the side margins is left out, not shortened. In a
		// frame 200 wide with margin set 1 it must be narrower than 172, with set 2 narrower than
		// 160.
		if (bounds.getWidth () < rect.getWidth () - 2 * side)
			port.drawString (text, URect (rect.left, rect.top, rect.right, rect.top + band), 0, 0);
	}
	return true;
}

void PSequencerDialogScheme2::drawWorkArea (UDrawPort& port, const URect& rect, bool corner)
{
	const int32 l = rect.left, t = rect.top, r = rect.right - 1, b = rect.bottom - 1;
	// getSize answers 12 in this class. A rectangle from (0, 0) to (100, 80) with the corner
	// therefore turns at (87, 67).
	const int32 c = corner ? getSize (PSequencerScheme::kScrollBarWidth) : 0;
	const UPen& pen = getPen (8);
	schemeLine (port, pen, l, b, l, t);
	schemeLine (port, pen, l, t, r, t);
	if (c > 0)
	{
		schemeLine (port, pen, l, b, r - c, b);
		schemeLine (port, pen, r - c, b, r - c, b - c);
		schemeLine (port, pen, r - c, b - c, r, b - c);
		schemeLine (port, pen, r, b - c, r, t);
		return;
	}
	schemeLine (port, pen, l, b, r, b);
	schemeLine (port, pen, r, b, r, t);
}

void PSequencerDialogScheme2::drawMultiPaneArea (UDrawPort& port, const URect& rect, int32 kind, const char16* text)
{
	UBitmap* bitmap = schemeSkinBitmap ("bmMultiPaneWorkarea");
	if (!bitmap)
	{
		UScheme* parent = getParent ();
		parent ? parent->drawElement (port, rect, kind, text) : UScheme::drawElement (port, rect, kind, text);
		return;
	}
	drawBitmapWithMargins (port, bitmap, rect, rect, URect (16, 16, 16, 16));
}

void PSequencerDialogScheme2::drawTopTab (UDrawPort& port, const URect& rect, bool active, const char16* text)
{
	UBitmap* bitmap = schemeSkinBitmap (active ? "bmMultiPaneTabTopActive" : "bmMultiPaneTabTopNormal");
	if (!bitmap)
	{
		UScheme* parent = getParent ();
		// Turns the flag back into the element number drawElement was called with, so the parent
		// draws the right one of the two tabs.
		const int32 kind = active ? 13 : 14;
		parent ? parent->drawElement (port, rect, kind, text) : UScheme::drawElement (port, rect, kind, text);
		return;
	}
	// Top and bottom margins are 0; only the left and right ends are set apart.
	drawBitmapWithMargins (port, bitmap, rect, rect, URect (16, 0, 16, 0));
}

void PSequencerDialogScheme2::drawBox (UDrawPort& port, const URect& rect, bool withTop)
{
	// The fill covers the whole rectangle, so it has to come before the edges.
	port.setBrush (getBrush (18));
	port.drawRect (rect);
	const int32 l = rect.left, t = rect.top, r = rect.right - 1, b = rect.bottom - 1;
	// Left edge, from two above the bottom to one below the top.
	schemeLine (port, getPen (4), l, b - 2, l, t + 1);
	// Outer bottom and right, the corner cut diagonally by two pixels.
	schemeLine (port, getPen (5), l + 1, b, r - 2, b);
	// In a box from (0, 0) to (20, 20), r and b are 19 and the cut runs from (17, 19) to (19, 17).
	schemeLine (port, getPen (5), r - 2, b, r, b - 2);
	schemeLine (port, getPen (5), r, b - 2, r, t + 1);
	// The inner bottom and right, one pixel in.
	schemeLine (port, getPen (3), l + 1, b - 1, r - 2, b - 1);
	schemeLine (port, getPen (3), r - 1, b - 2, r - 1, t + 1);
	if (withTop)
	{
		// Starts one pixel left of the rectangle and ends one pixel right of it, so the caller's
		// clip and neighbours must leave room for it.
		schemeLine (port, getPen (3), l - 1, t, r + 1, t);
		schemeLine (port, getPen (5), l, t + 1, r, t + 1);
	}
}

void PSequencerDialogScheme2::drawSeparator (UDrawPort& port, const URect& rect)
{
	// Copied because schemeLine sets the port's pen, and a reference into the port could change
	// under it.
	const UPen pen (port.getPen ());
	// A square rectangle counts as horizontal and gets its line along the top.
	if (rect.getHeight () > rect.getWidth ())
		schemeLine (port, pen, rect.left, rect.top, rect.left, rect.bottom - 1);
	else
		schemeLine (port, pen, rect.left, rect.top, rect.right - 1, rect.top);
}

void PSequencerDialogScheme2::drawColumnHeader (UDrawPort& port, const URect& rect)
{
	UScheme* scheme = UScheme::getDefault ();
	// The skin's named colour comes first, then colour 18 of the default scheme, and this scheme's
	// own only when there is no default.
	port.setBrush (UBrush (skinColor ("dialogback", scheme ? scheme->getColor (18) : getColor (18))));
	port.drawRect (rect);
	// Drawn after the fill, which would otherwise cover it.
	drawBevel (port, rect);
}
