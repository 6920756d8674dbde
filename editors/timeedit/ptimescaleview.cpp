/*
 * Draws a time ruler with its ticks, labels and range, and turns presses on it into locates, zooms
 * and edits of that range. Pointer moves go through hover (), which leaves the zone under the
 * pointer in the view's flags; a press then goes to the hook, to the current tool and last to
 * trackMouse (), which reads those flags to choose its mode. That loop runs until the button is
 * released and hands its result to finishEdit () or finishLocate (). During an edit the two drag
 * times stand in for the locator values, so drawing follows the pointer before the range is
 * committed. The label walk of the scale, the stored snap rows and the small button that opens the
 * format menu are here too.
 */
#include "editors/timeedit/ptimescaleview.h"

#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/onetimeprocedure.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/ptimeedittransport.h"
#include "framework/edit/gmanipulator.h"
#include "framework/edit/gtool.h"
#include "framework/preferences/gpreference.h"
#include "transport/tgtransport.h"
#include "transport/time/ttimedomainvalue.h"
#include "transport/time/ttimevalue.h"
#include "ui/app/ucontroller.h"
#include "components/applicationservices.h"
#include "components/hostbehaviour.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/uupdownbox.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ulinebatch.h"
#include "ui/graphics/uscheme.h"
#include "ui/graphics/upolygon.h"
#include "ui/menus/umenu.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "values/uintvalue.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

DEFINE_FCLASS (PTimeScaleView, &PTimeView::metaClass, 1);
DEFINE_FCLASS (PTimeScaleMenu, &UView::metaClass, 1);

namespace {

// One switch shared by all rulers: the preference registered below is given its address, and
// trackMouse () reads it on each move of a locate.
std::atomic<bool> rulerZoomWhileLocating{true};

/** Luminance as a fraction of full scale. */
double rulerLuminance (const UColor& colour)
{
	// Alpha is ignored. The weights add up to 1, so white gives 1 and black 0; 0xFF505050 gives 80
	// / 255, about 0.31, which counts as dark against the 0.5 used by the callers.
	const uint32 argb = colour.getARGB ();
	const double r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
	return (0.299 * r + 0.587 * g + 0.114 * b) / 255.;
}

/** A skin colour, else the fallback (0xAARRGGBB). */
UColor rulerSkinColour (const char8* name, uint32 fallback)
{
	UColor colour;
	UScheme* scheme = UScheme::getCurrent () ? UScheme::getCurrent () : UScheme::getDefault ();
	if (scheme && scheme->getNamedColor (name, colour))
		return colour;
	if (UIDescription* skin = UIWizard::current ().getDescription (); skin && skin->getColor (name, colour))
		return colour;
	return UColor (fallback);
}

} // namespace

//------------------------------------------------------------------------
// Labels of the scale
//------------------------------------------------------------------------
void PTimeScale::drawLabels (UDrawPort& port, const URect& rect, const URect& update, const UColor& textColour,
                             const UColor* palette, bool drawTicks, int32 minLevel, IStringDrawer& drawer) const
{
	// Written as a negation so that a step that is not a number is refused as well as zero and
	// negative ones; the step is a divisor further down. Musical zoom domains get nothing from
	// this method.
	if (!(gridStep > 0.) || update.right <= update.left || zoomDomain.isMusical ())
		return;
	UColor ownPalette[4];
	if (!palette)
	{
		// With no palette given, the tick colours follow from the text: light text gets greys that
		// darken to black, dark text gets near-white ones ending in white. The array index is the
		// grid level, 0 to 3, as it is for the tick heights.
		const bool light = rulerLuminance (textColour) > 0.5;
		const uint32 lightSet[4] = {0xFFA0A0A0, 0xFF787878, 0xFF505050, 0xFF000000};
		const uint32 darkSet[4] = {0xFFEBEBEB, 0xFFDEDEDE, 0xFFC8C8C8, 0xFFFFFFFF};
		for (int32 i = 0; i < 4; i++)
			ownPalette[i] = UColor (light ? lightSet[i] : darkSet[i]);
		palette = ownPalette;
	}
	if (UScheme* scheme = UScheme::getCurrent () ? UScheme::getCurrent () : UScheme::getDefault ())
	{
		UFont font = scheme->getFont (2);
		font.setColor (textColour);
		port.setFont (font);
	}
	const int32 h = rect.bottom;
	// Higher levels get longer ticks. With a bottom of 32 the heights are 2, 3, 6 and 12 pixels.
	// The bottom serves as the height, so the rectangle has to start at 0.
	const int32 tickHeight[4] = {h / 16, h / 8 - 1, h / 4 - 2, h / 2 - 4};
	const double startZoom = startUnits (originApplies ());
	// An index counts grid steps in the display domain, while pixels are linear in the zoom
	// domain, so each index is converted on its own rather than by adding a fixed pixel width. The
	// result is rounded the same way for ticks and labels, which keeps them together.
	auto pixelOf = [&] (double index) {
		const double units = TTimeDomain::convert (displayDomain, zoomDomain, index * gridStep);
		return roundPixel (heldPixel (exactPixel (units, startZoom)));
	};
	// The display index at a pixel (exact, before truncation).
	auto indexAt = [&] (int32 x) {
		const double units = double (x - pixelOffset) * unitsPerPixel + startZoom;
		return TTimeDomain::convert (zoomDomain, displayDomain, units) / gridStep;
	};
	const double first = std::trunc (indexAt (update.left));
	// The index is cast to int32 next, and a cast of a value out of range or not a number is
	// undefined. The limit of 2e9 lies a little under the int32 maximum, which leaves room to
	// count on from there.
	if (!std::isfinite (first) || std::fabs (first) > 2e9)
		return;
	// Back to a level-3 index, so that a label starting left of the update
	// rectangle is drawn too; no further than one visible span to the left,
	// and at least a label's width: a narrow strip (the cursor's, while the
	// transport runs) used to clear the tail of a label left of it and
	// leave it cut for good.
	// The fallback grid has no level 3: it starts where the rectangle does
	// (the walk used to run back without end below zero, and back to zero
	// from above it, frame by frame, leaving the visible labels undrawn).
	int32 index = int32 (first);
	constexpr int32 kLabelReach = 160; // wider than the widest label
	const int32 span = std::max (kLabelReach, update.getWidth ());
	const bool fallback = gridSubdivision == 0;
	// The step cap ends the walk even where no level 3 index turns up. The test inside looks at
	// the next pixel before moving, so the index stays within the reach.
	for (int32 steps = 0; !fallback && steps < 32000 && getGridLevel (index) != 3; steps++)
	{
		if (pixelOf (index - 1) < update.left - span)
			break;
		index--;
	}

	// Bit 0 is forced on so that texts come out in their long form, and the trimming below takes
	// the tail off again when the caller's setting did not ask for it. The saved options go back
	// at the very end, so a return placed between here and there would leave them changed.
	const int32 saved = getTimeDisplayOptions ();
	const bool subframes = (saved & 1) != 0;
	setTimeDisplayOptions (saved | 1);
	// One scratch value formats all labels of this call. It belongs to this method alone and is
	// released when the pointer goes out of scope.
	auto value = adoptPtr (new TTimeValue (displayDomain));
	value->enableUpdates (false);
	value->setOption1 (true);
	value->setRange (-1e12, 1e12);
	const int32 type = displayDomain.getType ();
	const bool frames = (type >= 2 && type <= 7) || (type >= 11 && type <= 15);
	std::unique_ptr<ULineBatch> batches[4];
	// The next index to visit: the next line, or on the fallback grid the
	// first label index at least 6 pixels past the last tick (its frames
	// lie far below a pixel apart: visiting each never left the first
	// pixels).
	auto nextLabelIndex = [&] (int32 i, int32 tickX) {
		// For example, with a label interval of 10 and index 1234.7 at the wanted pixel, the jump
		// is floored to 1234 and raised to the next multiple, 1240. A jump that does not lead past
		// the next index, or would not fit an int32, is dropped for a plain step, so the walk
		// keeps advancing.
		int32 next = i + 1;
		if (!fallback || pixelOf (next) >= tickX + 6)
			return next;
		double jump = std::floor (indexAt (tickX + 6));
		if (labelInterval > 1)
			jump = std::ceil (jump / labelInterval) * labelInterval;
		return std::isfinite (jump) && jump > next && jump < 2e9 ? int32 (jump) : next;
	};
	// Both start far left of the view so that the first tick and the first label pass their
	// distance tests.
	int32 lastTickX = -10000;
	int32 lastLabelX = -10000;
	// The count limits the indexes visited, not the ticks drawn. Indexes skipped with continue
	// still pass through the step expression, so they count too and the index moves on.
	for (int32 count = 0; count < 32000; count++, index = nextLabelIndex (index, lastTickX))
	{
		const int32 x = pixelOf (index);
		if (x >= update.right)
			break;
		const int32 level = getGridLevel (index);
		if (level < minLevel)
			continue;
		// Ticks stand at least 6 pixels apart, but a label may be drawn at an index whose tick was
		// left out. The last position is kept up even when ticks are switched off, because the
		// jump on the fallback grid is measured from it.
		if (x > lastTickX + 5)
		{
			lastTickX = x;
			if (drawTicks)
			{
				// A batch has one pen, so each level collects its lines in its own batch, made
				// when the first line of that level turns up. The clamp keeps an unexpected level
				// inside the four entries.
				auto& batch = batches[std::clamp (level, 0, 3)];
				if (!batch)
				{
					batch = std::make_unique<ULineBatch> (port);
					batch->setPen (UPen (palette[std::clamp (level, 0, 3)]));
				}
				batch->addLine (x, 0, x, tickHeight[std::clamp (level, 0, 3)]);
			}
		}
		// The remainder of a negative multiple is 0 as well, so labels left of time zero fall on
		// the same pattern. The interval must not be 0 here.
		if (labelInterval != 1 && index % labelInterval != 0)
			continue;
		// The fallback grid's label indexes lie far closer than a label is
		// wide: one label in every 100 pixels.
		if (fallback && x < lastLabelX + 100)
			continue;
		lastLabelX = x;
		value->setTimeValue (double (index) * gridStep);
		String text;
		value->toString (text);
		std::u16string label (text.text16 () ? text.text16 () : u"");
		const size_t n = label.size ();
		if (type == TTimeDomain::kSeconds)
		{
			// The dot four characters from the end shows that there are three decimals: "0:05.500"
			// becomes "0:05.5" and "0:05.000" becomes "0:05". Without that test a text such as
			// "0:10" would lose its last zero.
			if (n > 4 && label[n - 4] == u'.')
			{
				while (!label.empty () && label.back () == u'0')
					label.pop_back ();
				if (!label.empty () && label.back () == u'.')
					label.pop_back ();
			}
		}
		else if (frames && !subframes)
		{
			// Zero subframes are dropped together with the separator before them, three characters
			// in all. Other subframes stay, so that a label off the full frame does not read like
			// a full one.
			if (n >= 3 && label.compare (n - 2, 2, u"00") == 0)
				label.erase (n - 3);
		}
		else if (type == TTimeDomain::kFeet35mm && !subframes)
		{
			// Here the tail is a single digit, so a closing zero goes with the one character
			// before it.
			if (n >= 2 && label.back () == u'0')
				label.erase (n - 2);
		}
		// The drawer gets the tick's own x and the label line; the gap between tick and text, and
		// the choice not to draw at all, are left to it.
		drawer.drawString (port, label.c_str (), UPoint (x, h - 1));
	}
	for (auto& batch : batches)
		batch.reset ();
	setTimeDisplayOptions (saved);
}

