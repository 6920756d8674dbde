/*
 * Holds the mixer's level, pan, input gain, range and meter values, and converts between stored
 * positions, gains, dB and the text a box shows. Volume, pan and input gain keep a position from 0
 * to kTop, while the send level and the meters keep the gain itself. Volume conversions run
 * through the shared VolumeHelper under the law the mixer device currently selects. Text goes
 * first to an outside formatter where a value has one, and only then to the code here.
 * UCenterRangeValue drives two other values and follows them, and KpxChannelMeterValue holds
 * counted references to pairs of meters.
 */
#include "mixer/kpxchannelvalues.h"

#include "mixer/kpxmixerdevice.h"
#include "engine/signal/volumehelper.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/fstring.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"
#include "components/hostbehaviour.h"
#include "values/valueentry.h"

#include <algorithm>
#include <string>
#include <cmath>

DEFINE_UVALUE_CLASS (KPXVolumeValue, &UFloatDefValue::metaClass, 1);
DEFINE_UVALUE_CLASS (KPXVolumeValue2, &KPXVolumeValue::metaClass, 1);
DEFINE_UVALUE_CLASS (KPXPanValue, &UFloatValue::metaClass, 1);
DEFINE_UVALUE_CLASS (KPXInputGainValue, &UFloatValue::metaClass, 1);
DEFINE_UVALUE_CLASS (UCenterRangeValue, &UFloatDefValue::metaClass, 1);
DEFINE_UVALUE_CLASS (KpxMeterFloatValue, &UFloatValue::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (KpxChannelMeterValue, &UValue::metaClass, 1);

namespace {

// Full travel of the volume, pan and input gain positions. Helper calls take and return a position
// from 0 to 1, so results are multiplied by kTop before they are stored.
constexpr float kTop = static_cast<float> (VolumeHelper::kTopPosition);
/** The exponent base of "dB = 20 log10 g" as e^(dB * k). */
constexpr double kDbToNeper = 0.115129255;

// The shared helper is looked up on each call, so it takes over from the local fallback as soon as
// it exists.
const VolumeHelper& helper ()
{
	static VolumeHelper fallback;
	VolumeHelper* shared = VolumeHelper::getInstance ();
	return shared ? *shared : fallback;
}

/** The text of an outside formatter, when the value has one that answers. */
bool formatterText (UValue& value, String& text)
{
	if (!value.getStringRepresentation ())
		return false;
	// The qualified call goes straight to the base class. A virtual call would land in the
	// override that is asking for the text and recurse without end.
	value.UValue::toString (text);
	return true;
}

/** An entry of the very text the box shows (Return with nothing typed):
 * the value stays as it is, not moved to the rounded figure, and nothing
 * counts as a change. */
bool keepsShownText (UValue& value, const char16* text)
{
	return ValueEntry::isShownText (value, text);
}

/** A typed text that holds no level is refused, never silently: the box
 * shows the level it kept, and the user reads why, once an entry. */
void tellRefusedEntry (UValue& value, const char16* text, const char16* what)
{
	ValueEntry::tellRefused (value, text, u"level in dB", what, u" dB", u"Type a figure such as -6.");
}

bool formatterParses (UValue& value, const char16* text)
{
	IStringRepresentation* formatter = value.getStringRepresentation ();
	return formatter && formatter->parse (static_cast<IValue2*> (&value), text) == kResultOk;
}

void formatDb (String& text, double gain)
{
	// A gain of 0.5 gives "-6.0". Zero would give minus infinity, so callers write "-oo" for
	// silence before they come here.
	text.format ("%.1f", 20.0 * std::log10 (gain));
}

} // namespace

//------------------------------------------------------------------------
// KPXVolumeValue
//------------------------------------------------------------------------

KPXVolumeValue::KPXVolumeValue () : UFloatDefValue (0.0f, kTop, 1.0f) {}

KPXVolumeValue::KPXVolumeValue (const KPXVolumeValue& other) : UFloatDefValue (other), IValueTransformer ()
{
	// A copy shows absolute levels even when its source showed differences from the half position.
	setBits (UValueFlags::kRelativeDisplay, false);
}

tresult KPXVolumeValue::queryInterface (const TUID _iid, void** obj)
{
	if (IValueTransformer::iid.equals (_iid))
	{
		// The reference is added before the pointer is handed out, so the caller owns it and has
		// to release it.
		addRef ();
		*obj = static_cast<IValueTransformer*> (this);
		return kResultOk;
	}
	return UFloatDefValue::queryInterface (_iid, obj);
}

// Gives law 1 only when a mixer device exists and its mixer volume is exactly 4.0, and law 0
// otherwise. As the law is asked for on each conversion and not kept, the same stored position can
// mean another gain after the device setting changes.
int32 KPXVolumeValue::currentLaw ()
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	return mixer && mixer->getMixerVolume () == 4.0 ? 1 : 0;
}

