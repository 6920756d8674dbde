// Test support of the event viewer (tests and benchmarks only): a viewer
// with rows of 20 pixels (rows 0 to 9) at 10 pixels a second over one
// context (row numbers growing downwards: the inverted direction), track A
// of a two-track project, and three parts on it.
#pragma once

#include "editors/eventedit/meventviewer.h"

#include "core/fmessage.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/ptimescale.h"
#include "framework/actions/gaction.h"
#include "editors/timeviews/meventimage.h"
#include "framework/edit/gselection.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/commandtestsupport.h"
#include "model/context/meditcontext.h"
#include "ui/app/ucontroller.h"
#include "ui/dnd/udragpack.h"
#include "ui/views/uviewtestsupport.h"
#include "values/uintvalue.h"

#include <algorithm>
#include <vector>

namespace eventviewertest
{

class RowViewer : public MEventViewer
{
public:
	explicit RowViewer (PTimeScale* scale) : MEventViewer (URect (0, 0, 600, 200))
	{
		setTimeScale (scale);
		setEventImage (new MEventImage (this));
		setOption (kInvertedVertical, true); // row numbers grow downwards
	}
	~RowViewer () override { setTimeScale (nullptr); }

	bool getRowAt (int32 y, int32& row) override
	{
		if (y < 0)
			return false;
		row = y / 20;
		return true;
	}
	bool getRowTop (int32 row, int32& y) override
	{
		y = row * 20;
		return true;
	}
	int32 getMaxRow () override { return 9; }
	/** Contexts given rows: each its first row, five rows each. */
	std::vector<std::pair<MEditContext*, int32>> contextRows;
	bool getContextRows (MEditContext* context, int32& first, int32& last) override
	{
		for (auto& [held, top] : contextRows)
			if (held == context)
			{
				first = top;
				last = top + 4;
				return true;
			}
		return MEventViewer::getContextRows (context, first, last);
	}
	double cursor = 0.;
	double loopLeft = 0., loopRight = 0.;
	double getCursorSeconds () override { return cursor; }
	bool getLoopSeconds (double& left, double& right) override
	{
		left = loopLeft;
		right = loopRight;
		return true;
	}
	bool getEventRect (MEvent* event, MContext* context, URect& out) override
	{
		if (!event || !context)
			return false;
		const auto left = int32 (context->getGlobalStart (event) * 10.);
		const auto right = int32 (context->getGlobalEnd (event) * 10.);
		int32 first = 0, last = 0;
		if (!getContextRows (static_cast<MEditContext*> (context), first, last))
			first = 0;
		const int32 top = (first + event->getVertical ()) * 20;
		out = URect (left, top + 1, std::max (right, left + 1), top + 19);
		return true;
	}
};

struct ViewerRig
{
	commandtest::Project project;
	UController controller{1};
	IPtr<PTimeScale> scale = adoptPtr (new PTimeScale);
	uitest::TestWindowView window{URect (0, 0, 600, 200)};
	UView* elsewhere = new UView (URect (0, 0, 10, 10));
	RowViewer* view = nullptr;
	IPtr<MEditContext> a = project.context (project.trackA);
	// Track A: "one" 1-3 s on row 1, "two" 4-5 s on row 3, "three" 7-9 s on row 0.
	MTestPart* one = put (1, 2, 1, u"one");
	MTestPart* two = put (4, 1, 3, u"two");
	MTestPart* three = put (7, 2, 0, u"three");

	ViewerRig ()
	{
		scale->setEnd (TTime (secondsDomain, 600.));
		scale->setUnitsPerPixel (0.1);
		view = new RowViewer (scale.get ());
		view->addContext (a.get ());
		window.addView (view);
		window.addView (elsewhere);
	}
	~ViewerRig () { window.removeAllViews (); }

	MTestPart* put (double start, double length, int32 row, const char16* name)
	{
		MTestPart* part = project.put (project.trackA, commandtest::newPart (start, length, name));
		part->setVertical (row);
		return part;
	}
	void select (const std::vector<MEvent*>& events)
	{
		GSelection* selection = view->getSelection ();
		selection->removeAll ();
		for (MEvent* event : events)
			selection->add (event);
	}
	UPoint screen (const UPoint& local) const
	{
		UPoint p (local);
		view->localToScreen (p);
		return p;
	}
	/** A drag of the view's selection pressed at the point (view coordinates). */
	IPtr<UDragPack> ownPack (const UPoint& press)
	{
		const UPoint at = screen (press);
		controller.setMouseDown (Point (at.x, at.y), 1);
		auto pack = adoptPtr (new UDragPack (view->getSelection (), view, 0));
		URect rect;
		if (view->getSelectionRect (view->getSelection (), rect))
			pack->setDragRect (rect);
		return pack;
	}
	IPtr<UDragPack> foreignPack ()
	{
		controller.setMouseDown (Point (5, 5), 1);
		return adoptPtr (new UDragPack (view->getSelection (), elsewhere, 0));
	}
	int32 steps () { return project.history ()->countUndoSteps (); }

	/** "Interpret" (perform) or "CanInterpret" of the action. */
	int32 send (GAction* action, bool perform)
	{
		auto message = adoptPtr (new FMessage (perform ? "Interpret" : "CanInterpret"));
		message->setObject ("Action", action, false);
		return view->handleMessage (message.get ());
	}
	int32 send (const char8* category, const char8* name, bool perform)
	{
		auto action = adoptPtr (new GAction (category, name));
		return send (action.get (), perform);
	}
	/** A drop action from one view point to another. */
	IPtr<GAction> drop (const char8* name, const UPoint& from, const UPoint& to)
	{
		auto action = adoptPtr (new GAction ("Edit", name));
		action->setObjectAttribute ("Origin", new UPoint (from), true);
		action->setObjectAttribute ("Destination", new UPoint (to), true);
		return action;
	}
};

/** The rig's viewer in a time editor whose snapper is in "Shuffle" mode,
 * snapping on, while the scope lives (the editor's scale as the rig's). */
struct ShuffleEditor
{
	ViewerRig& rig;
	IPtr<PTimeEditController> editor = adoptPtr (new MTimeEditController);
	IPtr<PEditUnitController> unit = adoptPtr (new PEditUnitController);
	IPtr<UIntValue> snapOn = adoptPtr (new UIntValue (0, 1));
	IPtr<PSnapper> snapper;

	explicit ShuffleEditor (ViewerRig& rig) : rig (rig)
	{
		editor->getTimeScale ()->setEnd (TTime (secondsDomain, 600.));
		editor->getTimeScale ()->setUnitsPerPixel (0.1);
		editor->addUnitController (unit.get ());
		unit->addView (rig.view);
		rig.view->setTimeScale (editor->getTimeScale ());
		snapper = adoptPtr (new PSnapper (unit.get ()));
		editor->setSnapper (snapper.get ());
		snapOn->setValue (1);
		editor->setSnapSwitch (snapOn.get ());
		snapper->getModeValue ()->setValueAndNotify (PSnapper::kShuffle);
	}
	~ShuffleEditor ()
	{
		unit->removeView (rig.view);
		unit->removeViewer (rig.view);
		editor->setSnapper (nullptr);
		rig.view->setTimeScale (rig.scale.get ());
	}
};

} // namespace eventviewertest
