#include "editors/meters/kpxmeterscale.h"

#include "core/fstring.h"
#include "core/iptr.h"
#include "devices/mixer/pmixerchannel.h"
#include "editors/meters/ppmtranslator.h"
#include "editors/mixerstrip/kpxstripnode.h"
#include "mixer/kpxchannelvalues.h"
#include "mixer/kpxmixerdevice.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udrawport.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiregistries.h"
#include "ui/skins/uiwizard.h"
#include "values/ufloatvalue.h"
#include "values/uvalueproxy.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

DEFINE_ABSTRACT_FCLASS (KpxChannelMeterBitmapScale, &KpxMeterBitmapScale::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (KpxMeterScale, &UControl::metaClass, 1);

namespace {

/** Vertical, the bitmaps sized to the meter. */
constexpr uint32 kMeterStyle = UDrawnScale::kVertical | UDrawnScale::kScaleBitmaps;
/** The meters stretch with their parent's height, the top fixed. */
constexpr uint32 kMeterSizeMode = 0xA00;

/** floor (size × position) less its remainder of the segment step. */
int32 meterSegmented (int32 size, float position, int32 step)
{
	const int32 k = int32 (std::floor (float (size) * position));
	return k - k % step;
}

/** A channel's meter value behind the value (also behind a proxy), with a
 * reference; null for a plain count. */
IPtr<IMeterValue> kpxMeterValues (UValue* value)
{
	UValue* source = value;
	if (auto* proxy = FCast<UValueProxy> (static_cast<FObject*> (value)))
		if (UValue* final = proxy->getFinalSourceValue ())
			source = final;
	IMeterValue* meters = nullptr;
	if (source->queryInterface (IMeterValue::iid.toTUID (), reinterpret_cast<void**> (&meters)) == kResultOk && meters)
		return IPtr<IMeterValue>::adopt (meters);
	return {};
}

/** The number of meter channels of a meter value: the count of a channel's
 * meter value, else its integer. */
int32 kpxMeterCount (UValue* value)
{
	if (const IPtr<IMeterValue> meters = kpxMeterValues (value))
		return meters->countMeters ();
	return value->getValue ();
}

} // namespace

//------------------------------------------------------------------------
// KpxMeterBitmapScale
//------------------------------------------------------------------------
KpxMeterBitmapScale::KpxMeterBitmapScale (const URect& frame, UValue* level, UValue* peak, uint32 style,
                                          UBitmap* bitmap, UBitmap* background, const UPoint& offset)
    : UBitmapScale (frame, level, peak, style, bitmap, background, offset), heldPeak (peak)
{
	if (heldPeak)
		heldPeak->addRef ();
}

KpxMeterBitmapScale::~KpxMeterBitmapScale ()
{
	watchSecondValue (nullptr);
	if (heldPeak)
		heldPeak->release ();
}

UFloatValue* KpxMeterBitmapScale::levelValueOf (UValue* value)
{
	auto* floatValue = value ? FCast<UFloatValue> (static_cast<FObject*> (value)) : nullptr;
	if (!floatValue)
		if (auto* proxy = value ? FCast<UValueProxy> (static_cast<FObject*> (value)) : nullptr)
			if (UValue* source = proxy->getFinalSourceValue ())
				floatValue = FCast<UFloatValue> (static_cast<FObject*> (source));
	return floatValue;
}

float KpxMeterBitmapScale::displayPosition (UValue* value)
{
	UFloatValue* floatValue = levelValueOf (value);
	PeakMeterTranslatorFast* fast = floatValue ? PeakMeterTranslatorFast::instance () : nullptr;
	if (!fast)
		return 0.0f;
	return float (fast->levelFromAmplitude (floatValue->getFloat ()));
}

//------------------------------------------------------------------------
// KpxChannelMeterBitmapScale
//------------------------------------------------------------------------
KpxChannelMeterBitmapScale::KpxChannelMeterBitmapScale (const URect& frame, UValue* level, UValue* peak, uint32 style)
    : KpxMeterBitmapScale (frame, level, peak, style, nullptr, nullptr, UPoint ())
{
	if (MeterBitmapProvider* provider = MeterBitmapProvider::instance ())
	{
		provider->addDependent (this);
		listening = true;
	}
}

KpxChannelMeterBitmapScale::~KpxChannelMeterBitmapScale ()
{
	sight.drop (this); // the values count it no more
	if (listening)
		if (MeterBitmapProvider* provider = MeterBitmapProvider::instance ())
			provider->removeDependent (this);
	dropBitmaps ();
}

void KpxChannelMeterBitmapScale::dropBitmaps ()
{
	lit.reset ();
	unlit.reset ();
	labels.reset ();
	litHeld = nullptr;
	drawnKnown = false;
}

int32 KpxChannelMeterBitmapScale::edgeNow (int32 w, int32 h) const
{
	return isVertical () ? h - meterSegmented (h, getLevel (), step) : meterSegmented (w, getLevel (), step);
}

URect KpxChannelMeterBitmapScale::changedBand (int32 edge, int32 w, int32 h) const
{
	const int32 from = std::min (edge, drawnEdge), to = std::max (edge, drawnEdge);
	return isVertical () ? URect (0, from, w, to) : URect (from, 0, to, h);
}

URect KpxChannelMeterBitmapScale::peakNow (int32 w, int32 h) const
{
	const float peak = secondValue ? getSecondLevel () : 0.f;
	if (peak <= 0)
		return URect ();
	if (isVertical ())
	{
		const int32 top = h - meterSegmented (h, peak, step);
		return URect (0, top, w, std::min (top + step, h));
	}
	const int32 left = meterSegmented (w, peak, step);
	return URect (left, 0, std::min (left + step, w), h);
}

void KpxChannelMeterBitmapScale::setValue (UValue* newValue)
{
	if (newValue != value)
		sight.drop (this);
	KpxMeterBitmapScale::setValue (newValue);
}

void KpxChannelMeterBitmapScale::updateFrom (CmObject* sender, int32 message)
{
	if (message == UValueFlags::kValueDestroyed)
		sight.forget (sender);
	if (listening && sender == MeterBitmapProvider::instance ())
	{
		if (message == kChanged)
		{
			dropBitmaps ();
			invalidate ();
		}
		return;
	}
	const bool levels = sender && (sender == static_cast<CmObject*> (value) ||
	                               (secondValue && sender == static_cast<CmObject*> (secondValue)));
	if (levels && message == UValueFlags::kValueChanged && value)
	{
		// A meter with nothing on screen (its strip scrolled out of sight,
		// its window hidden, or not drawn yet) marks nothing and walks
		// nothing until it is drawn again: whatever brings it into sight
		// has it drawn, and that draw shows the levels whole. Only an
		// enabled state to follow still goes the whole way.
		const bool enabledKept = value->isEnabled () == !hasFlag (kDisabled);
		// Out of sight, the values hear so (once): while no other view
		// shows them, their changes are not even announced.
		if (outOfSight && enabledKept)
		{
			sight.hide (this, value, secondValue);
			return;
		}
		// One walk up the tree finds whether anything of the meter shows
		// and where.
		Placement placement;
		if (!findPlacement (placement))
		{
			if (enabledKept)
			{
				outOfSight = true;
				sight.hide (this, value, secondValue);
				return;
			}
		}
		else if (drawnKnown && litHeld && value->isEnabled () == placement.enabled)
		{
			// The bitmaps are the client's size: what a level moves is the
			// rows (or columns) between the edges, and the two peak segments.
			const int32 w = litHeld->getWidth (), h = litHeld->getHeight ();
			const URect& client = getClientRect ();
			URect parts[3];
			int32 count = 0;
			auto redrawPart = [&] (const URect& part) {
				if (!part.isEmpty ())
					parts[count++] = URect (part.left + client.left, part.top + client.top, part.right + client.left,
					                        part.bottom + client.top);
			};
			redrawPart (changedBand (edgeNow (w, h), w, h));
			if (const URect peak = peakNow (w, h); peak.differs (drawnPeak))
			{
				redrawPart (drawnPeak);
				redrawPart (peak);
			}
			invalidateParts (placement, parts, count);
			return;
		}
	}
	KpxMeterBitmapScale::updateFrom (sender, message);
}

void KpxChannelMeterBitmapScale::clientSizeChanged (const URect& oldClient)
{
	dropBitmaps ();
	KpxMeterBitmapScale::clientSizeChanged (oldClient);
}

void KpxChannelMeterBitmapScale::draw (const URect& area)
{
	// In sight again: the values it said it hid from are announced again
	// (this draw reads them as they are).
	outOfSight = false;
	sight.show (this);
	const int32 w = getClientRect ().getWidth ();
	const int32 h = getClientRect ().getHeight ();
	UBitmap* bright = lit.get (w, h);
	UBitmap* dark = unlit.get (w, h);
	litHeld = bright;
	if (!bright)
	{
		UDrawnScale::draw (area);
		return;
	}
	UDrawPort port (this);
	const int32 bw = bright->getWidth ();
	const int32 bh = bright->getHeight ();
	const bool vertical = isVertical ();
	const float v = getLevel ();
	// What the screen shows from now on is known where this draw covers
	// all that the levels changed since the last one (a draw of another
	// view's area may come before a level's deferred change is told);
	// otherwise the next change repaints the meter whole.
	const int32 edge = edgeNow (bw, bh);
	const URect peak = peakNow (bw, bh);
	auto covered = [&area] (const URect& part) { return part.isEmpty () || area.containsRect (part); };
	drawnKnown = area.containsRect (URect (0, 0, bw, bh)) ||
	             (drawnKnown && covered (changedBand (edge, bw, bh)) &&
	              (peak == drawnPeak || (covered (peak) && covered (drawnPeak))));
	drawnEdge = edge;
	drawnPeak = peak;
	URect litPart, unlitPart, peakPart;
	if (vertical)
	{
		const int32 k = meterSegmented (bh, v, step);
		litPart = URect (0, bh - k, bw, bh);
		unlitPart = URect (0, 0, w, bh - k);
	}
	else
	{
		const int32 k = meterSegmented (bw, v, step);
		litPart = URect (0, 0, k, bh);
		unlitPart = URect (k, 0, w, h);
	}
	if (!litPart.isEmpty ())
		port.drawBitmapRect (bright, litPart, litPart, 0);
	if (dark && !unlitPart.isEmpty ())
		port.drawBitmapRect (dark, unlitPart, unlitPart, 0);
	if (secondValue)
	{
		lastSecondLevel = getSecondLevel ();
		if (lastSecondLevel > 0)
		{
			URect segment;
			if (vertical)
			{
				const int32 top = bh - meterSegmented (bh, lastSecondLevel, step);
				segment = URect (0, top, bw, std::min (top + step, bh));
			}
			else
			{
				const int32 left = meterSegmented (bw, lastSecondLevel, step);
				segment = URect (left, 0, std::min (left + step, bw), bh);
			}
			if (!segment.isEmpty ())
				port.drawBitmapRect (bright, segment, segment, 0);
			peakPart = segment;
		}
	}
	// The unlit part shows the scale's white figures; where the bar (or its
	// held peak) covers them they are drawn again in black over it.
	if (UBitmap* figures = labels.get (w, h))
		for (const URect& part : {litPart, peakPart})
			if (!part.isEmpty ())
				port.drawBitmapRect (figures, part, part, 0);
}

//------------------------------------------------------------------------
// KpxMeterScale
//------------------------------------------------------------------------
KpxMeterScale::KpxMeterScale (const URect& frame, UValue* meterValue, PMixerChannel* channel, UBitmap* bitmap,
                              UBitmap* background, const UPoint& offset)
    : UControl (frame, nullptr, meterValue, 0), channel (channel), bitmap (bitmap), background (background),
      offset (offset)
{
	for (FObject* held : std::initializer_list<FObject*> {channel, bitmap, background})
		if (held)
			held->addRef ();
	layout ();
}

KpxMeterScale::~KpxMeterScale ()
{
	removeAllViews ();
	for (FObject* held : std::initializer_list<FObject*> {channel, bitmap, background})
		if (held)
			held->release ();
}

PMixerChannel* KpxMeterScale::owner () const
{
	if (UValue* value = getValue ())
		if (CmObject* target = value->getTargetObject ())
			if (auto* mixerChannel = FCast<PMixerChannel> (static_cast<FObject*> (target)))
				return mixerChannel;
	return channel;
}

void KpxMeterScale::setSummed (bool on)
{
	summed = on;
	layout ();
}

void KpxMeterScale::setBitmapMeters (bool on)
{
	bitmapMeters = on;
	layout ();
}

void KpxMeterScale::setFlags (bool summedOn, bool bitmapMetersOn)
{
	summed = summedOn;
	bitmapMeters = bitmapMetersOn;
	layout ();
}

void KpxMeterScale::setSegmentStep (int32 pixels)
{
	segmentStep = std::max (pixels, int32 (1));
	layout ();
}

void KpxMeterScale::setValue (UValue* newValue)
{
	UControl::setValue (newValue);
	layout ();
}

void KpxMeterScale::updateFrom (CmObject* sender, int32 message)
{
	if (sender && sender == getValue () && message == kChanged)
	{
		layout ();
		invalidate ();
		return;
	}
	UControl::updateFrom (sender, message);
}

void KpxMeterScale::clientSizeChanged (const URect& oldClient)
{
	UControl::clientSizeChanged (oldClient);
	if (oldClient.getWidth () != getClientRect ().getWidth ())
		layout ();
}

bool KpxMeterScale::onMouseDown (const UPoint&)
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	UValue* hold = mixer ? mixer->getParameterValue (KPXMixerDevice::kMeterHoldTag) : nullptr;
	if (!hold)
		return true;
	if (!mixer->persistsMeterSettings () && hold->getValue () != 0)
	{
		mixer->resetMeters (true, true);
		return true;
	}
	hold->setValue (hold->getValue () != 0 ? 0 : 1);
	return true;
}