int32 KPXVolumeValue::getLaw () const
{
	return currentLaw ();
}

bool KPXVolumeValue::getDefaultValue (float* out)
{
	const int32 law = getLaw ();
	// defaultValue is a gain, not a position, so it has to pass through the law's curve. Unity
	// takes the helper's own unity position instead of a computed one.
	float position = defaultValue != 1.0f ? static_cast<float> (helper ().gainToFader (law, true, defaultValue) * kTop)
	                                       : static_cast<float> (VolumeHelper::unityPosition (law));
	if (out)
		*out = position;
	return true;
}

void KPXVolumeValue::setGain (float gain)
{
	setFloatAndNotify (static_cast<float> (helper ().gainToFader (getLaw (), true, gain) * kTop));
}

void KPXVolumeValue::setGainSilently (float gain)
{
	setFloat (static_cast<float> (helper ().gainToFader (getLaw (), true, gain) * kTop));
}

float KPXVolumeValue::getGain ()
{
	// The unity step is unity exactly: the law's curve gives it a few
	// millionths off, which would change every sample a channel at its
	// default passes on (a take through an input channel included).
	const int32 law = getLaw ();
	// The tolerance is a quarter of one position step, so a neighbouring whole position still
	// gives its own gain.
	if (std::fabs (value - helper ().gainToFader (law, true, 1.0) * kTop) < 0.25)
		return 1.0f;
	return static_cast<float> (helper ().faderToGain (law, getNormalized ()));
}

double KPXVolumeValue::getDb ()
{
	// Silence has no finite level, so a fixed -200 stands for it and keeps infinity out of what
	// store and storeAttributes write.
	if (value < 1e-10f)
		return -200.0;
	// The figure with the fewest decimals that names this very position, as
	// if typed: the single-precision position sits a few millionths of a dB
	// off a typed level, and the gain's figure carried that error into a
	// saved project or a channel file (a typed -6 stored as -6.0000015). A
	// position no shorter figure names (one the fader or the wheel set)
	// keeps the gain's figure.
	const double dB = gainToDb (getGain ());
	const int32 law = getLaw ();
	double scale = 1;
	// Tries 0 to 6 decimals and takes the first figure whose position equals the stored one
	// exactly as a float. A raw -6.0000015 rounds to -6 in the first pass, and if the position of
	// -6 is the stored value, -6 is returned. A typed -6.25 is normally found in the third pass,
	// with scale 100.
	for (int32 decimals = 0; decimals <= 6; decimals++, scale *= 10)
	{
		const double figure = std::round (dB * scale) / scale;
		if (static_cast<float> (helper ().positionOfDb (law, figure) * kTop) == value)
			return figure;
	}
	return dB;
}

// This and the two conversions below are static and use a normalized position from 0 to 1, not the
// 0 to kTop scale of the stored value.
double KPXVolumeValue::dbToPosition (double dB)
{
	return helper ().gainToFader (currentLaw (), false, dbToGain (dB));
}

double KPXVolumeValue::positionToDb (double normalized)
{
	return gainToDb (helper ().faderToGain (currentLaw (), normalized));
}

double KPXVolumeValue::positionToGain (double normalized)
{
	return helper ().faderToGain (currentLaw (), normalized);
}

