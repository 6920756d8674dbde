/*
 * Checks the meter scales in layers: closed forms against fixed values, the 500-entry tables
 * against the closed forms, the 3000-entry fast tables against the same levels, and last the free
 * functions that pick an instance by type. Tolerances widen along that chain, from 1e-12 for a
 * closed form to two table steps for a fast lookup. The PeakMeterTranslator and
 * PeakMeterTranslatorFast tests build local translators, so their setters leave the shared
 * instances alone. The MeterScaleFunctions tests use the shared instances and expect the fast one
 * to be on type 1001 still.
 */
#include "editors/meters/ppmtranslator.h"

#include "core/classfactory.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "editors/meters/metertestsupport.h"
#include "engine/signal/volumehelper.h"
#include "core/onetimeprocedure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// One expected point of a scale: dB goes in as dBFS before any alignment headroom is added, and
// level is the fraction of the meter length that must come out.
struct PpmLevelCase
{
	int32 type;
	int32 alignment;
	double dB;
	double level;
};


} // namespace

TEST (PeakMeterTranslator, ClosedFormsAtTheScaleEndsAndJoins)
{
	PeakMeterTranslator translator;
	// Rows with an alignment show the headroom being added before the scale is read: type 2 at
	// alignment 2 turns -24 dB into -24 + 6 = -18 dB, so it must give the same level as the plain
	// -18 dB row. The K rows work by offset: -44 dBFS on type 6 is reading -30, because its
	// reading 0 lies at -14 dBFS.
	const PpmLevelCase cases[] = {
	    // Digital: segment joins and both ends.
	    {0, 0, 0.0, 1.0},
	    {0, 0, 3.0, 1.0},
	    {0, 0, -20.0, 0.51},
	    {0, 0, -60.0, 0.03},
	    {0, 0, -90.0, 0.01},
	    {0, 0, -100.0, 0.0},
	    {0, 0, -140.0, 0.0},
	    // Channel scale: 0 dBFS below the top, +3 at it.
	    {8, 0, 0.0, 0.9360869565217391},
	    {8, 0, 3.0, 1.0},
	    {8, 0, 6.0, 1.0},
	    // EBU "Test" (reading 0) is -18 dBFS.
	    {2, 0, -18.0, 0.499771875295077},
	    // British mark 4 and mark 1.
	    {3, 0, -18.0, 0.5},
	    {3, 0, -30.0, 0.1},
	    // K scales: reading 0 and -30.
	    {5, 0, -20.0, 0.68},
	    {6, 0, -44.0, 0.3},
	    {7, 0, -42.0, 0.32},
	    // DIN fills at reading 5 (-4 dBFS); 0 dBFS and above fill types 1 to 7.
	    {1, 0, -4.0, 1.0},
	    {1, 2, 0.0, 1.0},
	    {4, 1, 0.5, 1.0},
	    {7, 0, 0.0, 1.0},
	    // Alignment 2 reads the EBU scale 6 dB higher.
	    {2, 2, -24.0, 0.499771875295077},
	    // An unknown type reads as digital.
	    {42, 0, -20.0, 0.51},
	};
	for (const PpmLevelCase& c : cases)
		EXPECT_NEAR (translator.calcLevelFromDbFor (c.type, c.alignment, c.dB), c.level, 1e-12)
		    << "type " << c.type << " alignment " << c.alignment << " at " << c.dB << " dB";
	// Zero and negative amplitudes have no finite logarithm, so they must come out as exactly 0
	// rather than as minus infinity or NaN carried through the formula.
	EXPECT_EQ (translator.calcLevelFromAmplitudeFor (0, 0, 0.0), 0.0);
	EXPECT_EQ (translator.calcLevelFromAmplitudeFor (0, 0, -1.0), 0.0);
}

