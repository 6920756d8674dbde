/*
 * Turns peak amplitudes or decibels into positions from 0 to 1 along a meter scale and back, and
 * supplies each scale's marks, zones and ballistics. The standard translator has closed formulas
 * for types 0 to 10 and samples them into tables of amplitude by level, which it searches. The
 * fast translator holds the inverse, level by warped amplitude, so one rounded index replaces the
 * search; its constructor reads the standard one's formulas and volume helper. Both are shared
 * instances with a chosen type, while methods taking a type argument leave that choice alone. The
 * free functions at the end pick the translator by type number.
 */
#include "editors/meters/ppmtranslator.h"

#include "core/classfactory.h"
#include "core/onetimeprocedure.h"
#include "core/singleton.h"
#include "engine/signal/volumehelper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Decibels per neper (negative) and the per-second ballistics derived from it.
const float kPpmDbPerNeper = float (-20.0 * std::log10 (2.718281828459045));
// The signs cancel, so the coefficient is positive: 20 dB in 1.7 s gives 20 / (8.686 * 1.7), about
// 1.354 per second. The next two stand for 24 dB in 2.8 s and 26 dB in 3 s.
const float kPpmFall1 = -20.0f / (kPpmDbPerNeper * 1.7f);
const float kPpmFall2 = -24.0f / (kPpmDbPerNeper * 2.8f);
const float kPpmFall3 = -26.0f / (kPpmDbPerNeper * 3.0f);
// The slow rates are written as decibels over 2 s: 10 dB gives about 0.576 per second, 8 dB about
// 0.461 and 15 dB about 0.864.
const float kPpmSlow1 = -10.0f / (2.0f * kPpmDbPerNeper);
const float kPpmSlow2 = -8.0f / (2.0f * kPpmDbPerNeper);
const float kPpmSlow3 = -15.0f / (2.0f * kPpmDbPerNeper);
// Alignment factors (+2 dB, +6 dB) and the fast scales' headroom factors.
const float kPpmAlign1 = float (std::pow (10.0, 0.1));
// These factors must stay equal to the decibels in ppmHeadroom: the table searches scale the
// amplitude by them, while the closed formulas add the decibels.
const float kPpmAlign2 = float (std::pow (10.0, 0.3));
// Indexed by slot: the amplitude at which each fast scale is full, that is 0, 3, 6 and 12 dB. An
// amplitude is divided by it before the lookup, so every table spans 0 to 1.
const double kPpmHeadroom[PeakMeterTranslatorFast::kNumTypes] = {1.0, std::pow (10.0, 0.15), std::pow (10.0, 0.3),
                                                                  std::pow (10.0, 0.6)};
const float kPpmHeadroomInverse[PeakMeterTranslatorFast::kNumTypes] = {
    1.0f, float (1.0 / kPpmHeadroom[1]), float (1.0 / kPpmHeadroom[2]), float (1.0 / kPpmHeadroom[3])};
// The rise times of the scales that rise (0.025 s and 0.05 s, one float step
// below the nearest floats) and their rates (one step above 40 and 20).
constexpr float kPpmRiseTime1 = 0.02499999850988388f;
constexpr float kPpmRiseTime2 = 0.04999999701976776f;
constexpr float kPpmRiseRate1 = 40.000004f;
constexpr float kPpmRiseRate2 = 20.000002f;

// How one meter type moves: the two fall values are per-second decay coefficients for the fallback
// methods.
struct PpmBallistics
{
	float fallback;
	// A value of zero or below means that the meter does not rise gradually but jumps to its
	// input.
	float rise;
	float slowFallback;
	float peakHold;
};

// Gives the ballistics of a standard type. Unlike the scales, an unknown type does not read as
// type 0 but gets zeros, and a zero fall coefficient leaves a value where it is.
PpmBallistics ppmBallistics (int32 type)
{
	switch (type)
	{
		case 1:
		case 4: return {kPpmFall1, kPpmRiseRate1, kPpmSlow1, 2.0f};
		case 2:
		case 3: return {kPpmFall2, kPpmRiseRate2, kPpmSlow2, 2.0f};
		case 5:
		case 6:
		case 7: return {kPpmFall3, -1.0f, kPpmSlow3, 10.0f};
		case 0:
		case 8:
		case 9:
		case 10: return {kPpmFall1, -1.0f, kPpmSlow1, 2.0f};
		default: return {0, 0, 0, 0};
	}
}

// One mark of a scale, placed by its reading in the scale's own units, which are not always
// decibels relative to full scale.
struct PpmMark
{
	double reading;
	const char8* label;
	uint8 emphasis;
};

// Runs of marks labelled with a single space: they count as marks and have a position, but carry
// no number.
#define PPM_BLANKS4(a, b, c, d) {a, " ", 0}, {b, " ", 0}, {c, " ", 0}, {d, " ", 0}
#define PPM_BLANKS5(a, b, c, d, e) PPM_BLANKS4 (a, b, c, d), {e, " ", 0}

constexpr PpmMark kPpmMarks0[] = {
    {-60, "60", 0}, {-50, "50", 0}, {-45, " ", 0}, {-40, "40", 0}, {-35, "35", 0},
    {-30, "30", 0}, {-25, "25", 0}, {-20, "20", 0}, PPM_BLANKS4 (-19, -18, -17, -16),
    {-15, "15", 0}, PPM_BLANKS4 (-14, -13, -12, -11), {-10, "10", 0}, PPM_BLANKS4 (-9, -8, -7, -6),
    {-5, "5", 0},   PPM_BLANKS4 (-4, -3, -2, -1), {0, "0", 0}};
constexpr PpmMark kPpmMarks1[] = {
    {-50, "50", 0}, {-40, "40", 0}, {-35, " ", 0}, {-30, "30", 0}, {-25, " ", 0}, {-20, "20", 0},
    {-15, " ", 0},  {-10, "10", 0}, {-9, " ", 1},  {-8, " ", 0},   {-7, " ", 0},  {-6, " ", 0},
    {-5, "5", 0},   PPM_BLANKS4 (-4, -3, -2, -1),  {0, "0", 0},   PPM_BLANKS4 (1, 2, 3, 4), {5, "5", 0}};
constexpr PpmMark kPpmMarks2[] = {{-12, "12", 0}, {-10, " ", 0}, {-8, "8", 0}, {-6, " ", 0}, {-4, "4", 0},
                                  {-2, " ", 0},   {0, "Test", 0}, {2, " ", 0},  {4, "4", 0},  {6, " ", 0},
                                  {8, "8", 0},    {9, " ", 1},    {10, " ", 0}, {12, "12", 0}};
// This scale counts in steps of 4 dB: mark 6 lies at 4 * 6 - 34 = -10 dB, mark 7 at -6 dB.
constexpr PpmMark kPpmMarks3[] = {{1, "1", 0}, {2, "2", 0}, {3, "3", 0}, {4, "4", 0},
                                  {5, "5", 0}, {6, "6", 0}, {7, "7", 0}};