void KPXVolumeValue::stepDb (double dB)
{
	// The step is made in dB and turned back into a position, so it is the same change in level
	// wherever the fader stands, though not the same travel.
	const double gain = dbToGain (gainToDb (getGain ()) + dB);
	// A step down from silence lands far below the first position: that is
	// silence still, not a denormal crumb of a position.
	const double position = helper ().gainToFader (getLaw (), true, gain) * kTop;
	setFloatAndNotify (position < 1e-10 ? 0.0f : static_cast<float> (position));
}

void KPXVolumeValue::toString (String& text)
{
	if (formatterText (*this, text))
		return;
	const int32 law = getLaw ();
	// In relative display the text is the distance in dB from the level at half travel, so a fader
	// at 0.5 reads 0.0.
	if (flags & UValueFlags::kRelativeDisplay)
	{
		// What rounds to 0.0 reads 0.0, never "-0.0".
		const double difference = gainToDb (getGain ()) - gainToDb (helper ().faderToGain (law, 0.5));
		text.format ("%.1f", std::fabs (difference) < 0.05 ? 0.0 : difference);
		return;
	}
	helper ().faderText (text, precision, law, getNormalized ());
}

int32 KPXVolumeValue::countRefusedEntriesTold ()
{
	return ValueEntry::refusedEntriesTold ();
}

void KPXVolumeValue::fromString (const char16* text)
{
	// The shown text is tested first. Otherwise a plain Return would go to the formatter or the
	// parser and move the value to the rounded figure.
	if (keepsShownText (*this, text) || formatterParses (*this, text))
		return;
	const int32 law = getLaw ();
	if (flags & UValueFlags::kRelativeDisplay)
	{
		// A null text leaves the difference at 0, which puts the fader at half travel.
		double difference = 0;
		if (text)
			String (text).scanFloat (difference, 0, false);
		const double half = gainToDb (helper ().faderToGain (law, 0.5));
		// Reverses the relative branch of toString: the typed difference is added to the level at
		// half travel. With half travel at -20 dB, for example, an entry of -3 sets the position
		// of -23 dB.
		setNormalized (static_cast<float> (helper ().gainToFader (law, false, dbToGain (half + difference))));
		notifyTarget ();
		return;
	}
	double normalized = 0;
	if (!helper ().readFaderText (text, law, normalized))
	{
		tellRefusedEntry (*this, text, u"the fader");
		return;
	}
	// A figure that lands where the fader stands changes nothing.
	if (const float position = static_cast<float> (normalized * kTop); position != getFloat ())
		setFloatAndNotify (position);
}

//------------------------------------------------------------------------
// KPXSendLevelValue
//------------------------------------------------------------------------

float KPXSendLevelValue::getNormalized ()
{
	// The stored float is a gain, and the position is worked out from it each time. A change of
	// law therefore moves the send's fader but leaves its gain alone, the reverse of
	// KPXVolumeValue.
	return static_cast<float> (helper ().gainToFader (KPXVolumeValue::currentLaw (), true, getFloat ()));
}

void KPXSendLevelValue::setNormalized (float position)
{
	// The clamp keeps a position outside 0 to 1 from reaching the law's curve.
	setFloat (static_cast<float> (KPXVolumeValue::positionToGain (std::clamp (position, 0.0f, 1.0f))));
}

void KPXSendLevelValue::toString (String& text)
{
	if (formatterText (*this, text))
		return;
	helper ().faderText (text, precision, KPXVolumeValue::currentLaw (), getNormalized ());
}

void KPXSendLevelValue::fromString (const char16* text)
{
	if (keepsShownText (*this, text) || formatterParses (*this, text))
		return;
	double normalized = 0;
	if (!helper ().readFaderText (text, KPXVolumeValue::currentLaw (), normalized))
	{
		tellRefusedEntry (*this, text, u"the send");
		return;
	}
	const float before = getFloat ();
	setNormalized (static_cast<float> (normalized));
	// The comparison is between gains, after setNormalized has stored the result, so an entry that
	// leads to the same gain does not notify the target.
	if (getFloat () != before)
		notifyTarget ();
}

// Reads the record that store writes: a float position and two doubles. The doubles are not used
// but must be read, or the next object in the stream would start in the wrong place.
bool KPXVolumeValue::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	float position = 0;
	double skipped = 0;
	if (!stream || !stream->readFloat (position) || !stream->readDouble (skipped) || !stream->readDouble (skipped))
		return false;
	// A position that is NaN or infinite is passed over and the present value stays. The load
	// still succeeds, since the whole record has been consumed.
	if (std::isfinite (position))
		setFloat (position);
	return archive.checkStatus () == 0;
}

