// Test support for viewers, tools and manipulators: BoxViewer shows boxes
// (objects with a rectangle) and records the actions it is sent, with the
// attributes read out while the action is still whole; ViewerRig opens it in
// a headless window at (100, 100) on the screen and scripts presses, drags
// and releases through the platform's queue. Main thread.
#pragma once

#include "core/fmessage.h"
#include "core/iptr.h"
#include "framework/actions/gaction.h"
#include "framework/edit/gmanipulator.h"
#include "framework/edit/gselection.h"
#include "framework/edit/gtool.h"
#include "framework/edit/gviewer.h"
#include "platform/headless/headlesseventhandler.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/views/uviewtestsupport.h"

#include <string>
#include <vector>

namespace edittest {

class Box : public CmObject
{
public:
	explicit Box (const URect& rect = URect ()) : rect (rect) {}
	Box* clone () const override { return new Box (*this); }
	URect rect;
};

/** What a viewer heard of an action. */
struct HeardAction
{
	std::string name;
	URect newSize;
	URect maxSize;
	UPoint start;
	UPoint end;
	UPoint origin;
	UPoint destination;
	int64 commonPosition = 0;
	int64 lightCopy = 0;
	CmObject* object = nullptr;
	CmObject* clickedObject = nullptr;
};

class BoxViewer : public GViewer
{
public:
	explicit BoxViewer (const URect& frame) : GViewer (frame) {}
	BoxViewer* clone () const override { return new BoxViewer (*this); }

	std::vector<IPtr<Box>> boxes;
	std::vector<HeardAction> actions;
	std::vector<std::string> messages;
	std::vector<UPoint> moves;  ///< applyDirectManipulation points
	std::vector<CmObject*> clicked;
	int32 answer = 1;           ///< the answer to "Interpret"

	Box* addBox (const URect& rect)
	{
		boxes.push_back (adoptPtr (new Box (rect)));
		return boxes.back ().get ();
	}

	int32 handleMessage (FMessage* message) override
	{
		messages.push_back (message->getId ());
		if (!message->hasId ("Interpret"))
			return GViewer::handleMessage (message);
		auto* action = FCast<GAction> (message->getCmObject ("Action"));
		if (!action)
			return 0;
		HeardAction heard;
		heard.name = String (action->getName ()).text8 ();
		auto point = [&] (const char8* key, UPoint& out) {
			if (auto* p = FCast<UPoint> (action->getObjectAttribute (key)))
				out = *p;
		};
		auto rect = [&] (const char8* key, URect& out) {
			if (auto* r = FCast<URect> (action->getObjectAttribute (key)))
				out = *r;
		};
		rect ("NewSize", heard.newSize);
		rect ("MaxSize", heard.maxSize);
		point ("Start", heard.start);
		point ("End", heard.end);
		point ("Origin", heard.origin);
		point ("Destination", heard.destination);
		heard.commonPosition = action->getIntAttribute ("Common Position");
		heard.lightCopy = action->getIntAttribute ("LightCopy");
		heard.object = action->getObjectAttribute ("Object");
		heard.clickedObject = action->getObjectAttribute ("ClickedObject");
		actions.push_back (heard);
		return answer;
	}
	CmObject* findObjectAt (const UPoint& where) override
	{
		for (auto& box : boxes)
			if (box->rect.contains (where))
				return box.get ();
		return nullptr;
	}
	bool getObjectRect (CmObject* object, URect& out) override
	{
		for (auto& box : boxes)
			if (box.get () == object)
			{
				out = box->rect;
				return true;
			}
		return false;
	}
	bool collectObjectsInRect (const URect& rect, CmContainer& list) override
	{
		for (auto& box : boxes)
			if (box->rect.intersects (rect))
				list.add (box.get ());
		return true;
	}
	bool applyDirectManipulation (GDirectManipulator*, const UPoint& where, const UPoint&) override
	{
		moves.push_back (where);
		return true;
	}
	void noteClickedObject (CmObject* object, bool fromPress) override
	{
		if (!fromPress)
			clicked.push_back (object);
	}
};

/** A 300 x 200 window at (100, 100) with a viewer filling it. */
class ViewerRig
{
public:
	uitest::HeadlessScope scope;
	UController controller {1};
	IPtr<uitest::TestWindow> window;
	BoxViewer* viewer = nullptr;

	ViewerRig ()
	{
		window = sharePtr (new uitest::TestWindow (URect (100, 100, 400, 300), 0, u"Editor"));
		viewer = new BoxViewer (URect (0, 0, 300, 200));
		window->addView (viewer);
		window->open ();
		window->redraw ();
	}
	~ViewerRig ()
	{
		if (window->isOpen ())
			window->doClose ();
	}
	ViewerRig (const ViewerRig&) = delete;
	ViewerRig& operator= (const ViewerRig&) = delete;

	/** Modifier bits (1 shift, 2 option, 4 command) held from now on. */
	void hold (int32 modifiers)
	{
		uint32 native = 0;
		if (modifiers & 1)
			native |= kNativeShift;
		if (modifiers & 2)
			native |= kNativeAlt;
		if (modifiers & 4)
			native |= kNativeControl;
		scope.platform ().setModifierState (native);
		controller.setModifiers (modifiers);
	}
	/** A press at the first point (viewer coordinates), moves through the
	 * others, a release at the last (unless held), 20 ms apart; an Escape
	 * before the release when asked. Then the ticks run. */
	void drag (std::vector<Point> path, bool escape = false, bool release = true)
	{
		int32 delay = 0;
		auto post = [&] (HeadlessEvent::Kind kind, Point where) {
			HeadlessEvent event;
			event.kind = kind;
			event.where = Point (where.x + 100, where.y + 100);
			scope.platform ().postEvent (event, delay);
			delay += 20;
		};
		post (HeadlessEvent::kMouseDown, path.front ());
		for (size_t i = 1; i < path.size (); i++)
			post (HeadlessEvent::kMouseMove, path[i]);
		if (escape)
		{
			HeadlessKeyEvent key;
			key.keysym = 0xFF1B;
			scope.platform ().postKey (key, true, delay);
			delay += 20;
		}
		if (release)
			post (HeadlessEvent::kMouseUp, path.back ());
		scope.platform ().runTicks (int32 (path.size ()) + 40);
	}
	void click (Point where) { drag ({where}); }
};

} // namespace edittest
