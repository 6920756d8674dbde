/*
 * Tests the remote export through the interface that the class factory hands out. The fixture
 * makes the object, supplies settings that point at a temporary folder, and takes its global hooks
 * back when a test ends. One test exports files and has a separate program read them back; the
 * other goes through refusals and checks that no file is left behind.
 */
#include "export/job/qbiaudioexport.h"

#include "export/render/kpxexporter.h"
#include "export/testsupport/exporttestsupport.h"

#include "audioformats/files/wavefile.h"
#include "core/classfactory.h"
#include "core/fobject.h"
#include "core/iptr.h"
#include "core/queryface.h"
#include "platform/headless/headlesseventhandler.h"
#include "vdtest/chunklister.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

using namespace ExportTest;

namespace {

/** The caller's settings: a name, a folder and, when given, a format. */
class RemoteSettings : public FObject, public IAudioExportSettings
{
public:
	std::u16string name = u"Remote";
	std::u16string folder;
	bool hasFormat = false;
	PFileTypeSpec format;
	bool nameFails = false;

	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (answerFace<IAudioExportSettings> (this, iid, obj))
			return kResultOk;
		return FObject::queryInterface (iid, obj);
	}
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	tresult getFormat (PFileTypeSpec* type) override
	{
		// A result other than success makes the export use the format set on the object.
		if (!hasFormat)
			return kResultFalse;
		*type = format;
		return kResultOk;
	}
	tresult getFileName (char16* text, int32 size) override { return nameFails ? kResultFalse : put (name, text, size); }
	tresult getDestination (char16* text, int32 size) override { return put (folder, text, size); }

private:
	static tresult put (const std::u16string& from, char16* text, int32 size)
	{
		// size counts the terminator: with 1024 units at most 1023 are copied, and text[n] still
		// lies inside the buffer.
		const size_t n = std::min (from.size (), size_t (size - 1));
		std::copy (from.begin (), from.begin () + static_cast<std::ptrdiff_t> (n), text);
		text[n] = 0;
		return kResultOk;
	}
};

struct RemoteExport : ::testing::Test
{
	// Declared first, so it is destroyed last, after the rig and the settings.
	vdtest::TempFolder folder;
	MixRig rig;
	IPtr<RemoteSettings> settings = adoptPtr (new RemoteSettings);
	IAudioExport* remote = nullptr;

	RemoteExport ()
	{
		registerWaveFileHandler ();
		HeadlessEventHandler::instance ().reset (); // this thread is the main one
		// Without a function here showAlert falls back to the program's alert; an empty one keeps
		// a message from opening it during a test.
		KpxRenderHooks::current ().alert = [] (const String&) {};
		const std::string text = folder.path ().string ();
		settings->folder.assign (text.begin (), text.end ());
		FUnknown* made = ClassFactory::instance ()->createInstance (IAudioExport::kClassID);
		if (made)
		{
			// The query gives remote a reference of its own, so the one in made can go at once. If
			// creation fails, remote stays null and each test stops at its first assertion.
			made->queryInterface (IAudioExport::iid, reinterpret_cast<void**> (&remote));
			made->release ();
		}
	}
	~RemoteExport () override
	{
		if (remote)
			remote->release ();
		KpxRenderHooks::current ().alert = nullptr;
		unregisterWaveFileHandler ();
	}
	FUnknown* channel () const { return static_cast<FObject*> (rig.output); }
	// RemoteSettings has two FUnknown bases, so the cast goes through FObject to pick one;
	// exportChannel then queries for the settings interface.
	FUnknown* settingsObject () const { return static_cast<FObject*> (settings.get ()); }
	/** libsndfile's frames, channels, rate and subtype of a file. */
	std::string info (const std::string& name) const
	{
		auto result = vdtest::runProgram (
		    {"/usr/bin/python3", "-c",
		     "import sys, soundfile as sf\ni = sf.info(sys.argv[1])\nprint(i.frames, i.channels, i.samplerate, i.subtype)",
		     folder.path ().string () + "/" + name});
		// A failed run yields text that matches no expected line, so the comparison fails and
		// shows the program's output.
		return result.first == 0 ? result.second : "unreadable: " + result.second;
	}
};

} // namespace