bool KPXVolumeValue::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	// The order and types must match load. The dB figure and the zero are the two doubles that
	// load skips, so the position alone restores the value.
	return stream && stream->writeFloat (value) && stream->writeDouble (getDb ()) && stream->writeDouble (0.0)
	       && archive.checkStatus () == 0;
}

// Reads the form in which the position is an int32. The two doubles after it are the same as in
// load, so the formats differ only in the first field, and the caller has to know which one it
// has.
bool KPXVolumeValue::loadLegacy (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	int32 position = 0;
	double skipped = 0;
	if (!stream || !stream->readInt32 (position) || !stream->readDouble (skipped) || !stream->readDouble (skipped))
		return false;
	setFloat (static_cast<float> (position));
	return archive.checkStatus () == 0;
}

bool KPXVolumeValue::storeAttributes (FAttributes& attributes)
{
	attributes.setFloat ("Value", value);
	// The level in dB is written beside the position but is not read by loadAttributes, which
	// restores from "Value" alone.
	attributes.setFloat ("AnchorValue", getDb ());
	return true;
}

// Returns true even when "Value" is absent or not finite, and the present value is then kept.
bool KPXVolumeValue::loadAttributes (FAttributes& attributes)
{
	double position = 0;
	if (attributes.getDouble ("Value", position) && std::isfinite (position))
		setFloat (static_cast<float> (position));
	return true;
}

//------------------------------------------------------------------------
// KPXVolumeValue2
//------------------------------------------------------------------------

KPXVolumeValue2::KPXVolumeValue2 () = default;

bool KPXVolumeValue2::getDefaultValue (float* out)
{
	// This class works under law 0 throughout, whatever law the mixer device selects, so its unity
	// position is fixed too.
	if (out)
		*out = static_cast<float> (VolumeHelper::unityPosition (0));
	return true;
}

void KPXVolumeValue2::setTopGain (float gain)
{
	topGain = gain;
	// The position has not moved, but the gain and text it stands for may have, so dependents have
	// to be told.
	notifyChanged (UValueFlags::kValueChanged);
}

float KPXVolumeValue2::getGain ()
{
	// Above unity the curve's gain is stretched in a straight line that keeps 1 at 1 and takes 2
	// to topGain. With topGain 4, a curve gain of 1.5 becomes 3 * 1.5 + 2 - 4 = 2.5. At or below
	// unity the curve is unchanged.
	double gain = helper ().faderToGain (0, getNormalized ());
	if (gain > 1)
		gain = (topGain - 1) * gain + 2 - topGain;
	return static_cast<float> (gain);
}

void KPXVolumeValue2::setGain (float gain)
{
	double g = gain;
	// Inverse of the stretch in getGain: with topGain 4, a gain of 2.5 goes back to (2.5 - 2 + 4)
	// / 3 = 1.5. A topGain of 1 is left out because it would divide by zero.
	if (g > 1 && topGain != 1.0f)
		g = (g - 2 + topGain) / (topGain - 1);
	setFloatAndNotify (static_cast<float> (helper ().gainToFader (0, true, g) * kTop));
}

void KPXVolumeValue2::toString (String& text)
{
	if (formatterText (*this, text))
		return;
	if (getNormalized () < 5e-5f)
		text.assign ("-oo");
	else
		formatDb (text, getGain ());
}

void KPXVolumeValue2::fromString (const char16* text)
{
	if (formatterParses (*this, text))
		return;
	double dB = 0;
	if (!ValueEntry::readDbFigure (text, dB))
	{
		tellRefusedEntry (*this, text, u"the level");
		return;
	}
	// Turns dB into a gain, so -6 gives about 0.501. The position then comes from setGain, which
	// applies the topGain stretch.
	setGain (static_cast<float> (std::exp (dB * kDbToNeper)));
}

//------------------------------------------------------------------------
// KPXPanValue
//------------------------------------------------------------------------

