#include "audio/commands/paudioclipcommands.h"

#include "audio/clips/cliptestsupport.h"
#include "audio/clips/paudioclip.h"
#include "audioformats/files/audiofile.h"
#include "vdtest/chunklister.h"
#include "audio/clips/paudioslices.h"
#include "audioformats/streams/audiomemorystream.h"
#include "core/classfactory.h"
#include "core/iptr.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/commandtestsupport.h"
#include "ui/app/uitestsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

struct ClipCommands : ::testing::Test
{
	uitest::HeadlessScope scope;
	IPtr<PAudioClip> clip;

	ClipCommands ()
	{
		auto memory = adoptPtr (new AudioMemoryStream);
		memory->setSampleRate (44100.f);
		std::vector<int16> frames (44100, 1);
		memory->write ((int32)frames.size (), frames.data ());
		clip = adoptPtr (new PAudioClip (memory.get ()));
	}
};

} // namespace

TEST_F (ClipCommands, MusicalValuesExchangeWithTheClip)
{
	clip->setLoopRange (10, 20);
	auto loop = adoptPtr (new PAudioLoopPointsCommand (clip.get (), 100, 200));
	ASSERT_TRUE (loop->execute ());
	int64 left = 0, right = 0;
	clip->getLoopRange (left, right);
	EXPECT_EQ (left, 100);
	EXPECT_EQ (right, 200);
	ASSERT_TRUE (loop->unexecute ());
	clip->getLoopRange (left, right);
	EXPECT_EQ (left, 10);
	EXPECT_EQ (right, 20);

	// The clip keeps no signature: only the command's values change hands.
	auto signature = adoptPtr (new PAudioSignatureCommand (clip.get (), 3, 8));
	ASSERT_TRUE (signature->execute ());
	EXPECT_EQ (signature->getNumerator (), 4);
	EXPECT_EQ (signature->getDenominator (), 4);

	// The root key: void in place, else exchanged and undone.
	const int32 key = clip->getRootKey ();
	auto same = adoptPtr (new PAudioRootKeyCommand (clip.get (), key));
	ASSERT_TRUE (same->execute ());
	EXPECT_EQ (same->getState (), GActionState::kSilent);
	auto other = adoptPtr (new PAudioRootKeyCommand (clip.get (), key == 5 ? 7 : 5));
	ASSERT_TRUE (other->execute ());
	EXPECT_EQ (clip->getRootKey (), key == 5 ? 7 : 5);
	ASSERT_TRUE (other->unexecute ());
	EXPECT_EQ (clip->getRootKey (), key);

	const bool locked = clip->hasTransposeLock ();
	auto lock = adoptPtr (new PAudioClipTransposeLockCommand (clip.get (), !locked));
	ASSERT_TRUE (lock->execute ());
	EXPECT_EQ (clip->hasTransposeLock (), !locked);
	ASSERT_TRUE (lock->unexecute ());
	EXPECT_EQ (clip->hasTransposeLock (), locked);

	// Slices: a clip without a file of its own keeps none; the command
	// hands its list over either way and holds what the clip gave up.
	auto slice = adoptPtr (new PAudioSliceCommand (clip.get (), new PAudioSlices));
	ASSERT_TRUE (slice->execute ());
	EXPECT_EQ (clip->getSlices (), nullptr);
	ASSERT_TRUE (slice->unexecute ());

	// Merging: values per class and clip; slices never.
	auto a = adoptPtr (new PAudioLoopPointsCommand (clip.get (), 1, 2));
	auto b = adoptPtr (new PAudioLoopPointsCommand (clip.get (), 3, 4));
	EXPECT_TRUE (a->mergeWithCommand (b.get ()));
	EXPECT_FALSE (a->mergeWithCommand (signature.get ()));
	auto s2 = adoptPtr (new PAudioSliceCommand (clip.get (), nullptr));
	EXPECT_FALSE (slice->mergeWithCommand (s2.get ()));
}