//------------------------------------------------------------------------
// Snap settings
//------------------------------------------------------------------------
int32 PTimeScaleSnapValue::rowCount (int32 which)
{
	// The index is the category and has to run in the same order as the keys in settingsKey (). An
	// unknown category has 0 rows.
	const int32 rows[5] = {6, 4, 6, 5, 4};
	return which >= 0 && which < 5 ? rows[which] : 0;
}

const char8* PTimeScaleSnapValue::settingsKey (int32 which)
{
	const char8* keys[5] = {"Scale Mode PPQ", "Scale Mode Seconds", "Scale Mode Frames", "Scale Mode Film",
	                        "Scale Mode Samples"};
	return which >= 0 && which < 5 ? keys[which] : nullptr;
}

void PTimeScaleSnapValue::registerDefaults (FDefaults& settings)
{
	// The value 3 is a row index that exists in each category, since the shortest have four rows,
	// 0 to 3. Settings already present are left as they are.
	for (int32 which = 0; which < 5; which++)
		settings.setIntIfAbsent (settingsKey (which), which == kMusical ? 0 : 3);
}

void PTimeScaleSnapValue::storeSettings (FDefaults& settings)
{
	// The row of the active category lives in the value itself, and its remembered entry may lag
	// behind; the other categories have just the remembered one.
	for (int32 which = 0; which < 5; which++)
		settings.setInt (settingsKey (which), which == category ? getValue () : remembered[which]);
}

void PTimeScale::storeSnapSettings (FDefaults& settings)
{
	// Without a snap value nothing has been loaded or changed, so the stored rows stay untouched.
	if (snapValue)
		snapValue->storeSettings (settings);
}

void PTimeScale::loadSnapSettings (FDefaults& settings)
{
	// Made here when not yet asked for: the stored rows were dropped.
	getSnapValue ();
	for (int32 which = 0; which < 5; which++)
	{
		// Edited settings may name a row the format has not (which gave a
		// quantize step of 0): held within the format's rows.
		const int64 stored = settings.getIntValue (PTimeScaleSnapValue::settingsKey (which));
		// The clamp is done in 64 bits before narrowing, so a huge stored number cannot wrap into
		// a valid row. A stored 9 in a category with four rows becomes 3.
		const int64 last = PTimeScaleSnapValue::rowCount (which) - 1;
		snapValue->setRememberedRow (which, int32 (std::clamp<int64> (stored, 0, last)));
	}
	// Comes after the loop so that the reload finds the rows of all categories in place, whichever
	// one the scale is using.
	snapValue->reload (this);
}

//------------------------------------------------------------------------
// PTimeScaleView
//------------------------------------------------------------------------
PTimeScaleView::PTimeScaleView (const URect& rect) : PTimeView (rect)
{
	viewerFlags |= int32 (kMouseLineFixed) | int32 (kDrawTicks);
	// A right click opens the format menu: the ruler takes it itself.
	UView::setFlag (kOwnContextClicks, true);
	// The same set that setBackgroundBrush () picks for a light background. The text colour set
	// below has no effect on the labels until setTextColour () raises the custom flag.
	const UColor* dark = PTimeScale::getColorSet (3);
	std::copy (dark, dark + 4, tickPalette);
	textColour = UColor (0xFF000000);
}