KPXPanValue::KPXPanValue () : UFloatValue (0.0f, kTop)
{
	value = kCentre;
}

bool KPXPanValue::getDefaultValue (float* out)
{
	if (out)
		*out = kCentre;
	return true;
}

// Gives the linear gain of each side for a pan position, where w is the gain both sides have at
// the centre. Each side runs in straight lines from 1 at its own end through w to 0 at the other.
// With w = 0.7 and c = 0.25, left is 2 * -0.3 * 0.25 + 1 = 0.85 and right is 2 * 0.7 * 0.25 =
// 0.35.
void KPXPanValue::sideGains (float position, double w, double& left, double& right)
{
	double c = position / kTop;
	// Positions near the centre and near both ends snap to exactly 0.5, 0 or 1, so a control that
	// stops slightly short still gives equal sides or a fully silent one.
	if (position >= 16128.0f && position <= 16640.0f)
		c = 0.5;
	else if (position < 256.0f)
		c = 0;
	else if (position > 32256.0f)
		c = 1;
	if (c < 0.5)
	{
		left = 2 * (w - 1) * c + 1;
		right = 2 * w * c;
	}
	else
	{
		left = 2 * w * (1 - c);
		right = 2 * (w - 1) * (1 - c) + 1;
	}
}

void KPXPanValue::toString (String& text)
{
	if (formatterText (*this, text))
		return;
	// Only mode 3 shows the gain of each side in dB. The other modes show the short form.
	if (panTextMode != 3)
	{
		shortText (text);
		return;
	}
	double left = 0;
	double right = 0;
	sideGains (value, KPXMixerDevice::currentPanValueLawGain (), left, right);
	auto dB = [] (double gain) { return static_cast<double> (static_cast<float> (8.6858892 * std::log (gain))); };
	// A silent side is caught before its logarithm is taken and written as "-oo". The two sides
	// cannot both be silent, since one of them is at 1 when the other is at 0.
	if (left < 1e-5)
		text.format ("-%s  %.1f", "oo", dB (right));
	else if (right < 1e-5)
		text.format ("%.1f  -%s", dB (left), "oo");
	else if (dB (left) > -10 && dB (right) > -10)
		text.format ("%.1f  %.1f", dB (left), dB (right));
	else
		text.format ("%.1f %.1f", dB (left), dB (right));
}

void KPXPanValue::toStringLimited (String& text, int32 length)
{
	shortText (text);
	// A negative length means no limit.
	if (length >= 0 && text.length () > length)
		text.remove (length);
}

void KPXPanValue::shortText (String& text)
{
	const double n = (getNormalized () - 0.5) * 200.0;
	// Rounds halves away from zero, so both sides behave alike: 29.5 becomes 30 and -29.5 becomes
	// -30. Anything that rounds to 0 reads "C".
	const int32 b = static_cast<int32> (n < 0 ? -std::floor (-n + 0.5) : std::floor (n + 0.5));
	if (b == 0)
		text.assign ("C");
	else if (panTextMode == 0)
	{
		if (b == -100)
			text.assign ("L");
		else if (b == 100)
			text.assign ("R");
		else
			text.format (b < 0 ? "L%d" : "R%d", b < 0 ? -b : b);
	}
	else if (panTextMode == 1)
		text.format (b < 0 ? "F %d" : "R %d ", b < 0 ? -b : b);
	else
		text.format (b < 0 ? "T %d" : "B %d ", b < 0 ? -b : b);
}

