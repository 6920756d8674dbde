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
#include <map>
#include <string>
#include <vector>

using namespace cliptest;

namespace {

struct ClipViewer : ::testing::Test
{
	ClipFiles files;
	IAudioImagePainter* previous = PAudioImage::setPainter (&PAudioImagePainter::instance ());
	IPtr<PAudioClip> clip;
	IPtr<uitest::RecordingDrawDevice> device = adoptPtr (new uitest::RecordingDrawDevice);
	~ClipViewer () override { PAudioImage::setPainter (previous); }

	/** 4800 frames of a ramp through silence at the middle frame, in a view
	 * 20 columns wide and tall enough for the ramp's small values to show
	 * (full scale is 2000 rows either way of the middle row, 2000). */
	IPtr<PAudioClipViewer> rampViewer ()
	{
		clip = adoptPtr (new PAudioClip (files.wave ("ramp.wav", 4800, -2400).get ()));
		EXPECT_TRUE (clip->getWaveformImage (true));
		auto viewer = adoptPtr (new PAudioClipViewer (URect (0, 0, 20, 4000), clip.get ()));
		viewer->setDrawDevice (device.get ());
		return viewer;
	}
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
	auto viewer = rampViewer ();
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

// The view's drawing of a part draws the columns under that part, where
// the whole view's drawing puts them (it drew the first columns from the
// part's left edge on, the waveform shifted there).
TEST_F (ClipViewer, APartialRedrawDrawsTheColumnsUnderThePart)
{
	auto viewer = rampViewer ();
	auto columnLines = [&] (const URect& update) {
		viewer->draw (update); // the view's own drawing, as its window asks for it
		std::map<int32, std::string> lines; // each column's line by its x
		int32 x = 0, y = 0;
		for (const std::string& call : device->take ())
			if (std::sscanf (call.c_str (), "moveTo %d,%d", &x, &y) == 2 ||
			    std::sscanf (call.c_str (), "lineTo %d,%d", &x, &y) == 2)
				lines[x] += call + ";";
		return lines;
	};
	const std::map<int32, std::string> whole = columnLines (URect (0, 0, 20, 4000));
	const std::map<int32, std::string> part = columnLines (URect (12, 0, 20, 4000));
	ASSERT_FALSE (part.empty ());
	EXPECT_EQ (part.begin ()->first, 12);
	for (const auto& [x, line] : part)
	{
		ASSERT_EQ (whole.count (x), 1u) << x;
		EXPECT_EQ (line, whole.at (x)) << "column " << x;
	}
}

// A shaped waveform: the audio under it in the dimmer colour 11 as it is,
// over it in colour 9 each column's peaks times its gain.
TEST_F (ClipViewer, AShapedWaveformScalesEachColumnOverTheAudioAsItIs)
{
	auto viewer = rampViewer ();
	std::vector<float> gains (20, 1.f);
	gains[15] = 0.f;
	gains[19] = 0.5f;
	{
		UDrawPort port (viewer.get ());
		ASSERT_TRUE (viewer->drawShapedWaveform (port, URect (0, 0, 20, 4000), gains));
	}
	// Each column's top row, per colour.
	std::map<int32, std::map<int32, int32>> tops;
	int32 colour = -1;
	for (const std::string& call : device->take ())
	{
		int32 x = 0, y = 0;
		if (std::sscanf (call.c_str (), "setPenColor %d", &colour) == 1)
			continue;
		if (std::sscanf (call.c_str (), "moveTo %d,%d", &x, &y) == 2)
			tops[colour][x] = y;
	}
	ASSERT_EQ (tops.size (), 2u);
	const std::map<int32, int32>& as = tops[11];
	const std::map<int32, int32>& shaped = tops[9];
	ASSERT_TRUE (as.count (19) && shaped.count (19) && as.count (15) && shaped.count (15));
	EXPECT_LT (as.at (15), 2000);
	EXPECT_EQ (shaped.at (15), 2000) << "a gain of 0 leaves nothing";
	EXPECT_NEAR (2000 - shaped.at (19), (2000 - as.at (19)) / 2., 1.) << "half the peak at half the gain";
	EXPECT_EQ (shaped.at (17), as.at (17));
}
