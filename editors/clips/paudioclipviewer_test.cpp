#include "editors/clips/paudioclipviewer.h"

#include "audio/clips/cliptestsupport.h"
#include "audio/clips/paudioclip.h"
#include "audio/clips/paudioimage.h"
#include "editors/timeviews/paudioimagepainter.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/graphics/udrawport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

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

// Column x of the view shows the frames at x times the frames per pixel: a
// ramp through silence at the middle frame rises from the middle column
// (the columns ran over ten more than the width, so the waveform was drawn
// stretched and its last columns never showed).
TEST_F (ClipViewer, EachColumnShowsTheFramesUnderIt)
{
	auto clip = adoptPtr (new PAudioClip (files.wave ("ramp.wav", 4800, -2400).get ()));
	ASSERT_TRUE (clip->getWaveformImage (true));
	auto device = adoptPtr (new uitest::RecordingDrawDevice);
	// Tall enough for the ramp's small values to show (full scale is 2000
	// rows either way of the middle row, 2000).
	auto viewer = adoptPtr (new PAudioClipViewer (URect (0, 0, 20, 4000), clip.get ()));
	viewer->setDrawDevice (device.get ());
	{
		UDrawPort port (viewer.get ());
		ASSERT_TRUE (viewer->drawWaveform (port, URect (0, 0, 20, 4000), 0));
	}
	// Each column is a line from its top (the highest peak) down.
	int32 firstAbove = -1;
	for (const std::string& call : device->take ())
	{
		int32 x = 0, y = 0;
		if (std::sscanf (call.c_str (), "moveTo %d,%d", &x, &y) == 2 && y < 2000)
		{
			firstAbove = x;
			break;
		}
	}
	// The peaks are read in whole entries, which may reach a column back.
	EXPECT_NEAR (firstAbove, 10, 1);
}