PTimeScaleView::PTimeScaleView (const PTimeScaleView& other)
: PTimeView (other), textColour (other.textColour), scaleHook (nullptr)
{
	std::copy (other.tickPalette, other.tickPalette + 4, tickPalette);
	// The copy shares the locator values but takes its own reference and its own registration as a
	// dependent. The hook is not carried over: it was attached to the other view.
	adoptValue (leftValue, other.leftValue);
	adoptValue (rightValue, other.rightValue);
}

PTimeScaleView::~PTimeScaleView ()
{
	// The hook and both values know this view, so each has to let go of it before the memory is
	// gone.
	if (scaleHook)
		scaleHook->detach (this);
	adoptValue (leftValue, nullptr);
	adoptValue (rightValue, nullptr);
}

int32 PTimeScaleView::getHandleSize ()
{
	// Evaluated on the first call and kept for the rest of the run, so a skin loaded later does
	// not change the size. Without a skin it is 6.
	static const int32 size = [] {
		int32 value = 6;
		if (UIDescription* skin = UIWizard::current ().getDescription ())
			skin->getDefine ("cycleHandleSize", value);
		return value;
	}();
	return size;
}

void PTimeScaleView::adoptValue (TTimeValue*& slot, TTimeValue* value)
{
	// Setting the same value again must not add a second dependency.
	if (slot == value)
		return;
	if (value)
	{
		// The new value is secured before the old one is released, in case the old one was what
		// kept it alive. A filled slot stands for one reference and one registration, and both are
		// given back together.
		value->addRef ();
		value->addDependent (this);
	}
	if (slot)
	{
		slot->removeDependent (this);
		slot->release ();
	}
	slot = value;
}

void PTimeScaleView::setLocatorValues (TTimeValue* left, TTimeValue* right)
{
	if (left == leftValue && right == rightValue)
		return;
	adoptValue (leftValue, left);
	adoptValue (rightValue, right);
	invalidate ();
}

void PTimeScaleView::showLocators (bool on)
{
	if (on == hasFlag (kShowLocators))
		return;
	// The flag is recorded even while a loop range is in force, though the values stay those of
	// the loop. setLoopRange () reads it when the loop range ends and then brings back the
	// transport's locators.
	setFlag (kShowLocators, on);
	if (hasFlag (kLoopRange))
		return;
	ITimeEditTransport& transport = ITimeEditTransport::get ();
	if (on)
		setLocatorValues (transport.getLocatorValue (4030), transport.getLocatorValue (4031));
	else
		setLocatorValues (nullptr, nullptr);
}

void PTimeScaleView::setLoopRange (TTimeValue* left, TTimeValue* right, bool allowInverse)
{
	if (left && right)
	{
		setFlag (kLoopRange, true);
		setFlag (kInverseAllowed, allowInverse);
		setLocatorValues (left, right);
		return;
	}
	// One missing value is enough to end the loop range; half a range is not kept.
	setFlag (kLoopRange, false);
	setFlag (kInverseAllowed, false);
	ITimeEditTransport& transport = ITimeEditTransport::get ();
	if (hasFlag (kShowLocators))
		setLocatorValues (transport.getLocatorValue (4030), transport.getLocatorValue (4031));
	else
		setLocatorValues (nullptr, nullptr);
}

void PTimeScaleView::setTimeScaleHook (ITimeScaleHook* next)
{
	// The old hook is told before the pointer changes. Passing the hook already set detaches and
	// attaches it again, and passing null just removes it. The view attaches and detaches the hook
	// but does not delete it.
	if (scaleHook)
		scaleHook->detach (this);
	scaleHook = next;
	if (scaleHook)
		scaleHook->attach (this);
}

UColor PTimeScaleView::labelColourOver (const UColor& background) const
{
	// A colour set by the user of the view wins; otherwise the labels contrast with what is behind
	// them. A background of 0xFF2A2E33 has a luminance of about 0.18 and gets white text.
	if (hasFlag (kCustomTextColour))
		return textColour;
	return UColor (rulerLuminance (background) > 0.5 ? 0xFF000000u : 0xFFFFFFFFu);
}

UColor PTimeScaleView::getLabelColour ()
{
	UColor background = getBackground () ? getBackground ()->getColor () : UColor (0xFFFFFFFF);
	UColor own;
	if (scaleHook && scaleHook->getColour (own, 0))
		background = own;
	return labelColourOver (background);
}

void PTimeScaleView::setTextColour (const UColor& colour)
{
	textColour = colour;
	setFlag (kCustomTextColour, true);
}

void PTimeScaleView::setBackgroundBrush (const UBrush& brush)
{
	// The same threshold as in labelColourOver (), so ticks and automatic label colour change over
	// at the same brightness.
	const bool dark = !(rulerLuminance (brush.getColor ()) > 0.5);
	setFlag (kDarkBackground, dark);
	const UColor* set = PTimeScale::getColorSet (dark ? 4 : 3);
	std::copy (set, set + 4, tickPalette);
	PTimeView::setBackgroundBrush (brush);
}

bool PTimeScaleView::setTimeScale (PTimeScale* scale)
{
	PTimeView::setTimeScale (scale);
	// The view sends itself the scale's update at once, so it does not have to wait for the next
	// change to catch up with the new scale.
	if (scale)
		updateFrom (scale, 1);
	return true;
}

PTimeEditController* PTimeScaleView::rulerController () const
{
	return getTimeEditController ();
}

bool PTimeScaleView::isLocal () const
{
	PTimeEditController* controller = rulerController ();
	// Local means that a click must not move the transport. No controller counts as local, and so
	// does a suspended scale, even when its controller otherwise follows the transport.
	return !controller || controller->isTransportIndependent () || (timeScale && timeScale->isSuspended ());
}

bool PTimeScaleView::rootFollowsTransport () const
{
	// A nested scale may have a controller that differs from the one at the top, so the question
	// goes to the outermost scale. The result can be true while isLocal () is true as well: that
	// is the case of a suspended scale below a root that follows the transport.
	PTimeScale* root = timeScale;
	while (root && root->getParent ())
		root = root->getParent ();
	PTimeEditController* controller = root ? root->getController () : nullptr;
	return controller && !controller->isTransportIndependent ();
}

bool PTimeScaleView::toUnitTime (const TTime& time, TTime& out) const
{
	// The first unit that keeps a time of its own decides, and later ones are not asked. With
	// none, the time passes through unchanged and the call succeeds.
	PTimeEditController* controller = rulerController ();
	for (int32 i = 0; controller && i < controller->countUnitControllers (); i++)
		if (auto* unit = FCast<PEditUnitController> (controller->getUnitController (i)); unit && unit->hasUnitTime ())
			return unit->toUnitTime (time, out);
	out.assign (time);
	return true;
}

bool PTimeScaleView::fromUnitTime (const TTime& time, TTime& out) const
{
	// Searches in the same order as toUnitTime (). Both have to settle on the same unit, or a time
	// read from a pixel would not be drawn back at that pixel.
	PTimeEditController* controller = rulerController ();
	for (int32 i = 0; controller && i < controller->countUnitControllers (); i++)
		if (auto* unit = FCast<PEditUnitController> (controller->getUnitController (i)); unit && unit->hasUnitTime ())
			return unit->fromUnitTime (time, out);
	out.assign (time);
	return true;
}

