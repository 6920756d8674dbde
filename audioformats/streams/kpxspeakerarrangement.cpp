/*
 * Keeps speaker positions as named records and derives from each azimuth the standard speaker bit
 * it stands for. An arrangement creates 32 speaker records when it is built and gives access to
 * the first count of them, so a change of count neither allocates nor frees. The channel mask
 * comes from classifying the speakers in index order, each against the bits given out before it,
 * so the order of the speakers can change the result. Loading reads the fields in the order
 * storing writes them; the two must change together.
 */
#include "audioformats/streams/kpxspeakerarrangement.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "components/applicationservices.h"
#include "objects/archivestring.h"
#include "storage/farchive.h"
#include "storage/fstream.h"

#include <cmath>
#include <numbers>

DEFINE_FCLASS (KPXSpeakerProperties, &CmObject::metaClass, 0);
DEFINE_FCLASS (KPXSpeakerArrangement, &CmObject::metaClass, 0);

namespace {

/** Degrees below 1000 brought into (-90, 270]. */
float normalizedAzimuth (float degrees)
{
	// Values of 1000 or more mark a speaker without a position and must survive unchanged for
	// classifySpeaker. Written as a negation, the test also hands NaN straight back.
	if (!(degrees < 1000.0f))
		return degrees;
	// Far values in one step (a loop of 360s would run for ever on them).
	if (std::fabs (degrees) > 1e6f)
		degrees = std::fmod (degrees, 360.0f);
	// Rear centre gets a single form here: 270 stays, while -90 fails the lower bound and becomes
	// 270. 271 becomes -89.
	while (degrees > 270.0f)
		degrees -= 360.0f;
	while (degrees <= -90.0f)
		degrees += 360.0f;
	return degrees;
}

/** The name of a default speaker and its short name: the whole name in a
 * right-to-left interface, else its first character. */
void nameDefaultSpeaker (KPXSpeakerProperties& speaker, const char8* literal)
{
	speaker.name.assign (getTranslatedLiteral (literal));
	// An empty translation would leave the speaker nameless, so the literal itself steps in.
	if (speaker.name.isEmpty ())
		speaker.name.assign (literal);
	speaker.shortName.assign (speaker.name);
	if (speaker.shortName.length () > 1)
		speaker.shortName.remove (1);
}

} // namespace

float degreesToRadians (float degrees)
{
	return float (double (degrees) / 180.0 * std::numbers::pi);
}

float radiansToDegrees (float radians)
{
	return float (double (radians) / std::numbers::pi * 180.0);
}

//------------------------------------------------------------------------
// KPXSpeakerProperties
//------------------------------------------------------------------------
void KPXSpeakerProperties::setAzimuth (bool inRadians, float value)
{
	// Radians skip the wrapping: 7 is kept as about 401.07 degrees, and reading it back in radians
	// gives about 7 again.
	azimuth = inRadians ? radiansToDegrees (value) : normalizedAzimuth (value);
}

float KPXSpeakerProperties::getAzimuth (bool inRadians) const
{
	return inRadians ? degreesToRadians (azimuth) : azimuth;
}

void KPXSpeakerProperties::setElevation (bool inRadians, float value)
{
	elevation = inRadians ? radiansToDegrees (value) : value;
}

float KPXSpeakerProperties::getElevation (bool inRadians) const
{
	return inRadians ? degreesToRadians (elevation) : elevation;
}

// Floats are compared exactly, and index is left out, so speakers at different places in an
// arrangement can be equal.
bool KPXSpeakerProperties::isEqual (const CmObject* other) const
{
	auto* speaker = FCast<KPXSpeakerProperties> (const_cast<CmObject*> (other));
	return speaker && speaker->name.compare (name) == 0 && speaker->shortName.compare (shortName) == 0 &&
	       speaker->azimuth == azimuth && speaker->elevation == elevation && speaker->radius == radius;
}

