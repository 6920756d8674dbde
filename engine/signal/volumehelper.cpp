#include "engine/signal/volumehelper.h"

#include "core/classfactory.h"
#include "core/fstring.h"
#include "core/onetimeprocedure.h"
#include "core/singleton.h"
#include "values/valueentry.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

FObject* volumeHelperShared = nullptr;

/** The class registry's record of the shared helper: no name, the
 * interface's ID; the factory answers the face with a reference. */
FUnknown* volumeHelperCreateFace ()
{
	VolumeHelper* shared = VolumeHelper::getInstance (true);
	if (!shared)
		return nullptr;
	shared->addRef ();
	return static_cast<IVolumeHelper*> (shared);
}

MetaClass volumeHelperRecord (nullptr, volumeHelperCreateFace, IVolumeHelper::iid.toTUID (), nullptr, 0);

} // namespace

// Made at start-up, so that no audio thread is the first to ask for it.
ONE_TIME_STARTUP (makeSharedVolumeHelper, "VolumeHelper", 0)
{
	return VolumeHelper::getInstance (true) != nullptr;
}

//------------------------------------------------------------------------
VolumeHelper::VolumeHelper ()
{
	buildBarTable ();
}

VolumeHelper* VolumeHelper::getInstance (bool create)
{
	if (!volumeHelperShared && create && !singletonsReleased ())
	{
		volumeHelperShared = new VolumeHelper;
		registerSingleton (&volumeHelperShared);
	}
	return static_cast<VolumeHelper*> (volumeHelperShared);
}

tresult VolumeHelper::queryInterface (const TUID iid, void** obj)
{
	if (IVolumeHelper::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IVolumeHelper*> (this);
		return kResultOk;
	}
	return FObject::queryInterface (iid, obj);
}

namespace {

/** The first number in an 8-bit text, tried from each position in turn, in
 * the C locale (strtod's rules: blanks, a sign, digits). */
bool faderScanNumber (const char8* text, double& out)
{
	static const locale_t cLocale = newlocale (LC_ALL_MASK, "C", locale_t (0));
	for (const char8* p = text; *p; ++p)
	{
		char8* end = nullptr;
		const double value = strtod_l (p, &end, cLocale);
		if (end != p)
		{
			out = value;
			return true;
		}
	}
	return false;
}

/** The fader text into an 8-bit buffer (C locale, no allocation); its length. */
int32 faderText8 (char8* out, int32 capacity, double gain, int32 precision)
{
	if (gain < 1e-6)
	{
		std::memcpy (out, "-oo", 4);
		return 3;
	}
	const double dB = gain > 0 ? 20.0 * std::log10 (gain) : -1000.0;
	const int32 digits = precision == 1 || gain < 0.01 ? 1 : 2;
	const std::to_chars_result written = std::to_chars (out, out + capacity - 1, dB, std::chars_format::fixed, digits);
	const int32 length = written.ec == std::errc () ? int32 (written.ptr - out) : 0;
	out[length] = 0;
	return length;
}

} // namespace

void VolumeHelper::faderText (char16* out, int32 precision, int32 mode, double position) const
{
	if (!out)
		return;
	char8 text[kFaderTextSize];
	const int32 length = faderText8 (text, kFaderTextSize, faderToGain (mode, position), precision);
	for (int32 i = 0; i <= length; ++i)
		out[i] = char16 (uint8 (text[i]));
}

void VolumeHelper::faderText (String& text, int32 precision, int32 mode, double position) const
{
	char8 buffer[kFaderTextSize];
	faderText8 (buffer, kFaderTextSize, faderToGain (mode, position), precision);
	text.assign (buffer);
}

double VolumeHelper::positionOfDb (int32 mode, double dB) const
{
	return dB < -120.0 ? 0.0 : gainToFader (mode, true, std::pow (10.0, dB / 20.0));
}

bool VolumeHelper::readFaderText (const char16* text, int32 mode, double& position) const
{
	double dB = 0;
	if (!ValueEntry::readDbFigure (text, dB))
		return false;
	position = positionOfDb (mode, dB);
	return true;
}

double VolumeHelper::faderFromText (const char16* text, int32 mode) const
{
	if (!text)
		return 0.0;
	// The interface's reading: "-" the bottom, else the first number in
	// the text (tried from each place in turn, a decimal comma read as a
	// point); a text without one, or "nan", names no gain: the bottom.
	const char16* first = text;
	while (*first && isSpaceChar (*first))
		++first;
	const char16* end = first;
	while (*end)
		++end;
	while (end > first && isSpaceChar (end[-1]))
		--end;
	if (end - first == 1 && *first == '-')
		return 0.0;
	double dB = 0;
	char8 narrow[64];
	const int64 length = end - first;
	if (length >= int64 (sizeof (narrow)))
	{
		// A long text: the general reading.
		if (!String (text).scanFloat (dB, 0, true))
			return 0.0;
	}
	else
	{
		bool comma = false;
		for (int64 i = 0; i < length; ++i)
		{
			const char16 c = first[i];
			if (c == ',' && !comma)
			{
				narrow[i] = '.';
				comma = true;
			}
			else
				narrow[i] = c < 0x80 ? char8 (c) : char8 (0x7F);
		}
		narrow[length] = 0;
		if (!faderScanNumber (narrow, dB))
			return 0.0;
	}
	return std::isnan (dB) ? 0.0 : positionOfDb (mode, dB);
}

//------------------------------------------------------------------------
double VolumeHelper::barLevel (double amplitude) const
{
	double a = amplitude > maxAmplitude ? maxAmplitude : amplitude;
	if (a < minAmplitude)
		a = minAmplitude;
	// A negative bottom or a NaN reads as the first entry.
	if (!(a > 0))
		return barTable[0];
	const uint32 index = uint32 (int32 (a * indexScale));
	return barTable[index < uint32 (kBarTableSize) ? index : kBarTableSize - 1];
}

void VolumeHelper::setMaxAmplitude (double value)
{
	if (!(value > 0) || !std::isfinite (value))
		return;
	maxAmplitude = value;
	indexScale = 999.0 / value;
	buildBarTable ();
}

void VolumeHelper::buildBarTable ()
{
	// The entry of -30 dB (straight below it, linear in decibels above);
	// kept inside the table so that both parts exist.
	// Bounded before it becomes an integer: a tiny maximum puts it far
	// beyond any int32.
	const double entry = 0.03162277117371559 / maxAmplitude * 1000.0 + 0.5;
	const int32 n = entry < 1 ? 1 : (entry > kBarTableSize - 2 ? kBarTableSize - 2 : int32 (entry));
	for (int32 i = 0; i < n; ++i)
		barTable[i] = float (i) * 0.16666667f / float (n);
	const double scale = -0.8333333134651184 / std::log10 (double (n) / 999.0);
	for (int32 i = n; i < kBarTableSize; ++i)
		barTable[i] = std::log10 (double (i) / 999.0) * scale + 1.0;
}