void KPXPanValue::fromString (const char16* text)
{
	if (formatterParses (*this, text) || !text)
		return;
	String source (text);
	// The centre is looked for first, so a text with a C in it centres the pan whatever else it
	// holds.
	if (source.findChar (0, static_cast<char8> ('C'), 1) >= 0)
	{
		setFloatAndNotify (kCentre);
		return;
	}
	int32 marker = source.findChar (0, static_cast<char8> ('L'), 1);
	if (marker < 0)
		marker = source.findChar (0, static_cast<char8> ('-'));
	double number = 100;
	// Reading starts after the side marker. A text without a number counts as 100, so a lone "L"
	// goes fully left and a lone "R" fully right.
	if (!source.scanFloat (number, marker >= 0 ? marker + 1 : 0, true))
		number = 100;
	const bool leftSide = marker >= 0;
	const double range = max - min;
	double c = 0;
	if (panTextMode == 3)
	{
		const double w = KPXMixerDevice::currentPanValueLawGain ();
		// Below -100 dB the named side counts as silent, which puts the pan at the opposite end. A
		// number above 0, including the 100 used when none was typed, puts it fully on the named
		// side.
		if (number < -100)
			c = leftSide ? 1 : 0;
		else if (number > 0)
			c = leftSide ? 0 : 1;
		else
		{
			const double h = std::exp (number * 0.115129254758358);
			// Solves the lines of sideGains for c. A gain above w lies on the named side's own
			// half and any other on the far half. As h is at most 1 here, a centre gain w of 1
			// never reaches the division by w - 1.
			if (leftSide)
				c = h > w ? (h - 1) / (2 * (w - 1)) : 1 - h / (2 * w);
			else
				c = h > w ? 1 + (1 - h) / (2 * (w - 1)) : h / (2 * w);
		}
		setFloatAndNotify (static_cast<float> (min + range * c));
		return;
	}
	number = std::clamp (number, 0.0, 100.0);
	// The percentage is measured from the centre towards the chosen side. "L30" gives 0.7 * 0.5 =
	// 0.35 of the range, which shortText shows as L30 again, and "30" without a marker gives 0.65,
	// or R30.
	const double position = leftSide ? range * ((100 - number) / 100) * 0.5 : range * (number / 100 + 1) * 0.5;
	setFloatAndNotify (static_cast<float> (position));
}

//------------------------------------------------------------------------
// KPXInputGainValue
//------------------------------------------------------------------------

KPXInputGainValue::KPXInputGainValue () : UFloatValue (0.0f, kTop)
{
	value = KPXPanValue::kCentre;
	setFlag8000 (true);
}

bool KPXInputGainValue::getDefaultValue (float* out)
{
	if (out)
		*out = KPXPanValue::kCentre;
	return true;
}

// The curve is exponential, so equal travel is an equal change in dB: 0.5 gives gain 1, 0.75 gives
// 16 and 1 gives 256. Just above 0 the gain is near 1/256, about -48 dB, and position 0 itself is
// cut to silence.
double KPXInputGainValue::gainOfPosition (double normalized)
{
	return normalized <= 0 ? 0.0 : std::pow (256.0, 2 * normalized - 1);
}

double KPXInputGainValue::positionOfGain (double gain)
{
	// Inverse of gainOfPosition. The bound is 1/256, the gain at which the formula reaches 0, so
	// smaller gains, zero and negative ones go to position 0 and never reach the logarithm.
	return gain >= 0.00390625 ? (std::log (gain) / std::log (256.0) + 1) / 2 : 0.0;
}

float KPXInputGainValue::getGain ()
{
	return static_cast<float> (gainOfPosition (value / kTop));
}

void KPXInputGainValue::setGain (float gain)
{
	setFloatAndNotify (static_cast<float> (kTop * positionOfGain (gain)));
}

void KPXInputGainValue::stepDb (double direction)
{
	IHostBehaviour* host = hostBehaviour ();
	// With modifier bit 1 set a step is 0.1 dB, otherwise 1 dB. Without a host the full step
	// applies.
	const bool shift = host && (host->getModifiers () & 1) != 0;
	const double dB = gainToDb (gainOfPosition (value / kTop)) + direction * (shift ? 0.1 : 1.0);
	setGain (static_cast<float> (dbToGain (dB)));
}

void KPXInputGainValue::toString (String& text)
{
	if (formatterText (*this, text))
		return;
	// The test is on the position, not the gain, because the lowest position that is not silent
	// already stands for about -48 dB.
	if (value / kTop < 5e-5f)
		text.assign ("-oo");
	else
		formatDb (text, getGain ());
}

void KPXInputGainValue::fromString (const char16* text)
{
	if (formatterParses (*this, text))
		return;
	double dB = 0;
	if (!ValueEntry::readDbFigure (text, dB))
	{
		tellRefusedEntry (*this, text, u"the input gain");
		return;
	}
	setGain (static_cast<float> (std::exp (dB * kDbToNeper)));
}

