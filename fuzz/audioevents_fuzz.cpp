// The stored forms of audio events and what they hold: curves, fades, older
// crossfades, auto-fade settings and audio events, read from crafted object archives, then
// used as the program would (evaluated, lengths changed, copied, stored again
// in both forms and the attribute form read back).
//
// Input: one mode byte (bit 0 big-endian, bit 1 the compact archive instead
// of the versioned one, bits 2-5 the class asked for), then the archive bytes.
#include "fuzzobjects.h"
#include "streaminput.h"

#include "audio/clips/paudioclip.h"
#include "audio/commands/paudiocommand.h"
#include "audio/events/maudioevent.h"
#include "audio/events/maudiocollector.h"
#include "audio/events/maudiopart.h"
#include "audio/events/mregionmarker.h"
#include "audio/tracks/maudiotrack.h"
#include "audioformats/streams/audiomemorystream.h"
#include "audio/events/mfade.h"
#include "core/iptr.h"
#include "model/math/minterpolator.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fsimplearchive.h"

#include <vector>

namespace audioevents_fuzz {

// A position in this table is the kind number that fuzzOne takes from the mode byte and that the
// seeds put into it. Moving an entry makes existing inputs ask for another class. Kinds 2 and 5
// have no seed of their own.
const char* const kEventClasses[] = {"MInterpolator",    "MFade",    "MCrossFade",    "MAutoFadeSetting",
                                     "MAudioEvent",      "CmObject", "MRegionMarker", "PAudioCommand",
                                     "MAudioPartEvent",  "MAudioTrackEvent"};
constexpr uint8_t kEventClassCount = sizeof (kEventClasses) / sizeof (kEventClasses[0]);

// Takes the object through the archive form, then the attribute form. The written archive bytes
// are not read back; only the attribute set is. An object whose storeAttributes returns false
// skips that second half.
void storeBoth (CmObject& object)
{
	FMemoryStream out;
	{
		FNewArchive writer (&out, true);
		writer.writeObject (&object);
	}
	FAttributes set;
	if (object.storeAttributes (set))
	{
		// A fresh object of the class reads the set back.
		IPtr<CmObject> back = adoptPtr (object.clone ());
		back->loadAttributes (set);
	}
}

// The casts test the class the object really has, not the one the mode asked for, and the first
// match wins. Edits mostly go to a copy, so that the final storeBoth writes the object close to
// how it was loaded. An object no branch matches is only stored.
void exerciseEventObject (CmObject& object)
{
	if (auto* curve = FCast<MInterpolator> (&object))
	{
		// Positions before, inside and far beyond the 0 to 1 span of the power seed's points.
		for (double x : {-1., 0., 0.5, 1., 1e9})
			curve->evaluate (x);
		IPtr<MInterpolator> copy = adoptPtr (curve->clone ());
		copy->setRange (0, 2, 0, 1);
		copy->recalculate ();
		copy->evaluate (1.5);
	}
	else if (auto* fade = FCast<MFade> (&object))
	{
		IPtr<MFade> copy = adoptPtr (fade->clone ());
		// Zero comes first because growing again from it is the edge case: a ratio of new to old
		// length, here 3 / 0, has no finite value.
		copy->setLength (0);
		copy->setLength (3);
		copy->setLength (0.5);
	}
	else if (auto* event = FCast<MAudioEvent> (&object))
	{
		event->getNodeName ();
		event->getTranspose ();
		event->getSnapPoint ();
		event->getClipSnapPoint (true);
		event->getFadeOutStart ();
		if (MInterpolator* curve = event->getVolumeCurve ())
			curve->evaluate (0.5);
		IPtr<MAudioEvent> copy = adoptPtr (event->clone ());
		copy->setFadeInLength (2);
		copy->setFadeOutLength (0);
		storeBoth (*copy);
		// Loaded partners let go of each other, as a deleted event does.
		if (MAudioEvent* next = event->getNextCrossfadePartner ())
			next->linkCrossfadePartner (nullptr);
		storeBoth (*event);
		event->linkCrossfadePartner (nullptr);
		// This branch has already stored the event, before its own link was cleared, so it leaves
		// without reaching the storeBoth at the end.
		return;
	}
	else if (auto* part = FCast<MAudioPartEvent> (&object))
	{
		IPtr<MEvent> copy = adoptPtr (part->createCopy (MEvent::kFullCopy));
		part->getPriority ();
		part->getVertical ();
	}
	else if (auto* track = FCast<MAudioTrackEvent> (&object))
	{
		if (MAudioTrack* record = track->getAudioTrack ())
		{
			record->rebuildPlaylist ();
			AudioPlaylistCursor cursor;
			IPtr<PAudioSegment> segment = adoptPtr (record->getSegmentAt (cursor, 0));
			record->getSoloState ();
		}
		track->getAutoFadeSetting ();
	}
	else if (auto* region = FCast<MRegionMarker> (&object))
	{
		region->getSnapPoint (true);
		IPtr<MRegionMarker> copy = adoptPtr (region->clone ());
		copy->setSnapPoint (region->getStart () + 1);
	}
	else if (auto* command = FCast<PAudioReplaceCommand> (&object))
	{
		// A loaded command runs on the clip it names, as the history would.
		if (command->getClip () && command->execute ())
			command->unexecute ();
		// Reached whether or not the command ran, so also for a command that names no clip.
		command->prepareUndoData ();
		command->prepareRedoData ();
	}
	else if (auto* setting = FCast<MAutoFadeSetting> (&object))
	{
		IPtr<MAutoFadeSetting> copy = adoptPtr (setting->clone ());
		copy->isEqual (setting);
	}
	storeBoth (object);
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	// Four bits give 0 to 15, but the table ends at 9, so 10 to 15 fall back to the last entry.
	// Mode 18 (binary 10010) is little-endian and compact with kind 4, "MAudioEvent".
	const uint8_t kind = uint8_t ((in.mode >> 2) & 15);
	const char* className = kEventClasses[kind < kEventClassCount ? kind : kEventClassCount - 1];
	// Declared outside the archive blocks so that the object is used only after its archive is
	// gone.
	IPtr<CmObject> object;
	if (in.mode & 2)
	{
		FSimpleArchive archive (&in.stream, false);
		object = adoptPtr (archive.readObject (className));
	}
	else
	{
		FNewArchive archive (&in.stream, false);
		object = adoptPtr (archive.readObject (className));
	}
	if (object)
		exerciseEventObject (*object);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	auto linear = adoptPtr (MFade::createLinearFadeInCurve (2));
	auto power = adoptPtr (new MEqualPowerInterpolator);
	for (MPoint p : {MPoint (0, 0), MPoint (0.5, 0.5), MPoint (1, 1)})
		power->addPoint (p);
	power->recalculate ();
	auto in = adoptPtr (new MFadeIn (MFade::createLinearFadeInCurve (0.5)));
	auto out = adoptPtr (new MFadeOut (power->clone ()));
	auto setting = adoptPtr (new MAutoFadeSetting);
	setting->flags = MAutoFadeSetting::kAutoCrossfade;
	// Each holder gets a clone of its own, so no curve is shared between the samples.
	setting->setFadeInCurve (linear->clone ());
	setting->setCrossfadeOutCurve (power->clone ());
	auto event = adoptPtr (new MAudioEvent);
	auto partner = adoptPtr (new MAudioEvent);
	event->setLength (100);
	event->setFadeInLength (10);
	event->setFadeOutLength (20);
	event->setVolumeCurve (linear->clone ());
	event->setPitchFactor (1.5);
	event->setDescriptionText (u"Take 3");
	partner->setStart (90);
	// The partner runs from 90 to 140. With an event of length 100 starting at 0, the two overlap
	// by 10.
	partner->setLength (50);
	event->linkCrossfadePartner (partner.get ());
	auto region = adoptPtr (new MRegionMarker (u"Take 2"));
	region->setStart (100);
	region->setLength (50);
	region->setOrigin (4);
	region->setSnapPoint (120);
	region->setInt (0x656E614C, 2);
	auto memory = adoptPtr (new AudioMemoryStream);
	int16 frames[8] = {1, 2, 3, 4, 5, 6, 7, 8};
	memory->write (8, frames);
	auto clip = adoptPtr (new PAudioClip (memory.get ()));
	auto inserted = adoptPtr (new AudioMemoryStream);
	inserted->write (3, frames);
	// At frame 2, four frames go out and three come in, so running it on the eight-frame clip
	// would leave seven.
	auto command = adoptPtr (new PAudioReplaceCommand (clip.get (), 2, 4, 3, inserted.get ()));
	// The local pointer also releases the stream when it goes, so without this second reference
	// both holders would drop the same one.
	inserted->addRef (); // the command took the reference over
	command->setName (u"Normalize");
	auto part = adoptPtr (new MAudioPartEvent (u"Part", TTimeDomain (TTimeDomain::kSeconds, 0.)));
	part->setLength (4);
	part->setVertical (1);
	part->setPriority (2);
	part->getChildNode ()->insertChild (new MAudioEvent (*event));
	auto track = adoptPtr (new MAudioTrackEvent (nullptr, MTrackConnection (), u"Audio"));
	track->setAutoFadeSetting (setting->clone ());
	track->getAudioTrack ()->setSoloState (MAudioTrack::kSoloed);
	track->getChildNode ()->insertChild (new MAudioEvent (*event));
	struct Seed
	{
		// Borrowed: the smart pointers above keep the samples alive until the function ends.
		CmObject* object;
		uint8_t kind;
	} samples[] = {{linear.get (), 0},  {power.get (), 0},   {in.get (), 1},      {out.get (), 1},
	               {setting.get (), 3}, {event.get (), 4},   {region.get (), 6},  {command.get (), 7},
	               {part.get (), 8},    {track.get (), 9}};
	// Two byte orders, two archive kinds and ten samples give 40 seeds.
	for (uint8_t order : {0, 1})
		for (uint8_t compact : {0, 2})
			for (const Seed& sample : samples)
			{
				FMemoryStream stream;
				// The shift binds tighter than the ors: order 1, compact 2 and kind 7 give 1 | 2 |
				// 28 = 31, which fuzzOne takes apart the same way.
				vdfuzz::beginModeSeed (stream, uint8_t (order | compact | sample.kind << 2));
				if (compact)
				{
					FSimpleArchive writer (&stream, true);
					writer.writeObject (sample.object);
				}
				else
				{
					FNewArchive writer (&stream, true);
					writer.writeObject (sample.object);
				}
				// Taken after the writer's block has closed, so anything written as the writer
				// ends is included.
				seeds.push_back (vdfuzz::bytesOf (stream));
			}
	// Cut only after the last seed is written, so the stored event still has its link, and before
	// the locals go in reverse order, the partner ahead of the event.
	event->linkCrossfadePartner (nullptr);
}

} // namespace audioevents_fuzz

VD_FUZZ_TARGET (audioevents, audioevents_fuzz::fuzzOne, audioevents_fuzz::writeSeeds)
