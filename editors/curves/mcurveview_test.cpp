// The curve view draws headless into a recording device; the editor's grabs,
// moves, adds and removals are scripted drags on the headless platform.
#include "editors/curves/mcurveview.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "model/math/minterpolator.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controllers/fcontroller.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

IPtr<MLinearInterpolator> curveViewModel (std::initializer_list<MPoint> points)
{
	auto curve = adoptPtr (new MLinearInterpolator);
	for (const MPoint& p : points)
		curve->addPoint (p);
	curve->recalculate ();
	return curve;
}

size_t curveViewCount (const std::vector<std::string>& calls, const std::string& prefix)
{
	return size_t (std::count_if (calls.begin (), calls.end (),
	                              [&] (const std::string& c) { return c.rfind (prefix, 0) == 0; }));
}

TEST (MCurveView, DrawsHeadless)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	UpdateHandler::instance ();  // the model's changes reach the view through it
	auto model = curveViewModel ({{0, 0}, {0.5, 1}, {1, 0}});
	uitest::TestWindowView window (URect (0, 0, 300, 200));
	auto device = adoptPtr (new uitest::RecordingDrawDevice);
	window.setDrawDevice (device.get ());
	auto* view = new MCurveView (URect (0, 0, 104, 54), model.get (), 5, 2);
	window.addView (view);
	EXPECT_EQ (view->getWidth (), 100);
	EXPECT_EQ (view->getHeight (), 50);
	MInterpolator* working = view->getWorkingCurve ();
	ASSERT_NE (working, model.get ());
	EXPECT_EQ (working->getXMax (), 100);
	EXPECT_EQ (working->getYMax (), 50);
	EXPECT_EQ (working->getPoint (1).x, 50);
	EXPECT_EQ (working->getPoint (1).y, 50);

	view->invalidate ();
	window.redraw ();
	const std::vector<std::string> calls = device->take ();
	// The client area, moved by its inset of 2, filled in colour 5; one
	// polyline of 100 vertices; a handle on the inner point only.
	EXPECT_NE (std::find (calls.begin (), calls.end (), "drawRect 2,2,102,52"), calls.end ());
	ASSERT_EQ (curveViewCount (calls, "drawPolyline"), 1u);
	const std::string& line = *std::find_if (calls.begin (), calls.end (),
	                                         [] (const std::string& c) { return c.rfind ("drawPolyline", 0) == 0; });
	EXPECT_EQ (std::count (line.begin (), line.end (), ' '), 100) << line;
	EXPECT_EQ (curveViewCount (calls, "fillEllipse"), 1u);
	EXPECT_NE (std::find (calls.begin (), calls.end (), "fillEllipse 49,-1,55,5 0 6.28319"), calls.end ());

	// End points editable: three handles; the black frame of style 1.
	view->setCurveFlags (view->getCurveFlags () | MCurveView::kEndPointsEditable);
	view->invalidate ();
	window.redraw ();
	EXPECT_EQ (curveViewCount (device->take (), "fillEllipse"), 3u);

	// Resizing rescales the working copy, never the model.
	view->setFrame (URect (0, 0, 204, 104), false);
	EXPECT_EQ (view->getWorkingCurve ()->getXMax (), 200);
	EXPECT_EQ (view->getWorkingCurve ()->getPoint (1).x, 100);
	EXPECT_EQ (model->getPoint (1).x, 0.5);
	EXPECT_EQ (model->getXMax (), 1);

	// A change of the model reaches the working copy.
	model->addPoint ({0.75, 0.5});
	model->recalculate ();
	EXPECT_EQ (view->getWorkingCurve ()->getPointCount (), 4);
	EXPECT_EQ (view->getWorkingCurve ()->getPoint (2).x, 150);

	// A copy shares the model and the working copy.
	IPtr<MCurveView> copy = adoptPtr (view->clone ());
	EXPECT_EQ (copy->getModel (), model.get ());
	EXPECT_EQ (copy->getWorkingCurve (), view->getWorkingCurve ());
	EXPECT_EQ (copy->getFrameStyle (), 2);
}

class MCurveEditorTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {1};
	IPtr<uitest::TestWindow> window;
	MCurveEditor* editor = nullptr;
	IPtr<MLinearInterpolator> model;

	struct Listener : FController
	{
		std::vector<std::string> heard;
		int32 handleControllerMessage (FMessage* message) override
		{
			heard.push_back (message->getId ());
			return 0;
		}
	};
	IPtr<Listener> listener = adoptPtr (new Listener);

	// A 200 x 100 editor at the window's origin, the window at (100, 100)
	// on the screen; the model on [0, 1] x [0, 1].
	void open (std::initializer_list<MPoint> points, int16 flags = 0)
	{
		model = curveViewModel (points);
		window = sharePtr (new uitest::TestWindow (URect (100, 100, 300, 200), 0, u"Curve"));
		editor = new MCurveEditor (URect (0, 0, 200, 100), model.get (), 1, 0);
		editor->setCurveFlags (int16 (editor->getCurveFlags () | flags));
		window->addView (editor);
		window->setController (listener.get ());
		window->open ();
		window->redraw ();
	}
	void TearDown () override
	{
		if (window)
		{
			window->setController (nullptr);
			if (window->isOpen ())
				window->doClose ();
		}
	}
	// A press at the first client point, moves through the others, release
	// at the last; then the ticks run.
	void drag (std::initializer_list<Point> path)
	{
		int32 delay = 0;
		auto post = [&] (HeadlessEvent::Kind kind, Point where) {
			HeadlessEvent event;
			event.kind = kind;
			event.where = Point (where.x + 100, where.y + 100);
			scope.platform ().postEvent (event, delay);
			delay += 20;
		};
		const Point* points = path.begin ();
		post (HeadlessEvent::kMouseDown, points[0]);
		for (size_t i = 1; i < path.size (); i++)
			post (HeadlessEvent::kMouseMove, points[i]);
		post (HeadlessEvent::kMouseUp, points[path.size () - 1]);
		scope.platform ().runTicks (int32 (path.size ()) + 6);
	}
	using PointList = std::vector<std::pair<double, double>>;
	// The model's points, each rounded to 1e-9 (pixel mappings divide).
	PointList modelPoints () const
	{
		PointList out;
		for (int32 i = 0; i < model->getPointCount (); i++)
			out.emplace_back (std::round (model->getPoint (i).x * 1e9) / 1e9, std::round (model->getPoint (i).y * 1e9) / 1e9);
		return out;
	}
};

// The drag's toolkit lags at the release (the button found up while the
// last motion still waits): the point ends where the button went up.
TEST_F (MCurveEditorTest, GrabsAndMovesAPoint)
{
	open ({{0, 0}, {0.5, 0.5}, {1, 1}});
	scope.platform ().lagReleaseAfterMotionTo (Point (220, 140));
	drag ({{100, 50}, {120, 40}, {150, 20}});
	EXPECT_EQ (modelPoints (), (PointList {{0, 0}, {0.75, 0.8}, {1, 1}}));
	EXPECT_EQ (editor->getWorkingCurve ()->getPoint (1).x, 150);
	EXPECT_EQ (editor->getWorkingCurve ()->getPoint (1).y, 80);
	const std::vector<std::string> expected = {"Begin Manipulation", "End Manipulation"};
	EXPECT_TRUE (std::search (listener->heard.begin (), listener->heard.end (), expected.begin (), expected.end ()) !=
	             listener->heard.end ());

	// With end point mode 0 an inner point stops 1 pixel inside the left edge
	// (and within the delete limit, 18 pixels out, it stays).
	drag ({{150, 20}, {60, 20}, {-10, 20}});
	EXPECT_EQ (model->getPoint (1).x, 1. / 200);
	EXPECT_EQ (model->getPointCount (), 3);
}