TEST (PeakMeterTranslator, ReadingsInvertTheLevels)
{
	// The walk goes level to reading to dBFS and back to level, so an error in one segment of
	// either direction shows as a level that does not return. It starts above 0 because level 0
	// reads as the silence value, and its last point is 0.002 + 57 * 0.0173 = 0.9881, short of the
	// clamped top. Types 9 and 10 depend on the volume helper and have their own test.
	PeakMeterTranslator translator;
	// Each closed form is the inverse of the level-to-reading formula of its
	// segment: walk every type across every segment.
	for (int32 type = 0; type <= 8; type++)
		for (double p = 0.002; p < 1.0; p += 0.0173)
		{
			const double reading = translator.readingFromLevelFor (type, p);
			const double dB = translator.dbFromReading (type, 0, reading);
			EXPECT_NEAR (translator.calcLevelFromDbFor (type, 0, dB), p, 1e-9) << "type " << type << " at " << p;
		}
	// The segments join: EBU reads -12 at 0.08 and -75 at 0.01, British 1 at
	// 0.1 and -15 at 0.008, from both sides.
	const struct
	{
		int32 type;
		double level;
		double reading;
	} joins[] = {{2, 0.08, -12}, {2, 0.01, -75}, {3, 0.1, 1}, {3, 0.008, -15}, {0, 0.51, -20}, {1, 0.56, -10}};
	for (const auto& join : joins)
	{
		// The first check reads at the join itself and the second just under it, which falls in
		// the lower segment. The second tolerance is wider because the tiny step in level is
		// multiplied by the slope of that segment.
		EXPECT_NEAR (translator.readingFromLevelFor (join.type, join.level), join.reading, 1e-9);
		EXPECT_NEAR (translator.readingFromLevelFor (join.type, join.level - 1e-12), join.reading, 1e-6);
	}
	EXPECT_EQ (translator.readingFromLevelFor (0, 0.0), PeakMeterTranslator::kSilence);
	EXPECT_EQ (translator.readingFromLevelFor (5, 1.0), 20.0);
	// This is the float nearest to 14.3 widened to double; an exact comparison with the double
	// 14.3 would fail.
	EXPECT_EQ (translator.readingFromLevelFor (2, 1.0), 14.300000190734863);
	// The readings of dBFS and back, with the alignment's headroom.
	EXPECT_DOUBLE_EQ (translator.readingFromDbFor (3, 2, -18.0), 5.5);
	// Alignment is taken off again on the way back: reading 5.5 is 1.5 marks of 4 dB above mark 4,
	// so -18 + 6 = -12 dB, less 6 dB of headroom gives -18 dBFS.
	EXPECT_DOUBLE_EQ (translator.dbFromReading (3, 2, 5.5), -18.0);
	EXPECT_DOUBLE_EQ (translator.readingFromDbFor (1, 1, -20.0), -9.0);
	// Alignment applies to types 1 to 4 only, so passing 2 for type 6 must leave reading 0 at -14
	// dBFS instead of moving it to -20.
	EXPECT_DOUBLE_EQ (translator.dbFromReading (6, 2, 0.0), -14.0);
}

TEST (PeakMeterTranslator, FaderScalesReadLikeTheFaders)
{
	PeakMeterTranslator translator;
	const VolumeHelper* helper = VolumeHelper::getInstance (true);
	// The helper is dereferenced below, so the test has to stop here without one.
	ASSERT_NE (helper, nullptr);
	EXPECT_EQ (translator.readingFromLevelFor (9, 1.0), 6.0);
	EXPECT_EQ (translator.readingFromLevelFor (10, 1.0), 12.0);
	for (double p : {0.1, 0.4, 0.7, 0.9})
	{
		EXPECT_NEAR (translator.readingFromLevelFor (9, p), 20.0 * std::log10 (helper->faderToGain (0, p)), 1e-12);
		const double dB = translator.readingFromLevelFor (10, p);
		EXPECT_NEAR (translator.calcLevelFromDbFor (10, 0, dB), p, 1e-9);
	}
	EXPECT_EQ (translator.calcLevelFromDbFor (9, 0, 6.0), 1.0);
	// Just below the 12 dB top the level must still be under 1, which shows that the clamp does
	// not start early.
	EXPECT_EQ (translator.calcLevelFromDbFor (10, 0, 11.9) < 1.0, true);
}

