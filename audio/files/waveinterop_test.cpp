// Independent readers and writers: libsndfile (sndfile-info and Python's
// soundfile), sox and exiftool read what we write, and we read what they
// write. The tools are started without a shell; scripts/setup installs them.
#include "audio/files/attributeaccess.h"
#include "audio/files/audiofile.h"
#include "audio/files/wavefile.h"
#include "core/iptr.h"
#include "devices/media/mediaattributes.h"
#include "storage/fnpath.h"
#include "vdtest/chunklister.h"
#include "vdtest/tempfolder.h"
#include "vdtest/timezone.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char* kPython = "/usr/bin/python3";

// Takes each byte as one UTF-16 unit, so the paths have to be plain ASCII.
std::u16string widen (const std::string& s)
{
	return std::u16string (s.begin (), s.end ());
}

// A failing tool marks the test as failed but does not end it; its output is still returned, so
// the later checks can print it.
std::string run (const std::vector<std::string>& args)
{
	auto result = vdtest::runProgram (args);
	EXPECT_EQ (result.first, 0) << args[0] << " failed (scripts/setup installs it)";
	return result.second;
}

bool contains (const std::string& text, const std::string& part)
{
	return text.find (part) != std::string::npos;
}

struct InteropTest : ::testing::Test
{
	vdtest::TempFolder folder;
	vdtest::TimeZone zone {"UTC"};
	// The wave handler is registered before a test makes its first file and taken away again after
	// each test, so no registration leaks into the next one.
	InteropTest () { registerWaveFileHandler (); }
	~InteropTest () override { unregisterWaveFileHandler (); }

	std::string pathOf (const char* name) { return folder.path ().string () + "/" + name; }
	// The returned pointer owns the file, so the tests release only the streams they open by hand.
	IPtr<AudioFile> fileAt (const std::string& path, bool create)
	{
		auto native = adoptPtr (new FNPath (widen (path).c_str (), FPath::kFile));
		return adoptPtr (new AudioFile (native.get (), create));
	}
};

} // namespace

TEST_F (InteropTest, ToolsReadTheFramesAndFieldsWeWrite)
{
	// A mono 24-bit 48 kHz take with bext and iXML.
	std::string take = pathOf ("take.wav");
	{
		// The inner block ends the file object's life before another program opens the same path.
		auto file = fileAt (take, true);
		file->setChannelCount (1);
		file->setSampleSize (24);
		file->setSampleRate (48000.f);
		file->setChunkEnabled ("BWF", true);
		file->setChunkEnabled ("IXML", true);
		auto& set = file->getAttributes ();
		attrs::setText16 (&set, "AudioBWFDescription", String ().assign ("Konzert Abend"), 0);
		attrs::setText16 (&set, "MediaAuthor", String ().assign ("Velora Dozu"), 0);
		attrs::setText16 (&set, "AudioBWFCodingHistory", String ().assign ("A=PCM,F=48000,W=24,M=mono"), 2);
		attrs::setText16 (&set, "AudioScene", String ().assign ("Scene7"), 0);
		attrs::setText16 (&set, "AudioTake", String ().assign ("3"), 0);
		// The bext chunk stores this as a sample count: 3600 s at 48000 Hz are 172800000 samples.
		// sndfile-info divides it back into the seconds checked below.
		file->setOriginTime (3600.0);
		std::vector<uint8> frames;
		// 4801 mono frames of three bytes make 14403 bytes. The odd size makes RIFF's padding byte
		// necessary, and no reader may count it as sound.
		for (int32 i = 0; i < 4801; i++)
		{
			// A sawtooth from -100000 to 99000, which fits into 24 bits. Frame 0 is -100000 and
			// frame 150 is 50000, the two values Python prints below.
			int32 v = (i % 200 - 100) * 1000;
			// Lowest byte first, as WAVE stores 24-bit samples; the casts keep the low eight bits
			// of negative values too.
			frames.insert (frames.end (), {uint8 (v), uint8 (v >> 8), uint8 (v >> 16)});
		}
		AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
		ASSERT_TRUE (stream);
		EXPECT_EQ (stream->write (4801, frames.data ()), 4801);
		EXPECT_TRUE (stream->close ());
		stream->release ();
	}
	// A stereo 16-bit file without either chunk.
	std::string stereo = pathOf ("stereo.wav");
	{
		auto file = fileAt (stereo, true);
		file->setChannelCount (2);
		file->setSampleSize (16);
		file->setSampleRate (44100.f);
		std::vector<int16> frames;
		// One channel counts up and the other down, so swapped channels or a lost sign would show:
		// frame 999 holds 999 and -999.
		for (int32 i = 0; i < 1000; i++)
			frames.insert (frames.end (), {int16 (i), int16 (-i)});
		AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
		ASSERT_TRUE (stream);
		EXPECT_EQ (stream->write (1000, frames.data ()), 1000);
		EXPECT_TRUE (stream->close ());
		stream->release ();
	}

	std::string info = run ({"sndfile-info", "--broadcast", take});
	EXPECT_TRUE (contains (info, "Konzert Abend")) << info;
	EXPECT_TRUE (contains (info, "Velora Dozu")) << info;
	EXPECT_TRUE (contains (info, "A=PCM,F=48000,W=24,M=mono")) << info;
	EXPECT_TRUE (contains (info, "3600.000000 seconds")) << info; // the time reference

	// soundfile puts 24-bit samples into the upper bits of an int32, so a shift right by 8 brings
	// back the written numbers.
	std::string values = run ({kPython, "-c",
	                           "import sys, soundfile\n"
	                           "d, r = soundfile.read (sys.argv[1], dtype='int32')\n"
	                           "print (len (d), r, d[0] >> 8, d[150] >> 8)\n"
	                           "d, r = soundfile.read (sys.argv[2], dtype='int16')\n"
	                           "print (len (d), r, d[999][0], d[999][1], soundfile.info (sys.argv[2]).subtype)\n",
	                           take, stereo});
	EXPECT_EQ (values, "4801 48000 -100000 50000\n1000 44100 999 -999 PCM_16\n");

	std::string sox = run ({"sox", "--i", take});
	EXPECT_TRUE (contains (sox, "Channels       : 1")) << sox;
	EXPECT_TRUE (contains (sox, "Sample Rate    : 48000")) << sox;
	EXPECT_TRUE (contains (sox, "Precision      : 24-bit")) << sox;
	EXPECT_TRUE (contains (sox, "4801 samples")) << sox;
	// sox has to decode the file to the end for its statistics. Only the exit code counts, and run
	// has checked it.
	std::string stats = run ({"sox", stereo, "-n", "stat"});
	(void)stats;

	// With -a exiftool also lists duplicate tags, so a text is not hidden behind another tag of
	// the same name.
	std::string exif = run ({"exiftool", "-a", "-G1", "-s", take});
	EXPECT_TRUE (contains (exif, "Scene7")) << exif;
	EXPECT_TRUE (contains (exif, "Konzert Abend")) << exif;
	EXPECT_TRUE (contains (exif, "A=PCM,F=48000,W=24,M=mono")) << exif;
}

