/*
 * Checks that the converter's answers and its results agree, in both directions between path and
 * clip, and that the accessor and the identity filter let through only what they should. Each test
 * gets its own ClipFiles, which supplies the wave files.
 */
#include "audio/clips/paudioclipviews.h"

#include "audio/clips/cliptestsupport.h"
#include "audio/clips/paudioclip.h"
#include "audioformats/streams/audiocluster.h"
#include "model/data/meventfilter.h"
#include "storage/archiveobjects.h"

#include <gtest/gtest.h>

using namespace cliptest;

namespace {

struct ClipViews : ::testing::Test
{
	ClipFiles files;
};

struct RejectAll : MEventFilter
{
	bool accept (MEvent*) const override { return false; }
};

} // namespace

TEST_F (ClipViews, PathsBecomeClipsAndClipsPaths)
{
	auto wave = files.wave ("take.wav", 100, 0);
	auto unknown = nativePath (files.pathOf ("notes.txt"));
	auto clip = adoptPtr (new PAudioClip (wave.get ()));
	auto empty = adoptPtr (new PAudioClip);
	PathToAudioClipConverter converter;
	struct Case
	{
		// The refusals have different reasons: notes.txt is no recognised audio file, a clip is no
		// path, the empty clip has no content path, and "AudioCluster" is in neither list of
		// names.
		CmObject* source;
		const char* target;
		int32 answer;
	} cases[] = {{wave.get (), "PAudioClip", 0},  {wave.get (), "MDataNode", 0}, {unknown.get (), "PAudioClip", 1},
	             {clip.get (), "CmObject", 1},    {clip.get (), "FNPath", 0},    {empty.get (), "FPath", 1},
	             {wave.get (), "AudioCluster", 1}};
	for (const Case& c : cases)
		EXPECT_EQ (converter.canConvert (static_cast<FObject*> (c.source), c.target), c.answer) << c.target;

	// convert hands its reference to the caller, so the result is adopted rather than shared.
	IPtr<FUnknown> made = adoptPtr (converter.convert (static_cast<FObject*> (wave.get ()), "PAudioClip"));
	auto* newClip = made ? FCast<PAudioClip> (asCmObject (made.get ())) : nullptr;
	ASSERT_TRUE (newClip);
	// The 100 frames are those of take.wav, so the new clip really opened the file behind the
	// path.
	EXPECT_EQ (newClip->getFrameCount (), 100);
	IPtr<FUnknown> path = adoptPtr (converter.convert (static_cast<FObject*> (clip.get ()), "FNPath"));
	auto* native = path ? FCast<FNPath> (asCmObject (path.get ())) : nullptr;
	ASSERT_TRUE (native);
	EXPECT_TRUE (native->isEqual (wave.get ()));
	EXPECT_NE (native, wave.get ()); // a copy
	EXPECT_EQ (converter.convert (static_cast<FObject*> (clip.get ()), "PAudioClip"), nullptr);
}

TEST_F (ClipViews, TheAccessorWalksTheClipsEventsThroughItsFilter)
{
	auto clip = adoptPtr (new PAudioClip (files.wave ("take.wav", 4800, -2400).get ()));
	// The accessor over the clip's events, through a filter that takes none.
	clip->insertChild (new ClipNote (10, 5));
	RejectAll none;
	MAudioClipAccessor filtered (clip.get (), 2, &none);
	// The filter refuses the only child, so the accessor is at its end before any step is taken.
	EXPECT_TRUE (filtered.isDone ());
	IPtr<MAccessor> all = adoptPtr (clip->newAccessor (2));
	EXPECT_FALSE (all->isDone ());
	EXPECT_STREQ (all->getClassName (), "MAudioClipAccessor");
	CmIdentityFilter one (clip.get ());
	EXPECT_TRUE (one.matches (clip.get ()));
	auto other = adoptPtr (new ClipNote (1, 1));
	EXPECT_FALSE (one.matches (other.get ()));
}