constexpr PpmMark kPpmMarks4[] = {{-36, "36", 0}, {-33, " ", 0}, {-30, "30", 0}, {-27, " ", 0}, {-24, "24", 0},
                                  {-21, " ", 0},  {-18, "18", 0}, {-15, " ", 0}, {-12, "12", 0}, {-9, " ", 0},
                                  {-6, "6", 0},   {-3, " ", 0},   {0, "Test", 0}, {3, " ", 0},   {6, "6", 0},
                                  {9, " ", 1},    {12, "12", 0}};
constexpr PpmMark kPpmMarks5[] = {{-60, "60", 0}, {-50, "50", 0}, {-40, "40", 0}, {-30, "30", 0},
                                  {-24, "24", 0}, {-20, "20", 0}, {-16, "16", 0}, {-12, "12", 0},
                                  {-8, "8", 0},   {-4, "4", 0},   {0, "0", 0},    {4, "4", 0},
                                  {8, "8", 0},    {12, "12", 0},  {16, "16", 0},  {20, "20", 0}};
constexpr PpmMark kPpmMarks6[] = {{-70, "70", 0}, {-60, "60", 0}, {-50, "50", 0}, {-40, "40", 0},
                                  {-30, "30", 0}, {-24, "24", 0}, {-20, "20", 0}, {-16, "16", 0},
                                  {-12, "12", 0}, {-8, "8", 0},   {-4, "4", 0},   {0, "0", 0},
                                  {4, "4", 0},    {8, "8", 0},    {12, "12", 0},  {14, "14", 0}};
constexpr PpmMark kPpmMarks7[] = {{-70, "70", 0}, {-60, "60", 0}, {-50, "50", 0}, {-40, "40", 0}, {-30, "30", 0},
                                  {-24, "24", 0}, {-20, "20", 0}, {-16, "16", 0}, {-12, "12", 0}, {-8, "8", 0},
                                  {-4, "4", 0},   {0, "0", 0},    {4, "4", 0},    {8, "8", 0},    {12, "12", 0}};
constexpr PpmMark kPpmMarks8[] = {
    {-60, "60", 0}, {-50, "50", 0}, {-45, " ", 0}, {-40, "40", 0}, {-35, " ", 0}, {-30, "30", 0},
    {-24, "24", 0}, PPM_BLANKS5 (-23, -22, -21, -20, -19), {-18, "18", 0}, PPM_BLANKS5 (-17, -16, -15, -14, -13),
    {-12, "12", 0}, PPM_BLANKS5 (-11, -10, -9, -8, -7), {-6, "6", 0}, PPM_BLANKS5 (-5, -4, -3, -2, -1),
    {0, "0", 1},    {1, " ", 0},   {2, " ", 0},   {3, "3", 0}};
constexpr PpmMark kPpmMarks9[] = {{-100, "oo", 0}, {-48, "48", 0}, {-36, "36", 0}, {-24, "24", 0}, {-18, "18", 0},
                                  {-12, "12", 0},  {-6, "6", 0},   {0, "0", 0},    {6, "6", 0}};
constexpr PpmMark kPpmMarks10[] = {{-100, "oo", 0}, {-72, "72", 0}, {-48, "48", 0}, {-36, "36", 0},
                                   {-24, "24", 0},  {-18, "18", 0}, {-12, "12", 0}, {-6, "6", 0},
                                   {0, "0", 0},     {6, "6", 0},    {12, "12", 0}};

#undef PPM_BLANKS5
#undef PPM_BLANKS4

// Lets mark lists of different lengths sit in one array.
struct PpmMarkTable
{
	const PpmMark* marks;
	int32 count;
};

// Takes the array by reference so that its length comes from the type; a mark added to a list is
// counted without another edit.
template <size_t N> constexpr PpmMarkTable ppmTable (const PpmMark (&marks)[N])
{
	return {marks, int32 (N)};
}

// Indexed by standard type, so the order here must follow the type numbers. The fast scales borrow
// entries 0, 8, 9 and 10.
constexpr PpmMarkTable kPpmMarkTables[PeakMeterTranslator::kNumTypes] = {
    ppmTable (kPpmMarks0), ppmTable (kPpmMarks1), ppmTable (kPpmMarks2), ppmTable (kPpmMarks3),
    ppmTable (kPpmMarks4), ppmTable (kPpmMarks5), ppmTable (kPpmMarks6), ppmTable (kPpmMarks7),
    ppmTable (kPpmMarks8), ppmTable (kPpmMarks9), ppmTable (kPpmMarks10)};

// A stretch of a scale between two readings; getZone turns both ends into levels.
struct PpmZone
{
	double from;
	double to;
	int32 kind;
};

// Indexed by type. Types 5 to 7 use both places, with the upper zone first; for the others the
// second place is just zeros, and getZoneCount keeps callers away from it.
constexpr PpmZone kPpmZones[PeakMeterTranslator::kNumTypes][2] = {
    {{-0.3, 0, 0}, {}},       {{0, 9, 1024}, {}},      {{9, 18, 0}, {}},        {{6, 8.5, 0}, {}},
    {{6, 18, 1024}, {}},      {{4, 20, 0}, {0, 4, 1}}, {{4, 14, 0}, {0, 4, 1}}, {{4, 12, 0}, {0, 4, 1}},
    {{0, 3, 0}, {}},          {{0, 6, 0}, {}},         {{0, 12, 0}, {}}};

/** Types outside 1 to 10 read as type 0. */
int32 ppmStandardType (int32 type)
{
	return type >= 1 && type <= 10 ? type : 0;
}

// The alignment in decibels: 1 gives 2 dB, 2 gives 6 dB, anything else none.
double ppmHeadroom (int32 alignment)
{
	return alignment == 1 ? 2.0 : alignment == 2 ? 6.0 : 0.0;
}

double ppmAmplitudeOfDb (double dB)
{
	return std::pow (10.0, dB / 20.0);
}

/** The standard scale a fast type copies. */
int32 ppmFastStandardScale (int32 type)
{
	// Type 1001 has no case of its own and takes scale 8 through the default.
	switch (type)
	{
		case 1000: return 0;
		case 1002: return 9;
		case 1003: return 10;
		default: return 8;
	}
}

/** The label buffers the mark requests share (one per translator class). */
char8 ppmStandardLabel[16];
// Each request for a mark overwrites its class's buffer, so a returned label holds only until the
// next request to that translator and must be copied to be kept.
char8 ppmFastLabel[16];

const char8* ppmCopyLabel (char8 (&buffer)[16], const char8* label)
{
	// strncpy adds no terminator when the label fills the space, so the last byte is set by hand;
	// labels keep at most 15 characters.
	std::strncpy (buffer, label, sizeof (buffer) - 1);
	buffer[sizeof (buffer) - 1] = 0;
	return buffer;
}

// Held as FObject pointers because their addresses go to registerSingleton; instance casts them
// back to the real class.
FObject* ppmStandardShared = nullptr;
FObject* ppmFastShared = nullptr;

} // namespace

