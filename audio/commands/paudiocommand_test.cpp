/*
 * Runs replace commands on short memory clips and compares the clip's frames before and after.
 * Each frame of such a clip holds its own index as its sample value, so the expected result of an
 * edit can be written down as joined ramps. The first tests do, undo and redo commands directly;
 * the later ones look at the same commands as entries of the clip's edit history, in stored form,
 * inside a project edit and when the history switches, removes or rebuilds them. The fixture's
 * clip is shared within a test, and some tests put another clip in its place first.
 */
#include "audio/commands/paudiocommand.h"

#include "audio/clips/cliptestsupport.h"
#include "audio/clips/paudioclip.h"
#include "audio/clips/paudioedithistory.h"
#include "audioformats/streams/audiocluster.h"
#include "audioformats/streams/audiomemorystream.h"
#include "model/commands/pprojectedit.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fsimplearchive.h"
#include "vdtest/bodyarchive.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Frames = std::vector<int16>;

// Returns a stream with one owner. Where a command's constructor takes over the caller's
// reference, the caller has to detach () it, or the reference would be given back twice.
IPtr<AudioMemoryStream> memoryOf (const Frames& frames)
{
	auto memory = adoptPtr (new AudioMemoryStream);
	memory->write ((int32)frames.size (), const_cast<int16*> (frames.data ()));
	return memory;
}

/** Frames i = base + i. */
Frames ramp (int32 count, int16 base)
{
	Frames out ((size_t)count);
	for (int32 i = 0; i < count; i++)
		out[size_t (i)] = int16 (base + i);
	return out;
}

// Reads the complete stream in one call through a reader of its own. The buffer has one int16 for
// each frame, so this fits mono 16-bit streams only. An empty stream gives an empty vector without
// a read.
Frames framesOf (AudioStream& stream)
{
	Frames out ((size_t)stream.getFrameCount ());
	AudioAccessStream* access = stream.openSampleStream (kAudioOpenRead);
	EXPECT_TRUE (access);
	if (access)
	{
		if (!out.empty ())
		{
			EXPECT_EQ (access->read ((int32)out.size (), out.data ()), (int32)out.size ());
		}
		access->close ();
		access->release ();
	}
	return out;
}

Frames concat (std::initializer_list<Frames> parts)
{
	Frames out;
	for (const Frames& p : parts)
		out.insert (out.end (), p.begin (), p.end ());
	return out;
}

/** Keeps the change bits the clip had when it told of its change. */
class WatchedClip : public PAudioClip
{
public:
	using PAudioClip::PAudioClip;
	// Reads the bits before the base class handles the message, and collects them with OR, so that
	// several notifications during one command add up.
	void onChangeDone (int32 message) override
	{
		seen |= getChanges ();
		PAudioClip::onChangeDone (message);
	}
	uint32 seen = 0;
};

// The clip is built from original, and members are initialised in the order they are declared, so
// original has to stay above clip.
struct ReplaceCommandTest : ::testing::Test
{
	Frames original = ramp (10, 0);
	IPtr<PAudioClip> clip = adoptPtr (new PAudioClip (memoryOf (original).get ()));

	Frames clipFrames () { return framesOf (*clip->getCluster ()); }
};

