#include "audioformats/files/audiofilehandlerplug.h"

#include "audioformats/files/audiocodectypes.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/files/filetestsupport.h"
#include "audioformats/files/testcodec/vdtestcodec.h"
#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "core/iptr.h"
#include "core/sysdynlib.h"
#include "audioformats/media/mediaattributes.h"
#include "storage/ffiletype.h"
#include "storage/fnpath.h"
#include "storage/sysfolders.h"
#include "vdtest/fixtures.h"
#include "vdtest/tempfolder.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using audiotest::Bytes;

namespace {

// The test codec module copied into a bundle of a temporary folder and
// added to the process's component registry, as the module scan adds an
// outside module; its classes and cache are taken out again afterwards.
struct CodecModuleTest : ::testing::Test
{
	vdtest::TempFolder temp;
	fs::path bundle;

	void SetUp () override
	{
		fs::create_directories (temp.path () / "prefs");
		SysFolders::setOverride (SysFolders::kPreferences, (temp.path () / "prefs").c_str ());
		bundle = temp.path () / "Codec.bundle";
		fs::path machine = bundle / "Contents" / SysDynLib::machineFolderName ();
		fs::create_directories (machine);
		fs::copy_file (fs::path (vdtest::programFolder ()) / "vdtestcodec.so", machine / "Codec.so");
		std::ofstream (bundle / "Contents" / "Info.plist")
		    << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
		    << "\t<key>CFBundleIdentifier</key>\n\t<string>org.example.codec</string>\n"
		    << "\t<key>CFBundleVersion</key>\n\t<string>1.0</string>\n</dict>\n</plist>\n";
		registerCodecInitHook ();
		auto path = adoptPtr (new FNPath (vdtest::utf16 (bundle.string ()).c_str (), FPath::kFolder));
		ASSERT_TRUE (FComponentRegistry::instance ()->addModule (*path));
	}
	void TearDown () override
	{
		FComponentRegistry* registry = FComponentRegistry::instance ();
		FComponentRegistry::removeInitHook (&APlugHandlerInitHook::instance ());
		registry->removeById (vdtestcodec::goodCodecId.toTUID ());
		registry->removeById (vdtestcodec::rogueCodecId.toTUID ());
		int32 index = registry->indexOfModule (u"Codec");
		if (index >= 0)
			if (FModuleBase* module = registry->takeModuleAt (index))
				module->release ();
		registry->getCachePool ()->removeGroup ("Components/Codec", 0);
		FDefaultPool::instance ().removeGroup ("Components\\Category AudioFileHandler\\Available", 0);
		SysFolders::setOverride (SysFolders::kPreferences, nullptr);
	}

	std::string pathOf (const char* name) { return (temp.path () / name).string (); }
	static FFileType typeOf (const char16* extension)
	{
		return FFileType (nullptr, nullptr, extension, extension);
	}
};

} // namespace