TEST (PeakMeterTranslator, TableSearchFollowsTheClosedForm)
{
	PeakMeterTranslator translator;
	ASSERT_EQ (translator.getTableSize (), 500);
	// 500 entries span 499 intervals, so entry i stands for level i / 499; dividing by 500 would
	// shift each expected level.
	const double step = 1.0 / 499.0;
	for (int32 type = 0; type < PeakMeterTranslator::kNumTypes; type++)
		for (int32 i = 1; i < 499; i += 7)
		{
			const double amplitude = translator.tableEntry (type, i);
			if (amplitude <= translator.tableEntry (type, i - 1))
				continue; // a flat stretch (silence) has no single level
			// At an entry the search gives the entry's level...
			EXPECT_NEAR (translator.levelFromAmplitudeFor (type, 0, amplitude), i * step, 1e-9)
			    << "type " << type << " entry " << i;
			// ... and the closed form agrees within the float rounding of
			// the stored amplitude.
			EXPECT_NEAR (translator.calcLevelFromAmplitudeFor (type, 0, amplitude), i * step, 1e-5)
			    << "type " << type << " entry " << i;
		}
	// Between entries: the straight line.
	const double a0 = translator.tableEntry (0, 300);
	const double a1 = translator.tableEntry (0, 301);
	// Halfway in amplitude between entries 300 and 301 must give 300.5 / 499, about 0.6022, since
	// the interpolation is linear in amplitude and not in dB.
	EXPECT_NEAR (translator.levelFromAmplitudeFor (0, 0, (a0 + a1) / 2), 300.5 * step, 1e-12);
	EXPECT_EQ (translator.levelFromAmplitudeFor (0, 0, 0.0), 0.0);
	EXPECT_EQ (translator.levelFromAmplitudeFor (0, 0, 1.5), 1.0);
	// The table lookup answers 0 for an unknown type, while the closed form reads one as digital;
	// callers cannot swap the two for such types.
	EXPECT_EQ (translator.levelFromAmplitudeFor (11, 0, 0.5), 0.0);
	// Alignment 2 multiplies the amplitude before the search.
	const double amplitude = std::pow (10.0, -24.0 / 20.0);
	// 10^0.3 is 6 dB as an amplitude factor, about 1.995: 0.0631 becomes 0.1259, which is -18
	// dBFS. The translator keeps the factor as a float, so the two results agree closely but not
	// exactly.
	EXPECT_NEAR (translator.levelFromAmplitudeFor (2, 2, amplitude),
	             translator.levelFromAmplitudeFor (2, 0, amplitude * std::pow (10.0, 0.3)), 1e-6);
	EXPECT_NEAR (translator.levelFromAmplitudeFor (2, 2, amplitude), 0.499771875295077, 1e-4);
}

