#include "engine/signal/volumehelper.h"
#include "values/valueentry.h"

#include "core/classfactory.h"
#include "core/fstring.h"
#include "core/onetimeprocedure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

std::string helperText (const VolumeHelper& helper, int32 precision, int32 mode, double position)
{
	char16 buffer[IVolumeHelper::kFaderTextSize];
	helper.faderText (buffer, precision, mode, position);
	return String (buffer).text8 ();
}

double units (double position) { return position * VolumeHelper::kTopPosition; }

} // namespace

TEST (VolumeHelper, FaderPositionsMapToTheLawsGainsAndBack)
{
	const VolumeHelper helper;
	const struct
	{
		int32 mode;
		double faderUnits;
		double gain;
		double tolerance;
	} points[] = {
	    {0, 25856, 1.0, 0.0},      {0, 32767, 2.0, 0.0},    {0, 18688, 0.5, 1e-6},
	    {0, 0, 0.0, 0.0},          {7, 25856, 1.0, 0.0},    {1, 32767, 4.0, 1e-9},
	    {1, 10813, 0.1, 1e-9},     {1, 328, 3.1526658e-5, 1e-11}, {1, 0, 0.0, 0.0},
	};
	for (const auto& p : points)
	{
		EXPECT_NEAR (helper.faderToGain (p.mode, p.faderUnits / 32767.0), p.gain, p.tolerance) << p.mode << " " << p.faderUnits;
		// Mode 1's two lowest pieces do not meet exactly: 328 units read
		// back as 327.
		if (p.gain > 0 && p.faderUnits != 328)
		{
			EXPECT_NEAR (units (helper.gainToFader (p.mode, true, p.gain)), p.faderUnits, 0.01) << p.mode << " " << p.gain;
		}
	}
	// Unity lands on its fader units exactly in mode 1 (the formula alone
	// gives 24516.6), within a millionth of a unit in mode 0.
	EXPECT_EQ (units (helper.gainToFader (1, true, 1.0)), 24517.0);
	EXPECT_NEAR (units (helper.gainToFader (0, true, 1.0)), 25856.0, 1e-6);
	EXPECT_EQ (helper.unityFaderValue (1), 24517.0);
	EXPECT_EQ (helper.unityFaderValue (3), 25856.0);
	// Clamped at the top; without clamp above it.
	EXPECT_EQ (helper.gainToFader (0, true, 3.0), 1.0);
	EXPECT_GT (helper.gainToFader (0, false, 3.0), 1.0);
	EXPECT_EQ (helper.gainToFader (1, true, 5.0), 1.0);
	EXPECT_GT (helper.gainToFader (1, false, 5.0), 1.0);
	// Every gain of both modes comes back from its position (mode 1's
	// pieces meet to within a few thousandths: unity reads 1.000066).
	for (int32 mode : {0, 1})
		for (double gain : {1e-5, 0.001, 0.05, 0.3, 0.5, 0.7, 1.0, 1.5, 1.99})
			EXPECT_NEAR (helper.faderToGain (mode, helper.gainToFader (mode, true, gain)), gain, gain * (mode == 1 ? 5e-3 : 1e-6))
			    << mode << " " << gain;
}