TEST_F (MCurveEditorTest, ClicksAwayAddOrGrab)
{
	// 20 pixels from the nearest point: adds with addPoints ...
	open ({{0, 0}, {0.5, 0.5}, {1, 1}}, MCurveView::kAddPoints);
	drag ({{120, 50}});
	EXPECT_EQ (modelPoints (), (PointList {{0, 0}, {0.5, 0.5}, {0.6, 0.5}, {1, 1}}));
	// ... a click within 16 pixels grabs the nearest, the left one of a tie.
	drag ({{115, 30}});
	EXPECT_EQ (modelPoints (), (PointList {{0, 0}, {0.5, 0.5}, {0.575, 0.7}, {1, 1}}));
	drag ({{107, 40}});  // 7 pixels from the left one, 8 from the right one
	EXPECT_EQ (modelPoints (), (PointList {{0, 0}, {0.535, 0.6}, {0.575, 0.7}, {1, 1}}));
	drag ({{111, 20}});  // 4 pixels from both: the left one
	EXPECT_EQ (modelPoints (), (PointList {{0, 0}, {0.555, 0.8}, {0.575, 0.7}, {1, 1}}));
}

TEST_F (MCurveEditorTest, ClickAwayGrabsTheNearestWithoutAddPoints)
{
	open ({{0, 0}, {0.5, 0.5}, {1, 1}});
	drag ({{120, 30}});
	EXPECT_EQ (modelPoints (), (PointList {{0, 0}, {0.6, 0.7}, {1, 1}}));
	// The end points' handles are not grabbable: a click on the first one
	// takes the inner point.
	drag ({{0, 99}});
	EXPECT_EQ (modelPoints (), (PointList {{0, 0}, {1. / 200, 0.01}, {1, 1}}));
}

TEST_F (MCurveEditorTest, DraggingOutDeletesAndBackAdds)
{
	open ({{0, 0}, {0.25, 0.5}, {0.5, 0.5}, {1, 1}}, MCurveView::kAddPoints);
	// Out beyond 18 pixels below: deleted; back inside: added at the mouse.
	drag ({{50, 50}, {50, 90}, {50, 118}, {60, 80}});
	EXPECT_EQ (modelPoints (), (PointList {{0, 0}, {0.3, 0.2}, {0.5, 0.5}, {1, 1}}));
	// 117 is still inside the delete limit: kept there, clamped to the edge.
	drag ({{60, 80}, {60, 117}});
	EXPECT_EQ (modelPoints (), (PointList {{0, 0}, {0.3, 0}, {0.5, 0.5}, {1, 1}}));
	// Out and released outside: gone.
	drag ({{60, 99}, {60, 130}});
	EXPECT_EQ (modelPoints (), (PointList {{0, 0}, {0.5, 0.5}, {1, 1}}));
	EXPECT_EQ (editor->getWorkingCurve ()->getPointCount (), 3);
	// The minimum count keeps the rest however far a point goes.
	editor->setMinPointCount (3);
	drag ({{100, 50}, {100, 200}});
	EXPECT_EQ (model->getPointCount (), 3);
}

TEST_F (MCurveEditorTest, EndPointModes)
{
	open ({{0, 0}, {0.5, 0.5}, {1, 1}});
	editor->setEndPointMode (1);
	EXPECT_TRUE (editor->getCurveFlags () & MCurveView::kEndPointsEditable);
	drag ({{0, 99}, {30, 60}});
	EXPECT_EQ (modelPoints (), (PointList {{0, 0}, {0.5, 0.5}, {1, 1}}));
	editor->setEndPointMode (3);
	drag ({{0, 99}, {30, 60}});
	EXPECT_EQ (modelPoints (), (PointList {{0, 0.4}, {0.5, 0.5}, {1, 1}}));
	drag ({{199, 0}, {170, 25}});
	EXPECT_EQ (modelPoints (), (PointList {{0, 0.4}, {0.5, 0.5}, {1, 0.75}}));
}

} // namespace
