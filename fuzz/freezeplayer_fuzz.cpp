// Stored freeze players from project files: a player read from crafted bytes
// in its binary form (the bus, then the freeze file's stream object) or as
// an XML attribute document (the bus's keys and the object "Stream"), then
// used as a channel uses it before its file is looked for: copied, shaped,
// resolved and processed without a root (silence), its path asked, its
// file's delete mark set and cleared, and stored again. The file itself is
// never opened: the path comes from the bytes.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form), then the bytes.
#include "streaminput.h"
#include "fuzzobjects.h"

#include "engine/bus/kpxopfreezeplayer.h"
#include "engine/testsupport/busbinaryform.h"

#include "audioformats/files/audiofile.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "core/iptr.h"
#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudioprimitives.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fnpath.h"
#include "storage/fxmlarchive.h"

namespace freezeplayer_fuzz {

constexpr const char8* kRootName = "FreezePlayer";

void use (KpxOpFreezePlayer& player)
{
	auto copy = IPtr<KpxOpFreezePlayer>::adopt (player.clone ());
	KpxBufferPool pool;
	pool.prepare (16, 0, false);
	player.setBlockSize (16, 16);
	player.resolveBuffers (&pool);
	player.process ();
	player.getFilePath ();
	// The mark comes off again: releasing must not delete a named file.
	player.setFileInUse (true);
	player.setFileInUse (false);
	FAttributes again;
	player.storeAttributes (again);
	vdfuzz::exerciseSet (again);
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	const int32 counter = KpxOpBus::getBusIdCounter ();
	const bool madePrimitives = !StaticOptAudioPrimitives::sAudioPrimitives && startPrimitiveModules ();
	{
		auto player = adoptPtr (new KpxOpFreezePlayer);
		if (in.mode & 2)
		{
			auto record = IPtr<FAttributes>::adopt (new FAttributes);
			{
				FXmlArchive reader (&in.stream, FXmlArchive::kRead);
				reader.readSet (kRootName, *record);
			}
			player->loadAttributes (*record);
		}
		else
		{
			FNewArchive archive (&in.stream, false);
			player->load (archive);
		}
		// A file a stored form names is never deleted by reading it.
		if (AudioStream* stream = player->getStream ())
			if (AudioFile* file = stream->getAudioFile ())
				file->setStateFlag (AudioFile::kTemporary, false);
		use (*player);
	}
	KpxOpBus::setBusIdCounter (counter);
	if (madePrimitives)
		stopPrimitiveModules ();
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	const int32 counter = KpxOpBus::getBusIdCounter ();
	auto path = adoptPtr (new FNPath (u"/nonexistent/Project/Freeze/Audio 01.wav", FPath::kFile));
	auto file = adoptPtr (new AudioFile (path.get ()));
	for (uint8_t mode : {0, 1})
	{
		EngineTest::BusForm form;
		form.input = form.output = {SpeakerType::kLeft, SpeakerType::kRight};
		form.name = "channel freeze player";
		FMemoryStream stream;
		vdfuzz::beginModeSeed (stream, mode);
		FNewArchive writer (&stream, true);
		EngineTest::writeBusForm (writer, form);
		writer.writeObject (file.get ());
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
	{
		KpxOpFreezePlayer player (file.get ());
		ASpeakerArrangement stereo;
		stereo.appendSpeaker (SpeakerType::kLeft);
		stereo.appendSpeaker (SpeakerType::kRight);
		player.applyArrangements (stereo, stereo);
		auto record = IPtr<FAttributes>::adopt (new FAttributes);
		player.storeAttributes (*record);
		const uint8_t xmlMode = 2;
		FMemoryStream stream;
		stream.writeRaw (&xmlMode, 1);
		FXmlArchive (&stream, FXmlArchive::kWrite).writeSet (kRootName, *record);
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
	KpxOpBus::setBusIdCounter (counter);
}

} // namespace freezeplayer_fuzz

VD_FUZZ_TARGET (freezeplayer, freezeplayer_fuzz::fuzzOne, freezeplayer_fuzz::writeSeeds)