// Runs each case through do, undo and redo. For "remove", frames 2 to 6 go: 0, 1 and 7, 8, 9 are
// left and the length changes by 0 - 5 = -5.
TEST_F (ReplaceCommandTest, DoUndoAndRedoChangeTheClipsFrames)
{
	struct Case
	{
		const char* name;
		int64 start, count, insertedCount;
		Frames after;
		bool lengthChanges;
	};
	// Values outside 0 to 9 cannot be mistaken for frames of the original ramp.
	const Frames ins = {100, 101, 102};
	const Case cases[] = {
	    {"insert", 4, 0, 3, concat ({ramp (4, 0), ins, ramp (6, 4)}), true},
	    {"remove", 2, 5, 0, concat ({ramp (2, 0), ramp (3, 7)}), true},
	    {"replace equal", 1, 3, 3, concat ({ramp (1, 0), ins, ramp (6, 4)}), false},
	    {"replace longer", 8, 2, 3, concat ({ramp (8, 0), ins}), true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		// Each case needs a new clip: seen only gathers bits, and the history must start empty for
		// the counts below.
		auto watched = adoptPtr (new WatchedClip (memoryOf (original).get ()));
		clip = watched;
		// The command takes over this detached reference. A pure removal has no stream to insert
		// and passes null.
		AudioStream* source = c.insertedCount ? memoryOf (ins).detach () : nullptr;
		auto command = adoptPtr (new PAudioReplaceCommand (clip.get (), c.start, c.count, c.insertedCount, source));
				ASSERT_TRUE (command->execute ());
		EXPECT_EQ (clipFrames (), c.after);
		// Inserted minus removed: 3 for the insert, -5 for the removal, 0 for the equal and 1 for
		// the longer replacement.
		EXPECT_EQ (command->getLengthChange (), c.insertedCount - c.count);
		// An equal count changes the range only: no length change mark.
		EXPECT_EQ ((watched->seen & 0x4000) != 0, c.lengthChanges);
		// The bits of 0x403 are expected in all four cases, also where the length stays the same.
		EXPECT_EQ (watched->seen & 0x403, 0x403u);
		ASSERT_EQ (clip->getEditHistoryCount (), 1);
		// The history lists the command object itself, not a copy, so switching or undoing the
		// entry acts on this command.
		EXPECT_EQ (clip->getEditHistory ()->getEntry (0)->getCommand (), command.get ());

		// Undo also takes the command out of the clip's history, which is why the count falls back
		// to 0.
		ASSERT_TRUE (command->unexecute ());
		EXPECT_EQ (clipFrames (), original);
		EXPECT_EQ (clip->getEditHistoryCount (), 0);

		// Redo takes the undo material it kept.
		AudioCluster* kept = command->getUndoMaterial ();
		ASSERT_TRUE (command->redoIt ());
		// Compares the pointer, not the frames: a fresh copy with equal contents would not pass.
		EXPECT_EQ (command->getUndoMaterial (), kept);
		EXPECT_EQ (clipFrames (), c.after);
		EXPECT_EQ (clip->getEditHistoryCount (), 1);
	}
}

// Removes frames 3 to 6 and brings them back twice: first from the undo material, then without
// any.
TEST_F (ReplaceCommandTest, UndoWithoutMaterialBringsThePrimaryStreamsFramesBack)
{
	auto command = adoptPtr (PAudioReplaceCommand::newRemove (clip.get (), 3, 4));
	ASSERT_TRUE (command->execute ());
	EXPECT_EQ (clipFrames (), concat ({ramp (3, 0), ramp (3, 7)}));
	ASSERT_TRUE (command->unexecute ());
	// Discarding sets the state back to new as well, so the next execute () counts as a first do
	// and prepares undo material again.
	command->discardUndoData ();
	EXPECT_EQ (command->getState (), GActionState::kNew);
	EXPECT_EQ (command->getUndoMaterial (), nullptr);
	// A first do after the discard takes a fresh copy.
	ASSERT_TRUE (command->execute ());
	EXPECT_NE (command->getUndoMaterial (), nullptr);
	command->discardUndoData ();
	// The discard has made the command new, although its edit is still in the clip. The done state
	// is put back by hand before undoIt () is called directly with no material, so frames 3 to 6
	// have to come from the cluster's primary stream.
	command->setState (GActionState::kDone);
	ASSERT_TRUE (command->undoIt ());
	EXPECT_EQ (clipFrames (), original);
}

TEST_F (ReplaceCommandTest, InactiveCommandsAndRangesPastTheEndChangeNothing)
{
	auto inactive = adoptPtr (PAudioReplaceCommand::newRemove (clip.get (), 0, 5));
	inactive->setActive (false);
	EXPECT_TRUE (inactive->execute ());
	// An inactive command succeeds in both directions, so it does not stop a macro or history that
	// runs it.
	EXPECT_TRUE (inactive->unexecute ());
	EXPECT_EQ (clipFrames (), original);

	// Frames 8 to 10 would need a clip of 11 frames, and this one has 10. The whole command fails;
	// the range is not cut to the two frames that exist.
	auto pastEnd = adoptPtr (PAudioReplaceCommand::newRemove (clip.get (), 8, 3));
	EXPECT_FALSE (pastEnd->execute ());
	EXPECT_EQ (pastEnd->getState (), GActionState::kFailed);
	EXPECT_EQ (clipFrames (), original);
	EXPECT_EQ (clip->getEditHistoryCount (), 0);

	// A clip that goes while its history lists the command leaves it detached.
	inactive = nullptr;
	pastEnd = nullptr;
	auto listed = adoptPtr (PAudioReplaceCommand::newRemove (clip.get (), 0, 1));
	ASSERT_TRUE (listed->execute ());
	// Lets the clip go. The two earlier commands stood outside the history and so counted the
	// clip, which is why they had to be released first; the listed command does not count it.
	clip = nullptr;
	EXPECT_EQ (listed->getClip (), nullptr);
	EXPECT_FALSE (listed->undoIt ());
}

// An entry's frame is a position in the clip as it is now, so a later edit in front of it shifts
// it by that edit's length change.
TEST_F (ReplaceCommandTest, HistoryRenumbersEarlierEditsMovedByLaterOnes)
{
	auto longer = ramp (40, 0);
	clip = adoptPtr (new PAudioClip (memoryOf (longer).get ()));
	auto first = adoptPtr (PAudioReplaceCommand::newRemove (clip.get (), 20, 5));
	auto second = adoptPtr (PAudioReplaceCommand::newRemove (clip.get (), 2, 3)); // before the first: moves it
	// The two removals leave 40 - 5 - 3 = 32 frames, so an insert at 30 is still within the clip.
	// It lies behind both earlier edits and moves neither.
	auto third = adoptPtr (new PAudioReplaceCommand (clip.get (), 30, 0, 4, memoryOf (ramp (4, 9)).detach ()));
	ASSERT_TRUE (first->execute () && second->execute () && third->execute ());
	PAudioEditHistory* history = clip->getEditHistory ();
	ASSERT_EQ (history->countEntries (), 3);
	// The first edit was made at 20; the second then took 3 frames away at 2, so it now stands at
	// 20 - 3 = 17.
	EXPECT_EQ (history->getEntry (0)->frame, 17);
	EXPECT_EQ (history->getEntry (1)->frame, 2);
	EXPECT_EQ (history->getEntry (2)->frame, 30);
}

TEST_F (ReplaceCommandTest, StoredFormIsPinnedAndOlderCountsAreExchanged)
{
	// Clip and stream are null, and the command is never done. Its length change is therefore
	// stored as 0, not as 3 - 7.
	auto command = adoptPtr (new PAudioReplaceCommand (nullptr, 5, 7, 3, nullptr));
	command->setName (u"Gain");
	command->setAudioFlags (0x2);
	// Objects go through the archive's records; the body archive writes none,
	// so the fields follow directly: start 5, frames 7, length change 0,
	// flags 2, inserted 3, the name "Gain" (16-bit: UTF-8, 0, EF BB BF).
	std::vector<uint8> body = vdtest::storeBody (*command, kLittleEndian);
	// The 08000000 before the name is its size in bytes: 4 letters, the zero and the 3 bytes after
	// it.
	EXPECT_EQ (vdtest::hexOf (body), "050000000700000000000000020003000000080000004761696E00EFBBBF");

	// Version 0 held the two counts the other way round.
	auto older = adoptPtr (new PAudioReplaceCommand);
	{
		FMemoryStream stream;
		{
			FSimpleArchive out (&stream, true);
			ASSERT_TRUE (out.writeObject (command.get ()));
		}
		std::vector<uint8> bytes = vdtest::bytesOf (stream);
		// The class record's version word (int16 after the name) set to 0.
		std::string hex = vdtest::hexOf (bytes);
		// Searches the hex text, where two digits stand for one byte; half the position found is
		// the index in bytes.
		size_t at = hex.find ("5041756469") ; // "PAudio"
		ASSERT_NE (at, std::string::npos);
		// Skips the 20 letters of the class name and its closing zero byte, which leads to the
		// first byte of the version word.
		size_t version = at / 2 + std::string ("PAudioReplaceCommand").size () + 1; // after the zero byte
		// Makes sure that the byte about to be changed is the version. If the record's layout
		// changes, the test stops here and does not alter some other byte.
		ASSERT_EQ (bytes[version], 1);
		bytes[version] = 0;
		FMemoryStream edited;
		vdtest::fill (edited, bytes);
		FSimpleArchive in (&edited, false);
		older = adoptPtr (FCast<PAudioReplaceCommand> (in.readObject ("PAudioCommand")));
	}
	ASSERT_TRUE (older);
	// The bytes still hold 7 first and 3 second. Read as version 0, the first is the inserted
	// count and the second the frame count.
	EXPECT_EQ (older->getFrameCount (), 3);
	EXPECT_EQ (older->getInsertedCount (), 7);

	// A negative count is a lying form.
	std::vector<uint8> lying = body;
	// The frame count fills bytes 4 to 7, lowest byte first, so 0x80 in byte 7 sets its sign bit.
	lying[7] = 0x80; // frames become negative
	auto refused = adoptPtr (new PAudioReplaceCommand);
	EXPECT_FALSE (vdtest::loadBody (*refused, lying));
	// The first 12 bytes hold the three int32 fields. Cutting after 13 leaves half of the flags
	// word, and the load has to fail, not go on with a partial value.
	EXPECT_FALSE (vdtest::loadBody (*refused, std::vector<uint8> (body.begin (), body.begin () + 13)));

	// Through a whole archive: the class header names version 1.
	FMemoryStream full;
	{
		FSimpleArchive out (&full, true);
		ASSERT_TRUE (out.writeObject (command.get ()));
	}
	full.rewind ();
	FSimpleArchive in (&full, false);
	auto back = adoptPtr (FCast<PAudioReplaceCommand> (in.readObject ("PAudioCommand")));
	ASSERT_TRUE (back);
	EXPECT_EQ (back->getStartFrame (), 5);
	EXPECT_EQ (back->getFrameCount (), 7);
	EXPECT_EQ (back->getInsertedCount (), 3);
	EXPECT_EQ (back->getAudioFlags (), 0x2);
	EXPECT_STREQ (String (back->getName ()).text8 (), "Gain");
}

// Replaces audio through the clip's own entry point. The first two calls return 2 and leave the
// clip as it is; only the call with an edit that executes and collects returns 0 and changes
// frames.
TEST_F (ReplaceCommandTest, ClipsReplaceTheirAudioThroughAnEdit)
{
	cliptest::ClipFiles files;
	auto fileClip = adoptPtr (new PAudioClip (files.wave ("r.wav", 10, 0).get ()));
	auto edit = adoptPtr (new PProjectEdit);
	auto source = memoryOf ({7, 7});
	EXPECT_EQ (fileClip->replaceAudio (nullptr, 0, 0, 2, static_cast<FObject*> (source.get ())), 2);
	edit->setEditMode (PProjectEdit::kImmediate);
	EXPECT_EQ (fileClip->replaceAudio (static_cast<FObject*> (edit.get ()), 0, 0, 2, static_cast<FObject*> (source.get ())), 2);
	edit->setEditMode (PProjectEdit::kExecuteAndCollect);
	EXPECT_EQ (fileClip->replaceAudio (static_cast<FObject*> (edit.get ()), 0, 4, 3, static_cast<FObject*> (source.get ())), 0);
	// Frames 4 to 6 became 7, 7. The untouched frames 0 to 3 also show that the two calls aimed at
	// the start of the clip did nothing.
	EXPECT_EQ (framesOf (*fileClip->getCluster ()), concat ({ramp (4, 0), {7, 7}, ramp (3, 7)}));
	ASSERT_TRUE (edit->getPendingMacro (false));
	// The executed command is held in the edit's macro, where the edit can still undo it with the
	// rest.
	EXPECT_EQ (edit->getPendingMacro (false)->countCommands (), 1);
}

} // namespace