TEST (PeakMeterTranslator, SettersRefuseAndNotify)
{
	// Declared before the translator and the counter so that it is destroyed after them. A handler
	// is made only when none is current, which lets the test run alone or beside code that already
	// has one.
	IPtr<UpdateHandler> handler;
	if (!UpdateHandler::current ())
		handler = IPtr<UpdateHandler>::adopt (new UpdateHandler);
	PeakMeterTranslator translator;
	metertest::ChangeCounter counter;
	translator.addDependent (&counter);
	EXPECT_EQ (translator.setMeterType (11), 1);
	EXPECT_EQ (translator.setMeterType (-1), 1);
	EXPECT_EQ (translator.setAlignment (3), 1);
	EXPECT_EQ (translator.setAlignment (-2), 1);
	// With the size at 500, both 499 and 500 are refused, while 1000 is accepted further down. The
	// counter must still be 0 afterwards, as a refused call may not notify.
	EXPECT_EQ (translator.setTableSize (499), 1);
	EXPECT_EQ (translator.setTableSize (500), 1);
	EXPECT_EQ (counter.heard, 0);
	EXPECT_EQ (translator.getMeterType (), 0);

	EXPECT_EQ (translator.setMeterType (2), 0);
	EXPECT_EQ (translator.setAlignment (2), 0);
	EXPECT_EQ (translator.getInputScale (), float (std::pow (10.0, 0.3)));
	EXPECT_EQ (translator.setMeterType (4), 0);
	// Choosing a type drops the alignment back to 0 and the input scale to 1, so callers must set
	// the type first and the alignment second.
	EXPECT_EQ (translator.getAlignment (), 0);
	EXPECT_EQ (translator.getInputScale (), 1.0f);
	// Three accepted calls give three notifications; the alignment reset inside the type change
	// sends none of its own.
	EXPECT_EQ (counter.heard, 3);

	// A table-size change keeps the alignment's input scale.
	EXPECT_EQ (translator.setMeterType (2), 0);
	EXPECT_EQ (translator.setAlignment (1), 0);
	const float aligned = translator.getInputScale ();
	EXPECT_NE (aligned, 1.0f);
	counter.heard = 0;
	EXPECT_EQ (translator.setTableSize (1000), 0);
	EXPECT_EQ (translator.getTableSize (), 1000);
	EXPECT_EQ (translator.getInputScale (), aligned);
	EXPECT_EQ (translator.getAlignment (), 1);
	EXPECT_EQ (counter.heard, 1);
	// Going back to type 0 also clears the alignment, so the rebuilt 1000-entry table is compared
	// with the plain digital formula.
	EXPECT_EQ (translator.setMeterType (0), 0);
	EXPECT_NEAR (translator.levelFromDb (-18.0), translator.calcLevelFromDb (-18.0), 1e-5);
	translator.removeDependent (&counter);
}

TEST (PeakMeterTranslator, MarksAndZones)
{
	PeakMeterTranslator translator;
	const struct
	{
		int32 type;
		int32 count;
	} counts[] = {{0, 28}, {1, 23}, {2, 14}, {3, 7}, {4, 17}, {5, 16}, {6, 16}, {7, 15}, {8, 34}, {9, 9}, {10, 11}, {77, 28}};
	for (const auto& c : counts)
		EXPECT_EQ (translator.getScaleMarkCount (c.type), c.count) << c.type;

	// Starting values that no correct answer leaves in place, so the zeros checked below prove
	// that the call wrote both outputs.
	double level = -1;
	uint8 emphasis = 9;
	EXPECT_EQ (translator.getScaleMark (level, emphasis, 0, 28), nullptr);
	EXPECT_EQ (level, 0.0);
	EXPECT_EQ (emphasis, 0);
	EXPECT_STREQ (translator.getScaleMark (level, emphasis, 0, 27), "0");
	EXPECT_EQ (level, 1.0);
	EXPECT_STREQ (translator.getScaleMark (level, emphasis, 2, 6), "Test");
	EXPECT_NEAR (level, 0.499771875295077, 1e-12);
	EXPECT_STREQ (translator.getScaleMark (level, emphasis, 8, 30), "0");
	EXPECT_EQ (emphasis, 1);
	// A mark may carry a blank label. It is still a valid mark, so callers must test for null, not
	// for missing text, to find the end.
	EXPECT_STREQ (translator.getScaleMark (level, emphasis, 1, 8), " ");
	EXPECT_EQ (emphasis, 1);
	EXPECT_STREQ (translator.getScaleMark (level, emphasis, 9, 0), "oo");

	EXPECT_EQ (translator.getZoneCount (5), 2);
	EXPECT_EQ (translator.getZoneCount (2), 1);
	double from = 0, to = 0;
	int32 kind = -1;
	EXPECT_EQ (translator.getZone (from, to, kind, 5, 1), 0);
	// The upper zone of this scale starts at its reading 0, which is level 0.68.
	EXPECT_NEAR (from, 0.68, 1e-12);
	EXPECT_EQ (kind, 1);
	EXPECT_EQ (translator.getZone (from, to, kind, 1, 0), 0);
	EXPECT_EQ (kind, 1024);
	EXPECT_EQ (to, 1.0);
	from = to = 0;
	EXPECT_EQ (translator.getZone (from, to, kind, 2, 1), 1);
	EXPECT_EQ (from, 0.0);
}

