#include "audio/commands/paudioclipcommands.h"

#include "audio/clips/paudioclip.h"
#include "audio/clips/paudioslices.h"
#include "audio/streams/audiomemorystream.h"
#include "core/iptr.h"
#include "ui/app/uitestsupport.h"

#include <gtest/gtest.h>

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
	EXPECT_EQ (signature->getFirst (), 4);
	EXPECT_EQ (signature->getSecond (), 4);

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