namespace {

// Components reach the shared translators by their interfaces' IDs: the
// shared instance's face with a reference for the caller (none once the
// singletons were released).
FUnknown* ppmCreateStandardFace ()
{
	PeakMeterTranslator* shared = PeakMeterTranslator::instance ();
	if (!shared)
		return nullptr;
	// This reference belongs to the caller. Without it, the caller's release would take away one
	// that the shared instance lives on.
	shared->addRef ();
	return static_cast<IPpmTranslator*> (shared);
}

FUnknown* ppmCreateFastFace ()
{
	PeakMeterTranslatorFast* shared = PeakMeterTranslatorFast::instance ();
	if (!shared)
		return nullptr;
	shared->addRef ();
	return static_cast<IPpmTranslatorFast*> (shared);
}

MetaClass ppmStandardRecord (nullptr, ppmCreateStandardFace, IPpmTranslator::iid.toTUID (), nullptr, 0);

} // namespace

// The shared translators are made at start-up, never first on a meter's
// refresh or an audio thread.
ONE_TIME_STARTUP (makeSharedMeterTranslators, "PeakMeterTranslator", 1)
{
	// The standard translator comes first because the fast one's constructor builds its tables
	// from it. The start-up step reports failure if either is absent.
	return PeakMeterTranslator::instance () != nullptr && PeakMeterTranslatorFast::instance () != nullptr;
}

namespace {

MetaClass ppmFastRecord (nullptr, ppmCreateFastFace, IPpmTranslatorFast::iid.toTUID (), nullptr, 0);

} // namespace

//------------------------------------------------------------------------
// PeakMeterTranslator
//------------------------------------------------------------------------
PeakMeterTranslator* PeakMeterTranslator::instance ()
{
	// Made on first use, but not again after the singletons were released, so late callers must
	// cope with null.
	if (!ppmStandardShared && !singletonsReleased ())
	{
		ppmStandardShared = new PeakMeterTranslator;
		registerSingleton (&ppmStandardShared);
	}
	return static_cast<PeakMeterTranslator*> (ppmStandardShared);
}

PeakMeterTranslator::PeakMeterTranslator ()
{
	// The reference taken here is given back in the destructor. Without a helper, types 9 and 10
	// have no curve: below the top their closed reading is kSilence and their closed level 0.
	if (VolumeHelper* shared = VolumeHelper::getInstance (true))
	{
		shared->addRef ();
		volumeHelper = shared;
	}
	for (float*& table : tables)
		table = new float[size_t (tableSize)];
	// The tables must be filled before a type is chosen, because chooseType copies that type's
	// split value. The ballistics are then set directly instead of through setMeterType, so
	// construction sends no change notification.
	buildTables ();
	chooseType (0);
	const PpmBallistics b = ppmBallistics (0);
	fallbackCoefficient = b.fallback;
	riseRate = b.rise;
	slowFallbackCoefficient = b.slowFallback;
	peakHoldTime = b.peakHold;
}

PeakMeterTranslator::~PeakMeterTranslator ()
{
	if (volumeHelper)
		volumeHelper->release ();
	volumeHelper = nullptr;
	// This only points into one of the tables, so it is cleared, not deleted.
	currentTable = nullptr;
	freeTables ();
}

tresult PeakMeterTranslator::queryInterface (const TUID iid, void** obj)
{
	if (IPpmTranslator::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IPpmTranslator*> (this);
		return kResultOk;
	}
	return FObject::queryInterface (iid, obj);
}

void PeakMeterTranslator::freeTables ()
{
	for (float*& table : tables)
	{
		// The pointers are nulled as well, since buildTables, searchTable and tableEntry take a
		// null table as absent.
		delete[] table;
		table = nullptr;
	}
}

// Gives the reading at position p on a scale, in that scale's units. Each curve is made of pieces
// that meet at their bounds, and closedLevel holds the inverse pieces. The level tables are
// sampled from here, so a changed constant must be changed in closedLevel too, or the table and
// formula methods drift apart.
double PeakMeterTranslator::closedReading (const IVolumeHelper* helper, int32 type, double p)
{
	type = ppmStandardType (type);
	// Types 9 and 10 follow the volume helper's fader curves 0 and 1 and end at 6 and 12 dB. With
	// no helper, a position of 0 or a gain of 0 there is no logarithm to take, and the reading is
	// kSilence.
	if (type == 9 || type == 10)
	{
		if (p >= 1)
			return type == 9 ? 6.0 : 12.0;
		if (helper && p > 0)
		{
			const double g = helper->faderToGain (type == 9 ? 0 : 1, p);
			if (g > 0)
				return 20.0 * std::log10 (g);
		}
		return kSilence;
	}
	if (p <= 0)
		return kSilence;
	switch (type)
	{
		case 0:
		case 8:
			if (p >= 1)
				return type == 8 ? 3.0 : 0.0;
			// The top 49 % of the scale covers the last 20 dB in a straight line. For type 0, p =
			// 0.51 gives -0.49 * 40.816 = -20, which is also where the power curve below ends: 1 *
			// 40 - 60.
			if (p >= 0.51)
				return type == 8 ? (p - 0.9360869565217391) * 46.93877551020408 : (p - 1) * 40.816326530612244;
			if (p >= 0.03)
				return std::pow ((p - 0.03) * 2.0833333333333335, 0.5555555555555556) * 40 - 60;
			// A short straight piece from -90 at 0.01 to -60 at 0.03.
			if (p >= 0.01)
				return (p - 0.06999999999999999) * 1500.0000000000002;
			// The lowest hundredth is a parabola from -100 up to -90. The other types also close
			// with a parabola, each with its own floor.
			return (100 * p) * (100 * p) * 10 - 100;
		case 1:
			if (p >= 1)
				return 5;
			if (p >= 0.56)
				return (p - 0.8533333333333333) * 34.09090909090909;
			if (p >= 0.01)
				return std::pow ((p - 0.01) * 1.8181818181818181, 0.26666666666666666) * 70 - 80;
			return (100 * p) * (100 * p) * 11 - 91;
		case 2:
			if (p >= 1)
				return 14.300000190734863;
			// Straight from -12 at 0.08 to 14.3 at the top, which puts reading 0 almost exactly at
			// the middle of the scale.
			if (p >= 0.08)
				return (p - 0.499771875295077) * 28.586955692457117;
			if (p >= 0.01)
				return std::pow ((p - 0.01) * 14.285714285714285, 0.2) * 63 - 75;
			return (100 * p) * (100 * p) * 7 - 82;
		case 3:
			if (p >= 1)
				return 7.75;
			// Straight from 1 at 0.1 to 7.75 at the top; p = 0.5 gives 0.5333 * 7.5 = 4.
			if (p >= 0.1)
				return (p + 0.033333333333333326) * 7.5;
			if (p >= 0.008)
				return std::pow ((p - 0.008) * 10.869565217391305, 0.3333333333333333) * 16 - 15;
			return (125 * p) * (125 * p) * 1.5 - 16.5;
		case 4:
			if (p >= 1)
				return 12;
			if (p >= 0.11)
				return (p - 0.7775000000000001) * 53.93258426966292;
			if (p >= 0.01)
				return std::pow ((p - 0.01) * 10, 0.25) * 39 - 75;
			return (100 * p) * (100 * p) * 7 - 82;
		case 5:
			if (p >= 1)
				return 20;
			// Types 5 to 7 have two straight pieces that meet at reading -30, here at p = 0.2,
			// with the parabola only below 0.01.
			if (p >= 0.2)
				return (p - 0.6799999999999999) * 62.5;
			if (p >= 0.01)
				return (p - 0.3628571428571429) * 184.21052631578948;
			return (100 * p) * (100 * p) * 15 - 80;
		case 6:
			if (p >= 1)
				return 14;
			if (p >= 0.3)
				return (p - 0.7772727272727272) * 62.85714285714286;
			if (p >= 0.01)
				return (p - 0.4933333333333333) * 155.17241379310346;
			return (100 * p) * (100 * p) * 11 - 86;
		default: // 7
			if (p >= 1)
				return 12;
			if (p >= 0.32)
				return (p - 0.8057142857142856) * 61.76470588235295;
			if (p >= 0.01)
				return (p - 0.5221739130434783) * 148.38709677419354;
			return (100 * p) * (100 * p) * 12 - 88;
	}
}

