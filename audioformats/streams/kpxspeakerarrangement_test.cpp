/*
 * Checks the limits of azimuth classification and wrapping, the rank order of the channel mask,
 * and the stored form with counts that do not fit. The first two tests mainly run tables of cases;
 * the other two build arrangements and alter them. Offsets into stored bytes are measured by
 * storing an arrangement without speakers, so no test spells out how a text is encoded.
 */
#include "audioformats/streams/kpxspeakerarrangement.h"

#include "vdtest/bodyarchive.h"

#include <gtest/gtest.h>

#include <cmath>

namespace spb = SpeakerPositionBit;

TEST (KPXSpeakerArrangement, PositionsClassifyIntoSpeakerTypes)
{
	// Many azimuths appear twice, once with nothing taken and once with their first choice taken,
	// to pin the fallback: 94 gives left of centre, then left.
	const struct
	{
		float azimuth;
		uint32 taken;
		uint32 type;
	} cases[] = {
	    {90, 0, spb::kCenter},          {90, spb::kCenter, 0},          {93.9f, 0, spb::kCenter},
	    {94, 0, spb::kLeftOfCenter},    {94, spb::kLeftOfCenter, spb::kLeft}, {20, 0, spb::kSideRight},
	    {20, spb::kSideRight, spb::kRight},  {-45, 0, spb::kRightSurround},  {225, 0, spb::kLeftSurround},
	    {1000, 0, spb::kLfe},           {-90, 0, spb::kCenterSurround}, {270, 0, spb::kCenterSurround},
	    {270, spb::kCenterSurround, 0}, {160, 0, spb::kSideLeft},       {-175, 0, spb::kSideLeft},
	    {160, spb::kSideLeft, spb::kLeft},   {65, 0, spb::kRightOfCenter},   {65, spb::kRightOfCenter, spb::kRight},
	    {120, 0, spb::kLeft},           {60, 0, spb::kRight},           {175, spb::kSideLeft, 0},
	    {-10, 0, spb::kSideRight},      {-10, spb::kSideRight, spb::kRightSurround},
	};
	for (const auto& c : cases)
	{
		// The elevation of 45 here and the default 0 in speakerTypeOf below must lead to the same
		// type.
		EXPECT_EQ (KPXSpeakerArrangement::classifySpeaker (c.taken, c.azimuth, 45.0f), c.type) << c.azimuth << " " << c.taken;
		KPXSpeakerProperties speaker;
		// Set directly because setAzimuth would wrap the case: -175 would become 185 and classify
		// as left surround instead of side left.
		speaker.azimuth = c.azimuth;
		EXPECT_EQ (KPXSpeakerArrangement::speakerTypeOf (speaker, c.taken), c.type);
	}
}

TEST (KPXSpeakerArrangement, AzimuthsNormalizeInDegreesAndConvertFromRadians)
{
	// -450 needs two turns: the first gives -90, which is still outside the range, the second 270.
	// 1200 stays as a marker, and the radian cases stay unwrapped.
	const struct
	{
		bool inRadians;
		float value;
		float stored;
	} cases[] = {
	    {false, 630, 270}, {false, -450, 270}, {false, 1200, 1200}, {false, -90, 270}, {false, 271, -89},
	    {false, 90, 90},   {true, 7, float (7.0 / M_PI * 180.0)},   {true, -7, float (-7.0 / M_PI * 180.0)},
	};
	for (const auto& c : cases)
	{
		KPXSpeakerProperties speaker;
		speaker.setAzimuth (c.inRadians, c.value);
		EXPECT_FLOAT_EQ (speaker.getAzimuth (false), c.stored) << c.value;
		EXPECT_NEAR (speaker.getAzimuth (true), c.stored / 180.0 * M_PI, 1e-5);
	}
	KPXSpeakerProperties speaker;
	// fmod leaves 120 of this value; the negative one below leaves -120, which wraps to 240.
	speaker.setAzimuth (false, 3.0e9f);
	EXPECT_GT (speaker.getAzimuth (false), -90.0f); // far values end too
	speaker.setAzimuth (false, -3.0e9f);
	EXPECT_LE (speaker.getAzimuth (false), 270.0f);
	speaker.setElevation (true, float (M_PI / 2));
	EXPECT_FLOAT_EQ (speaker.getElevation (false), 90.0f);
	// Unlike an azimuth, an elevation above 270 stays as it is.
	speaker.setElevation (false, 400.0f);
	EXPECT_FLOAT_EQ (speaker.getElevation (false), 400.0f);
	EXPECT_FLOAT_EQ (degreesToRadians (180.0f), float (M_PI));
	EXPECT_FLOAT_EQ (radiansToDegrees (float (M_PI)), 180.0f);
}