TEST (PeakMeterTranslator, Ballistics)
{
	PeakMeterTranslator translator;
	// Types without rise jump to the input.
	EXPECT_EQ (translator.getRiseRate (), -1.0f);
	EXPECT_EQ (translator.rise (0.1f, 0.8f, 0.2f), 0.8f);
	// The DIN scale rises by 0.8 / 0.025 of the difference per second and
	// never overshoots.
	translator.setMeterType (1);
	EXPECT_EQ (translator.getRiseRate (), 40.000004f);
	// A step of 0.01 s covers 0.01 * 32 = 0.32 of the way from 0 to 1. A step of 1 s would give
	// 32, so the next check expects the result held at the input, 1.
	const float v = translator.riseFor (1, 0.01f, 1.0f, 0.0f);
	EXPECT_NEAR (v, 0.01f * 0.8f / 0.025f, 1e-6);
	EXPECT_EQ (translator.riseFor (1, 1.0f, 1.0f, 0.0f), 1.0f);
	EXPECT_EQ (translator.riseFor (0, 0.01f, 1.0f, 0.0f), 1.0f);
	EXPECT_EQ (translator.rise (1.0f, 1.0f, 0.0f), 1.0f);
	// The fall-back constants: 20 dB in 1.7 s, 24 dB in 2.8 s, 26 dB in 3 s.
	EXPECT_NEAR (translator.getFallbackCoefficient (), 1.3544618f, 1e-6);
	EXPECT_NEAR (translator.getSlowFallbackCoefficient (), 0.57564628f, 1e-6);
	EXPECT_EQ (translator.fallback (0.0f, 0.7f), 0.7f);
	translator.setMeterType (2);
	EXPECT_NEAR (translator.getFallbackCoefficient (), 0.98682225f, 1e-6);
	EXPECT_EQ (translator.getRiseRate (), 20.000002f);
	translator.setMeterType (6);
	// No type is passed here, so the type set just before decides the coefficient. The fall is one
	// linear step, 1 - 0.0997787 = 0.9002213; an exponential decay would give about 0.905 and fail
	// the tolerance.
	EXPECT_NEAR (translator.fallbackByType (0.1f, 1.0f), 1.0f - 0.1f * 0.99778694f, 1e-6);
	EXPECT_NEAR (translator.slowFallbackByType (0.1f, 1.0f), 1.0f - 0.1f * 0.86346942f, 1e-6);
	EXPECT_EQ (translator.getPeakHoldTime (), 10.0f);
	EXPECT_EQ (translator.getPeakHoldTimeFor (3), 2.0f);
	EXPECT_EQ (translator.getPeakHoldTimeFor (7), 10.0f);
	EXPECT_EQ (translator.getPeakHoldTimeFor (11), 0.0f);
}