// The inverse of closedReading, but starting from decibels: x is first turned into the scale's
// reading r, with the alignment added for types 1 to 4, and r then into a position. Minus infinity
// ends at 0 for types 0 to 8, as r fails every bound.
double PeakMeterTranslator::closedLevel (const IVolumeHelper* helper, int32 type, int32 alignment, double x)
{
	type = ppmStandardType (type);
	if (type == 9 || type == 10)
	{
		if (x >= (type == 9 ? 6.0 : 12.0))
			return 1.0;
		if (!helper)
			return 0.0;
		// The helper works on gain, so the decibels become an amplitude first; fader curve 0
		// serves type 9 and curve 1 type 10.
		return helper->gainToFader (type == 9 ? 0 : 1, true, ppmAmplitudeOfDb (x));
	}
	// These scales are full at 0 dB whatever their alignment. Types 5 to 7 depend on this test, as
	// their cases below have no upper bound of their own.
	if (type >= 1 && type <= 7 && x >= 0)
		return 1.0;
	double r = x;
	if (type >= 1 && type <= 7)
	{
		const double h = type <= 4 ? ppmHeadroom (alignment) : 0.0;
		switch (type)
		{
			case 1: r = x + 9 + h; break;
			case 2:
			case 4: r = x + 18 + h; break;
			// Four decibels make one unit: -10 dB gives -2.5 + 8.5 = 6, and with alignment 2 it
			// gives 7.5.
			case 3: r = (x + h) * 0.25 + 8.5; break;
			case 5: r = x + 20; break;
			case 6: r = x + 14; break;
			default: r = x + 12; break;
		}
	}
	switch (type)
	{
		case 0:
		case 8:
			if (r >= (type == 8 ? 3.0 : 0.0))
				return 1.0;
			if (r >= -20)
				return type == 8 ? r * 0.021304347826086957 + 0.9360869565217391 : r * 0.0245 + 1;
			// Undoes the power curve of closedReading, so the exponent is the reciprocal: 1.8
			// against 0.5556. At r = -40 this is 0.5 to the power 1.8, times 0.48, plus 0.03,
			// about 0.168.
			if (r >= -60)
				return std::pow ((r + 60) * 0.025, 1.8) * 0.48 + 0.03;
			if (r >= -90)
				return r * 0.0006666666666666665 + 0.06999999999999999;
			// The square root undoes the parabola; r = -95 gives sqrt (0.5) * 0.01, about 0.007.
			// The strict bound leaves -100 itself to the 0 below.
			if (r > -100)
				return std::sqrt ((r + 100) * 0.1) * 0.01;
			return 0.0;
		case 1:
			if (r >= 5)
				return 1.0;
			if (r >= -10)
				return r * 0.02933333333333333 + 0.8533333333333333;
			if (r >= -80)
				return std::pow ((r + 80) * 0.014285714285714285, 3.75) * 0.55 + 0.01;
			if (r > -91)
				return std::sqrt ((r + 91) * 0.09090909090909091) * 0.01;
			return 0.0;
		case 2:
			if (r >= 14.300000190734863)
				return 1.0;
			if (r >= -12)
				return r * 0.034980989607923084 + 0.499771875295077;
			if (r >= -75)
				return std::pow ((r + 75) * 0.015873015873015872, 5) * 0.07 + 0.01;
			if (r > -82)
				return std::sqrt ((r + 82) * 0.14285714285714285) * 0.01;
			return 0.0;
		case 3:
			if (r >= 7.75)
				return 1.0;
			if (r >= 1)
				return r * 0.13333333333333333 - 0.033333333333333326;
			if (r >= -15)
				return std::pow ((r + 15) * 0.0625, 3) * 0.092 + 0.008;
			if (r > -16.5)
				return std::sqrt ((r + 16.5) * 0.6666666666666666) * 0.008;
			return 0.0;
		case 4:
			if (r >= 12)
				return 1.0;
			if (r >= -36)
				return r * 0.018541666666666668 + 0.7775000000000001;
			if (r >= -75)
				return std::pow ((r + 75) * 0.02564102564102564, 4) * 0.1 + 0.01;
			if (r > -82)
				return std::sqrt ((r + 82) * 0.14285714285714285) * 0.01;
			return 0.0;
		case 5:
			// x below 0 means r below 20, so this line stays under 20 * 0.016 + 0.68 = 1.
			if (r >= -30)
				return r * 0.016 + 0.6799999999999999;
			if (r >= -65)
				return r * 0.0054285714285714284 + 0.3628571428571429;
			if (r > -80)
				return std::sqrt ((r + 80) * 0.06666666666666667) * 0.01;
			return 0.0;
		case 6:
			if (r >= -30)
				return r * 0.015909090909090907 + 0.7772727272727272;
			if (r >= -75)
				return r * 0.006444444444444444 + 0.4933333333333333;
			if (r > -86)
				return std::sqrt ((r + 86) * 0.09090909090909091) * 0.01;
			return 0.0;
		default: // 7
			// Both straight pieces give 0.32 at r = -30, so the level does not jump there.
			if (r >= -30)
				return r * 0.01619047619047619 + 0.8057142857142856;
			if (r >= -76)
				return r * 0.006739130434782609 + 0.5221739130434783;
			if (r > -88)
				return std::sqrt ((r + 88) * 0.08333333333333333) * 0.01;
			return 0.0;
	}
}