TEST (KPXSpeakerArrangement, DefaultIsStereoAndTheMaskOrdersSpeakersByType)
{
	KPXSpeakerArrangement stereo;
	ASSERT_EQ (stereo.countSpeakers (), 2);
	EXPECT_EQ (stereo.getSpeaker (0)->azimuth, 120.0f);
	EXPECT_EQ (stereo.getSpeaker (1)->azimuth, 60.0f);
	EXPECT_EQ (stereo.getSpeaker (0)->index, 0);
	// The record exists, but its index is not below the count of 2.
	EXPECT_EQ (stereo.getSpeaker (2), nullptr);
	EXPECT_EQ (stereo.getSpeaker (-1), nullptr);
	EXPECT_EQ (stereo.computeChannelMask (), spb::kLeft | spb::kRight);

	// A 5.1 stored in the order L C R Ls Rs Lfe.
	KPXSpeakerArrangement surround;
	surround.setCount (6);
	// 3600 is above the wrapping limit, so it is stored unchanged and classifies as Lfe.
	const float azimuths[] = {120, 90, 60, 225, -45, 3600};
	for (int32 i = 0; i < 6; ++i)
		surround.getSpeaker (i)->setAzimuth (false, azimuths[i]);
	int32 order[6] = {};
	EXPECT_EQ (surround.computeChannelMask (order), spb::kLeft | spb::kRight | spb::kCenter | spb::kLfe | spb::kLeftSurround | spb::kRightSurround);
	// In index order the bits are 0x1, 0x4, 0x2, 0x10, 0x20, 0x8, so the Lfe at index 5 takes rank
	// 3, ahead of both surrounds.
	const int32 expected[] = {0, 2, 1, 5, 3, 4};
	for (int32 r = 0; r < 6; ++r)
		EXPECT_EQ (order[r], expected[r]) << r;
}

TEST (KPXSpeakerArrangement, StoredFormRoundTripsAndLongCountsAreBounded)
{
	KPXSpeakerArrangement arrangement;
	arrangement.name.assign ("Main");
	arrangement.reserved = 2.5f;
	arrangement.getSpeaker (1)->radius = 3.0f;
	arrangement.getSpeaker (1)->elevation = 10.0f;
	bool ok = false;
	const std::vector<uint8> bytes = vdtest::storeBody (arrangement, kLittleEndian, &ok);
	ASSERT_TRUE (ok);
	KPXSpeakerArrangement back;
	// Starts with a count other than the stored 2, so equality below also shows that load replaces
	// it.
	back.setCount (5);
	ASSERT_TRUE (vdtest::loadBody (back, bytes));
	EXPECT_TRUE (back.isEqual (&arrangement));
	// Needs its own check because isEqual does not look at reserved.
	EXPECT_EQ (back.reserved, 2.5f);
	EXPECT_EQ (back.getSpeaker (1)->index, 1);
	IPtr<KPXSpeakerArrangement> copy = adoptPtr (arrangement.clone ());
	EXPECT_TRUE (copy->isEqual (&arrangement));
	back.getSpeaker (0)->azimuth = 121.0f;
	EXPECT_FALSE (back.isEqual (&arrangement));

	// 40 speakers stored: 32 kept, the rest read and dropped; a count the
	// bytes do not hold fails; so does a cut record.
	KPXSpeakerArrangement wide;
	wide.setCount (0);
	// Without speakers the body ends in the four-byte count, so its size less 4 is where the count
	// starts.
	const size_t countAt = vdtest::storeBody (wide, kLittleEndian).size () - 4;
	wide.setCount (32);
	for (int32 i = 0; i < 32; ++i)
		wide.getSpeaker (i)->name.assign ("S");
	std::vector<uint8> many = vdtest::storeBody (wide, kLittleEndian);
	const std::vector<uint8> one = vdtest::storeBody (*wide.getSpeaker (0), kLittleEndian);
	// Little-endian puts the low byte first, so this one byte turns 32 into 40; the eight records
	// appended below make the bytes match.
	many[countAt] = 40;
	for (int32 i = 0; i < 8; ++i)
		many.insert (many.end (), one.begin (), one.end ());
	KPXSpeakerArrangement loaded;
	ASSERT_TRUE (vdtest::loadBody (loaded, many));
	EXPECT_EQ (loaded.countSpeakers (), 32);
	// The cut falls in the radius of the fortieth speaker: a record that would be dropped must
	// still be complete.
	many.resize (many.size () - 3);
	EXPECT_FALSE (vdtest::loadBody (loaded, many));
	// Carries the same name as the arrangement behind bytes, so that the count lies at the same
	// offset in both.
	KPXSpeakerArrangement head;
	head.name.assign ("Main");
	head.setCount (0);
	std::vector<uint8> huge = bytes;
	// Setting the highest byte of the count turns 2 into 0x7F000002. Only two records follow, so
	// the third read has to end the load.
	huge[vdtest::storeBody (head, kLittleEndian).size () - 1] = 0x7F;
	EXPECT_FALSE (vdtest::loadBody (loaded, huge));
}
