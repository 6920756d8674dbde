#include "audio/clips/paudioclipviews.h"

#include "audio/clips/cliptestsupport.h"
#include "audio/clips/paudioclip.h"
#include "audioformats/streams/audiocluster.h"
#include "model/data/meventfilter.h"
#include "storage/archiveobjects.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/graphics/udrawport.h"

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
		CmObject* source;
		const char* target;
		int32 answer;
	} cases[] = {{wave.get (), "PAudioClip", 0},  {wave.get (), "MDataNode", 0}, {unknown.get (), "PAudioClip", 1},
	             {clip.get (), "CmObject", 1},    {clip.get (), "FNPath", 0},    {empty.get (), "FPath", 1},
	             {wave.get (), "AudioCluster", 1}};
	for (const Case& c : cases)
		EXPECT_EQ (converter.canConvert (static_cast<FObject*> (c.source), c.target), c.answer) << c.target;

	IPtr<FUnknown> made = adoptPtr (converter.convert (static_cast<FObject*> (wave.get ()), "PAudioClip"));
	auto* newClip = made ? FCast<PAudioClip> (asCmObject (made.get ())) : nullptr;
	ASSERT_TRUE (newClip);
	EXPECT_EQ (newClip->getFrameCount (), 100);
	IPtr<FUnknown> path = adoptPtr (converter.convert (static_cast<FObject*> (clip.get ()), "FNPath"));
	auto* native = path ? FCast<FNPath> (asCmObject (path.get ())) : nullptr;
	ASSERT_TRUE (native);
	EXPECT_TRUE (native->isEqual (wave.get ()));
	EXPECT_NE (native, wave.get ()); // a copy
	EXPECT_EQ (converter.convert (static_cast<FObject*> (clip.get ()), "PAudioClip"), nullptr);
}

TEST_F (ClipViews, TheViewerDrawsThroughTheDeviceAndKeepsItsCache)
{
	auto clip = adoptPtr (new PAudioClip (files.wave ("take.wav", 4800, -2400).get ()));
	auto device = adoptPtr (new uitest::RecordingDrawDevice);
	auto viewer = adoptPtr (new PAudioClipViewer (URect (0, 0, 20, 10), clip.get ()));
	viewer->setDrawDevice (device.get ());
	EXPECT_EQ (viewer->getFrameCount (), 4800);
	{
		UDrawPort port (viewer.get ());
		EXPECT_FALSE (viewer->drawWaveform (port, URect (0, 0, 20, 10), 0)); // a whole file: no image yet
	}
	ASSERT_TRUE (clip->getWaveformImage (true));
	{
		UDrawPort port (viewer.get ());
		EXPECT_TRUE (viewer->drawWaveform (port, URect (0, 0, 20, 10), 0));
	}
	std::vector<std::string> calls = device->take ();
	ASSERT_FALSE (calls.empty ());
	EXPECT_NE (std::find (calls.begin (), calls.end (), "setPenColor 9"), calls.end ());
	int32 lines = int32 (std::count_if (calls.begin (), calls.end (),
	                                    [] (const std::string& c) { return c.rfind ("lineTo ", 0) == 0; }));
	EXPECT_EQ (lines, 21); // one column more than the width: the rectangle's right + 1
	EXPECT_TRUE (viewer->hasDisplayData ());

	viewer->setStartFrame (0); // the same value: the cache stays
	EXPECT_TRUE (viewer->hasDisplayData ());
	clip->markChanged (0x2);
	viewer->updateFrom (clip.get (), 1);
	EXPECT_TRUE (viewer->hasDisplayData ()); // no audio range changed
	clip->onRangeChanged (0, 100);
	viewer->updateFrom (clip.get (), 1);
	EXPECT_FALSE (viewer->hasDisplayData ());
	viewer->setFrameCount (2400);
	EXPECT_EQ (viewer->getFrameCount (), 2400);
	IPtr<PAudioClipViewer> copy = adoptPtr (viewer->clone ());
	EXPECT_EQ (copy->getClip (), clip.get ());

	// The accessor over the clip's events, through a filter that takes none.
	clip->insertChild (new ClipNote (10, 5));
	RejectAll none;
	MAudioClipAccessor filtered (clip.get (), 2, &none);
	EXPECT_TRUE (filtered.isDone ());
	IPtr<MAccessor> all = adoptPtr (clip->newAccessor (2));
	EXPECT_FALSE (all->isDone ());
	EXPECT_STREQ (all->getClassName (), "MAudioClipAccessor");
	CmIdentityFilter one (clip.get ());
	EXPECT_TRUE (one.matches (clip.get ()));
	EXPECT_FALSE (one.matches (viewer.get ()));
}