// Fills every table with the amplitude that belongs to each evenly spaced level. Levels are looked
// up by searching these amplitudes, so they have to rise with the index.
void PeakMeterTranslator::buildTables ()
{
	for (const float* table : tables)
		if (!table)
			return;
	auto amplitudeAt = [this] (int32 type, double p) -> float {
		if (type == 9 || type == 10)
		{
			if (p >= 1)
				return float (std::pow (10.0, type == 9 ? 0.3 : 0.6));
			if (volumeHelper && p > 0)
			{
				const double g = volumeHelper->faderToGain (type == 9 ? 0 : 1, p);
				if (g > 0)
					return float (g);
			}
			return 0.0f;
		}
		const double reading = closedReading (volumeHelper, type, p);
		// Alignment 0 is built in on purpose: alignment is applied to the incoming amplitude
		// later, so one table per type serves all alignments. Types 0 and 8 already read in
		// decibels.
		const double dB = type == 0 || type == 8 ? reading : dbFromReading (type, 0, reading);
		return float (ppmAmplitudeOfDb (dB));
	};
	for (int32 i = 0; i < tableSize; i++)
	{
		const double p = i * levelStep;
		for (int32 type = 0; type < kNumTypes; type++)
			tables[type][i] = amplitudeAt (type, p);
	}
	// The amplitude at half scale tells searchTable which half of the table to scan.
	for (int32 type = 0; type < kNumTypes; type++)
		splitValues[type] = amplitudeAt (type, 0.5);
}

// Points the current state at a type's table. The type is used as an index unchecked, so callers
// must have tested it. The input scale falls back to 1, and callers that need an alignment must
// set it again afterwards.
void PeakMeterTranslator::chooseType (int32 type)
{
	meterType = type;
	currentTable = tables[type];
	currentSplit = splitValues[type];
	typeChosen = true;
	inputScale = 1.0f;
}

int32 PeakMeterTranslator::setTableSize (int32 size)
{
	// Sizes below the default, and the size already in use, are refused with 1 and change nothing;
	// 0 means the tables were rebuilt.
	if (size < kDefaultTableSize || size == tableSize)
		return 1;
	// Cleared before the tables go, so that it never points at freed memory.
	currentTable = nullptr;
	freeTables ();
	tableSize = size;
	maxIndex = size - 1;
	// One less than the size, because the first entry stands for level 0 and the last for level 1.
	levelStep = 1.0 / (size - 1);
	for (float*& table : tables)
		table = new float[size_t (tableSize)];
	buildTables ();
	// The type again on the new tables; the alignment's input scale stays.
	const float scale = inputScale;
	// currentTable and currentSplit still describe the old tables until this call.
	chooseType (meterType);
	inputScale = scale;
	notifyChanged (kChanged);
	return 0;
}

int32 PeakMeterTranslator::setMeterType (int32 type)
{
	// The unsigned cast turns negative types into huge numbers, so one comparison refuses both
	// ends.
	if (uint32 (type) > 10)
		return 1;
	chooseType (type);
	const PpmBallistics b = ppmBallistics (type);
	fallbackCoefficient = b.fallback;
	riseRate = b.rise;
	slowFallbackCoefficient = b.slowFallback;
	peakHoldTime = b.peakHold;
	// A new type always starts unaligned. This call also sends the single change notification,
	// after the ballistics are in place, so dependents see the new state complete.
	setAlignment (0);
	return 0;
}

int32 PeakMeterTranslator::setAlignment (int32 newAlignment)
{
	if (uint32 (newAlignment) > 2)
		return 1;
	alignment = newAlignment;
	inputScale = 1.0f;
	// Only types 1 to 4 can be aligned; for the others the value is stored but the scale stays 1.
	if (meterType >= 1 && meterType <= 4 && alignment > 0)
		inputScale = alignment == 1 ? kPpmAlign1 : kPpmAlign2;
	notifyChanged (kChanged);
	return 0;
}

// Finds the level of an amplitude by a linear scan of half the table and interpolation between two
// neighbours. Amplitudes at or beyond the ends give exactly 0 or 1.
double PeakMeterTranslator::searchTable (const float* table, float split, double a) const
{
	if (!table)
		return 0.0;
	const int32 last = int32 (maxIndex);
	if (a >= table[last])
		return 1.0;
	if (a <= table[0])
		return 0.0;
	// The two ranges overlap around the middle, so rounding of the split cannot hide an entry.
	// With 1001 entries the lower scan would run from 1 to 502 and the upper from 499 to 1000.
	const double half = tableSize * 0.5;
	int32 first = 1;
	int32 end = int32 (half + 2);
	// Written as a negation so that NaN takes the upper range; no entry compares greater than NaN,
	// and the result is 0.
	if (!(a < split))
	{
		first = int32 (half - 2) + 1;
		end = last;
	}
	for (int32 i = first; i <= end; i++)
		if (table[i] > a)
			return (i - 1 + (a - table[i - 1]) / (table[i] - table[i - 1])) * levelStep;
	return 0.0;
}

float PeakMeterTranslator::tableEntry (int32 type, int32 index) const
{
	if (type < 0 || type >= kNumTypes || index < 0 || index >= tableSize || !tables[type])
		return 0.0f;
	return tables[type][index];
}

double PeakMeterTranslator::levelFromDb (double dB) const
{
	return levelFromAmplitude (ppmAmplitudeOfDb (dB));
}

double PeakMeterTranslator::levelFromAmplitude (double amplitude) const
{
	return searchTable (currentTable, currentSplit, amplitude * inputScale);
}

double PeakMeterTranslator::levelFromDbFor (int32 type, int32 align, double dB) const
{
	return levelFromAmplitudeFor (type, align, ppmAmplitudeOfDb (dB));
}

// Applies the alignment itself and ignores the stored type and input scale, so any scale can be
// asked about without disturbing the current one.
double PeakMeterTranslator::levelFromAmplitudeFor (int32 type, int32 align, double amplitude) const
{
	// The type indexes the tables directly here, so one outside 0 to 10 gives 0 instead of reading
	// as type 0.
	if (type < 0 || type > 10)
		return 0.0;
	if (type >= 1 && type <= 4)
	{
		if (align == 1)
			amplitude *= kPpmAlign1;
		else if (align == 2)
			amplitude *= kPpmAlign2;
	}
	return searchTable (tables[type], splitValues[type], amplitude);
}

// The calc methods evaluate the formulas directly, without the tables' interpolation and
// independent of the table size.
double PeakMeterTranslator::calcLevelFromDb (double dB) const
{
	return typeChosen ? closedLevel (volumeHelper, meterType, alignment, dB) : 0.0;
}

double PeakMeterTranslator::calcLevelFromAmplitude (double amplitude) const
{
	// Zero and negative amplitudes have no usable logarithm and count as silence.
	return amplitude <= 0 ? 0.0 : calcLevelFromDb (20.0 * std::log10 (amplitude));
}

double PeakMeterTranslator::calcLevelFromDbFor (int32 type, int32 align, double dB) const
{
	return closedLevel (volumeHelper, type, align, dB);
}

double PeakMeterTranslator::calcLevelFromAmplitudeFor (int32 type, int32 align, double amplitude) const
{
	return amplitude <= 0 ? 0.0 : calcLevelFromDbFor (type, align, 20.0 * std::log10 (amplitude));
}

double PeakMeterTranslator::readingFromDb (double dB) const
{
	return readingFromDbFor (meterType, alignment, dB);
}