// The root key reaches the clip's file: libsndfile finds it in the acid
// chunk and a fresh read of the file gives it back. A file that cannot be
// rewritten fails the step and the clip keeps its key.
TEST (ClipRootKey, IsWrittenIntoTheFileAndReadBack)
{
	cliptest::ClipFiles files;
	auto path = files.wave ("key.wav", 4800, 0);
	const std::string file = files.pathOf ("key.wav");
	auto clip = adoptPtr (new PAudioClip (path.get ()));
	ASSERT_EQ (clip->getRootKey (), -1);
	auto command = adoptPtr (new PAudioRootKeyCommand (clip.get (), 5));
	ASSERT_TRUE (command->perform (0));
	EXPECT_EQ (clip->getRootKey (), 5);
	auto info = vdtest::runProgram ({"sndfile-info", file});
	if (info.first == 127)
		GTEST_SKIP () << "sndfile-info is missing";
	EXPECT_NE (info.second.find ("acid"), std::string::npos) << info.second;
	EXPECT_NE (info.second.find ("RootNoteValid"), std::string::npos) << info.second;
	EXPECT_NE (info.second.find ("Root note : 0x41"), std::string::npos) << info.second; // 65: F above middle C
	{
		auto again = adoptPtr (new AudioFile (cliptest::nativePath (file).get ()));
		ASSERT_TRUE (again->open ());
		auto reread = adoptPtr (new PAudioClip (again.get ()));
		EXPECT_EQ (reread->getRootKey (), 5);
	}
	// Undo and redo write the file too; its samples stay.
	ASSERT_TRUE (command->perform (1));
	EXPECT_EQ (clip->getRootKey (), -1);
	EXPECT_NE (vdtest::runProgram ({"sndfile-info", file}).second.find ("RootNoteInvalid"), std::string::npos);
	ASSERT_TRUE (command->perform (2));
	EXPECT_EQ (clip->getRootKey (), 5);
	auto samples = vdtest::runProgram ({"/usr/bin/python3", "-c",
	                                    "import sys, soundfile\n"
	                                    "d, r = soundfile.read (sys.argv[1], dtype='int16')\n"
	                                    "print (len (d), r, d[0], d[4799])\n",
	                                    file});
	if (samples.first == 0)
	{
		EXPECT_EQ (samples.second, "4800 48000 0 4799\n");
	}

	// The file is gone: the rewrite fails, the step fails, the key stays.
	std::filesystem::remove (file);
	auto lost = adoptPtr (new PAudioRootKeyCommand (clip.get (), 7));
	EXPECT_FALSE (lost->perform (0));
	EXPECT_EQ (clip->getRootKey (), 5);
}

// The signature, musical-length and loop-point commands are made by name
// (nothing else in the program creates them): each is one undo step, a
// clone carries its values, and a loop range set on a clip that had none is
// taken away again on undo, so the clip's stored form is what it was.
TEST (ClipValueCommands, MadeByNameOneStepEachStoredBytesBack)
{
	commandtest::Project project;
	auto memory = adoptPtr (new AudioMemoryStream);
	memory->setSampleRate (48000.f);
	std::vector<int16> frames (4800, 1);
	memory->write ((int32)frames.size (), frames.data ());
	auto clip = adoptPtr (new PAudioClip (memory.get ()));
	auto stored = [&] {
		FMemoryStream stream;
		{
			FNewArchive writer (&stream, true);
			EXPECT_TRUE (writer.writeObject (clip.get ()));
		}
		return commandtest::Bytes (stream.getData (), stream.getData () + stream.getSize ());
	};
	for (const char* name : {"PAudioSignatureCommand", "PAudioBeatsCommand", "PAudioLoopPointsCommand"})
	{
		IPtr<FObject> made = IPtr<FObject>::adopt (ClassFactory::instance ()->createObject (name));
		ASSERT_TRUE (FCast<PAudioClipCommand> (made.get ())) << name;
		EXPECT_TRUE (made->isTypeOf ("MCommand", true)) << name;
	}
	struct Case
	{
		const char* what;
		IPtr<PAudioClipCommand> command;
	};
	Case cases[] = {
	    {"signature 3/8", adoptPtr<PAudioClipCommand> (new PAudioSignatureCommand (clip.get (), 3, 8))},
	    {"2 bars 3 beats", adoptPtr<PAudioClipCommand> (new PAudioBeatsCommand (clip.get (), 2, 3))},
	    {"loop 100..200", adoptPtr<PAudioClipCommand> (new PAudioLoopPointsCommand (clip.get (), 100, 200))},
	};
	for (Case& c : cases)
	{
		const commandtest::Bytes before = stored ();
		const int32 steps = project.history ()->countUndoSteps ();
		IPtr<CmObject> copy = IPtr<CmObject>::adopt (c.command->clone ());
		ASSERT_TRUE (c.command->submit (u"Clip", project.root.get ())) << c.what;
		EXPECT_EQ (project.history ()->countUndoSteps (), steps + 1) << c.what;
		ASSERT_TRUE (project.history ()->undo ()) << c.what;
		EXPECT_EQ (stored (), before) << c.what << ": the stored bytes back";
		ASSERT_TRUE (project.history ()->redo ()) << c.what;
		if (auto* loop = FCast<PAudioLoopPointsCommand> (copy.get ()))
		{
			EXPECT_EQ (loop->getLoopStart (), 100) << "the clone keeps the values";
			int64 left = 0, right = 0;
			clip->getLoopRange (left, right);
			EXPECT_EQ (left, 100);
			EXPECT_EQ (right, 200);
			EXPECT_NE (stored (), before);
		}
		if (auto* signature = FCast<PAudioSignatureCommand> (copy.get ()))
		{
			EXPECT_EQ (signature->getDenominator (), 8) << "the clone keeps the values";
		}
		if (auto* beats = FCast<PAudioBeatsCommand> (copy.get ()))
		{
			EXPECT_EQ (beats->getBeats (), 3) << "the clone keeps the values";
		}
	}
}
