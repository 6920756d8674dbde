// A take file a recording left behind when its process died, as the next
// start or open finds it (cut anywhere, its header as the last refresh
// left it, or anyone's bytes under a take's name): its frames stated and
// its header finished in place. A file rewritten reads back as it was
// stated, and a second pass finds it finished and leaves it alone.
//
// Input: the file's bytes.
#include "fuzztarget.h"

#include "audioformats/files/attributeaccess.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/files/takerecovery.h"
#include "audioformats/files/wavefile.h"
#include "audioformats/media/mediaattributes.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "storage/fmemorystream.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace interruptedtake_fuzz {

namespace fs = std::filesystem;

int fuzzOne (const uint8_t* data, size_t size)
{
	static const fs::path scratch = fs::temp_directory_path () / ("vdfuzz-interruptedtake-" + std::to_string (::getpid ()));
	std::error_code error;
	fs::create_directories (scratch, error);
	const std::string path = (scratch / "Take 01.wav").string ();
	std::ofstream (path, std::ios::binary | std::ios::trunc)
	    .write (reinterpret_cast<const char*> (data), std::streamsize (size));
	// The wave handler as the program registers it at start-up (given back).
	const bool registered = registerWaveFileHandler ();
	bool finished = false;
	bool rewritten = false;
	const int64 frames = restateInterruptedTake (path, &finished, nullptr, &rewritten);
	if (frames < -1 || (frames == -1 && (finished || rewritten)) || (rewritten && !finished))
		__builtin_trap ();
	if (rewritten)
	{
		bool again = false;
		bool rewrittenAgain = false;
		const int64 restated = restateInterruptedTake (path, &again, nullptr, &rewrittenAgain);
		if (restated != frames || !again || rewrittenAgain)
			__builtin_trap ();
	}
	if (registered)
		unregisterWaveFileHandler ();
	fs::remove (path, error);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	// Takes as our writer leaves them at a refresh: the header stating
	// some frames (none, fewer, all), more frames behind it; a finished one
	// with its iXML; a partial frame at the end.
	const struct
	{
		int32 channels, bits;
		int64 stated, held;
		bool finishedTake;
		int32 extraBytes;
	} cases[] = {{2, 16, 0, 11, false, 0}, {1, 24, 5, 11, false, 2}, {2, 24, 11, 11, false, 0},
	             {6, 32, 3, 7, true, 0},   {2, 16, 0, 0, false, 3}};
	for (const auto& c : cases)
	{
		auto file = IPtr<AudioFile>::adopt (new AudioFile (nullptr, true));
		file->setChannelCount (c.channels);
		file->setSampleSize (c.bits);
		file->setSampleRate (48000.f);
		file->setChunkEnabled ("BWF", true);
		if (c.finishedTake)
			file->setChunkEnabled ("IXML", true);
		attrs::setText16 (&file->getAttributes (), "AudioBWFDescription", String ().assign ("Take"), 0);
		WaveFileHandler handler (file.get ());
		FMemoryStream stream;
		handler.writeHeader (stream);
		const int64 frameBytes = file->getFrameSize ();
		file->setFrameCount (c.stated);
		handler.refreshHeader (stream);
		vdfuzz::Bytes frames (size_t (frameBytes * c.held + c.extraBytes), 0x40);
		stream.seek (handler.getDataOffset (), IBStream::kSeekSet);
		stream.writeRaw (frames.data (), (int64)frames.size ());
		seeds.emplace_back (stream.getData (), stream.getData () + stream.getSize ());
	}
}

} // namespace interruptedtake_fuzz

VD_FUZZ_TARGET (interruptedtake, interruptedtake_fuzz::fuzzOne, interruptedtake_fuzz::writeSeeds)