// Uses the same offsets as closedLevel but without limits, so the result may lie beyond the ends
// of the scale. For type 1, -9 dB reads 0, and 6 with alignment 2.
double PeakMeterTranslator::readingFromDbFor (int32 type, int32 align, double dB) const
{
	const double h = ppmHeadroom (align);
	switch (type)
	{
		case 1: return dB + 9 + h;
		case 2:
		case 4: return dB + 18 + h;
		case 3: return (dB + h) * 0.25 + 8.5;
		case 5: return dB + 20;
		case 6: return dB + 14;
		case 7: return dB + 12;
		default: return dB;
	}
}

double PeakMeterTranslator::readingFromLevel (double level) const
{
	return typeChosen ? closedReading (volumeHelper, meterType, level) : 0.0;
}

double PeakMeterTranslator::readingFromLevelFor (int32 type, double level) const
{
	return closedReading (volumeHelper, type, level);
}

// The exact inverse of readingFromDbFor. For type 3 the 34 is 4 * 8.5, so reading 6 gives 24 - 34
// = -10 dB.
double PeakMeterTranslator::dbFromReading (int32 type, int32 align, double reading) const
{
	const double h = ppmHeadroom (align);
	switch (type)
	{
		case 1: return reading - (9 + h);
		case 2:
		case 4: return reading - (18 + h);
		case 3: return 4 * reading - (34 + h);
		case 5: return reading - 20;
		case 6: return reading - 14;
		case 7: return reading - 12;
		default: return reading;
	}
}

int32 PeakMeterTranslator::getScaleMarkCount (int32 type) const
{
	return kPpmMarkTables[ppmStandardType (type)].count;
}

// Returns the label and writes the mark's level and emphasis; an index out of range gives null and
// zeros.
const char8* PeakMeterTranslator::getScaleMark (double& level, uint8& emphasis, int32 type, int32 index) const
{
	type = ppmStandardType (type);
	const PpmMarkTable& table = kPpmMarkTables[type];
	if (index < 0 || index >= table.count)
	{
		level = 0;
		emphasis = 0;
		return nullptr;
	}
	const PpmMark& mark = table.marks[index];
	// Placed at alignment 0 through the closed formulas, so marks do not move with the alignment
	// or the table size. On type 1, reading -10 is -19 dB and lies at 0.56.
	level = calcLevelFromDbFor (type, 0, dbFromReading (type, 0, mark.reading));
	emphasis = mark.emphasis;
	return ppmCopyLabel (ppmStandardLabel, mark.label);
}

int32 PeakMeterTranslator::getZoneCount (int32 type) const
{
	return type >= 5 && type <= 7 ? 2 : 1;
}

// Returns 0 with the zone's ends as levels, or 1 with the outputs untouched when the index is out
// of range.
int32 PeakMeterTranslator::getZone (double& fromLevel, double& toLevel, int32& kind, int32 type, int32 index) const
{
	if (index < 0 || index >= getZoneCount (type))
		return 1;
	type = ppmStandardType (type);
	const PpmZone& zone = kPpmZones[type][index];
	fromLevel = calcLevelFromDbFor (type, 0, dbFromReading (type, 0, zone.from));
	toLevel = calcLevelFromDbFor (type, 0, dbFromReading (type, 0, zone.to));
	kind = zone.kind;
	return 0;
}

// Moves from previous towards input by 80 % of the gap per rise time, where step is in seconds.
// For type 1, a step of 0.01 covers 0.01 * 40 * 0.8 = 32 % of the gap.
float PeakMeterTranslator::rise (float step, float input, float previous) const
{
	if (!(riseRate > 0))
		return input;
	const float v = previous + step * float (riseRate * ((input - previous) * 0.8f));
	// A long step would carry a rising value past its input; the minimum stops it there.
	return std::min (v, input);
}

// The same movement for any type, dividing by the rise time instead of multiplying by a stored
// rate; types without a rise time return the input.
float PeakMeterTranslator::riseFor (int32 type, float step, float input, float previous) const
{
	float time = 0;
	if (type == 1 || type == 4)
		time = kPpmRiseTime1;
	else if (type == 2 || type == 3)
		time = kPpmRiseTime2;
	else
		return input;
	const float v = previous + step * ((input - previous) * 0.8f / time);
	return std::min (v, input);
}

// One linear step of an exponential decay, close to it while the step is short. For type 0, a step
// of 0.02 s gives a factor of 0.9729, about -0.24 dB, matching 20 dB in 1.7 s.
float PeakMeterTranslator::fallback (float step, float value) const
{
	return (1.0f - step * fallbackCoefficient) * value;
}

float PeakMeterTranslator::slowFallback (float step, float value) const
{
	return (1.0f - step * slowFallbackCoefficient) * value;
}

// Takes the coefficient from the type's ballistics each time instead of the stored
// fallbackCoefficient.
float PeakMeterTranslator::fallbackByType (float step, float value) const
{
	return (1.0f - step * ppmBallistics (meterType).fallback) * value;
}

float PeakMeterTranslator::slowFallbackByType (float step, float value) const
{
	return (1.0f - step * ppmBallistics (meterType).slowFallback) * value;
}

float PeakMeterTranslator::getPeakHoldTimeFor (int32 type) const
{
	return ppmBallistics (type).peakHold;
}

//------------------------------------------------------------------------
// PeakMeterTranslatorFast
//------------------------------------------------------------------------
PeakMeterTranslatorFast* PeakMeterTranslatorFast::instance ()
{
	if (!ppmFastShared && !singletonsReleased ())
	{
		ppmFastShared = new PeakMeterTranslatorFast;
		registerSingleton (&ppmFastShared);
	}
	return static_cast<PeakMeterTranslatorFast*> (ppmFastShared);
}

double PeakMeterTranslatorFast::warp (double a)
{
	if (a >= 0.3)
		return (a - 0.3) * 0.45714285714285713 + 0.68;
	if (a >= 0.037)
		return (a - 0.037) * 0.8365019011406845 + 0.46;
	if (a >= 0.005)
		return (a - 0.005) * 13.75 + 0.02;
	return a * 4;
}

// Inverts warp piece by piece; each slope is the reciprocal of the one there, such as 0.25 for 4.
// The constructor samples with it, so both must change together.
double PeakMeterTranslatorFast::unwarp (double w)
{
	if (w >= 0.68)
		return (w - 0.68) * 2.1875 + 0.3;
	if (w >= 0.46)
		return (w - 0.46) * 1.1954545454545453 + 0.037;
	if (w >= 0.02)
		return (w - 0.02) * 0.07272727272727272 + 0.005;
	return w * 0.25;
}