TEST_F (RemoteExport, ExportsAChannelByItsInterface)
{
	ASSERT_NE (remote, nullptr);
	auto* object = static_cast<QBIAudioExport*> (remote);
	EXPECT_EQ (object->getBitDepth (), 24);
	EXPECT_EQ (remote->setFormat (PFileTypeSpec (0, "wav", ""), 16, 48000), kResultOk);
	EXPECT_EQ (remote->exportChannel (settingsObject (), channel (), 0.5, 0.25), kResultOk);
	// 0.25 seconds at 48000 frames a second make 12000 frames.
	EXPECT_EQ (info ("Remote.wav"), "12000 2 48000 PCM_16\n");

	// A rate not offered keeps the controller's own (the first offered rate
	// here, with no transport to take one from) and still exports; a format
	// the settings give replaces the object's.
	settings->name = u"Odd";
	settings->hasFormat = true;
	settings->format = PFileTypeSpec (0, "wav", "Wave File");
	// The export would be refused with this type, so its success shows that the settings' format
	// is taken before the type is selected.
	remote->setFormat (PFileTypeSpec (0, "xyz", ""), 24, 50000);
	EXPECT_EQ (remote->exportChannel (settingsObject (), channel (), 0.5, 0.25), kResultOk);
	// 0.25 seconds at 8000 frames a second make 2000 frames; the width of 24 bits still comes from
	// setFormat.
	EXPECT_EQ (info ("Odd.wav"), "2000 2 8000 PCM_24\n");
	EXPECT_STREQ (object->getFileType ().extension, "wav");
}

TEST_F (RemoteExport, RefusalsAreResultsNotExports)
{
	ASSERT_NE (remote, nullptr);
	struct Case
	{
		const char* what;
		std::function<tresult ()> call;
		tresult expected;
	};
	// Answers the identity query but is no mixer channel, so it gets as far as the cast in
	// exportChannel and is refused there.
	IPtr<FObject> plain = adoptPtr (new FObject);
	// The loop below runs these calls in order on one shared remote and settings object, so a case
	// that changes either puts it back before it returns.
	const Case cases[] = {
	    {"no channel", [&] { return remote->exportChannel (settingsObject (), nullptr, 0, 1); }, kInvalidArgument},
	    {"not a channel", [&] { return remote->exportChannel (settingsObject (), static_cast<FUnknown*> (plain.get ()), 0, 1); }, kInvalidArgument},
	    {"no settings", [&] { return remote->exportChannel (nullptr, channel (), 0, 1); }, kInvalidArgument},
	    {"no name",
	     [&] {
		     settings->nameFails = true;
		     const tresult r = remote->exportChannel (settingsObject (), channel (), 0, 1);
		     settings->nameFails = false;
		     return r;
	     },
	     kResultFalse},
	    {"a type not offered",
	     [&] {
		     remote->setFormat (PFileTypeSpec (0, "xyz", ""), 24, 48000);
		     const tresult r = remote->exportChannel (settingsObject (), channel (), 0, 1);
		     remote->setFormat (PFileTypeSpec (0, "wav", ""), 24, 48000);
		     return r;
	     },
	     kResultFalse},
	    {"an empty range (the procedure refuses)", [&] { return remote->exportChannel (settingsObject (), channel (), 1, 0); },
	     kResultFalse},
	    {"another thread",
	     [&] {
		     // Starts as success, so the case passes only when the worker has written a refusal;
		     // the join makes that write visible before r is read.
		     tresult r = kResultOk;
		     std::thread worker ([&] { r = remote->exportChannel (settingsObject (), channel (), 0, 1); });
		     worker.join ();
		     return r;
	     },
	     kResultFalse},
	};
	for (const Case& c : cases)
		EXPECT_EQ (c.call (), c.expected) << c.what;
	// Checked once after all the cases, so a file left by any of them fails the test.
	EXPECT_TRUE (std::filesystem::is_empty (folder.path ()));
}