TEST (PeakMeterTranslatorFast, LookupsAndInverse)
{
	PeakMeterTranslatorFast fast;
	EXPECT_EQ (fast.getMeterType (), 1001);
	// The fast tables have 3000 entries and so 2999 intervals. Two steps, about 0.00067, is the
	// error allowed for a lookup.
	const double step = 1.0 / 2999.0;
	// 0 dBFS on the channel scale, within one table step of the closed form.
	EXPECT_NEAR (fast.levelFromAmplitudeFor (1001, 1.0), 0.9360869565217391, 2 * step);
	EXPECT_NEAR (fast.levelFromAmplitude (1.0), 0.9360869565217391, 2 * step);
	EXPECT_NEAR (fast.levelFromDbFor (1000, -20.0), 0.51, 2 * step);
	EXPECT_NEAR (fast.levelFromDbFor (1000, -60.0), 0.03, 2 * step);
	EXPECT_EQ (fast.levelFromAmplitudeFor (1000, 0.0), 0.0);
	// Above the top the last entry.
	EXPECT_EQ (fast.levelFromAmplitudeFor (1001, 4.0), 1.0);
	// The top of this scale is 12 dB, an amplitude of about 3.98, so 10 and 100 both lie beyond it
	// and must end on the same entry.
	EXPECT_EQ (fast.levelFromAmplitudeFor (1003, 100.0), fast.levelFromAmplitudeFor (1003, 10.0));
	EXPECT_GT (fast.levelFromAmplitudeFor (1003, 100.0), 0.999);
	EXPECT_EQ (fast.levelFromAmplitudeFor (1000, -3.0), 0.0);
	// NaN has to be caught before the table index is formed, because converting NaN to an integer
	// is undefined in C++.
	EXPECT_EQ (fast.levelFromAmplitudeFor (1000, NAN), 0.0);
	// An unknown type reads as 1000.
	EXPECT_EQ (fast.levelFromAmplitudeFor (7, 0.25), fast.levelFromAmplitudeFor (1000, 0.25));

	EXPECT_DOUBLE_EQ (fast.dbFromLevelFor (1001, 1.0), 3.0);
	EXPECT_DOUBLE_EQ (fast.dbFromLevelFor (1003, 1.0), 20.0 * 0.6);
	EXPECT_EQ (fast.dbFromLevelFor (1000, 0.0), -INFINITY);
	EXPECT_NEAR (fast.dbFromLevelFor (1000, 0.51), -20.0, 0.05);
	// Goes through the table in both directions, so the lookup errors of both count towards the
	// 0.05 dB.
	EXPECT_NEAR (fast.dbFromLevelFor (1001, fast.levelFromDbFor (1001, -6.0)), -6.0, 0.05);

	const float amplitudes[] = {0.0f, 0.001f, 0.5f, 1.0f, 2.0f};
	float levels[5] = {};
	fast.levelsFromAmplitudes (1002, amplitudes, levels, 5);
	// The block form stores floats, so the single lookup is narrowed to float first; after that
	// the two must match exactly.
	for (int32 i = 0; i < 5; i++)
		EXPECT_EQ (levels[i], float (fast.levelFromAmplitudeFor (1002, amplitudes[i])));

	EXPECT_EQ (fast.setMeterType (999), 1);
	EXPECT_EQ (fast.setMeterType (1004), 1);
	EXPECT_EQ (fast.setMeterType (1000), 0);
	// The same amplitude gave about 0.936 on type 1001. Full scale here shows that the setter also
	// switched the table used by calls without a type.
	EXPECT_NEAR (fast.levelFromAmplitude (1.0), 1.0, 1e-12);
}

// The warp functions are static and use no table, so only rounding may separate a value from its
// round trip.
TEST (PeakMeterTranslatorFast, WarpIsInvertible)
{
	for (double a : {0.0, 0.001, 0.005, 0.02, 0.037, 0.1, 0.3, 0.7, 1.0})
		EXPECT_NEAR (PeakMeterTranslatorFast::unwarp (PeakMeterTranslatorFast::warp (a)), a, 1e-12) << a;
	EXPECT_NEAR (PeakMeterTranslatorFast::warp (1.0), 1.0, 1e-12);
}

TEST (PeakMeterTranslatorFast, MarksOfTheStandardScales)
{
	// Counts and labels must equal those of the standard scales 8, 9 and 0, so adding a mark to
	// one of those means changing the expected numbers here as well.
	PeakMeterTranslatorFast fast;
	EXPECT_EQ (fast.getScaleMarkCount (1001), 34);
	EXPECT_EQ (fast.getScaleMarkCount (1002), 9);
	EXPECT_EQ (fast.getScaleMarkCount (1000), 28);
	double level = 0;
	uint8 emphasis = 0;
	EXPECT_STREQ (fast.getScaleMark (level, emphasis, 1001, 33), "3");
	EXPECT_EQ (level, 1.0);
	EXPECT_STREQ (fast.getScaleMark (level, emphasis, 1003, 10), "12");
	EXPECT_EQ (fast.getScaleMark (level, emphasis, 1002, 9), nullptr);
	EXPECT_EQ (level, 0.0);
	double from = 0, to = 0;
	int32 kind = -1;
	EXPECT_EQ (fast.getZone (from, to, kind, 1001, 0), 0);
	// The zone runs from 0 dBFS to the top at +3 dB. Its start is allowed the same two table steps
	// as a lookup.
	EXPECT_NEAR (from, 0.9360869565217391, 2.0 / 2999.0);
	EXPECT_EQ (to, 1.0);
	EXPECT_EQ (fast.getZone (from, to, kind, 1001, 1), 1);
}