UPoint KpxMeterScale::getMeterOffset (int32 index) const
{
	return index >= 0 && index < int32 (meterOffsets.size ()) ? meterOffsets[size_t (index)] : UPoint ();
}

void KpxMeterScale::layout ()
{
	removeAllViews ();
	meterOffsets.clear ();
	UValue* value = getValue ();
	if (!value)
		return;
	PMixerChannel* mixerChannel = owner ();
	if (!mixerChannel)
		return;
	int32 n = kpxMeterCount (value);
	URect r (0, 0, getClientRect ().getWidth (), getClientRect ().getHeight ());
	UPoint origin = offset;
	UValue* allLevel = nullptr;
	UValue* allPeak = nullptr;
	if (r.getWidth () < n || summed)
	{
		allLevel = mixerChannel->getValueByPath ("allMeter");
		if (allLevel)
			n = 1;
		allPeak = mixerChannel->getValueByPath ("allMeterMax");
	}
	// A count beyond what a strip could show is no meter count.
	if (n <= 0 || n > 64)
		return;
	if (background)
	{
		if (n == 2)
		{
			r.inset (2, 0);
			origin.x += 2;
		}
		else if (n == 1 && r.getWidth () > 7)
		{
			r.inset (3, 0);
			origin.x += 3;
		}
	}
	int32 w = r.getWidth ();
	int32 gap = 1;
	int32 m = 0;
	if (w < 21)
	{
		m = (w - n + 1) / n;
		if (n > 2 && m == 0)
		{
			gap = 0;
			m = w / n;
		}
	}
	else
	{
		if (n == 1)
		{
			const int32 s = (w - (w - 3) / 2) / 2;
			r.inset (s, 0);
			origin.x += s;
			w = r.getWidth ();
		}
		m = (w - 3 * n + 2) / n;
		gap = 3;
		if (m < 3)
		{
			gap = 2;
			m = (w - 2 * n + 2) / n;
		}
	}
	const int32 row = m + (n - 1) * (m + gap);
	const int32 rowLeft = r.left + (r.getWidth () - row) / 2;
	const bool useAll = allLevel != nullptr;
	const IPtr<IMeterValue> meterValues = kpxMeterValues (value);
	for (int32 i = 0; i < n; i++)
	{
		const int32 x = rowLeft + i * (m + gap);
		const URect meterRect (x, r.top, x + std::max (m, int32 (1)), r.bottom);
		meterOffsets.push_back (UPoint (x - r.left + origin.x, origin.y));
		UValue* level = allLevel;
		UValue* peakValue = allPeak;
		// The levels of the meter value the scale shows (the input's, where
		// a track shows its input channel's meters), else the channel's.
		if (!useAll && meterValues)
		{
			level = meterValues->getLevelValue (i);
			peakValue = meterValues->getMaximumValue (i);
		}
		else if (!useAll)
		{
			char8 path[32];
			std::snprintf (path, sizeof (path), "meter%d", int (i));
			level = mixerChannel->getValueByPath (path);
			std::snprintf (path, sizeof (path), "meterMax%d", int (i));
			peakValue = mixerChannel->getValueByPath (path);
		}
		UDrawnScale* meter = nullptr;
		if (bitmapMeters)
			meter = new KpxChannelMeterBitmapScale (meterRect, level, peakValue, kMeterStyle);
		else
			meter = new KpxMeterBitmapScale (meterRect, level, peakValue, kMeterStyle, bitmap, background,
			                                 meterOffsets.back ());
		if (!bitmap)
			meter->setSizeMode (kMeterSizeMode);
		meter->setStep (segmentStep);
		addView (meter);
	}
}