bool PTimeScaleView::isRangeShown () const
{
	if (!leftValue || !rightValue || !timeScale)
		return false;
	if (hasFlag (kLoopRange))
		return true;
	if (!hasFlag (kShowLocators))
		return false;
	// The transport's locators are hidden while the scale is suspended under a root that follows
	// the transport. hover () and trackMouse () use the same condition, so a hidden range cannot
	// be grabbed.
	return !timeScale->isSuspended () || !rootFollowsTransport ();
}

bool PTimeScaleView::getRangePixels (int32& x1, int32& x2) const
{
	if (!leftValue || !rightValue || !timeScale)
		return false;
	TTime left (secondsDomain, 0.), right (secondsDomain, 0.);
	// While an edit runs, the range is drawn from the drag times, since the values themselves
	// change at the end. The pixels are not sorted: x1 is the left value's even when it lies to
	// the right. On failure both are left as the caller set them.
	toUnitTime (dragging ? dragLeft : leftValue->getTime (), left);
	toUnitTime (dragging ? dragRight : rightValue->getTime (), right);
	double a = 0., b = 0.;
	timeScale->timeToPixelExact (left, a);
	timeScale->timeToPixelExact (right, b);
	x1 = PTimeScale::roundPixel (a);
	x2 = PTimeScale::roundPixel (b);
	return true;
}

TTime PTimeScaleView::timeAt (int32 x) const
{
	// The way back from getRangePixels (): pixel to the scale's time, then out of the unit's time.
	// Without a scale the result is 0 seconds.
	TTime time (timeScale ? timeScale->getTimeDomain () : secondsDomain, 0.);
	if (timeScale)
		timeScale->pixelToTime (x, time);
	TTime out (time);
	fromUnitTime (time, out);
	return out;
}

//------------------------------------------------------------------------
// Drawing
//------------------------------------------------------------------------
void PTimeScaleView::drawRange (UDrawPort& port, const URect& area, int32& x1, int32& x2, bool& inverse, bool& drawn)
{
	drawn = false;
	if (!isRangeShown () || !getRangePixels (x1, x2))
		return;
	inverse = x2 < x1;
	// A reversed range is shown as such for the transport's cycle, and for a loop range just when
	// that allows it. With x1 = 80 and x2 = 30, a loop range that does not allow it is reported as
	// not inverse, and its handles are then placed at 30 and 80.
	const bool drawnInverse = inverse && (!hasFlag (kLoopRange) || hasFlag (kInverseAllowed));
	const int32 from = std::min (x1, x2), to = std::max (x1, x2);
	UColor colour;
	// The hook's colour comes first. After that an independent controller outranks the direction,
	// so a reversed range in a local ruler still has the local colour.
	if (!(scaleHook && scaleHook->getColour (colour, 1)))
	{
		PTimeEditController* controller = rulerController ();
		if (!controller || controller->isTransportIndependent ())
			colour = rulerSkinColour ("cycleRangeLocal", 0xFF00005Au);
		else if (drawnInverse)
			colour = rulerSkinColour ("cycleRangeInverse", 0xFF005A00u);
		else if (hasFlag (kLoopRange))
			colour = rulerSkinColour ("loopRange", 0xFF00005Au);
		else
			colour = rulerSkinColour ("cycleRange", 0xFF005A00u);
	}
	// The pixel of the end is included, so an empty range with both ends at 50 still paints the
	// column from 50 to 51.
	URect range (std::max (from, area.left), area.top, std::min (to + 1, area.right), area.bottom);
	if (range.left < range.right)
	{
		port.setBrush (UBrush (colour));
		port.drawRect (range);
	}
	inverse = drawnInverse;
	// Set even when the range lies wholly outside the area, because a handle may still reach into
	// it.
	drawn = true;
}

void PTimeScaleView::drawHandles (UDrawPort& port, const URect& area, int32 x1, int32 x2, bool inverse)
{
	const int32 size = getHandleSize ();
	const int32 left = inverse ? x1 : std::min (x1, x2);
	const int32 right = inverse ? x2 : std::max (x1, x2);
	// The range is widened by a handle on both sides before it is given up, as an end just outside
	// the area can still show part of its triangle.
	if (std::min (left, right) - size > area.right || std::max (left, right) + size < area.left)
		return;
	const UColor colour = rulerSkinColour ("cycleHandle", 0xFFFFFFFFu);
	port.setBrush (UBrush (colour));
	port.setPen (UPen (colour));
	// The sign of dx says which way the triangle points. With a size of 6, a left end at 50 has
	// the corners (50, 0), (50, 6) and (56, 0), and a right end at 90 has (90, 0), (90, 6) and
	// (84, 0), so both lie inside the range.
	auto triangle = [&] (int32 x, int32 dx) {
		const URect box (std::min (x, x + dx), 0, std::max (x, x + dx) + 1, size + 1);
		if (box.right < area.left || box.left > area.right)
			return;
		UPolygon polygon;
		polygon.setStart (x, 0);
		polygon.addPoint (x, size);
		polygon.addPoint (x + dx, 0);
		port.fillPolygon (polygon);
		port.framePolygon (polygon);
	};
	triangle (left, size);
	triangle (right, -size);
}

void PTimeScaleView::draw (const URect& area)
{
	if (!timeScale)
		return;
	UDrawPort port (this);
	UColor background = getBackground () ? getBackground ()->getColor () : UColor (0xFFFFFFFF);
	// A transparent ruler paints no background, but the brush colour is still what the label
	// colour is chosen against.
	if (!hasFlag (kTransparent))
	{
		UColor own;
		if (scaleHook && scaleHook->getColour (own, 0))
			background = own;
		port.setBrush (UBrush (background));
		port.drawRect (area);
	}
	int32 x1 = 0, x2 = 0;
	bool inverse = false, drawn = false;
	drawRange (port, area, x1, x2, inverse, drawn);
	const UColor text = labelColourOver (background);
	URect labels (0, 0, getWidth (), getHeight () - 1);
	// Only labels that stand whole in the visible part are drawn: one cut
	// by the track list's edge (or the format button's) read "05" for
	// "0:00:05". moved () repaints the ruler whole when it scrolls, so a
	// label left out at an edge is drawn once it has come in whole.
	URect visible;
	if (!getVisibleRect (visible))
		visible = getClientRect ();
	// The edges hold for this one call: drawLabels () calls back into drawString (), which checks
	// them through labelFits (). They are reset right after it.
	labelLeft = visible.left;
	labelRight = visible.right;
	timeScale->drawLabels (port, labels, area, text, tickPalette, hasFlag (kDrawTicks), 0, *this);
	labelLeft = kNoLabelEdge;
	labelRight = -kNoLabelEdge;
	// The handles come after the labels so that no text covers them, and the hook draws on top of
	// both.
	if (drawn)
		drawHandles (port, area, x1, x2, inverse);
	if (scaleHook)
		scaleHook->drawOverScale (port, this);
	// Then the time view's own steps over the ruler: feedback, the range's
	// start line and mouse line, the cursor. (Its range-selection fill
	// paints the background first, which wiped out the ticks and labels.)
	GViewer::draw (area);
	drawSelectionInRect (area, mouseLinePixel);
	placeCursor (area, cursorPixel);
}