namespace {

// Stores a clip with one done removal and reads it back. A command inside the history writes no
// clip, so its clip pointer after loading has to come from the loaded history.
TEST_F (ReplaceCommandTest, EditHistoryTravelsWithTheClip)
{
	auto command = adoptPtr (PAudioReplaceCommand::newRemove (clip.get (), 2, 3));
	ASSERT_TRUE (command->execute ());
	FMemoryStream stream;
	{
		FNewArchive out (&stream, true);
		ASSERT_TRUE (out.writeObject (clip.get ()));
	}
	stream.rewind ();
	// Reports an archive error as a test failure with its code and class, which says more than the
	// null object that may follow.
	struct Hook : IArchiveErrorHook
	{
		void onArchiveError (int32 code, const char* className) override { ADD_FAILURE () << code << " " << (className ? className : "-"); }
	} hook;
	FNewArchive in (&stream, false, &hook);
	auto back = adoptPtr (FCast<PAudioClip> (in.readObject ("PAudioClip")));
	for (int32 i = 0; i < in.getErrors ().count (); i++)
		ADD_FAILURE () << const_cast<TArray<int32>&> (in.getErrors ()).at (i);
	ASSERT_TRUE (back);
	ASSERT_EQ (back->getEditHistoryCount (), 1);
	PAudioCommand* loaded = back->getEditHistory ()->getEntry (0)->getCommand ();
	ASSERT_TRUE (loaded);
	EXPECT_EQ (loaded->getClip (), back.get ());
	EXPECT_EQ (loaded->getStartFrame (), 2);
	EXPECT_EQ (loaded->getFrameCount (), 3);
	EXPECT_EQ (loaded->getLengthChange (), -3);
	ASSERT_TRUE (loaded->getUndoMaterial ());
	// The undo material travels too: the removed frames 2, 3 and 4, which the stored clip no
	// longer has in its own range.
	EXPECT_EQ (framesOf (*loaded->getUndoMaterial ()), ramp (3, 2));
}

} // namespace