PeakMeterTranslatorFast::PeakMeterTranslatorFast ()
{
	PeakMeterTranslator* standard = PeakMeterTranslator::instance ();
	for (float*& table : tables)
		table = new float[kTableSize];
	if (standard)
	{
		const IVolumeHelper* helper = standard->getVolumeHelper ();
		// Entry 0 stands for amplitude 0, whose logarithm is minus infinity, so it is set directly
		// and the loop starts at 1.
		for (float* table : tables)
			table[0] = 0;
		for (int32 i = 1; i < kTableSize; i++)
		{
			// The amplitude is relative to the headroom, so multiplying by the slot's factor
			// restores the real one. The last entry of slot 1 therefore stands for +3 dB, the top
			// of scale 8.
			const double a = unwarp (i * indexStep);
			tables[0][i] = float (PeakMeterTranslator::closedLevel (helper, 0, 0, 20.0 * std::log10 (a)));
			tables[1][i] =
			    float (PeakMeterTranslator::closedLevel (helper, 8, 0, 20.0 * std::log10 (a * kPpmHeadroom[1])));
			// Slots 2 and 3 follow the same fader curves as standard types 9 and 10, and hold
			// zeros below the top when there is no helper.
			for (int32 slot = 2; slot < kNumTypes; slot++)
			{
				const double x = 20.0 * std::log10 (a * kPpmHeadroom[slot]);
				const double top = slot == 2 ? 6.0 : 12.0;
				double level = 0;
				if (x >= top)
					level = 1.0;
				else if (helper)
					level = helper->gainToFader (slot == 2 ? 0 : 1, true, ppmAmplitudeOfDb (x));
				tables[slot][i] = float (level);
			}
		}
	}
	else
		for (float* table : tables)
			std::fill (table, table + kTableSize, 0.0f);
	// Starts on slot 1; table and scale must always be set as a pair, as a scale from another slot
	// would shift every level.
	currentTable = tables[1];
	inputScale = kPpmHeadroomInverse[1];
}

PeakMeterTranslatorFast::~PeakMeterTranslatorFast ()
{
	currentTable = nullptr;
	for (float*& table : tables)
	{
		delete[] table;
		table = nullptr;
	}
}

tresult PeakMeterTranslatorFast::queryInterface (const TUID iid, void** obj)
{
	if (IPpmTranslatorFast::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IPpmTranslatorFast*> (this);
		return kResultOk;
	}
	return FObject::queryInterface (iid, obj);
}

// Types 1001 to 1003 have slots of their own; all others share slot 0, so the result is always a
// valid index.
int32 PeakMeterTranslatorFast::slotOf (int32 type)
{
	return type >= 1001 && type <= 1003 ? type - kFirstType : 0;
}

namespace {

/** The table index of an amplitude (already divided by the headroom). The
 * warp has no branches: the segment is the count of the bounds the
 * amplitude reaches, so meters of random levels pay no mispredictions. NaN
 * and anything below the table clamp to its start, anything beyond to its
 * end; then truncation is the floor. */
inline int32 ppmFastIndex (double a, double maxIndex)
{
	// The same bounds, slopes and offsets as warp, which the tables were sampled for; a change to
	// one side alone would read wrong entries. An amplitude of 0.1 falls in segment 2: 0.063 *
	// 0.8365 + 0.46, about 0.513.
	static constexpr double kStart[4] = {0.0, 0.005, 0.037, 0.3};
	static constexpr double kSlope[4] = {4.0, 13.75, 0.8365019011406845, 0.45714285714285713};
	static constexpr double kOffset[4] = {0.0, 0.02, 0.46, 0.68};
	const int32 segment = int32 (a >= 0.005) + int32 (a >= 0.037) + int32 (a >= 0.3);
	const double w = (a - kStart[segment]) * kSlope[segment] + kOffset[segment];
	// The half rounds to the nearest entry. There is no interpolation, so the table's density sets
	// the precision.
	double index = w * maxIndex + 0.5;
	// The comparison is false for NaN, which therefore becomes 0 before the conversion to an
	// integer.
	index = index > 0 ? index : 0;
	index = index < maxIndex ? index : maxIndex;
	return int32 (index);
}

} // namespace

double PeakMeterTranslatorFast::lookup (int32 slot, float scale, double amplitude) const
{
	const float* table = tables[slot];
	if (!table)
		return 0.0;
	return table[ppmFastIndex (double (scale) * amplitude, maxIndex)];
}

double PeakMeterTranslatorFast::levelFromDb (double dB) const
{
	return levelFromAmplitude (ppmAmplitudeOfDb (dB));
}

double PeakMeterTranslatorFast::levelFromDbFor (int32 type, double dB) const
{
	return levelFromAmplitudeFor (type, ppmAmplitudeOfDb (dB));
}

double PeakMeterTranslatorFast::levelFromAmplitude (double amplitude) const
{
	if (!currentTable)
		return 0.0;
	// The table comes from the slot of meterType; currentTable only tells whether there is one.
	return lookup (slotOf (meterType), inputScale, amplitude);
}

double PeakMeterTranslatorFast::levelFromAmplitudeFor (int32 type, double amplitude) const
{
	const int32 slot = slotOf (type);
	return lookup (slot, kPpmHeadroomInverse[slot], amplitude);
}

// The batch form of levelFromAmplitudeFor: slot, table and scale are looked up once for the whole
// run. levels must have room for count values; without a table they are set to 0.
void PeakMeterTranslatorFast::levelsFromAmplitudes (int32 type, const float* amplitudes, float* levels,
                                                    int32 count) const
{
	const int32 slot = slotOf (type);
	const float* table = tables[slot];
	const double scale = kPpmHeadroomInverse[slot];
	const double top = maxIndex;
	for (int32 i = 0; i < count; i++)
		levels[i] = table ? table[ppmFastIndex (scale * amplitudes[i], top)] : 0.0f;
}

double PeakMeterTranslatorFast::dbFromLevel (double level) const
{
	return dbFromLevelFor (meterType, level);
}

// Goes back from a level to decibels: search the slot's table, interpolate the index, unwarp it
// and multiply the headroom back in. The top level gives the headroom itself, for example 6 dB for
// slot 2, and the bottom gives minus infinity.
double PeakMeterTranslatorFast::dbFromLevelFor (int32 type, double v) const
{
	const int32 slot = slotOf (type);
	const float* table = tables[slot];
	if (!table)
		return 0.0;
	const double factor = kPpmHeadroom[slot];
	if (v >= table[kTableSize - 1])
		return 20.0 * std::log10 (factor);
	if (v <= table[0])
		return -INFINITY;
	int32 first = 1;
	// The halves overlap around entry 1500 as in searchTable, but these numbers are fixed and have
	// to follow any change of kTableSize.
	int32 last = 1502;
	if (!(table[1500] > v))
	{
		first = 1499;
		last = kTableSize - 1;
	}
	double w = 0;
	for (int32 i = first; i <= last; i++)
		if (table[i] > v)
		{
			w = (i - 1 + (v - table[i - 1]) / (table[i] - table[i - 1])) * indexStep;
			break;
		}
	const double a = unwarp (w) * factor;
	return a > 0 ? 20.0 * std::log10 (a) : -INFINITY;
}

