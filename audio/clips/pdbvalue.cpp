/*
 * Keeps a level in dB as a bounded float and converts it to and from linear gain, text and a 0 to
 * 1 position. Stepping and typing end in setFloatAndNotify, while setNormalized and setGain use
 * the silent setFloat. The integer class only looks up its text in one shared table, which
 * buildTexts fills through gainToDb before textOf reads it.
 */
#include "audio/clips/pdbvalue.h"

#include "core/onetimeprocedure.h"
#include "components/hostbehaviour.h"
#include "values/valueentry.h"

#include <array>
#include <cmath>
#include <cstdio>

DEFINE_UVALUE_CLASS (PDbValue, &UFloatValue::metaClass, 1);
DEFINE_UVALUE_CLASS (PDbDisplayValue, &UIntValue::metaClass, 1);

namespace {

// A function-local static, so the table exists whenever start-up code first asks for it.
std::array<String, 129>& dbDisplayTexts ()
{
	static std::array<String, 129> texts;
	return texts;
}

bool dbDisplayTextsBuilt = false;

} // namespace

//------------------------------------------------------------------------
PDbValue::PDbValue (float minDb, float maxDb) : UFloatValue (minDb, maxDb)
{
	setPrecision (2);
}

// A gain of 0.5 gives about -6.02. Zero and negative gains have no usable logarithm and get -1000
// instead.
double PDbValue::gainToDb (double gain)
{
	return gain > 0. ? 20. * std::log10 (gain) : -1000.;
}

double PDbValue::dbToGain (double db)
{
	return std::pow (10., db * 0.05);
}

float PDbValue::getNormalized ()
{
	// An empty range would divide by zero, so it reads as 0.
	return max > min ? (value - min) / (max - min) : 0.f;
}

void PDbValue::setNormalized (float position)
{
	setFloat (min + position * (max - min));
}

void PDbValue::step (int32 direction)
{
	IHostBehaviour* controller = hostBehaviour ();
	const float amount = controller && controller->getModifiers () != 0 ? 0.05f : 1.f;
	setFloatAndNotify (value + float (direction) * amount);
}

void PDbValue::stepDown ()
{
	step (-1);
}

void PDbValue::stepUp ()
{
	step (1);
}

void PDbValue::toString (String& text)
{
	if (value == min && value < -100.f)
	{
		text.assign ("-oo");
		return;
	}
	formatNumber (value, 2, text);
}

void PDbValue::fromString (const char16* text)
{
	if (formatter && formatter->parse (static_cast<IValue2*> (this), text) == kResultOk)
		return;
	// Asked before parsing: the shown text is rounded to two decimals, so reading it back could
	// shift the level.
	if (ValueEntry::isShownText (*this, text))
		return;
	// The plain float reading took the first number anywhere and 0 for a
	// text without one: a word typed into an event's volume set 0 dB.
	double db = 0.;
	if (!ValueEntry::readDbFigure (text, db))
	{
		ValueEntry::tellRefused (*this, text, u"level in dB", u"the level", u" dB", u"Type a figure such as -6.");
		return;
	}
	// Compared as doubles, so a huge figure is clamped before it is narrowed to float.
	setFloatAndNotify (db < double (min) ? min : db > double (max) ? max : float (db));
}

bool PDbValue::getDefaultValue (float* out)
{
	if (out)
		*out = max >= 0.f && min <= 0.f ? 0.f : max;
	return true;
}

void PDbValue::setGain (double gain)
{
	setFloat (float (gainToDb (gain)));
}

void PDbValue::setGainAndNotify (double gain)
{
	setFloatAndNotify (float (gainToDb (gain)));
}

double PDbValue::getGain ()
{
	return dbToGain (value);
}

//------------------------------------------------------------------------
PDbDisplayValue::PDbDisplayValue () : UIntValue (0, 128) {}

void PDbDisplayValue::buildTexts ()
{
	auto& texts = dbDisplayTexts ();
	for (int32 i = 0; i <= 128; i++)
	{
		char8 buffer[32];
		if (i == 0)
			std::snprintf (buffer, sizeof (buffer), "-oo");
		else if (i == 128)
			std::snprintf (buffer, sizeof (buffer), "0");
		else
		{
			// Step 30 is gain 0.234375, about -12.60 dB: floor (-25.2 + 0.5) is -25, and half of
			// that gives -12.5, the nearest half dB. Step 1, about -42.14 dB, is cut to -42.
			const double d = PDbValue::gainToDb (i * 0.0078125);
			if (d <= -20.)
				std::snprintf (buffer, sizeof (buffer), "%d", int32 (d)); // toward zero
			else if (d < -10.)
				std::snprintf (buffer, sizeof (buffer), "%.1f", std::floor (2. * d + 0.5) * 0.5);
			else
				std::snprintf (buffer, sizeof (buffer), "%.1f", d);
		}
		texts[size_t (i)].assign (buffer);
	}
	dbDisplayTextsBuilt = true;
}

const String& PDbDisplayValue::textOf (int32 step)
{
	if (!dbDisplayTextsBuilt)
		buildTexts ();
	// Steps outside 0 .. 128 take the text of the nearer end.
	return dbDisplayTexts ()[size_t (step < 0 ? 0 : step > 128 ? 128 : step)];
}

void PDbDisplayValue::toString (String& text)
{
	text.assign (textOf (getValue ()));
}

ONE_TIME_STARTUP (dbDisplayValueStartUp, "PDbDisplayValue", 50)
{
	PDbDisplayValue::buildTexts ();
	return true;
}
