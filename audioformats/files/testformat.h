// A minimal audio format for tests of the file object: "TSTA", int32
// channels, int32 sample size, float32 rate, int64 data offset, int64 frame
// count, int32 note length and the note text (8-bit), then the frames.
#pragma once

#include "audioformats/files/audiofile.h"
#include "audioformats/files/audiofilehandler.h"
#include "audioformats/media/mediaattributes.h"
#include "storage/ffiletype.h"
#include "storage/fstream.h"

#include <atomic>
#include <string>

namespace audiotest {

inline std::atomic<int> headerReads {0};
inline std::atomic<int> headerFinishes {0};
/** While set, a new file's header is written in part, then refused (as a
 * full disk or a format that cannot hold the attributes would). */
inline std::atomic<bool> failHeaderWrites {false};

class TestFormatHandler : public AudioFileHandler
{
public:
	using AudioFileHandler::AudioFileHandler;

	int64 dataOffset = 0;

	bool parseHeader (FStream& stream) override
	{
		headerReads++;
		char magic[4] = {};
		int32 got = 0;
		stream.read (magic, 4, &got);
		int32 channels = 0, sampleSize = 0, noteLength = 0;
		float rate = 0;
		int64 offset = 0, frames = 0;
		if (got != 4 || std::string (magic, 4) != "TSTA" || !stream.readInt32 (channels) ||
		    !stream.readInt32 (sampleSize) || !stream.readFloat (rate) || !stream.readInt64 (offset) ||
		    !stream.readInt64 (frames) || !stream.readInt32 (noteLength))
		{
			setHeaderError ("The file is not a test audio file.");
			return false;
		}
		int64 frameSize = int64 ((sampleSize + 7) / 8) * channels;
		if (channels <= 0 || sampleSize <= 0 || frames < 0 || !checkRange (36, noteLength, "a note") ||
		    offset < 36 + int64 (noteLength) || frames > (getFileLength () - offset) / (frameSize ? frameSize : 1) ||
		    !checkRange (offset, frames * frameSize, "sample data"))
		{
			if (getHeaderError ().isEmpty ())
				setHeaderError ("The header states more data than the file holds.");
			return false;
		}
		std::string note (size_t (noteLength), '\0');
		stream.read (note.data (), noteLength, &got);
		file->resetKeepFormat ();
		file->setChannelCount (channels);
		file->setSampleSize (sampleSize);
		file->setSampleRate (rate);
		file->setFrameCount (frames);
		if (!note.empty ())
			file->getAttributes ().set ("AudioNotes", FVariant (note.c_str ()), 0);
		dataOffset = offset;
		AudioFile::completeTimeAttributes (file->getAttributes ());
		return true;
	}
	bool canWrite () override { return true; }
	bool writeHeader (FStream& stream) override
	{
		if (!failHeaderWrites)
			return writeAll (stream, true);
		int32 put = 0;
		stream.write ("TS", 2, &put);
		return false;
	}
	bool finalizeHeader (FStream& stream) override
	{
		headerFinishes++;
		return writeAll (stream, false);
	}
	int64 getDataOffset () override { return dataOffset; }
	int64 getMaxDataSize () override { return 0x7fffffff; }

private:
	bool writeAll (FStream& stream, bool fresh)
	{
		String note;
		file->getStringAttribute ("AudioNotes", note);
		std::string text;
		for (int32 i = 0; i < note.length (); i++)
			text += char (note.text16 ()[i]);
		int64 offset = 36 + int64 (text.size ());
		if (fresh || dataOffset == 0)
			dataOffset = offset;
		// A rewrite keeps the data where it lies: the note must fit.
		if (offset > dataOffset)
			return false;
		int64 position = 0;
		stream.seek (0, IBStream::kSeekSet, &position);
		int32 put = 0;
		stream.write ("TSTA", 4, &put);
		// From the attributes as they are, as formats write them.
		int64 channels = 0, sampleSize = 0, frames = 0;
		double rate = 0;
		file->getIntAttribute ("AudioChannels", channels);
		file->getIntAttribute ("AudioSampleSize", sampleSize);
		file->getIntAttribute ("MediaFrameCount", frames);
		file->getFloatAttribute ("AudioSampleRate", rate);
		stream.writeInt32 (int32 (channels));
		stream.writeInt32 (int32 (sampleSize));
		stream.writeFloat (float (rate));
		stream.writeInt64 (dataOffset);
		stream.writeInt64 (frames);
		stream.writeInt32 (int32 (dataOffset - 36));
		std::string padded = text;
		padded.resize (size_t (dataOffset - 36), '\0');
		stream.write (padded.data (), int32 (padded.size ()), &put);
		return put == int32 (padded.size ());
	}
};

inline FFileType& testFileType ()
{
	static FFileType type (u"Test Audio File", u"TSTA", u"tsta", u"tsta", u"audio/x-test");
	return type;
}

/** Registers the format while it lives. */
struct TestFormatScope
{
	TestFormatScope ()
	{
		registerAudioFileType (
		    &testFileType (), [] (AudioFile* file) -> AudioFileHandler* { return new TestFormatHandler (file); },
		    nullptr, AMetaHandler::kCanRead | AMetaHandler::kCanWrite);
	}
	~TestFormatScope () { unregisterAudioFileType (&testFileType ()); }
};

} // namespace audiotest