int32 PeakMeterTranslatorFast::setMeterType (int32 type)
{
	// Returns 1 and keeps the old type when the number is outside the fast range; no notification
	// is sent then.
	if (type < kFirstType || type > kFirstType + kNumTypes - 1)
		return 1;
	meterType = type;
	currentTable = tables[slotOf (type)];
	inputScale = kPpmHeadroomInverse[slotOf (type)];
	notifyChanged (kChanged);
	return 0;
}

int32 PeakMeterTranslatorFast::getScaleMarkCount (int32 type) const
{
	PeakMeterTranslator* standard = PeakMeterTranslator::instance ();
	if (!standard)
		return 0;
	const int32 scale = type == 1001 ? 8 : type == 1002 ? 9 : type == 1003 ? 10 : 0;
	return standard->getScaleMarkCount (scale);
}

const char8* PeakMeterTranslatorFast::getScaleMark (double& level, uint8& emphasis, int32 type, int32 index) const
{
	const PpmMarkTable& table = kPpmMarkTables[ppmFastStandardScale (type)];
	if (index < 0 || index >= table.count)
	{
		level = 0;
		emphasis = 0;
		return nullptr;
	}
	const PpmMark& mark = table.marks[index];
	// The borrowed scales 0, 8, 9 and 10 all read in decibels, so the reading can go straight to
	// the lookup. The position comes from the fast table itself and so agrees with the levels
	// drawn beside it.
	level = levelFromDbFor (type, mark.reading);
	emphasis = mark.emphasis;
	return ppmCopyLabel (ppmFastLabel, mark.label);
}

int32 PeakMeterTranslatorFast::getZoneCount (int32 type) const
{
	PeakMeterTranslator* standard = PeakMeterTranslator::instance ();
	const int32 scale = type == 1001 ? 8 : type == 1002 ? 9 : type == 1003 ? 10 : 0;
	return standard ? standard->getZoneCount (scale) : 0;
}

int32 PeakMeterTranslatorFast::getZone (double& fromLevel, double& toLevel, int32& kind, int32 type,
                                        int32 index) const
{
	// None of the borrowed scales has a second zone, so only index 0 exists.
	if (index != 0)
		return 1;
	const PpmZone& zone = kPpmZones[ppmFastStandardScale (type)][0];
	fromLevel = levelFromDbFor (type, zone.from);
	toLevel = levelFromDbFor (type, zone.to);
	kind = zone.kind;
	return 0;
}

//------------------------------------------------------------------------
// Meter scale functions
//------------------------------------------------------------------------
double meterDbFromReading (int32 type, double reading)
{
	// The same routing serves all the functions below: negative types mean no scale, numbers from
	// kFirstType go to the fast translator and the rest to the standard one. A missing translator
	// gives the same result as no scale.
	if (type < 0)
		return 0.0;
	// Fast scales read in decibels already, so the reading is returned as it is.
	if (type >= PeakMeterTranslatorFast::kFirstType)
		return PeakMeterTranslatorFast::instance () ? reading : 0.0;
	PeakMeterTranslator* standard = PeakMeterTranslator::instance ();
	return standard ? standard->dbFromReading (type, 0, reading) : 0.0;
}

int32 meterGetZone (double& fromLevel, double& toLevel, int32& kind, int32 type, int32 index)
{
	if (type < 0)
		return 1;
	if (type >= PeakMeterTranslatorFast::kFirstType)
	{
		PeakMeterTranslatorFast* fast = PeakMeterTranslatorFast::instance ();
		return fast ? fast->getZone (fromLevel, toLevel, kind, type, index) : 1;
	}
	PeakMeterTranslator* standard = PeakMeterTranslator::instance ();
	return standard ? standard->getZone (fromLevel, toLevel, kind, type, index) : 1;
}

int32 meterGetZoneCount (int32 type)
{
	if (type < 0)
		return 0;
	if (type >= PeakMeterTranslatorFast::kFirstType)
	{
		PeakMeterTranslatorFast* fast = PeakMeterTranslatorFast::instance ();
		return fast ? fast->getZoneCount (type) : 0;
	}
	PeakMeterTranslator* standard = PeakMeterTranslator::instance ();
	return standard ? standard->getZoneCount (type) : 0;
}

const char8* meterGetScaleMark (double& level, uint8& emphasis, int32 type, int32 index)
{
	// Unlike an index out of range, a negative type leaves level and emphasis unwritten, so
	// callers must test the returned label before using them.
	if (type < 0)
		return nullptr;
	if (type >= PeakMeterTranslatorFast::kFirstType)
	{
		PeakMeterTranslatorFast* fast = PeakMeterTranslatorFast::instance ();
		return fast ? fast->getScaleMark (level, emphasis, type, index) : nullptr;
	}
	PeakMeterTranslator* standard = PeakMeterTranslator::instance ();
	return standard ? standard->getScaleMark (level, emphasis, type, index) : nullptr;
}

int32 meterGetScaleMarkCount (int32 type)
{
	if (type < 0)
		return 0;
	if (type >= PeakMeterTranslatorFast::kFirstType)
	{
		PeakMeterTranslatorFast* fast = PeakMeterTranslatorFast::instance ();
		return fast ? fast->getScaleMarkCount (type) : 0;
	}
	PeakMeterTranslator* standard = PeakMeterTranslator::instance ();
	return standard ? standard->getScaleMarkCount (type) : 0;
}

double meterReadingFromLevel (int32 type, double level)
{
	if (type < 0)
		return 0.0;
	if (type >= PeakMeterTranslatorFast::kFirstType)
	{
		PeakMeterTranslatorFast* fast = PeakMeterTranslatorFast::instance ();
		// A fast type yields decibels and can return minus infinity at the bottom, where a
		// standard type yields kSilence in its own scale's units.
		return fast ? fast->dbFromLevelFor (type, level) : 0.0;
	}
	PeakMeterTranslator* standard = PeakMeterTranslator::instance ();
	return standard ? standard->readingFromLevelFor (type, level) : 0.0;
}

float meterLevelFromAmplitude (int32 type, double amplitude)
{
	if (type < 0)
		return 0.0f;
	if (type >= PeakMeterTranslatorFast::kFirstType)
	{
		PeakMeterTranslatorFast* fast = PeakMeterTranslatorFast::instance ();
		return fast ? float (fast->levelFromAmplitudeFor (type, amplitude)) : 0.0f;
	}
	PeakMeterTranslator* standard = PeakMeterTranslator::instance ();
	// Standard types are read at alignment 0, whatever alignment the shared translator is set to.
	return standard ? float (standard->levelFromAmplitudeFor (type, 0, amplitude)) : 0.0f;
}

double meterLevelFromDb (int32 type, double dB)
{
	if (type < 0)
		return 0.0;
	if (type >= PeakMeterTranslatorFast::kFirstType)
	{
		PeakMeterTranslatorFast* fast = PeakMeterTranslatorFast::instance ();
		return fast ? fast->levelFromDbFor (type, dB) : 0.0;
	}
	PeakMeterTranslator* standard = PeakMeterTranslator::instance ();
	return standard ? standard->levelFromDbFor (type, 0, dB) : 0.0;
}