bool PTimeScaleView::labelFits (UDrawPort& port, const char16* text, int32 left) const
{
	if (left < labelLeft)
		return false;
	// Measured only near the right edge: no label is wider than this.
	constexpr int32 kWidestLabel = 160;
	// With a right edge of 500, a label starting at 340 passes unmeasured, while one starting at
	// 341 or later has its width looked up.
	return left + kWidestLabel <= labelRight || left + port.getStringWidth (text) <= labelRight;
}

void PTimeScaleView::drawString (UDrawPort& port, const char16* text, const UPoint& where)
{
	// The label stands right of its tick, its descent on the label line.
	// Left and bottom aligned in a box that ends there: the back end places
	// it without measuring the text first (a point would be measured for a
	// width nobody reads, as costly as drawing it).
	const int32 left = where.x + 2;
	if (!labelFits (port, text, left))
		return;
	port.drawString (text, URect (left, 0, left + 4096, where.y), kTextLeft | kTextBottom, 0);
}

void PTimeScaleView::moved ()
{
	PTimeView::moved ();
	// Scrolling copies the ruler's pixels: a label left out at an edge
	// would stay missing (or half drawn) where it came in.
	if (isAttached ())
		invalidate ();
}

void PTimeScaleView::redrawRange ()
{
	// A change of the locators does not repaint a suspended scale.
	if (timeScale && !timeScale->isSuspended ())
		invalidate ();
}

//------------------------------------------------------------------------
// Hover
//------------------------------------------------------------------------
void PTimeScaleView::hover (const UPoint& where)
{
	if (!timeScale)
		return;
	// The hook has the first say over the cursor. When it takes it, the zone flags are cleared
	// too, otherwise a press could start a range edit from a zone the pointer left long ago.
	if (scaleHook && scaleHook->updateMouseCursor (this, where))
	{
		setFlag (kHookHasMouse, true);
		setFlag (kHoverBits, false);
		return;
	}
	// Runs once after the hook has let go: the cursor it had set is taken away before the ruler
	// chooses its own.
	if (hasFlag (kHookHasMouse))
	{
		setCursorByName (nullptr);
		setFlag (kHookHasMouse, false);
	}
	// The current tool's cursor is the ruler's own on hover (a press goes
	// to that tool first): the scrub or range tool shows before its press,
	// not only once a drag began. A zone's cursor below wins inside it.
	GTool* tool = pressTool ();
	UCursor* toolCursor = tool ? tool->getCursor (where) : nullptr;
	PTimeEditController* controller = rulerController ();
	// Without an editable range there are no zones, and during scroll mode none are offered
	// either; just the tool's cursor is shown.
	if ((timeScale->isSuspended () && rootFollowsTransport ()) || !(hasFlag (kShowLocators) || hasFlag (kLoopRange)) ||
	    (controller && controller->isScrollMode ()) || !leftValue || !rightValue)
	{
		setFlag (kHoverBits, false);
		if (tool)
			setCursor (toolCursor);
		return;
	}
	int32 x1 = 0, x2 = 0;
	getRangePixels (x1, x2);
	const int32 size = getHandleSize ();
	// The zones are half as large again as the triangles. With a size of 6 this is 9, so the left
	// zone spans x1 - 1 to x1 + 10 and the right one x2 - 10 to x2 + 1, each lying inward like its
	// handle.
	const int32 s = size + size / 2;
	const URect leftZone (x1 - 1, -1, x1 + s + 1, s + 1);
	const URect rightZone (x2 - s - 1, -1, x2 + 1, s + 1);
	int32 zone = 0;
	// With this modifier held a press zooms (see trackMouse ()), so no zone is offered.
	if (!(GManipulator::heldModifiers () & 1))
	{
		const bool inLeft = leftZone.contains (where);
		const bool inRight = rightZone.contains (where);
		// Where both handles overlap, the right one wins, and an empty range gives the right one
		// from either zone. A range of no length can so be pulled open to the right.
		if ((inLeft && inRight) || ((inLeft || inRight) && x1 == x2) || inRight)
			zone = kOverRightHandle;
		else if (inLeft)
			zone = kOverLeftHandle;
		else if (where.y < getHeight () / 4)
			zone = (where.x >= std::min (x1, x2) && where.x <= std::max (x1, x2)) ? kMoveZone : kPencilZone;
	}
	// Outside the zones the tool's cursor follows the point and the held
	// keys on every move (setting the shown one again costs nothing).
	if (zone == 0 && tool)
	{
		setFlag (kHoverBits, false);
		setCursor (toolCursor);
		return;
	}
	if (zone == (viewerFlags & kHoverBits))
		return;
	setFlag (kHoverBits, false);
	// Besides steering the cursor, this flag is what trackMouse () reads at the press to choose
	// its mode. At most one zone is set at a time, hence the clearing before it.
	setFlag (zone, zone != 0);
	setCursorByName (zone == kPencilZone ? "pencil"
	                 : zone == kMoveZone ? "movehand"
	                 : zone != 0         ? "pointhand"
	                                     : nullptr);
}

GTool* PTimeScaleView::pressTool () const
{
	// A tool set on this view goes before the controller's current one; null means there is
	// neither.
	if (GTool* own = getTool ())
		return own;
	PTimeEditController* controller = rulerController ();
	return controller ? controller->getCurrentTool () : nullptr;
}

bool PTimeScaleView::onMouseMove (const UPoint& where)
{
	hover (where);
	return true;
}

bool PTimeScaleView::onMouseEnter (const UPoint& where)
{
	setCursorByName (nullptr);
	hover (where);
	return true;
}

bool PTimeScaleView::onMouseLeave (const UPoint& where)
{
	// A point outside the view tells the hook that the pointer has gone.
	if (scaleHook)
		scaleHook->updateMouseCursor (this, UPoint (-1, -1));
	setFlag (kHoverBits, false);
	setCursorByName (nullptr);
	return true;
}

bool PTimeScaleView::onKeyDown (const UKeyCode& key)
{
	// Pressing or releasing a modifier changes the zone without any mouse move, so the hover is
	// worked out again at the resting pointer. The key is reported as not handled, so others still
	// get it.
	UPoint where;
	URect visible;
	if (getMousePosition (where) && getVisibleRect (visible) && visible.contains (where))
		hover (where);
	return false;
}

bool PTimeScaleView::onKeyUp (const UKeyCode& key)
{
	return onKeyDown (key);
}

//------------------------------------------------------------------------
// Mouse
//------------------------------------------------------------------------
bool PTimeScaleView::onMouseDown (const UPoint& where)
{
	// The order matters: a hook may claim the press, then a tool may, and the ruler's own tracking
	// takes what is left.
	if (scaleHook && scaleHook->mouseDown (this, where))
		return true;
	if (GTool* tool = pressTool (); tool && runToolPress (tool, where))
		return true;
	trackMouse (where);
	return true;
}

GManipulator* PTimeScaleView::createManipulator (GTool* pressTool, const UPoint& where)
{
	if (!timeScale || !timeScale->getParent ())
		return PTimeView::createManipulator (pressTool, where);
	// The whole drag runs inside this call and is over when it returns. The caller still expects a
	// manipulator, so it gets one that does nothing.
	trackMouse (where);
	return new GNullManipulator;
}