TEST (VolumeHelper, FaderTextsAndTheirReadingRoundTripInBothModes)
{
	const VolumeHelper helper;
	const double unity0 = 25856.0 / 32767.0;
	const double minus50 = helper.gainToFader (0, true, std::pow (10.0, -50.0 / 20.0));
	const struct
	{
		int32 precision;
		int32 mode;
		double position;
		const char* text;
	} texts[] = {
	    {0, 0, 0.0, "-oo"},    {0, 1, 0.0, "-oo"},     {0, 0, unity0, "0.00"},    {1, 0, unity0, "0.0"},
	    {0, 0, minus50, "-50.0"}, {2, 0, minus50, "-50.0"}, {0, 0, 1.0, "6.02"},  {0, 1, 1.0, "12.04"},
	    {0, 1, 10813.0 / 32767.0, "-20.00"},
	};
	for (const auto& t : texts)
		EXPECT_EQ (helperText (helper, t.precision, t.mode, t.position), t.text) << t.mode << " " << t.position;

	// Texts read back to the positions they show, in both modes.
	for (int32 mode : {0, 1})
		for (double dB : {-60.0, -20.0, -6.0, 0.0, 3.5, 6.0})
		{
			String text;
			text.format (dB < -40 ? "%.1f" : "%.2f", dB);
			const double position = helper.faderFromText (text.text16 (), mode);
			EXPECT_NEAR (20.0 * std::log10 (helper.faderToGain (mode, position)), dB, 1e-3) << mode << " " << dB;
			EXPECT_EQ (helperText (helper, 0, mode, position), std::string (text.text8 ()));
		}

	const struct
	{
		const char16* text;
		double position;
	} readings[] = {
	    {u"-", 0.0},          {u"-130", 0.0},         {u"gain", 0.0}, {u"", 0.0},
	    {u"0", unity0},       {u"  -6,5 dB", helper.faderFromText (u"-6.5", 0)},
	    {u"level 0.0", unity0}, {u"40", 1.0}, {u"nan", 0.0}, {u"x-6", helper.faderFromText (u"-6", 0)},
	};
	for (const auto& r : readings)
		EXPECT_NEAR (helper.faderFromText (r.text, 0), r.position, 1e-9) << String (r.text).text8 ();
	EXPECT_EQ (helper.faderFromText (nullptr, 0), 0.0);
	// The reading that keeps the caller's value for a text without a number.
	double kept = 0.5;
	EXPECT_FALSE (helper.readFaderText (u"gain", 0, kept));
	EXPECT_EQ (kept, 0.5);
}

// A level typed into a dB box is the figure alone: the unit, a sign, a
// decimal comma and the fader's own "-oo" are levels; a figure inside other
// words is none (the first number of "x-6" moved the fader to -6 dB).
TEST (VolumeHelper, ATypedLevelIsTheFigureAloneWithItsUnit)
{
	VolumeHelper helper;
	const double unity0 = 25856.0 / 32767.0;
	const double minus6 = helper.faderFromText (u"-6", 0);
	const struct
	{
		const char16* text;
		double position; ///< -1: refused
	} cases[] = {
	    {u"-6", minus6},        {u"  -6 dB ", minus6}, {u"-6dB", minus6},    {u"-6,0 db", minus6},
	    {u"-6.", minus6},       {u"+0", unity0},       {u"0 DB", unity0},    {u".0", unity0},
	    {u"-", 0.0},            {u"-oo", 0.0},         {u"-Inf dB", 0.0},    {u"-\u221E", 0.0},
	    {u"-130", 0.0},         {u"40", 1.0},
	    {u"x-6", -1},           {u"-6x", -1},          {u"level -6", -1},    {u"-6 dB!", -1},
	    {u"--6", -1},           {u"- 6", -1},          {u"6 6", -1},         {u"6.5.1", -1},
	    {u"nan", -1},           {u"-nan", -1},         {u"inf", -1},         {u"+oo", -1},
	    {u"1e3", -1},           {u"0x10", -1},         {u"dB", -1},          {u"- dB", -1},
	    {u",", -1},             {u"", -1},             {u"   ", -1},        {u"-infinity", -1},
	};
	for (const auto& c : cases)
	{
		double position = 0.5;
		const bool read = helper.readFaderText (c.text, 0, position);
		EXPECT_EQ (read, c.position >= 0) << String (c.text).text8 ();
		EXPECT_NEAR (position, c.position >= 0 ? c.position : 0.5, 1e-9) << String (c.text).text8 ();
	}
	double dB = 0;
	EXPECT_FALSE (ValueEntry::readDbFigure (nullptr, dB));
	const std::u16string tooLong (70, u'0');
	EXPECT_FALSE (ValueEntry::readDbFigure (tooLong.c_str (), dB));
	EXPECT_TRUE (ValueEntry::readDbFigure (u"-oo", dB));
	EXPECT_EQ (dB, -HUGE_VAL);
}