TEST_F (InteropTest, WeReadWhatTheToolsWrite)
{
	std::string fromSoundfile = pathOf ("soundfile.wav");
	std::string fromRf64 = pathOf ("soundfile64.wav");
	std::string fromSox = pathOf ("sox.wav");
	// Makes 777 stereo frames of (i, -i) as 16-bit samples, and 333 mono float frames in an RF64
	// file.
	run ({kPython, "-c",
	      "import sys, numpy, soundfile\n"
	      "d = numpy.array ([[i, -i] for i in range (777)], dtype='int16')\n"
	      "soundfile.write (sys.argv[1], d, 32000, subtype='PCM_16')\n"
	      "f = numpy.linspace (-0.5, 0.5, 333, dtype='float32')\n"
	      "soundfile.write (sys.argv[2], f, 96000, format='RF64', subtype='FLOAT')\n",
	      fromSoundfile, fromRf64});
	// 0.1 s at 22050 Hz are 2205 frames, the count expected from this file below.
	run ({"sox", "-n", "-r", "22050", "-c", "1", "-b", "24", fromSox, "synth", "0.1", "sine", "440"});

	auto a = fileAt (fromSoundfile, false);
	EXPECT_EQ (a->getFrameCount (), 777);
	EXPECT_EQ (a->getChannelCount (), 2);
	EXPECT_FLOAT_EQ (a->getSampleRate (), 32000.f);
	AudioAccessStream* stream = a->openSampleStream (kAudioOpenRead);
	ASSERT_TRUE (stream);
	std::vector<int16> frames (777 * 2);
	EXPECT_EQ (stream->read (777, frames.data ()), 777);
	// Samples are interleaved, so frame 500 of a stereo file starts at index 1000.
	EXPECT_EQ (frames[2 * 500], 500);
	EXPECT_EQ (frames[2 * 500 + 1], -500);
	stream->close ();
	stream->release ();

	auto b = fileAt (fromRf64, false);
	EXPECT_EQ (b->getFrameCount (), 333);
	// The file was written with float samples, which are sample format 2 here.
	EXPECT_EQ (b->getSampleFormat (), 2);
	EXPECT_TRUE (b->hasAttribute ("AudioRF64FileFormat"));
	stream = b->openSampleStream (kAudioOpenRead);
	ASSERT_TRUE (stream);
	std::vector<float> samples (333);
	EXPECT_EQ (stream->read (333, samples.data ()), 333);
	// linspace includes both of its ends, so the first and last frames are exactly -0.5 and 0.5.
	EXPECT_FLOAT_EQ (samples[0], -0.5f);
	EXPECT_FLOAT_EQ (samples[332], 0.5f);
	stream->close ();
	stream->release ();

	auto c = fileAt (fromSox, false);
	EXPECT_EQ (c->getFrameCount (), 2205);
	EXPECT_EQ (c->getSampleSize (), 24);
	EXPECT_EQ (c->getUsability (), 0);
}
