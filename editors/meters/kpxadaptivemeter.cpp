/*
 * Draws a mixer channel's levels as plain bars with a dB scale across them. rebuild turns the
 * meter value into child views: its integer gives the number of strips, its target object the
 * channel that supplies each level and peak. The children refer back to the owning meter and ask
 * it for type and marks while drawing, so a new fader range needs a repaint but no new views. Bars
 * and marks share one translator and margin, which keeps them aligned. Strip values and the
 * dependency are watched through raw pointers, cleared on message 2 or 3.
 */
#include "editors/meters/kpxadaptivemeter.h"

#include "editors/meters/kpxmeterscale.h"
#include "editors/meters/ppmtranslator.h"

#include "core/fstring.h"
#include "core/iptr.h"
#include "devices/mixer/pmixerchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/upen.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uiregistries.h"
#include "ui/skins/uiwizard.h"
#include "values/ufloatvalue.h"

#include <cmath>
#include <cstdio>

DEFINE_ABSTRACT_FCLASS (KpxChannelMeterSubStrip, &UView::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (KpxChannelMeterLabel, &UView::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (KpxChannelAdaptiveMeter, &UControl::metaClass, 1);

namespace
{

constexpr uint32 kAdaptiveBarColor = 0xFF432D71u;
constexpr uint32 kAdaptiveLabelColor = 0xFF36555Fu;
// The same mode as kMeterSizeMode in kpxmeterscale.cpp: the children follow the meter's height, so
// a change of height alone needs no rebuild.
constexpr int32 kAdaptiveSizeMode = 0xA00;

// Marks ascend in gain, from silence to the top of the fader range. A gain is 10^(dB/20): the mark
// 48 dB below unity is 10^(-48/20) = 10^-2.4. Labels carry no sign, so "6" stands both below and
// above "0". The array sizes must agree with the counts set in chooseMeterType.
struct AdaptiveMeterTables
{
	KpxAdaptiveMeterMark six[9];
	KpxAdaptiveMeterMark twelve[11];

	AdaptiveMeterTables ()
	: six {{0.f, "oo"},
	       {std::pow (10.f, -2.4f), "48"},
	       {std::pow (10.f, -1.8f), "36"},
	       {std::pow (10.f, -1.2f), "24"},
	       {std::pow (10.f, -0.9f), "18"},
	       {std::pow (10.f, -0.6f), "12"},
	       {std::pow (10.f, -0.3f), "6"},
	       {1.f, "0"},
	       {2.f, "6"}},
	  twelve {{0.f, "oo"},
	          {std::pow (10.f, -3.6f), "72"},
	          {std::pow (10.f, -2.4f), "48"},
	          {std::pow (10.f, -1.8f), "36"},
	          {std::pow (10.f, -1.2f), "24"},
	          {std::pow (10.f, -0.9f), "18"},
	          {std::pow (10.f, -0.6f), "12"},
	          {std::pow (10.f, -0.3f), "6"},
	          {1.f, "0"},
	          {std::pow (10.f, 0.3f), "6"},
	          {4.f, "12"}}
	{
	}
};

const AdaptiveMeterTables& adaptiveMeterTables ()
{
	// Built on first use and kept until the program ends, because meters store pointers into these
	// arrays.
	static const AdaptiveMeterTables tables;
	return tables;
}

/** The level a value stands for (0 when it is no level value). */
float adaptiveMeterFloat (UValue* value)
{
	// levelValueOf also looks behind a UValueProxy, so a proxied level reads like a direct one.
	UFloatValue* floatValue = KpxMeterBitmapScale::levelValueOf (value);
	return floatValue ? floatValue->getFloat () : 0.f;
}

// Position on the scale for a linear gain under the given meter type. Without a translator it is
// 0, which gives bars no height and puts every mark at the bottom margin.
double adaptiveMeterPosition (int32 type, double amplitude)
{
	PeakMeterTranslatorFast* fast = PeakMeterTranslatorFast::instance ();
	return fast ? fast->levelFromAmplitudeFor (type, amplitude) : 0.0;
}

void adaptiveMeterWatch (UValue* value, CmObject* watcher)
{
	if (value)
		value->addDependent (watcher);
}

// Takes the pointer by reference so that it is null afterwards; a second call, such as the
// destructor's after updateFrom has dropped the value, then does nothing.
void adaptiveMeterUnwatch (UValue*& value, CmObject* watcher)
{
	if (value)
		value->removeDependent (watcher);
	value = nullptr;
}

} // namespace

//------------------------------------------------------------------------
// KpxChannelMeterSubStrip
//------------------------------------------------------------------------

KpxChannelMeterSubStrip::KpxChannelMeterSubStrip (const URect& frame, const KpxChannelAdaptiveMeter& theOwner,
                                                  UValue* theLevel, UValue* thePeak)
: UView (frame), owner (theOwner), level (theLevel), peak (thePeak)
{
	adaptiveMeterWatch (level, this);
	adaptiveMeterWatch (peak, this);
}

KpxChannelMeterSubStrip::~KpxChannelMeterSubStrip ()
{
	adaptiveMeterUnwatch (level, this);
	adaptiveMeterUnwatch (peak, this);
}

int32 KpxChannelMeterSubStrip::barHeight () const
{
	if (!level)
		return 0;
	const int32 usable = getClientRect ().getHeight () - 2 * kMargin;
	const double position = adaptiveMeterPosition (owner.getMeterType (), adaptiveMeterFloat (level));
	// Adding 0.5 before floor rounds to the nearest pixel: a client height of 210 leaves 200
	// usable, and position 0.75 gives a bar of 150.
	return static_cast<int32> (std::floor (usable * position + 0.5));
}

void KpxChannelMeterSubStrip::draw (const URect& area)
{
	if (!level)
		return;
	const URect& client = getClientRect ();
	const int32 k = barHeight ();
	UDrawPort port (this);
	port.setBrush (UBrush (UColor (kAdaptiveBarColor)));
	port.drawRect (URect (client.left, client.bottom - kMargin - k, client.right, client.bottom - kMargin));
}

void KpxChannelMeterSubStrip::updateFrom (CmObject* sender, int32 message)
{
	for (UValue** watched : {&level, &peak})
		if (sender && sender == *watched)
		{
			// The pointer must be cleared before the redraw: barHeight and draw treat a null level
			// as nothing to show.
			if (message == 2 || message == 3)
				adaptiveMeterUnwatch (*watched, this);
			invalidate ();
			return;
		}
	UView::updateFrom (sender, message);
}

//------------------------------------------------------------------------
// KpxChannelMeterLabel
//------------------------------------------------------------------------

KpxChannelMeterLabel::KpxChannelMeterLabel (const URect& frame, const KpxChannelAdaptiveMeter& theOwner)
: UView (frame), owner (theOwner)
{
}

// The usable height decides the density. Up to 100 pixels only the first, last and unity marks
// remain, all labelled; from 101 to 180 every mark stays but odd indices become bare lines; above
// 180 all are labelled. With the eleven-mark table the middle case labels oo, 48, 24, 12, 0 and
// 12.
void KpxChannelMeterLabel::computeMarks (std::vector<Mark>& out) const
{
	out.clear ();
	const int32 usable = getClientRect ().getHeight () - 2 * kMargin;
	const int32 count = owner.countMarks ();
	const KpxAdaptiveMeterMark* marks = owner.getMarks ();
	for (int32 i = 0; marks && i < count; i++)
	{
		const bool even = i % 2 == 0;
		const bool few = usable <= 100;
		// The exact comparison with 1 works because both tables store unity as the literal 1.f,
		// not as a computed power.
		if (few && i != 0 && i != count - 1 && marks[i].gain != 1.f)
			continue;
		const double position = adaptiveMeterPosition (owner.getMeterType (), marks[i].gain);
		Mark mark;
		// y counts down from the top, hence 1 - position. At height 210 and position 0.75 this is
		// 5 + 50 = 55, the same row where a bar of 150 pixels ends.
		mark.y = kMargin + static_cast<int32> (std::floor ((1.0 - position) * usable + 0.5));
		mark.label = few || usable > 180 || even ? marks[i].label : nullptr;
		out.push_back (mark);
	}
}

void KpxChannelMeterLabel::draw (const URect& area)
{
	std::vector<Mark> marks;
	computeMarks (marks);
	const URect& client = getClientRect ();
	UDrawPort port (this);
	port.setFont (UFont (1, 9));
	port.setPen (UPen (UColor (kAdaptiveLabelColor)));
	for (const Mark& mark : marks)
	{
		// A box 19 pixels wide and 10 high centred on the mark's row; the two line pieces stop at
		// its sides so that they don't run through the text.
		const URect text (client.right - 35, mark.y - 5, client.right - 16, mark.y + 5);
		if (!mark.label)
		{
			port.moveTo (UPoint (client.left, mark.y));
			port.lineTo (UPoint (client.right, mark.y));
			continue;
		}
		port.drawString (String (mark.label).text16 (), text, 0, 0);
		port.moveTo (UPoint (client.left, mark.y));
		port.lineTo (UPoint (text.left, mark.y));
		port.moveTo (UPoint (text.right, mark.y));
		port.lineTo (UPoint (client.right, mark.y));
	}
}

//------------------------------------------------------------------------
// KpxChannelAdaptiveMeter
//------------------------------------------------------------------------

KpxChannelAdaptiveMeter::KpxChannelAdaptiveMeter (const URect& frame, UValue* meterValue, UValue* theDependency)
: UControl (frame, u"QMR Adaptive Meter", meterValue, 0),
  dependency (theDependency),
  marks (adaptiveMeterTables ().twelve)
{
	adaptiveMeterWatch (dependency, this);
	chooseMeterType ();
	rebuild ();
}

KpxChannelAdaptiveMeter::~KpxChannelAdaptiveMeter ()
{
	adaptiveMeterUnwatch (dependency, this);
}

// Type, count and table change together, since computeMarks indexes the table up to the count.
// With no mixer or another gain all three stay as they were.
void KpxChannelAdaptiveMeter::chooseMeterType ()
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	if (!mixer)
		return;
	const double top = mixer->getMaximumFaderGain ();
	if (top == 2.0)
	{
		meterType = 1002;
		markCount = 9;
		marks = adaptiveMeterTables ().six;
	}
	else if (top == 4.0)
	{
		meterType = 1003;
		markCount = 11;
		marks = adaptiveMeterTables ().twelve;
	}
}

void KpxChannelAdaptiveMeter::rebuild ()
{
	UValue* value = getValue ();
	if (!value)
	{
		removeAllViews ();
		return;
	}
	auto* channel = FCast<PMixerChannel> (value->getTargetObject ());
	// A target that is no mixer channel leaves the present children in place, unlike a null value,
	// which removes them.
	if (!channel)
		return;
	const int32 n = value->getValue ();
	const URect& client = getClientRect ();
	const int32 width = client.getWidth ();
	const int32 height = client.getHeight ();
	removeAllViews ();
	if (n <= 0)
		return;
	// Three pixels of each share stay free as a gap: width 40 with two channels gives strips 17
	// wide at x = 0 and x = 20.
	const auto stripWidth = static_cast<int32> (width * (1.0 / n) - 3);
	for (int32 i = 0; i < n; i++)
	{
		char levelName[32];
		char peakName[32];
		std::snprintf (levelName, sizeof (levelName), "meter%d", (int)i);
		std::snprintf (peakName, sizeof (peakName), "meterMax%d", (int)i);
		UValue* level = channel->getValueByPath (levelName);
		UValue* peak = channel->getValueByPath (peakName);
		// A channel lacking either value gets no strip, but its place stays empty because x
		// depends on i alone.
		if (!level || !peak)
			continue;
		const auto x = static_cast<int32> (static_cast<float> (width) * (static_cast<float> (i) / static_cast<float> (n)));
		auto* strip = new KpxChannelMeterSubStrip (URect (x, 0, x + stripWidth, height), *this, level, peak);
		strip->setSizeMode (kAdaptiveSizeMode);
		addView (strip);
	}
	auto* label = new KpxChannelMeterLabel (URect (0, 0, width, height), *this);
	label->setSizeMode (kAdaptiveSizeMode);
	addView (label);
}

void KpxChannelAdaptiveMeter::setValue (UValue* newValue)
{
	// The base class must take the new value first, as rebuild reads it through getValue.
	UControl::setValue (newValue);
	rebuild ();
}

void KpxChannelAdaptiveMeter::updateFrom (CmObject* sender, int32 message)
{
	if (sender && sender == dependency)
	{
		if (message == 2 || message == 3)
			adaptiveMeterUnwatch (dependency, this);
		else if (message == KPXMixerDevice::kFaderRangeChanged)
		{
			chooseMeterType ();
			// A repaint is enough here, because the strips and the label read type and marks from
			// this meter when they draw.
			invalidate ();
		}
		return;
	}
	if (sender && sender == getValue () && message == kChanged)
	{
		rebuild ();
		return;
	}
	UControl::updateFrom (sender, message);
}

void KpxChannelAdaptiveMeter::clientSizeChanged (const URect& oldClient)
{
	UControl::clientSizeChanged (oldClient);
	// Strip positions and widths are fixed in rebuild from the width; heights are read afresh at
	// each draw.
	if (oldClient.getWidth () != getClientRect ().getWidth ())
		rebuild ();
}

// Unlike KpxMeterScale::onMouseDown, this doesn't ask persistsMeterSettings and never resets the
// meters.
bool KpxChannelAdaptiveMeter::onMouseDown (const UPoint&)
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	if (UValue* hold = mixer ? mixer->getParameterValue (KPXMixerDevice::kMeterHoldTag) : nullptr)
		hold->setValue (hold->getValue () != 0 ? 0 : 1);
	return true;
}

//------------------------------------------------------------------------
// The skin control class
//------------------------------------------------------------------------
namespace
{

UView* kpxMakeAdaptiveMeter (FControlNode* node, IController* controller)
{
	if (!node || !controller)
		return nullptr;
	UIWizard& wizard = UIWizard::current ();
	// The adopted references end with this function, so the dependency lives on in the meter only
	// as a watched pointer.
	auto value = IPtr<UValue>::adopt (wizard.findValue (node->name.c_str (), controller));
	const char8* dependencyName = node->getAttribute ("dependency");
	// An empty attribute counts like a missing one: the meter gets a null dependency and keeps the
	// type chosen at construction.
	auto dependency = dependencyName && *dependencyName ? IPtr<UValue>::adopt (wizard.findValue (dependencyName, controller))
	                                                    : IPtr<UValue> ();
	int32 r[4] = {};
	node->getRect (r);
	return new KpxChannelAdaptiveMeter (URect (r[0], r[1], r[2], r[3]), value.get (), dependency.get ());
}

const bool kpxAdaptiveMeterRegistered = registerControlClass ("KpxChannelMeterQMR", kpxMakeAdaptiveMeter);

} // namespace