bool PTimeScaleView::snapWhileDragging (bool editing) const
{
	PTimeEditController* controller = rulerController ();
	// This flag snaps locates as well as edits. Without it just edits snap, and then with snap
	// switched on and a root scale that follows the transport.
	if (controller && (controller->getControllerFlags () & PTimeEditController::kSnapTransport))
		return true;
	return controller && controller->isSnapOn () && editing && rootFollowsTransport ();
}

void PTimeScaleView::zoomDrag (const UPoint& where)
{
	PTimeEditController* controller = rulerController ();
	// The time under the press is taken once, before any zoom, so it stays the fixed point while
	// the scale changes below the pointer. The controller must exist; the caller checks that.
	const TTime anchor = timeAt (where.x);
	controller->setZooming (true);
	int32 lastY = where.y;
	UPoint now (where);
	bool cancelled = false;
	while (GManipulator::trackMouse (this, now, cancelled, false))
	{
		// Moves within the ruler's height do not zoom, so a slightly unsteady click leaves the
		// scale alone. The last y is not updated by them either, so the first step outside is
		// measured from the press.
		if (now.y == lastY || !(now.y < -2 || now.y > getHeight ()))
			continue;
		// The factor grows with the distance since the last step: 10 pixels up give 1.5, and 10
		// pixels down its inverse, about 0.67.
		const double f = std::abs (now.y - lastY) / 20. + 1.;
		controller->zoomAroundByFactor (anchor, true, false, false, now.y < lastY ? f : 1. / f);
		lastY = now.y;
	}
	controller->setZooming (false);
}

void PTimeScaleView::trackMouse (const UPoint& where)
{
	if (!timeScale)
		return;
	PTimeEditController* controller = rulerController ();
	const int32 modifiers = GManipulator::heldModifiers ();
	UController* ui = UController::instance ();
	if (!controller)
	{
		// A ruler of its own: only a loop range can be edited; else the
		// click moves the position cursor.
		if (!hasFlag (kLoopRange) && hasViewerFlag (kCursorShown))
		{
			UPoint now (where);
			bool cancelled = false;
			while (GManipulator::trackMouse (this, now, cancelled, false))
				;
			const int32 x = std::clamp (now.x, 0, getWidth ());
			setCursorPixel (x, true);
			notifyChanged (1);
			return;
		}
		// Past this point the controller may still be null, when a ruler of its own has a loop
		// range. That is why the code below keeps testing it.
		if (!hasFlag (kLoopRange))
			return;
	}
	ITimeEditTransport& transport = ITimeEditTransport::get ();
	// The press's own buttons too: after a quick click the live pointer
	// (which the desktop asks) has let go already.
	const uint16 buttons = uint16 (getMouseButtons () | (ui ? ui->getMouseDownButtons () : 0));
	// Stands before the checks for scroll mode and recording, so the format menu opens in both
	// states.
	if ((buttons & kRightButton) || (modifiers & kControlModifier))
	{
		if (!hasFlag (kNoFormatMenu))
			showFormatMenu (where);
		return;
	}
	// In scroll mode a plain press is ignored; the two modifiers that drag an end directly still
	// get through.
	if (controller && controller->isScrollMode () && !(modifiers & (2 | 4)))
		return;
	if (transport.isRecordEnabled ())
	{
		// The take runs on where it is; the click is refused, and told.
		transport.tellPositionKept ();
		return;
	}
	const bool local = isLocal ();
	// A double click with no modifier starts or stops. In a local ruler this goes to the
	// controller as a preview message, and the transport is left alone.
	if (ui && ui->isDoubleClick () && modifiers == 0)
	{
		if (local)
		{
			auto message = adoptPtr (new FMessage (controller && (controller->getControllerFlags () &
			                                                      PTimeEditController::kManipulationSuspends)
			                                           ? "StopPreview"
			                                           : "RestartPreview"));
			message->setObject ("Time", new TTime (timeAt (where.x)), true);
			if (controller)
				controller->handleMessage (message.get ());
		}
		else if (transport.isPlaying ())
			transport.stop ();
		else
			transport.start ();
		return;
	}
	if ((modifiers & 1) && controller)
	{
		zoomDrag (where);
		return;
	}
	// The values at the press (the pencil changes them at once).
	const TTime startLeft (leftValue ? leftValue->getTime () : TTime ());
	const TTime startRight (rightValue ? rightValue->getTime () : TTime ());
	// The mode of the press.
	Mode mode = kLocate;
	// The same condition under which hover () offers its zones, checked again because the
	// modifiers below reach an end from anywhere in the ruler without a zone.
	const bool canEdit = leftValue && rightValue && (!timeScale->isSuspended () || !rootFollowsTransport ());
	int32 x1 = 0, x2 = 0;
	getRangePixels (x1, x2);
	int32 grab = 0;
	TTime pencil;
	bool pencilled = false;
	if (canEdit)
	{
		if (hasFlag (kMoveZone))
		{
			mode = kMoveRange;
			// The distance from the press to the left end is kept, so the range does not jump to
			// the pointer. Pressed at 130 with the left end at 100, a pointer at 150 puts that end
			// at 120.
			grab = where.x - x1;
		}
		else if ((modifiers & 2) && leftValue)
			mode = kDragLeft;
		else if ((modifiers & 4) && rightValue)
			mode = kDragRight;
		else if (hasFlag (kPencilZone))
		{
			TTime t = timeAt (where.x);
			if (controller && controller->isSnapOn () && rootFollowsTransport ())
				timeScale->snapToGrid (t, 0, true);
			if (t.getValue () < 0.)
				t.setValue (0.);
			if (t.isGreater (timeScale->getEnd ()))
				t.assign (timeScale->getEnd ());
			// Both ends start at this point and the drag then moves the right one. For a loop
			// range just the left value is written now; the right one follows in finishEdit ().
			pencil = t;
			pencilled = true;
			if (hasFlag (kLoopRange))
				leftValue->setTimeAndNotify (t);
			else
				transport.setCycle (t, t, false);
			mode = kDragRight;
		}
		else if (hasFlag (kOverLeftHandle))
			mode = kDragLeft;
		else if (hasFlag (kOverRightHandle))
			mode = kDragRight;
	}
	const bool editing = mode != kLocate;
	if (editing && controller)
		controller->suspendAutoScroll (true);
	// Measured in seconds and from the press, so a moved range keeps its duration even where the
	// scale's own units are not linear in time. It is negative for a reversed range.
	const double length = startRight.seconds () - startLeft.seconds ();
	dragLeft = startLeft;
	dragRight = startRight;
	if (pencilled)
	{
		dragLeft = pencil;
		dragRight = pencil;
	}
	dragging = editing;
	// The transport is moved along during the drag just when it stands still; while it runs, it
	// hears of the new place at the release.
	const bool follows = !local && transport.getPlayState () != TGTransport::kRunning && !transport.isRunning () &&
	                     controller && !(controller->getControllerFlags () & PTimeEditController::kManipulationSuspends);
	const bool snap = snapWhileDragging (editing);
	const bool useSnapValue =
	    !(controller && (controller->getControllerFlags () & PTimeEditController::kSnapTransport));
	TTime located = timeAt (where.x);
	TTime last = located;
	bool cancelled = false;
	bool zooming = false;
	float speedX = 0.f, speedY = 0.f;
	UPoint previous (where);
	UPoint now (where);
	// Escape cancels an edit of the range; a locate goes on.
	while (GManipulator::trackMouse (this, now, cancelled, editing))
	{
		if (now == previous)
			continue;
		const int32 x = std::clamp (now.x, 0, getWidth ());
		TTime t = timeAt (x - grab);
		// Without snap, a move straight up or down keeps the end where it is. A handle's zone is
		// several pixels wide, so taking the time under the pointer would shift the end although
		// the mouse has not moved sideways.
		if (snap)
			timeScale->snapToGrid (t, 0, useSnapValue);
		else if (now.x == where.x && editing)
			t = mode == kDragRight ? dragRight : dragLeft;
		if (t.getValue () < 0.)
			t.setValue (0.);
		if (t.isGreater (timeScale->getEnd ()))
			t.assign (timeScale->getEnd ());
		if (editing)
		{
			if (mode == kMoveRange)
			{
				dragLeft = t;
				// With a range from 10 s to 14 s, a left end dragged to 12 s puts the right one at
				// 16 s.
				dragRight = TTime (secondsDomain, t.seconds () + length);
			}
			else if (mode == kDragLeft)
				dragLeft = t;
			else
				dragRight = t;
			invalidate ();
		}
		else if (controller)
		{
			// Stays on for the rest of the drag and is switched off in finishLocate ().
			controller->setScrollMode (true);
			if (!t.isEqual (last))
				controller->setPosition (t, false);
			if (follows)
				transport.requestPosition (t, false);
			if (isZoomWhileLocating ())
			{
				// Running averages, nine parts old to one part new, so one stray vertical move in
				// a sideways drag does not start a zoom. Zooming happens while the vertical
				// average is the larger one.
				speedX = 0.9f * speedX + 0.1f * float (std::abs (now.x - previous.x));
				speedY = 0.9f * speedY + 0.1f * float (std::abs (now.y - previous.y));
				if (speedY > speedX)
				{
					// Unlike in zoomDrag (), the distance is taken from the press: 20 pixels above
					// it give a factor of 2 on each such move.
					const double f = std::abs (now.y - where.y) / 20. + 1.;
					if (!controller->isZooming ())
					{
						controller->setZooming (true);
						// Notes that this drag switched zooming on, so that the end of the method
						// switches off just what it started itself.
						zooming = true;
					}
					controller->setRangeHookFlag (true);
					controller->zoomAroundByFactor (t, true, false, true, now.y < where.y ? f : 1. / f);
					controller->setRangeHookFlag (false);
				}
			}
		}
		located = t;
		last = t;
		previous = now;
		// The height is left out of the test by passing 0 for y: leaving the ruler upwards or
		// downwards does not scroll the view, leaving it sideways does.
		if (!URect (0, 0, getWidth (), getHeight ()).contains (UPoint (now.x, 0)))
			makePointVisible (UPoint (x, 0), 0);
	}
	// Cleared before the result is written, so that repaints from here on read the locator values
	// again. The drag times still hold the result for finishEdit ().
	dragging = false;
	if (editing)
	{
		if (cancelled)
		{
			// The old values come back: a new range drawn with the pencil
			// had already set both ends at the press.
			if (pencilled && hasFlag (kLoopRange))
				leftValue->setTimeAndNotify (startLeft);
			else if (pencilled)
				transport.setCycle (startLeft, startRight, false);
			invalidate ();
		}
		else
			finishEdit (mode, dragLeft, dragRight);
	}
	else
		finishLocate (located);
	if (zooming && controller)
		controller->setZooming (false);
}