//------------------------------------------------------------------------
// Skin control classes
//------------------------------------------------------------------------
namespace {

UView* kpxMakeMeter (FControlNode* node, IController* controller, bool summedMeter, bool bitmapMeters)
{
	KpxStripNode in (node, controller);
	auto* channel = dynamic_cast<PMixerChannel*> (controller);
	auto* meter =
	    new KpxMeterScale (in.rect, in.value ().get (), channel, in.bitmap ("bitmap"), in.bitmap ("background"), in.offset);
	meter->setFlags (summedMeter, bitmapMeters);
	if (const char8* segment = node->getAttribute ("segmentsize"))
		meter->setSegmentStep (std::atoi (segment));
	return meter;
}

UView* kpxMakeMeterPerChannel (FControlNode* node, IController* controller)
{
	return kpxMakeMeter (node, controller, false, false);
}

UView* kpxMakeMeterSmall (FControlNode* node, IController* controller)
{
	return kpxMakeMeter (node, controller, true, false);
}

UView* kpxMakeChannelMeter (FControlNode* node, IController* controller)
{
	return kpxMakeMeter (node, controller, false, true);
}

UView* kpxMakeChannelMeterSmall (FControlNode* node, IController* controller)
{
	return kpxMakeMeter (node, controller, true, true);
}

/** One bitmap meter on the level value the node names, no peak. */
UView* kpxMakeMeterSimple (FControlNode* node, IController* controller)
{
	KpxStripNode in (node, controller);
	return new KpxMeterBitmapScale (in.rect, in.value ().get (), nullptr, UDrawnScale::kVertical, in.bitmap ("bitmap"),
	                                in.bitmap ("background"), in.offset);
}

const bool kpxMeterRegistered = registerControlClass ("KpxMeter", kpxMakeMeterPerChannel);
const bool kpxChannelMeterRegistered = registerControlClass ("KpxChannelMeter", kpxMakeChannelMeter);
const bool kpxMeterSmallRegistered = registerControlClass ("KpxMeterSmall", kpxMakeMeterSmall);
const bool kpxChannelMeterSmallRegistered = registerControlClass ("KpxChannelMeterSmall", kpxMakeChannelMeterSmall);
const bool kpxMeterSimpleRegistered = registerControlClass ("KpxMeterSimple", kpxMakeMeterSimple);

} // namespace