TEST_F (CodecModuleTest, CodecFilesAreWrittenFinishedAndReadThroughTheModule)
{
	// The module's classes registered their types with the flags they state.
	EXPECT_EQ (getCodecFileTypeFlags (typeOf (u"tcdc")), 0x2E);
	EXPECT_EQ (getCodecFileTypeFlags (typeOf (u"rogue")), 0x06);

	std::string path = pathOf ("take.tcdc");
	{
		auto file = audiotest::newAudioFile (path, 2, 16, 44100.f);
		auto* handler = FCast<AudioFileHandlerPlug> (file->getHandler ());
		ASSERT_TRUE (handler);
		EXPECT_TRUE (handler->canWrite ());
		AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
		ASSERT_TRUE (stream);
		Bytes block (4096 * 4);
		for (size_t i = 0; i < block.size (); i++)
			block[i] = uint8 (i * 7);
		// Each write the encoder takes in full counts in the frame count.
		for (int64 expected : {4096, 8192})
		{
			EXPECT_EQ (stream->write (4096, block.data ()), 4096);
			int64 frames = 0;
			EXPECT_TRUE (file->getIntAttribute ("MediaFrameCount", frames));
			EXPECT_EQ (frames, expected);
		}
		EXPECT_TRUE (stream->close ());
		stream->release ();
		EXPECT_TRUE (file->getHandler ()->finishFile ());
		EXPECT_EQ (handler->getCodecStatus (), 1);
		String text;
		EXPECT_EQ (handler->getCodecStatusText (text), 0);
		EXPECT_TRUE (text == ConstString (u"The test codec's disk is full"));
	}
	Bytes bytes = audiotest::readFile (path);
	ASSERT_EQ (bytes.size (), 16u + 8192 * 4);
	EXPECT_EQ (std::memcmp (bytes.data (), "TCDC", 4), 0);
	EXPECT_EQ (bytes[12] | bytes[13] << 8, 8192);

	auto file = audiotest::audioFileAt (path, false);
	ASSERT_EQ (file->getUsability (), 0);
	EXPECT_EQ (file->getFrameCount (), 8192);
	EXPECT_EQ (file->getChannelCount (), 2);
	EXPECT_FLOAT_EQ (file->getSampleRate (), 44100.f);
	AudioAccessStream* reader = file->openSampleStream (kAudioOpenRead);
	ASSERT_TRUE (reader);
	EXPECT_EQ (reader->seek (4096), 4096);
	Bytes got (16);
	EXPECT_EQ (reader->read (4, got.data ()), 4);
	EXPECT_EQ (got, Bytes (bytes.begin () + 16 + 4096 * 4, bytes.begin () + 16 + 4096 * 4 + 16));
	reader->close ();
	reader->release ();
	// No stream for writing over an existing codec file.
	EXPECT_EQ (file->getHandler ()->openBlockStream (kAudioOpenReadWrite), nullptr);

	// The settings of the format through the codec's settings object.
	IPtr<AudioPlugCodecSettings> settings = adoptPtr (createCodecSettings (typeOf (u"tcdc")));
	ASSERT_TRUE (settings);
	EXPECT_TRUE (settings->name == ConstString (u"Test Codec"));
	auto values = adoptPtr (new Dovrel::PAttributes);
	values->set ("TestCodecQuality", FVariant (int64 (9)), 0);
	EXPECT_TRUE (settings->loadSettings (values.get ()));
	auto stored = adoptPtr (new Dovrel::PAttributes);
	EXPECT_TRUE (settings->storeSettings (stored.get ()));
	FVariant quality;
	EXPECT_EQ (stored->get ("TestCodecQuality", &quality), 0);
	EXPECT_EQ (quality.intValue, 9);
	EXPECT_EQ (settings->createEditorView (), nullptr);
	EXPECT_EQ (createCodecSettings (typeOf (u"rogue")), nullptr);
}

TEST_F (CodecModuleTest, AFaultyCodecFailsItsOperationsWithoutHarm)
{
	// Its encoder throws when opened: no stream, and no file left open.
	std::string path = pathOf ("take.rogue");
	auto file = audiotest::newAudioFile (path, 1, 16, 48000.f);
	auto* handler = FCast<AudioFileHandlerPlug> (file->getHandler ());
	ASSERT_TRUE (handler);
	EXPECT_EQ (file->createSampleStream (kAudioOpenReadWrite), nullptr);
	EXPECT_EQ (handler->getCodecStatus (), 1); // no status: the export says "Unexpected Error"
	String text;
	EXPECT_EQ (handler->getCodecStatusText (text), 1);

	// Its decoder answers more frames than asked for and cannot seek.
	Bytes header {'T', 'C', 'D', 'C', 1, 0, 0, 0, 0x80, 0xBB, 0, 0, 10, 0, 0, 0};
	header.resize (16 + 20, 0x11);
	audiotest::writeFile (path, header);
	auto existing = audiotest::audioFileAt (path, false);
	EXPECT_EQ (existing->getUsability (), 8); // read, but not directly usable: no seeking
	EXPECT_EQ (existing->getFrameCount (), 10);
	AudioAccessStream* reader = existing->getHandler ()->openBlockStream (kAudioOpenRead);
	ASSERT_TRUE (reader);
	Bytes got (64);
	EXPECT_EQ (reader->read (4, got.data ()), -1); // never frames the caller did not ask for
	EXPECT_EQ (reader->tell (), 0);
	EXPECT_EQ (reader->seek (3), -1);
	EXPECT_EQ (reader->seek (0), 0);
	reader->close ();
	reader->release ();

	// Counts no file can have are refused like a damaged header.
	std::string wide = pathOf ("wide.tcdc");
	Bytes huge {'T', 'C', 'D', 'C', 0, 0, 1, 0, 0x44, 0xAC, 0, 0, 1, 0, 0, 0, 0, 0};
	audiotest::writeFile (wide, huge);
	auto refused = audiotest::audioFileAt (wide, false);
	EXPECT_NE (refused->getUsability (), 0);
	EXPECT_NE (std::string (refused->getHandler ()->getHeaderError ().text8 ()).find ("channel"), std::string::npos);
}
