#include "app/project/parrangesetup.h"

#include "audioformats/files/samplerates.h"
#include "components/fdefaults.h"
#include "mixer/audiosystem/kpxdeck.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"

DEFINE_FCLASS (PArrangeSetup, &CmObject::metaClass, 4);

namespace
{

bool isKnownSampleSize (int32 bits)
{
	return bits == 16 || bits == 24 || bits == 32;
}

} // namespace

PArrangeSetup::PArrangeSetup () = default;

PArrangeSetup::PArrangeSetup (bool withDefaults)
{
	if (withDefaults)
		takeStoredDefaults ();
}

void PArrangeSetup::takeStoredDefaults ()
{
	// A new project runs at the device's rate, also on a first start with
	// nothing stored yet (its setup would otherwise say 44.1 kHz while the
	// takes are written at the device's rate, and applying it would switch
	// the device).
	if (KpxDeck* deck = KpxDeck::getInstance ())
	{
		double hardware = deck->getHardwareSampleRate ();
		sampleRate = float (hardware > 0 ? hardware : 44100.0);
		pullFactor = deck->getHardwarePullFactor () > 0 ? deck->getHardwarePullFactor () : 1.0;
	}
	FDefaults* group = FDefaultPool::instance ().findGroup (kSettingsGroup, 0, false);
	if (!group)
		return;
	double seconds = 0;
	group->getInt ("Frame Type", frameType);
	if (group->getFloat ("Start Time", seconds))
		start.setValue (seconds);
	if (group->getFloat ("Length", seconds))
		length.setValue (seconds);
	if (group->getInt ("Sample Size", sampleSize) && !isKnownSampleSize (sampleSize))
		sampleSize = 24;
	group->getInt ("Record Filetype", recordFileType);
	group->getInt ("Panlaw", panLaw);
	group->getInt ("Volume Max", faderRange);
}

void PArrangeSetup::storeAsDefaults () const
{
	FDefaults* group = FDefaultPool::instance ().findGroup (kSettingsGroup, 0, true);
	if (!group)
		return;
	group->setInt ("Frame Type", frameType);
	group->setFloat ("Start Time", start.seconds ());
	group->setFloat ("Length", length.seconds ());
	group->setInt ("Sample Size", sampleSize);
	group->setInt ("Record Filetype", recordFileType);
	group->setInt ("Panlaw", panLaw);
	group->setInt ("Volume Max", faderRange);
}

bool PArrangeSetup::store (FArchive& archive)
{
	FStream* s = archive.getStream ();
	bool ok = start.store (archive) && length.store (archive) && s->writeInt32 (frameType) &&
	          s->writeInt32 (timeType) && s->writeFloat (sampleRate) && s->writeInt32 (sampleSize) &&
	          displayOffset.store (archive) && s->writeInt32 (panLaw) && s->writeInt32 (recordFileType) &&
	          s->writeInt32 (barOffset) && s->writeInt32 (0) && s->writeDouble (pullFactor) &&
	          s->writeDouble (filmPullFactor) && s->writeInt32 (faderRange);
	return ok && archive.checkStatus () == 0;
}

bool PArrangeSetup::load (FArchive& archive)
{
	FStream* s = archive.getStream ();
	const int32 stored = archive.getVersion ();
	if (!start.load (archive) || !length.load (archive))
		return false;
	// The times' bodies set the archive's version to theirs: ours is kept.
	if (!s->readInt32 (frameType) || !s->readInt32 (timeType) || !s->readFloat (sampleRate) ||
	    !s->readInt32 (sampleSize))
		return false;
	if (!(sampleRate >= 10000.f && sampleRate <= 1024000.f))
		sampleRate = 44100.f;
	if (!isKnownSampleSize (sampleSize))
		sampleSize = 24;
	pullFactor = filmPullFactor = 1.0;
	faderRange = 0;
	if (stored >= 1)
	{
		// The offsets are read and dropped: the setup keeps its own.
		TTime offset;
		int32 bars = 0, zero = 0;
		if (!offset.load (archive) || !s->readInt32 (panLaw) || !s->readInt32 (recordFileType) ||
		    !s->readInt32 (bars) || !s->readInt32 (zero))
			return false;
	}
	if (stored >= 2 && !s->readDouble (pullFactor))
		return false;
	if (stored >= 3 && !s->readDouble (filmPullFactor))
		return false;
	if (stored >= 4 && !s->readInt32 (faderRange))
		return false;
	return archive.checkStatus () == 0;
}

bool PArrangeSetup::storeAttributes (FAttributes& a)
{
	if (start.getValue () != 0)
		a.storeObject ("Start", &start);
	a.storeObject ("Length", &length);
	a.setInt ("FrameType", frameType);
	a.setInt ("TimeType", timeType);
	a.setFloat ("SampleRate", sampleRate);
	if (pullFactor != 1.0)
		a.setFloat ("PullFactor", pullFactor);
	a.setInt ("SampleSize", sampleSize);
	a.setInt ("PanLaw", panLaw);
	if (recordFileType != 0)
		a.setInt ("RecordFile", recordFileType);
	a.setInt ("VolumeMax", faderRange);
	return true;
}

bool PArrangeSetup::loadAttributes (FAttributes& a)
{
	if (!a.hasAttribute ("Start") || !a.loadObject ("Start", &start))
		start.setValue (0);
	if (a.hasAttribute ("Length"))
		a.loadObject ("Length", &length);
	frameType = timeType = 0;
	a.getInt32 ("FrameType", frameType);
	a.getInt32 ("TimeType", timeType);
	a.getFloat ("SampleRate", sampleRate);
	a.getInt32 ("SampleSize", sampleSize);
	// As the binary form reads them: a rate or size the program cannot run
	// would go to the audio system and the takes' headers as the project
	// becomes active.
	if (!(sampleRate >= 10000.f && sampleRate <= 1024000.f))
		sampleRate = 44100.f;
	if (!isKnownSampleSize (sampleSize))
		sampleSize = 24;
	a.getInt32 ("PanLaw", panLaw);
	recordFileType = 0;
	a.getInt32 ("RecordFile", recordFileType);
	pullFactor = 1.0;
	a.getDouble ("PullFactor", pullFactor);
	if (findPullFactor (pullFactor) < 0)
		pullFactor = 1.0; // one the program offers, else none
	faderRange = 0;
	a.getInt32 ("VolumeMax", faderRange);
	return true;
}
