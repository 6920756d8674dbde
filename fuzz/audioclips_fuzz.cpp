// The stored forms of the audio model: clusters (with memory streams inside),
// memory streams, slice lists and pitch marks, read from crafted object
// archives, then read, edited and stored again as the program would.
//
// Input: one mode byte (bit 0 big-endian; bits 1-3 the kind: 0 cluster, 1
// memory stream, 2 slices, 3 pitch marks, 4 and up an audio clip), then the
// archive bytes. No audio file handler is registered here, so no file a
// stored path names is opened.
#include "streaminput.h"
#include "fuzzobjects.h"

#include "audio/clips/paudioclip.h"
#include "audio/clips/paudioslices.h"
#include "audio/clips/ppitchmarks.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/streams/audiocluster.h"
#include "audioformats/streams/audiomemorystream.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fsimplearchive.h"

#include <vector>

namespace audioclips_fuzz {

// Reads a little of a stream through its sample stream (never a file: the
// fuzzer must not open paths on disk).
void readSome (AudioStream& stream)
{
	AudioAccessStream* sample = stream.openSampleStream (kAudioOpenRead);
	if (!sample)
		return;
	int32 frameSize = stream.getFrameSize ();
	if (frameSize > 0 && frameSize <= 1024)
	{
		std::vector<uint8> buffer (size_t (frameSize) * 64);
		sample->seek (-3);
		sample->read (64, buffer.data ());
	}
	sample->close ();
	sample->release ();
}

void exerciseCluster (AudioCluster& cluster)
{
	cluster.getFrameCount ();
	cluster.isWholeFile ();
	if (cluster.countFiles () == 0)
		readSome (cluster);
	IPtr<AudioCluster> copy = adoptPtr (cluster.copyRange (2, 50));
	cluster.removeRange (1, 3);
	cluster.insertRange (2, 1, nullptr, 0);
	if (copy)
		cluster.insertRange (0, copy->getFrameCount (), copy.get (), 0);
	FMemoryStream out;
	FSimpleArchive writer (&out, true);
	writer.writeObject (&cluster);
}

// A loaded clip: its attributes asked, a copy made, both stored forms written
// and the attribute form read back.
void exerciseClip (PAudioClip& clip)
{
	clip.getFrameCount ();
	clip.getSyncPoint ();
	clip.getRootKey ();
	int64 left = 0, right = 0;
	clip.getLoopRange (left, right);
	clip.getDirtyRange (left, right);
	int32 grid = 0;
	double swing = 0;
	clip.getQuantization (grid, swing);
	clip.getSlices ();
	if (AudioCluster* cluster = clip.getCluster ())
		exerciseCluster (*cluster);
	auto copy = adoptPtr (new PAudioClip (clip));
	FMemoryStream out;
	FSimpleArchive writer (&out, true);
	writer.writeObject (copy.get ());
	FAttributes attributes;
	if (clip.storeAttributes (attributes))
	{
		auto back = adoptPtr (new PAudioClip);
		back->loadAttributes (attributes);
	}
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	const uint8_t kind = uint8_t ((in.mode >> 1) & 7);
	// Header reading stays off: no file named in the input is opened.
	bool saved = getReadHeaderOnLoad ();
	setReadHeaderOnLoad (false);
	{
		FSimpleArchive archive (&in.stream, false);
		static const char* const kClasses[] = {"AudioCluster", "AudioMemoryStream", "PAudioSlices", "PPitchMarkList",
		                                       "PAudioClip"};
		IPtr<CmObject> object = adoptPtr (archive.readObject (kClasses[kind < 4 ? kind : 4]));
		if (auto* clip = object ? FCast<PAudioClip> (object.get ()) : nullptr)
			exerciseClip (*clip);
		else if (auto* cluster = object ? FCast<AudioCluster> (object.get ()) : nullptr)
			exerciseCluster (*cluster);
		else if (auto* marks = object ? FCast<PPitchMarkList> (object.get ()) : nullptr)
		{
			marks->findNearest (100, 0);
			marks->findNearest (-5, marks->getCount () - 1);
			FMemoryStream out;
			FSimpleArchive writer (&out, true);
			writer.writeObject (marks);
		}
		else if (auto* slices = object ? FCast<PAudioSlices> (object.get ()) : nullptr)
		{
			auto file = adoptPtr (new AudioFile (nullptr, true));
			PAudioSlices::writeToFileAttributes (*slices, *file);
			IPtr<PAudioSlices> back = adoptPtr (PAudioSlices::readFromFileAttributes (*file));
			FMemoryStream out;
			FSimpleArchive writer (&out, true);
			writer.writeObject (slices);
		}
		else if (auto* memory = object ? FCast<AudioMemoryStream> (object.get ()) : nullptr)
		{
			readSome (*memory);
			FMemoryStream out;
			FSimpleArchive writer (&out, true);
			writer.writeObject (memory);
		}
	}
	setReadHeaderOnLoad (saved);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	auto memory = adoptPtr (new AudioMemoryStream);
	memory->setChannelCount (2);
	int16 frames[8] = {1, 2, 3, 4, 5, 6, 7, 8};
	memory->write (4, frames);
	auto other = adoptPtr (new AudioMemoryStream);
	other->setChannelCount (2);
	other->write (4, frames);
	auto cluster = adoptPtr (new AudioCluster (memory.get ()));
	cluster->insertRange (2, 3, other.get (), 1);
	cluster->insertRange (9, 2, nullptr, 0);
	auto slices = adoptPtr (new PAudioSlices);
	slices->tempo = 120;
	slices->ppqBase = 960;
	slices->addSlice (0, 100, 0);
	slices->addSlice (100, 50, 480);
	auto marks = adoptPtr (new PPitchMarkList);
	for (int64 p : {100, 200, 300})
	{
		PitchMark mark;
		mark.position = p;
		mark.length = 100;
		mark.tonality = 0.5f;
		marks->addMark (mark);
	}
	auto clip = adoptPtr (new PAudioClip);
	cluster->addRef ();
	clip->setCluster (cluster.get ());
	clip->setSyncPoint (3);
	clip->setLoopRange (1, 6);
	clip->setQuantization (4, 0.25);
	slices->addRef ();
	clip->setSlices (slices.get ());
	CmObject* objects[] = {cluster.get (), memory.get (), slices.get (), marks.get (), clip.get ()};
	for (uint8_t mode : {0, 1})
	{
		for (uint8_t kind = 0; kind < 5; kind++)
		{
			FMemoryStream stream;
			vdfuzz::beginModeSeed (stream, uint8_t (mode | kind << 1));
			FSimpleArchive writer (&stream, true);
			writer.writeObject (objects[kind]);
			seeds.push_back (vdfuzz::bytesOf (stream));
		}
	}
}

} // namespace audioclips_fuzz

VD_FUZZ_TARGET (audioclips, audioclips_fuzz::fuzzOne, audioclips_fuzz::writeSeeds)