void PTimeScaleView::finishEdit (Mode mode, const TTime& left, const TTime& right)
{
	ITimeEditTransport& transport = ITimeEditTransport::get ();
	const bool loop = hasFlag (kLoopRange);
	const bool inverse = hasFlag (kInverseAllowed);
	// Read now and not taken from the press, because the pencil may already have written the left
	// value. Both values must exist, which trackMouse () made sure of before it chose an edit
	// mode.
	const TTime oldLeft (leftValue->getTime ());
	const TTime oldRight (rightValue->getTime ());
	if (mode == kMoveRange)
	{
		if (loop)
		{
			leftValue->setTimeAndNotify (left);
			rightValue->setTimeAndNotify (right);
		}
		else if (!left.isEqual (transport.getLeftLocator ()))
			transport.setCycle (left, right, false);
	}
	else if (mode == kDragLeft)
	{
		if (loop)
		{
			// An end dragged past the other one swaps their roles where a reversed loop is not
			// allowed: with the right end at 15, a left end dropped at 20 gives a loop from 15 to
			// 20. The transport's cycle is handed over as dragged, reversed or not.
			if (left.isGreater (oldRight) && !inverse)
			{
				leftValue->setTimeAndNotify (oldRight);
				rightValue->setTimeAndNotify (left);
			}
			else
				leftValue->setTimeAndNotify (left);
		}
		else if (!left.isEqual (transport.getLeftLocator ()))
			transport.setCycle (left, transport.getRightLocator (), false);
	}
	else
	{
		if (loop)
		{
			if (right.isLess (oldLeft) && !inverse)
			{
				rightValue->setTimeAndNotify (oldLeft);
				leftValue->setTimeAndNotify (right);
			}
			else
				rightValue->setTimeAndNotify (right);
		}
		else if (!right.isEqual (transport.getRightLocator ()))
			transport.setCycle (transport.getLeftLocator (), right, false);
	}
	invalidate ();
}

void PTimeScaleView::finishLocate (const TTime& timeIn)
{
	PTimeEditController* controller = rulerController ();
	if (!controller)
		return;
	ITimeEditTransport& transport = ITimeEditTransport::get ();
	TTime time (timeIn);
	if (controller->getControllerFlags () & PTimeEditController::kManipulationSuspends)
	{
		auto message = adoptPtr (new FMessage ("RestartPreview"));
		message->setObject ("Time", new TTime (time), true);
		controller->handleMessage (message.get ());
	}
	else
	{
		const bool transportSnap = (controller->getControllerFlags () & PTimeEditController::kSnapTransport) != 0;
		// The transport flag snaps in any case; the ordinary snap needs the scale's grid flag as
		// well.
		if (transportSnap || (controller->isSnapOn () && (timeScale->getFlags () & PTimeScale::kGridSnap)))
		{
			TTime snapped (time);
			timeScale->snapToGrid (snapped, 0, false);
			TTime next (snapped);
			timeScale->snapToGrid (next, 2, false);
			int32 a = 0, b = 0;
			timeScale->timeToPixel (snapped, a);
			timeScale->timeToPixel (next, b);
			URect visible;
			getVisibleRect (visible);
			if (b - a < visible.getWidth ())
			{
				time = snapped;
				controller->setPosition (time, false);
			}
		}
		if (isLocal ())
		{
			auto message = adoptPtr (new FMessage ("TimeScaleLocate"));
			message->setObject ("Time", new TTime (time), true);
			controller->handleMessage (message.get ());
		}
		else
			transport.locate (time, 0);
	}
	// Scroll mode ends before the wait below, so the controller is already back to normal while
	// the transport catches up.
	controller->setScrollMode (false);
	// At most 5 s; a locate still queued after that moves the scale when it
	// is carried out (its position change is shown then), told.
	if (!isLocal () && !transport.waitForCommands ())
		tellHostWarning (getTranslatedLiteral ("The transport has not yet moved to the time clicked in the ruler; "
		                                       "the cursor goes there once it does. Check the cursor before you "
		                                       "play or record."));
}