namespace {

// What the history's questions were, and the button every one is answered with.
std::vector<std::u16string> historyAlertTexts;
// The tests below use 1 to agree and 2 for "No".
int32 historyAlertAnswer = 1;
bool historyAlertNotAgain = false;

// Takes the place of the history's question and answers at once. The hook has no parameter for
// state of its own, so texts and answers lie in the variables above.
int32 recordHistoryAlert (const char16* text, const char16*, const char16*, const char16*, bool* notAgain)
{
	historyAlertTexts.push_back (text ? text : u"");
	if (notAgain)
		*notAgain = historyAlertNotAgain;
	return historyAlertAnswer;
}

// Installs the recording hook for one test. The initialiser of previous already does the exchange,
// before the constructor body resets the answers; the destructor puts the former hook back, also
// when an ASSERT leaves the test early.
struct HistoryAlertScope
{
	PAudioEditHistory::AlertHook previous = PAudioEditHistory::setAlertHook (recordHistoryAlert);
	HistoryAlertScope ()
	{
		historyAlertTexts.clear ();
		historyAlertAnswer = 1;
		historyAlertNotAgain = false;
	}
	~HistoryAlertScope () { PAudioEditHistory::setAlertHook (previous); }
};

} // namespace

// Both edits replace 2 frames by 2, so neither moves the other and the first can be switched off
// or removed although a later edit follows it.
TEST_F (ReplaceCommandTest, HistoryEntriesSwitchOffAndOnAndGoWithTheLaterEditsDoneAgain)
{
	HistoryAlertScope alerts;
	const Frames a = {100, 101}, b = {200, 201};
	auto first = adoptPtr (new PAudioReplaceCommand (clip.get (), 1, 2, 2, memoryOf (a).detach ()));
	auto second = adoptPtr (new PAudioReplaceCommand (clip.get (), 6, 2, 2, memoryOf (b).detach ()));
	ASSERT_TRUE (first->execute ());
	ASSERT_TRUE (second->execute ());
	const Frames both = concat ({ramp (1, 0), a, ramp (3, 3), b, ramp (2, 8)});
	ASSERT_EQ (clipFrames (), both);
	PAudioEditHistory* history = clip->getEditHistory ();
	PAudioEditData* entry = history->getEntry (0);

	EXPECT_FALSE (history->canEditEntry (entry, PAudioEditHistory::kSwitchOn)); // it is on
	// Frames 1 and 2 come back while the later edit's 200, 201 stay in place. The entry is only
	// inactive and remains in the list, ready to be switched on.
	ASSERT_TRUE (history->editEntry (entry, PAudioEditHistory::kSwitchOff));
	EXPECT_EQ (clipFrames (), concat ({ramp (6, 0), b, ramp (2, 8)}));
	EXPECT_FALSE (first->isActive ());
	EXPECT_EQ (history->countEntries (), 2);
	ASSERT_TRUE (history->editEntry (entry, PAudioEditHistory::kSwitchOn));
	EXPECT_EQ (clipFrames (), both);

	// A replace command has no parameters: modifying is refused and said so.
	EXPECT_FALSE (history->editEntry (entry, PAudioEditHistory::kModifyEntry));
	// One text in all: the refusal just now. Switching off and on above asked nothing.
	ASSERT_EQ (historyAlertTexts.size (), 1u);

	// Removing asks; "No" keeps everything.
	historyAlertAnswer = 2;
	EXPECT_FALSE (history->editEntry (entry, PAudioEditHistory::kRemoveEntry));
	EXPECT_EQ (history->countEntries (), 2);
	historyAlertAnswer = 1;
	ASSERT_TRUE (history->editEntry (entry, PAudioEditHistory::kRemoveEntry));
	EXPECT_EQ (history->countEntries (), 1);
	EXPECT_EQ (history->getEntry (0)->getCommand (), second.get ());
	EXPECT_EQ (clipFrames (), concat ({ramp (6, 0), b, ramp (2, 8)}));
	// The flag is shared by all histories, so it has to be down again once an edit of an entry is
	// over.
	EXPECT_FALSE (PAudioEditHistory::reapplying);
}

