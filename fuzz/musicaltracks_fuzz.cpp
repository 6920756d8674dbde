// Stored tempo and signature tracks (inside project files): a track read
// from crafted bytes as an object record of the binary archive or from an
// XML attribute document, then used the way the program does: conversions
// both ways at ordinary, negative, huge and non-number positions, rounding to
// bars, a signature set, a rehearsal change, stored once more and copied.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form, bit 2 the
// signature track instead of the tempo track), then the bytes.
#include "streaminput.h"
#include "fuzzobjects.h"

#include "core/cmrational.h"
#include "core/iptr.h"
#include "model/tempo/msignaturetrack.h"
#include "model/tempo/mtempotrack.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fxmlarchive.h"

#include <cmath>
#include <initializer_list>
#include <tuple>
#include <vector>

namespace musicaltracks_fuzz {

constexpr const char8* kSetName = "Track";

const double kPositions[] = {0., 1., -1., 479.99999999, -0.5, 1920., 1e6, -1e6, 4e18, -4e18, 1e300, NAN, INFINITY};

void use (MTempoTrackEvent& track)
{
	for (double x : kPositions)
	{
		track.secondsToTicks (x);
		track.ticksToSeconds (x);
		track.getTempo (x);
		track.getTempoAt (x);
		track.getTempoAtSeconds (x);
	}
	track.hasTempoChanges ();
	track.isTempoChanged ();
	track.setRehearsalMode (!track.isRehearsalMode ());
	track.ticksToSeconds (960.);
	track.setRehearsalTempo (90.f);
	track.syncSingleEventToRehearsalTempo ();
	vdfuzz::exercise (&track);
}

void use (MSignatureTrackEvent& track)
{
	for (double x : kPositions)
	{
		SignatureBarInfo info;
		SignatureBarInfo32 narrow;
		track.ticksToBar (info, x);
		track.ticksToBar32 (narrow, x);
		const int64 whole = std::isfinite (x) && std::fabs (x) < 9e18 ? (int64)x : 0;
		track.barToTicks (whole, 3, 0.5);
		for (int32 mode : {0, 1, 2})
			track.roundToBar (whole, mode, 100);
		track.getBarAt (whole);
	}
	CmRational length;
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (track.getSignatureNode ()->newAccessor (MAccessor::kUnlocked));
	MAccSignatureAccumulator walker (*accessor);
	measureBars (walker, 0, 8, length);
	accessor = nullptr;
	track.setSignatureAt (5000, 6, 8);
	removeDuplicateBars (&track);
	vdfuzz::exercise (&track);
}

template <class Track> int readAndUse (vdfuzz::ModeStream& in)
{
	IPtr<Track> track;
	if (in.mode & 2)
	{
		auto set = IPtr<FAttributes>::adopt (new FAttributes);
		{
			FXmlArchive reader (&in.stream, FXmlArchive::kRead);
			reader.readSet (kSetName, *set);
		}
		track = IPtr<Track>::adopt (new Track);
		track->loadAttributes (*set);
	}
	else
	{
		FNewArchive archive (&in.stream, false);
		track = IPtr<Track>::adopt (FCast<Track> (archive.readObject (Track::kFClassName)));
	}
	if (track)
		use (*track);
	return 0;
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	return (in.mode & 4) ? readAndUse<MSignatureTrackEvent> (in) : readAndUse<MTempoTrackEvent> (in);
}

void writeSeed (std::vector<vdfuzz::Bytes>& seeds, CmObject* track, uint8_t mode)
{
	FMemoryStream stream;
	vdfuzz::beginModeSeed (stream, mode);
	if (mode & 2)
	{
		auto set = IPtr<FAttributes>::adopt (new FAttributes);
		track->storeAttributes (*set);
		FXmlArchive (&stream, FXmlArchive::kWrite).writeSet (kSetName, *set);
	}
	else
	{
		FNewArchive writer (&stream, true);
		writer.writeObject (track);
	}
	seeds.push_back (vdfuzz::bytesOf (stream));
}

// A map of jumps and ramps with an event that coincides with another, and
// signatures of several lengths with extra fields.
void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	auto tempo = IPtr<MTempoTrackEvent>::adopt (new MTempoTrackEvent (120.f));
	for (auto [bpm, position, type] : {std::tuple {60.f, 960., 1}, std::tuple {90.f, 1920., 0}, std::tuple {140.f, 1920., 1},
	                                   std::tuple {75.5f, 7680., 1}})
		tempo->getTempoNode ()->insertChild (new MTempoEvent (MTempoEvent::secondsPerQuarterOf (bpm), 0., position, type));
	tempo->setRehearsalTempo (100.f);
	tempo->setInt (MTempoTrackEvent::kSlowDownKey, 1);

	auto signature = IPtr<MSignatureTrackEvent>::adopt (new MSignatureTrackEvent (4, 4));
	for (auto [bar, numerator, denominator] : {std::tuple {2, 3, 4}, std::tuple {5, 7, 8}, std::tuple {9, 5, 16}})
		signature->getSignatureNode ()->insertChild (new MTimeSignatureEvent (bar, (int16)numerator, (int16)denominator));
	signature->getSignatureNode ()->signatureAt (1)->setExtraFields ({{1, 2, 3}, 4});

	for (uint8_t mode : {0, 1, 2})
	{
		writeSeed (seeds, tempo.get (), mode);
		writeSeed (seeds, signature.get (), (uint8_t)(mode | 4));
	}
}

} // namespace musicaltracks_fuzz

VD_FUZZ_TARGET (musicaltracks, musicaltracks_fuzz::fuzzOne, musicaltracks_fuzz::writeSeeds)