bool KPXSpeakerProperties::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	// Fields are read straight into the members, so a failure part way leaves those already read
	// changed.
	if (!stream || !readStringFromArchive (name, archive) || !readStringFromArchive (shortName, archive))
		return false;
	if (!stream->readFloat (azimuth) || !stream->readFloat (elevation) || !stream->readFloat (radius))
		return false;
	return archive.checkStatus () == 0;
}

bool KPXSpeakerProperties::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	// The writes are not checked one by one; the result rests on the archive's status after the
	// last.
	writeStringToArchive (name, archive);
	writeStringToArchive (shortName, archive);
	stream->writeFloat (azimuth);
	stream->writeFloat (elevation);
	stream->writeFloat (radius);
	return archive.checkStatus () == 0;
}

//------------------------------------------------------------------------
// KPXSpeakerArrangement
//------------------------------------------------------------------------
KPXSpeakerArrangement::KPXSpeakerArrangement ()
{
	// All 32 pointers are set from here on, which lets setCount raise the count and load fill
	// records without a null check.
	for (int32 i = 0; i < kMaxSpeakers; ++i)
	{
		speakers[i] = new KPXSpeakerProperties;
		speakers[i]->index = i;
	}
	nameDefaultSpeaker (*speakers[0], "Left");
	nameDefaultSpeaker (*speakers[1], "Right");
	// These go past setAzimuth and its wrapping, so the source must deliver degrees within (-90,
	// 270]; for stereo that is 120 and 60.
	speakers[0]->azimuth = float (ASpeakerProperty (SpeakerType::kLeft).getAzimuth (ASpeakerArrangement::kStereo));
	speakers[1]->azimuth = float (ASpeakerProperty (SpeakerType::kRight).getAzimuth (ASpeakerArrangement::kStereo));
}

KPXSpeakerArrangement::KPXSpeakerArrangement (const KPXSpeakerArrangement& other)
: CmObject (other), name (other.name), reserved (other.reserved), count (other.count)
{
	// The copy needs records of its own, because each destructor releases all 32. Those from count
	// upwards stay at their defaults, whatever the other arrangement holds there.
	for (int32 i = 0; i < kMaxSpeakers; ++i)
	{
		speakers[i] = new KPXSpeakerProperties;
		speakers[i]->index = i;
	}
	for (int32 i = 0; i < count; ++i)
	{
		*speakers[i] = *other.speakers[i];
		// An azimuth set in radians may lie outside the range: 401.07 becomes 41.07 here, and the
		// copy then no longer equals its source.
		speakers[i]->azimuth = normalizedAzimuth (other.speakers[i]->azimuth);
	}
}

KPXSpeakerArrangement::~KPXSpeakerArrangement ()
{
	for (KPXSpeakerProperties* speaker : speakers)
		speaker->release ();
}

void KPXSpeakerArrangement::setCount (int32 value)
{
	// Lowering the count leaves the records beyond it untouched; raising it again brings their old
	// values back.
	count = value < 0 ? 0 : (value > kMaxSpeakers ? kMaxSpeakers : value);
}

KPXSpeakerProperties* KPXSpeakerArrangement::getSpeaker (int32 index) const
{
	// No reference is added for the caller.
	return index >= 0 && index < count ? speakers[index] : nullptr;
}

