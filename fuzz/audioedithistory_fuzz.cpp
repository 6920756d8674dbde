// The stored audio edit history of a clip: a crafted history read from an
// object archive (its entries and their replace commands with their undo
// material), renumbered, asked about every entry, stored again in both forms
// and read back from the attribute form.
//
// Input: one mode byte (bit 0 big-endian), then the archive bytes. No audio
// file handler is registered here, so no file a stored path names is opened.
#include "streaminput.h"
#include "fuzzobjects.h"

#include "audio/clips/paudioedithistory.h"
#include "audio/commands/paudiocommand.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/streams/audiomemorystream.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fsimplearchive.h"

namespace audioedithistory_fuzz {

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	bool saved = getReadHeaderOnLoad ();
	setReadHeaderOnLoad (false);
	{
		FSimpleArchive archive (&in.stream, false);
		IPtr<CmObject> object = adoptPtr (archive.readObject ("PAudioEditHistory"));
		if (auto* history = object ? FCast<PAudioEditHistory> (object.get ()) : nullptr)
		{
			history->renumber ();
			for (int32 i = 0; i < history->countEntries (); i++)
				if (PAudioEditData* entry = history->getEntry (i))
				{
					entry->getAffectedLength (true);
					entry->getName ();
					entry->isActive ();
				}
			FMemoryStream out;
			FSimpleArchive writer (&out, true);
			writer.writeObject (history);
			FAttributes attributes;
			if (history->storeAttributes (attributes))
			{
				auto back = adoptPtr (new PAudioEditHistory);
				back->loadAttributes (attributes);
			}
		}
	}
	setReadHeaderOnLoad (saved);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	// Two replace commands: frames removed, then frames put in with their
	// own material (the command takes the stream over).
	auto history = adoptPtr (new PAudioEditHistory);
	auto material = adoptPtr (new AudioMemoryStream);
	int16 frames[8] = {1, 2, 3, 4, 5, 6, 7, 8};
	material->write (8, frames);
	auto removal = adoptPtr (new PAudioReplaceCommand (nullptr, 100, 20, 0, nullptr));
	auto insertion = adoptPtr (new PAudioReplaceCommand (nullptr, 10, 0, 8, material.detach ()));
	history->addEntry (removal.get ());
	history->addEntry (insertion.get ());
	for (uint8_t mode : {0, 1})
	{
		FMemoryStream stream;
		vdfuzz::beginModeSeed (stream, mode);
		FSimpleArchive writer (&stream, true);
		writer.writeObject (history.get ());
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
}

} // namespace audioedithistory_fuzz

VD_FUZZ_TARGET (audioedithistory, audioedithistory_fuzz::fuzzOne, audioedithistory_fuzz::writeSeeds)