// The removal at 5 shortens the clip by 2, so the first entry is locked even though its own edit
// keeps the length.
TEST_F (ReplaceCommandTest, AnEntryBeforeAnEditThatMovedFramesCannotChange)
{
	HistoryAlertScope alerts;
	auto first = adoptPtr (new PAudioReplaceCommand (clip.get (), 1, 2, 2, memoryOf ({50, 51}).detach ()));
	auto removal = adoptPtr (PAudioReplaceCommand::newRemove (clip.get (), 5, 2));
	ASSERT_TRUE (first->execute ());
	ASSERT_TRUE (removal->execute ());
	PAudioEditHistory* history = clip->getEditHistory ();
	const Frames before = clipFrames ();
	for (int32 kind : {PAudioEditHistory::kSwitchOff, PAudioEditHistory::kRemoveEntry})
		EXPECT_FALSE (history->editEntry (history->getEntry (0), kind));
	// The exact list also shows that the refusal comes at once, with no question to confirm before
	// it.
	EXPECT_EQ (historyAlertTexts, (std::vector<std::u16string>{u"Remove not possible.", u"Remove not possible."}));
	EXPECT_EQ (clipFrames (), before);
	// The last entry may go: nothing after it moves.
	EXPECT_TRUE (history->canEditEntry (history->getEntry (1), PAudioEditHistory::kSwitchOff));
	// A memory stream is no file to rebuild from.
	EXPECT_FALSE (history->canRebuild ());
}