TEST (VolumeHelper, BarTableIsStraightBelowMinus30AndLinearInDecibelsAbove)
{
	VolumeHelper helper;
	EXPECT_EQ (helper.barLevel (0.0), 0.0);
	EXPECT_EQ (helper.barLevel (-1.0), 0.0);
	EXPECT_EQ (helper.barLevel (std::nan ("")), 0.0);
	EXPECT_EQ (helper.barLevel (2.0), helper.barLevel (1.4142135381698608));
	// The index is truncated: the top amplitude reads entry 998.
	EXPECT_NEAR (helper.barLevel (1.4142135381698608), 1.0, 1e-3);
	EXPECT_NEAR (helper.barLevel (1.0), 0.924186385292106, 1e-12);
	// Below -30 dB the levels rise by the same step per entry.
	const double step = helper.barLevel (2.0 / 706.3996864948766) - helper.barLevel (1.0 / 706.3996864948766);
	EXPECT_NEAR (helper.barLevel (10.0 / 706.3996864948766) - helper.barLevel (9.0 / 706.3996864948766), step, 1e-7);
	EXPECT_LT (helper.barLevel (0.03), 1.0 / 6.0);
	// A new maximum rebuilds the table; a negative bottom or absurd maxima
	// never read outside it.
	helper.setMaxAmplitude (1.0);
	EXPECT_NEAR (helper.barLevel (1.0), 1.0, 1e-3);
	EXPECT_GT (helper.barLevel (1.0), helper.barLevel (0.9));
	helper.setMinAmplitude (-5.0);
	EXPECT_EQ (helper.barLevel (-3.0), 0.0);
	for (double maximum : {1e-9, 1e9, 0.0, -1.0})
	{
		helper.setMaxAmplitude (maximum);
		EXPECT_GE (helper.barLevel (0.5), 0.0);
		EXPECT_LE (helper.barLevel (0.5), 1.0);
	}
}

TEST (VolumeHelper, SharedInstanceAnswersItsInterfaceThroughTheRegistry)
{
	VolumeHelper* shared = VolumeHelper::getInstance (true);
	ASSERT_NE (shared, nullptr);
	EXPECT_EQ (VolumeHelper::getInstance (false), shared);
	FUnknown* face = ClassFactory::instance ()->createInstance (IVolumeHelper::iid.toTUID ());
	ASSERT_NE (face, nullptr);
	EXPECT_EQ (static_cast<IVolumeHelper*> (face), static_cast<IVolumeHelper*> (shared));
	EXPECT_EQ (static_cast<IVolumeHelper*> (face)->faderToGain (0, 1.0), 2.0);
	face->release ();
	IVolumeHelper* queried = nullptr;
	ASSERT_EQ (shared->queryInterface (IVolumeHelper::iid.toTUID (), reinterpret_cast<void**> (&queried)), kResultOk);
	EXPECT_EQ (queried, static_cast<IVolumeHelper*> (shared));
	queried->release ();
	// Made at start-up, before any audio thread runs.
	EXPECT_TRUE (OneTimeProcedure::isRegistered (true, "VolumeHelper", 0));
	// The interface ID's bytes.
	const uint8 bytes[16] = {0x23, 0x7C, 0xD8, 0xA3, 0xD4, 0x22, 0x43, 0xE4, 0x84, 0x18, 0x7A, 0x03, 0x46, 0x60, 0xFF, 0x4E};
	for (int32 i = 0; i < 16; ++i)
		EXPECT_EQ (uint8 (IVolumeHelper::iid.toTUID ()[i]), bytes[i]) << i;
}