//------------------------------------------------------------------------
// UCenterRangeValue
//------------------------------------------------------------------------

UCenterRangeValue::UCenterRangeValue (bool width)
: UFloatDefValue (width ? -1.0f : 0.0f, 1.0f, width ? 1.0f : 0.5f), widthMode (width)
{
	value = defaultValue;
}

// The bound pair is not carried over, as the copy is not registered with those values. It needs a
// bind of its own.
UCenterRangeValue::UCenterRangeValue (const UCenterRangeValue& other)
: UFloatDefValue (other), span (other.span), widthMode (other.widthMode)
{
}

UCenterRangeValue::~UCenterRangeValue ()
{
	// Takes this value off both sides' dependents, so that neither later notifies an object that
	// is gone.
	bind (nullptr, nullptr);
}

// Replaces the pair this value drives and follows. No reference is taken on either value, so
// updateFrom has to drop them when one is destroyed. The same value given for both sides is
// registered and removed only once.
void UCenterRangeValue::bind (UValue* newFirst, UValue* newSecond)
{
	if (first)
		first->removeDependent (this);
	if (second && second != first)
		second->removeDependent (this);
	first = newFirst;
	second = newSecond;
	if (first)
		first->addDependent (this);
	if (second && second != first)
		second->addDependent (this);
}

void UCenterRangeValue::updateFrom (CmObject* sender, int32 message)
{
	// A null sender is sent to the base class explicitly, since it would otherwise match an
	// unbound side that is null as well.
	if (sender == nullptr || (sender != first && sender != second))
	{
		UFloatDefValue::updateFrom (sender, message);
		return;
	}
	if (message == UValueFlags::kValueDestroyed)
	{
		// One destroyed side ends the whole binding, because centre and width both need the two of
		// them.
		bind (nullptr, nullptr);
		return;
	}
	// While a side is being edited its messages are ignored. As beginEdit also opens an edit on
	// both sides, the changes this value makes to them do not come back and move it during a drag.
	if (!first || !second || first->isEditing () || second->isEditing ())
		return;
	const double nf = first->getNormalized ();
	const double ns = second->getNormalized ();
	// Both modes scale to t from 0 to 2. With sides at 0.5 and 0.7, width gives t = 1.2 and a
	// value of 0.2, and centre gives t = 1.2 and a value of 0.6.
	const double t = widthMode ? ns - nf + 1 : ns + nf;
	// The base setter is called so that the result is not written back to the sides it was just
	// read from.
	UFloatDefValue::setFloat (static_cast<float> (min + 0.5 * t * (max - min)));
}

void UCenterRangeValue::setFloat (float x)
{
	x = constrainFloat (x);
	if (x == value)
		return;
	value = x;
	if (first && second)
	{
		const float nf = first->getNormalized ();
		const float ns = second->getNormalized ();
		if (widthMode)
		{
			// Half of the missing width goes to each side, which keeps their midpoint. Sides at
			// 0.4 and 0.6 with a new width of 0.4 give g = 0.1 and move to 0.3 and 0.7.
			const float g = (x - (ns - nf)) * 0.5f;
			if (g != 0)
			{
				first->setNormalized (nf - g);
				second->setNormalized (ns + g);
			}
		}
		else
		{
			// The sides are placed around the new centre by the stored span, not by their present
			// distance, so a side held at its limit during a drag does not narrow the range for
			// the rest of it.
			first->setNormalized (x - span / 2);
			second->setNormalized (x + span / 2);
		}
	}
	notifyChanged (UValueFlags::kValueChanged);
}

void UCenterRangeValue::beginEdit ()
{
	UFloatDefValue::beginEdit ();
	for (UValue* side : {first, second})
		if (side && !side->isEditing ())
			side->beginEdit ();
	// The span is measured once at the start of the edit, and centre moves in setFloat rely on it.
	if (first && second)
		span = second->getNormalized () - first->getNormalized ();
}

void UCenterRangeValue::endEdit (bool final)
{
	UFloatDefValue::endEdit (final);
	for (UValue* side : {first, second})
		if (side)
			side->endEdit (final);
}

