/*
 * Derives the colours of an event image from the event's own colour, or from skin colours where
 * the state calls for them. computeColors looks the event colour up once and fills the colour
 * slots of the draw state in an order that matters, since later slots read earlier ones. The three
 * getters answer for a single event through the same local helpers. The shading rules and skin
 * slots are shared by every scheme object.
 */
#include "editors/timeviews/pveloraeventimagescheme.h"

#include "core/fobject.h"
#include "editors/timeviews/meventimage.h"
#include "editors/timeviews/mtimeview.h"
#include "ui/graphics/ucolorcache.h"

namespace
{

FObject* veloraFrameMutedNormal = nullptr;
FObject* veloraFramePlainSelect = nullptr;
FObject* veloraFrameMutedSelect = nullptr;
FObject* veloraWaveMuted = nullptr;
FObject* veloraWaveAutomFill = nullptr;
FObject* veloraWaveAutomLine = nullptr;

/** The edition's colour rules, one memo each for the whole run. */
UColor veloraScaled (float saturation, float value, UColor colour)
{
	static UColorCacheScaleSV lighter (0.75f, 1.25f);
	static UColorCacheScaleSV darker (1.f, 0.75f);
	static UColorCacheScaleSV pale (0.5f, 2.f);
	// The value alone picks the rule: 2 is above 1.5 and takes pale, 1.25 takes lighter, 0.75
	// takes darker. A new pair of factors needs its own static rule and branch.
	UColorCacheBase& rule = value > 1.5f ? static_cast<UColorCacheBase&> (pale)
	                        : value > 1.f ? static_cast<UColorCacheBase&> (lighter)
	                                      : static_cast<UColorCacheBase&> (darker);
	// The rule changes the colour in place; it was passed by value, so the caller's colour stays
	// as it was.
	rule.getColor (colour);
	return colour;
}

UColor veloraValued (int32 value, UColor colour)
{
	static UColorCacheFixedSV dark (-1, 32);
	static UColorCacheFixedSV middle (-1, 128);
	static UColorCacheFixedSV light (-1, 168);
	// Values other than 32 and 128 fall through to the 168 rule.
	UColorCacheBase& rule = value == 32 ? static_cast<UColorCacheBase&> (dark)
	                        : value == 128 ? static_cast<UColorCacheBase&> (middle)
	                                       : static_cast<UColorCacheBase&> (light);
	rule.getColor (colour);
	return colour;
}

} // namespace

PVeloraEventImageScheme::PVeloraEventImageScheme ()
{
	setEventImageOption (kEventTakesZone, true);
	setEventImageOption (kEventFrontZone, true);
}

namespace
{
/** The data colours of an event colour by the data colour mode. */
UColor dataFillOf (const UColor& own)
{
	return veloraValued (getDataColorMode () != 0 ? 128 : 32, own);
}

UColor dataLineOf (const UColor& own, bool muted)
{
	if (muted)
		return veloraValued (168, getDataColorMode () != 0 ? dataFillOf (own) : own);
	// The outline is a rule of the fill, not of the event colour: in mode 0 the 32 rule runs
	// twice, in other modes 128 runs first and then 32.
	return veloraValued (32, dataFillOf (own));
}

UColor curveOf (const UColor& own)
{
	return veloraScaled (0.5f, 2.f, getDataColorMode () != 0 ? dataFillOf (own) : own);
}
} // namespace

// Takes no muted flag, so the answer follows the event colour even where computeColors would use
// the skin's muted colour.
UColor PVeloraEventImageScheme::getDataFillColor (MEvent* event, MContext* context)
{
	return dataFillOf (getEventColor (event, context));
}

UColor PVeloraEventImageScheme::getDataLineColor (MEvent* event, MContext* context, bool muted)
{
	return dataLineOf (getEventColor (event, context), muted);
}

UColor PVeloraEventImageScheme::getCurveColor (MEvent* event, MContext* context)
{
	return curveOf (getEventColor (event, context));
}

void PVeloraEventImageScheme::computeColors (MEventDrawState& state)
{
	using S = MEventDrawState;
	const bool muted = state.has (S::kMuted);
	const bool selected = state.has (S::kSelected);
	// Without an image there is no view, and the data colours then come from the event colour.
	MTimeView* view = state.image ? state.image->getViewer () : nullptr;
	const UColor& waveMuted = eventSkinColor (veloraWaveMuted, "eventWaveMuted", 9);
	// The event's colour is found once: every other colour is a rule of it.
	const UColor own = getEventColor (state.event, state.context);
	// Muting replaces only the background here; own is kept because the data line and curve
	// colours still start from it.
	const UColor back = muted ? waveMuted : own;
	state.color (S::kBackColor) = back;
	state.color (S::kInnerFrameColor) = back;
	state.color (S::kLightColor) = veloraScaled (0.75f, 1.25f, back);
	// Selection is tested before muting, so a muted selected event gets its own skin frame rather
	// than the plain muted one.
	if (selected)
		state.color (S::kFrameColor) = muted ? eventSkinColor (veloraFrameMutedSelect, "eventFrameMutedSelect", 13)
		                                     : eventSkinColor (veloraFramePlainSelect, "eventFramePlainSelect", 12);
	else if (muted)
		state.color (S::kFrameColor) = eventSkinColor (veloraFrameMutedNormal, "eventFrameMutedNormal", 7);
	else
		state.color (S::kFrameColor) = veloraScaled (1.f, 0.75f, back);
	// A view with this flag takes both data colours from the skin, whether or not the event is
	// muted.
	if (view && view->hasFlag (MTimeView::kDataColors))
	{
		state.color (S::kDataLineColor) = eventSkinColor (veloraWaveAutomLine, "eventWaveAutomLine", 9);
		state.color (S::kDataFillColor) = eventSkinColor (veloraWaveAutomFill, "eventWaveAutomFill", 9);
	}
	else
	{
		state.color (S::kDataLineColor) = dataLineOf (own, muted);
		state.color (S::kDataFillColor) = muted ? waveMuted : dataFillOf (own);
	}
	state.color (S::kCurveColor) = curveOf (own);
	// Copies the frame slot, so it must stay below the branches that set it.
	state.color (S::kHandleColor) = state.color (S::kFrameColor);
	state.color (S::kTextColor) = textColorFor (state);
}