// The ranges overlap, so the order of the tests decides. The narrow ones come with a check of
// taken; when their bit is gone, the position falls through to a wide range (left, right or a
// surround), which ignores taken, or to none.
uint32 KPXSpeakerArrangement::classifySpeaker (uint32 taken, float azimuth, float elevation)
{
	namespace bit = SpeakerPositionBit;
	const double a = azimuth;
	auto isFree = [taken] (uint32 mask) { return (taken & mask) == 0; };
	if (std::fabs (a - 90) < 4 && isFree (bit::kCenter))
		return bit::kCenter;
	// Both forms of rear centre count, since an azimuth written directly to the field may still be
	// -90.
	if ((std::fabs (a + 90) < 4 || std::fabs (a - 270) < 4) && isFree (bit::kCenterSurround))
		return bit::kCenterSurround;
	// With the side taken, 20 falls through to right and -10 to right surround, while 5 matches
	// nothing further and gives 0.
	if (a >= -10 && a <= 30 && isFree (bit::kSideRight))
		return bit::kSideRight;
	if (((a >= 150 && a <= 180) || (a >= -180 && a <= -170)) && isFree (bit::kSideLeft))
		return bit::kSideLeft;
	if (a > -90 && a < 0)
		return bit::kRightSurround;
	if (a > 180 && a < 270)
		return bit::kLeftSurround;
	// The limits 60.1 here and 119.9 below keep the stereo positions 60 and 120 as plain right and
	// left even when no bit is taken.
	if (a >= 60.1 && a < 90 && isFree (bit::kRightOfCenter))
		return bit::kRightOfCenter;
	if (a > 90 && a <= 119.9 && isFree (bit::kLeftOfCenter))
		return bit::kLeftOfCenter;
	if (a > 10 && a < 90)
		return bit::kRight;
	if (a > 90 && a <= 170)
		return bit::kLeft;
	// The markers of 1000 and more end up here as Lfe; a position no range covered gives 0.
	return a >= 360 ? uint32 (bit::kLfe) : 0u;
}

uint32 KPXSpeakerArrangement::speakerTypeOf (const KPXSpeakerProperties& speaker, uint32 taken)
{
	return classifySpeaker (taken, speaker.azimuth, speaker.elevation);
}

uint32 KPXSpeakerArrangement::computeChannelMask (int32* order) const
{
	uint32 mask = 0;
	uint32 bits[kMaxSpeakers] = {};
	for (int32 i = 0; i < count; ++i)
	{
		if (order)
			order[i] = i;
		// The growing mask makes earlier speakers win: of two at 94 degrees the first becomes left
		// of centre, the second left.
		bits[i] = speakerTypeOf (*speakers[i], mask);
		mask |= bits[i];
	}
	if (order)
		for (int32 r = 0; r < count; ++r)
			for (int32 i = 0; i < count; ++i)
			{
				// The rank is the number of speakers with a lower bit. Azimuths 120, 90, 60 give
				// bits 1, 4, 2 and ranks 0, 2, 1, hence order 0, 2, 1. A speaker without a type
				// has bit 0 and ranks before those with one.
				int32 rank = 0;
				for (int32 j = 0; j < count; ++j)
					rank += bits[j] < bits[i] ? 1 : 0;
				if (rank == r)
					order[r] = i;
			}
	return mask;
}

// Neither reserved nor the records beyond count take part in the comparison.
bool KPXSpeakerArrangement::isEqual (const CmObject* other) const
{
	auto* arrangement = FCast<KPXSpeakerArrangement> (const_cast<CmObject*> (other));
	if (!arrangement || arrangement->name.compare (name) != 0 || arrangement->count != count)
		return false;
	for (int32 i = 0; i < count; ++i)
		if (!speakers[i]->isEqual (arrangement->speakers[i]))
			return false;
	return true;
}

bool KPXSpeakerArrangement::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream || !readStringFromArchive (name, archive))
		return false;
	int32 stored = 0;
	if (!stream->readFloat (reserved) || !stream->readInt32 (stored))
		return false;
	// The count changes before the records are read, so a load that fails later leaves the new
	// count with speakers only partly replaced.
	setCount (stored);
	// The stored count comes from outside: every further record is read and
	// dropped, and the reading stops at the first one that fails.
	KPXSpeakerProperties dropped;
	for (int32 i = 0; i < stored && archive.checkStatus () == 0; ++i)
	{
		KPXSpeakerProperties& target = i < kMaxSpeakers ? *speakers[i] : dropped;
		const int32 keep = target.index;
		if (!target.load (archive))
			return false;
		target.index = keep;
	}
	return archive.checkStatus () == 0;
}

bool KPXSpeakerArrangement::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	writeStringToArchive (name, archive);
	stream->writeFloat (reserved);
	// The count is at most 32 through setCount, so load keeps every record written here.
	stream->writeInt32 (count);
	for (int32 i = 0; i < count; ++i)
		speakers[i]->store (archive);
	return archive.checkStatus () == 0;
}