TEST (MeterScaleFunctions, DispatchByType)
{
	// Standard types through the shared standard translator at alignment 0.
	EXPECT_NEAR (meterLevelFromDb (0, -20.0), 0.51, 1e-3);
	EXPECT_DOUBLE_EQ (meterDbFromReading (2, 0.0), -18.0);
	EXPECT_NEAR (meterReadingFromLevel (5, 0.68), 0.0, 1e-12);
	EXPECT_EQ (meterGetScaleMarkCount (3), 7);
	// Fast types through the fast one: readings are decibels.
	EXPECT_DOUBLE_EQ (meterDbFromReading (1001, -7.5), -7.5);
	EXPECT_DOUBLE_EQ (meterReadingFromLevel (1001, 1.0), 3.0);
	EXPECT_EQ (meterGetScaleMarkCount (1001), 34);
	EXPECT_EQ (meterGetZoneCount (1003), 1);
	EXPECT_EQ (meterGetZoneCount (6), 2);
	EXPECT_FLOAT_EQ (meterLevelFromAmplitude (1000, 1.0), 1.0f);
	// A negative type: nothing, no output written.
	double level = 7;
	uint8 emphasis = 7;
	int32 kind = 7;
	double to = 7;
	EXPECT_EQ (meterGetScaleMark (level, emphasis, -1, 0), nullptr);
	EXPECT_EQ (level, 7.0);
	EXPECT_EQ (meterGetZone (level, to, kind, -5, 0), 1);
	EXPECT_EQ (kind, 7);
	EXPECT_EQ (meterLevelFromDb (-1, 0.0), 0.0);
	EXPECT_EQ (meterGetScaleMarkCount (-1), 0);
	// The shared instances answer their interfaces.
	IPpmTranslatorFast* face = nullptr;
	ASSERT_EQ (PeakMeterTranslatorFast::instance ()->queryInterface (IPpmTranslatorFast::iid.toTUID (),
	                                                                 reinterpret_cast<void**> (&face)),
	           kResultOk);
	ASSERT_NE (face, nullptr);
	// This holds only while nothing else in the process sets a type on the shared fast translator.
	EXPECT_EQ (face->getMeterType (), 1001);
	// Gives back the reference taken by queryInterface.
	face->release ();
}

TEST (MeterScaleFunctions, SharedInstancesByInterfaceId)
{
	// Made at start-up; the class registry hands out the shared instances'
	// faces by the interfaces' IDs.
	EXPECT_TRUE (OneTimeProcedure::isRegistered (true, "PeakMeterTranslator", 1));
	FUnknown* standard = ClassFactory::instance ()->createInstance (IPpmTranslator::iid.toTUID ());
	ASSERT_NE (standard, nullptr);
	// The cast is valid because the object was requested by this interface's ID, so the pointer
	// returned is that interface's face.
	EXPECT_EQ (static_cast<IPpmTranslator*> (standard)->getTableSize (), PeakMeterTranslator::instance ()->getTableSize ());
	standard->release ();
	FUnknown* fast = ClassFactory::instance ()->createInstance (IPpmTranslatorFast::iid.toTUID ());
	ASSERT_NE (fast, nullptr);
	// Both sides are cast to the interface before comparing: the class has two bases, and pointers
	// to different bases of one object can differ.
	EXPECT_EQ (static_cast<IPpmTranslatorFast*> (fast), static_cast<IPpmTranslatorFast*> (PeakMeterTranslatorFast::instance ()));
	fast->release ();
}