//------------------------------------------------------------------------
// Format menu
//------------------------------------------------------------------------
void PTimeScaleView::showFormatMenu (const UPoint& where)
{
	if (!timeScale)
		return;
	// The timecode entry takes the transport's frame rate at the moment the menu opens.
	const int32 frames = PTimeScale::getTransportSource ().getFrameRateType ();
	const int32 types[3] = {TTimeDomain::kSeconds, frames, TTimeDomain::kSamples};
	auto menu = adoptPtr (new UMenu);
	int32 checked = -1;
	const int32 shown = timeScale->getTimeDomain ().getType ();
	for (int32 i = 0; i < 3; i++)
	{
		const int32 kind = TTimeDomainValue::formatKindOf (types[i]);
		const char16* title = kind == ITimeFormat::kTimecode ? getTranslatedLiteral ("Timecode") : getTimeDomainName (types[i]);
		// The menu answers its tag, no target: the item's own state holds
		// when the menu asks its items before it shows.
		menu->appendItem (title, i, nullptr, UMenuItem::kManualEnabling | UMenuItem::kEnabled);
		// Compared by kind and not by type, so the timecode entry is checked for whatever frame
		// rate the scale shows.
		if (kind == TTimeDomainValue::formatKindOf (shown))
			checked = i;
	}
	UPoint screen (where);
	localToScreen (screen);
	int32 tag = -1;
	// Only tags 0 to 2 go on, because the tag is used as an index into the types below.
	if (menu->popup (screen, checked, &tag) < 0 || tag < 0 || tag > 2)
		return;
	PTimeEditController* controller = timeScale->getController ();
	// A modifier still held when the entry is chosen applies the format everywhere. So does a
	// choice in an outermost scale with a controller while the global format is being followed.
	const bool global = GManipulator::heldModifiers () != 0 ||
	                    (controller && !timeScale->getParent () && PTimeScale::isFollowingGlobalDisplayFormat ());
	if (global)
	{
		// The tag itself is the new value, so the order of the entries above has to stay in step
		// with the numbering of that format value.
		if (UValue* format = ITimeEditTransport::get ().getFormatValue ())
			format->setValueAndNotify (tag);
	}
	else
		timeScale->setDisplayFormat (types[tag]);
	invalidate ();
}

//------------------------------------------------------------------------
// Reactions
//------------------------------------------------------------------------
void PTimeScaleView::updateFrom (CmObject* sender, int32 message)
{
	// A null sender is ruled out first, as it would otherwise match a locator slot that is empty.
	if (sender && (sender == static_cast<CmObject*> (leftValue) || sender == static_cast<CmObject*> (rightValue)))
	{
		redrawRange ();
		return;
	}
	if (auto* transport = FCast<TGTransport> (sender))
	{
		// Transport changes go straight to the scale and not to the base class.
		if (timeScale)
			timeScale->updateFrom (transport, message);
		return;
	}
	PTimeView::updateFrom (sender, message);
}

int32 PTimeScaleView::handleMessage (FMessage* message)
{
	if (message && (message->hasId ("Interpret") || message->hasId ("CanInterpret")))
		return 0;
	// Answered here without asking the base class, because the right click belongs to the ruler's
	// own format menu.
	if (message && message->hasId ("ContextMenu"))
		return -1;
	return PTimeView::handleMessage (message);
}

bool PTimeScaleView::snapManipulationPoint (UPoint& where, GManipulator* manipulator)
{
	PTimeEditController* controller = rulerController ();
	for (int32 i = 0; controller && i < controller->countUnitControllers (); i++)
	{
		GEditUnitController* unit = controller->getUnitController (i);
		for (int32 k = 0; unit && k < unit->countViews (); k++)
		{
			auto* view = FCast<PTimeView> (unit->getView (k));
			// This view is left out, or the call would come back to it without end.
			if (!view || view == this)
				continue;
			UPoint point (where);
			localToScreen (point);
			view->screenToLocal (point);
			if (view->snapManipulationPoint (point, manipulator))
			{
				// The snapped point is in the other view's coordinates and travels back by way of
				// the screen. Just its x is kept; y becomes the bottom of the ruler.
				view->localToScreen (point);
				screenToLocal (point);
				where.x = point.x;
				where.y = getHeight ();
				return true;
			}
		}
	}
	return PTimeView::snapManipulationPoint (where, manipulator);
}

bool PTimeScaleView::isZoomWhileLocating ()
{
	return rulerZoomWhileLocating.load ();
}

void PTimeScaleView::setZoomWhileLocating (bool on)
{
	rulerZoomWhileLocating.store (on);
}

bool PTimeScaleView::registerPreferences ()
{
	GPreferenceManager* manager = GPreferenceManager::instance ();
	// No manager is not treated as a failure: the switch then keeps its built-in value.
	if (!manager)
		return true;
	auto* preference =
	    new GPrefBoolValue (getTranslatedLiteral ("Zoom while Locating in Time Scale"), &rulerZoomWhileLocating);
	preference->setKey ("PTimeScaleView", "Zoom while Locating in Time Scale");
	manager->addPreference (preference, {String (getTranslatedLiteral ("Transport"))});
	preference->release ();
	return true;
}

VD_ONE_TIME_HOOK (true, ptimescaleviewHook, "PTimeScaleView", 50)
{
	return PTimeScaleView::registerPreferences ();
}

//------------------------------------------------------------------------
// PTimeScaleMenu
//------------------------------------------------------------------------
PTimeScaleMenu::PTimeScaleMenu (const URect& rect, PTimeScaleView* view) : UView (rect), ruler (view)
{
	// No ghost button bitmap is shipped: an up-down box opens the menu.
	auto press = adoptPtr (new UIntValue (0, 1));
	// The box reports through this value. Its tag and target are what updateFrom () uses to
	// recognise the button among other senders.
	press->setTarget (this, kButtonTag, false);
	auto* box = new UUpDownBox (URect (0, 0, rect.getWidth (), rect.getHeight ()), UUpDownBox::kDown, press.get (),
	                            nullptr);
	box->setSizeMode (0xF00);
	addView (box);
}

PTimeScaleMenu::PTimeScaleMenu (const PTimeScaleMenu& other) : UView (other), ruler (other.ruler.get ())
{
}

UPoint PTimeScaleMenu::menuPoint () const
{
	PTimeScaleView* view = ruler.get ();
	// Starts at the lower left corner, moves 80 pixels left on the screen and ends in the ruler's
	// coordinates, which showFormatMenu () expects and turns back into screen ones. Without a
	// ruler the point stays in screen coordinates.
	UPoint point (0, getFrame ().getHeight ());
	localToScreen (point);
	point.x -= 80;
	if (view)
		view->screenToLocal (point);
	return point;
}

void PTimeScaleMenu::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UValue> (sender);
	if (value && value->getTag () == kButtonTag && value->getTargetObject () == this)
	{
		// Just the change to a nonzero value opens the menu; the return to 0 does nothing. The
		// ruler may be gone by then, so it is looked up each time.
		if (value->getValue () != 0)
			if (PTimeScaleView* view = ruler.get ())
				view->showFormatMenu (menuPoint ());
		return;
	}
	UView::updateFrom (sender, message);
}

void PTimeScaleMenu::draw (const URect& area)
{
	UDrawPort port (this);
	// The background has to come first, as the base class draws the box on top of it.
	port.setBrush (UBrush (rulerSkinColour ("rulerback", 0xFF2A2E33u)));
	port.drawRect (area);
	UView::draw (area);
}
