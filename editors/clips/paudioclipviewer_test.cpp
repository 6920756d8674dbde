#include "editors/clips/paudioclipviewer.h"

#include "audio/clips/cliptestsupport.h"
#include "audio/clips/paudioclip.h"
#include "audio/clips/paudioimage.h"
#include "editors/timeviews/paudioimagepainter.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/graphics/udrawport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace cliptest;

namespace {

struct ClipViewer : ::testing::Test
{
	ClipFiles files;
	IAudioImagePainter* previous = PAudioImage::setPainter (&PAudioImagePainter::instance ());
	~ClipViewer () override { PAudioImage::setPainter (previous); }
};

} // namespace

TEST_F (ClipViewer, DrawsThroughTheDeviceAndKeepsItsCache)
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
}