int32 UCenterRangeValue::handleMessage (FMessage* message)
{
	// Lets a sender have the span measured without opening an edit. With no complete pair bound,
	// the message goes to the base class.
	if (message && message->hasId ("FirstEntrance") && first && second)
	{
		span = second->getNormalized () - first->getNormalized ();
		return 1;
	}
	return UFloatDefValue::handleMessage (message);
}

//------------------------------------------------------------------------
// Meters
//------------------------------------------------------------------------

KpxMeterFloatValue::KpxMeterFloatValue () : UFloatValue (0.0f, 1.0f)
{
	setBits (UValueFlags::kNoHookReport, true);
}

float KpxMeterFloatValue::constrainFloat (float x)
{
	// Levels under 5e-5, about -86 dB, become exactly 0. toString uses the same limit, so what is
	// stored as silence also reads "-oo".
	return x < 5e-5f ? 0.0f : UFloatValue::constrainFloat (x);
}

void KpxMeterFloatValue::toString (String& text)
{
	if (formatterText (*this, text))
		return;
	if (value < 5e-5f)
		text.assign ("-oo");
	else
		formatDb (text, value);
}

KpxChannelMeterValue::~KpxChannelMeterValue ()
{
	for (auto* list : {&levels, &maxima})
		for (KpxMeterFloatValue* meter : *list)
			meter->release ();
}

tresult KpxChannelMeterValue::queryInterface (const TUID _iid, void** obj)
{
	if (IMeterValue::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IMeterValue*> (this);
		return kResultOk;
	}
	return UValue::queryInterface (_iid, obj);
}

// Grows or shrinks both lists from the end to n entries, with a negative n taken as 0. Dependents
// are told once, after both lists fit, and not at all when the count was already right.
void KpxChannelMeterValue::setChannelCount (int32 n)
{
	n = std::max (n, 0);
	bool moved = false;
	auto fit = [n, &moved] (std::vector<KpxMeterFloatValue*>& list, int32 tag) {
		while (static_cast<int32> (list.size ()) < n)
		{
			auto* meter = new KpxMeterFloatValue;
			// Allows levels up to a gain of 4, about 12 dB above full scale, where the
			// constructor's range ends at 1.
			meter->setFloatMax (4.0f);
			meter->setTag (tag);
			// The list keeps the reference the meter was created with, and the release below or
			// the destructor gives it back.
			list.push_back (meter);
			moved = true;
		}
		while (static_cast<int32> (list.size ()) > n)
		{
			list.back ()->release ();
			list.pop_back ();
			moved = true;
		}
	};
	fit (levels, 4009);
	fit (maxima, 4010);
	if (moved)
		notifyChanged (UValueFlags::kValueChanged);
}

void KpxChannelMeterValue::setAt (int32 index, KpxMeterFloatValue* level, KpxMeterFloatValue* maximum)
{
	if (index < 0 || !level || !maximum)
		return;
	// A pair appended or another one in its place is a change of the
	// meters: a scale laid out on fewer meters lays itself out again.
	const bool moved = getLevel (index) != level || getMaximum (index) != maximum;
	// The new references are taken before the old ones are released, so putting a meter back in
	// its own place cannot destroy it in between.
	level->addRef ();
	maximum->addRef ();
	if (index < static_cast<int32> (levels.size ()))
	{
		levels[index]->release ();
		levels[index] = level;
	}
	else
		levels.push_back (level);
	// An index past the end appends, so the pair lands in the next free slot and not necessarily
	// at the index given.
	if (index < static_cast<int32> (maxima.size ()))
	{
		maxima[index]->release ();
		maxima[index] = maximum;
	}
	else
		maxima.push_back (maximum);
	if (moved)
		notifyChanged (UValueFlags::kValueChanged);
}

KpxMeterFloatValue* KpxChannelMeterValue::getLevel (int32 index) const
{
	return index >= 0 && index < static_cast<int32> (levels.size ()) ? levels[index] : nullptr;
}

KpxMeterFloatValue* KpxChannelMeterValue::getMaximum (int32 index) const
{
	return index >= 0 && index < static_cast<int32> (maxima.size ()) ? maxima[index] : nullptr;
}