TEST (EditHistoryFiles, RebuildingFromTheFirstFileDoesEveryEditAgain)
{
	cliptest::ClipFiles files;
	auto clip = adoptPtr (new PAudioClip (files.wave ("take.wav", 20, 0).get ()));
	// Frames 4 to 6 become the single value -5, so the edited clip has 20 - 3 + 1 = 18 frames.
	auto command = adoptPtr (new PAudioReplaceCommand (clip.get (), 4, 3, 1, memoryOf ({-5}).detach ()));
	ASSERT_TRUE (command->execute ());
	const Frames edited = framesOf (*clip->getCluster ());
	// The clip's cluster drifted from what its history says.
	clip->getCluster ()->removeRange (0, 10);
	ASSERT_TRUE (clip->getEditHistory ()->canRebuild ());
	// Starts again from the file's 20 frames and does the listed command on them. The command
	// stays the one entry, so the history does not grow.
	ASSERT_TRUE (clip->getEditHistory ()->rebuildFromFirstFile ());
	EXPECT_EQ (framesOf (*clip->getCluster ()), edited);
	EXPECT_EQ (clip->getEditHistoryCount (), 1);
	// A switched-off entry stops the rebuild.
	command->setActive (false);
	EXPECT_FALSE (clip->getEditHistory ()->canRebuild ());
}
