#include "framework/edit/geditcontroller.h"

#include "framework/actions/gaction.h"
#include "framework/actions/gactionprocessor.h"
#include "framework/edit/gviewer.h"
#include "ui/desktop/uwindow.h"

#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "ui/skins/uskinelement.h"
#include "ui/base/ugeometry.h"
#include "ui/views/udialog.h"
#include "ui/views/uview.h"

#include <algorithm>
#include <cstdlib>
#include <string>

DEFINE_ABSTRACT_FCLASS (GEditUnitController, &FController::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (GEditController, &FController::metaClass, 1);

//------------------------------------------------------------------------
GEditUnitController::GEditUnitController (const GEditUnitController& other)
: FController (other), editController (other.editController), tools (other.tools)
{
	for (GTool* tool : tools)
		tool->addRef ();
}

GEditUnitController::~GEditUnitController ()
{
	for (GTool* tool : tools)
		tool->release ();
}

void GEditUnitController::pruneViews () const
{
	views.erase (std::remove_if (views.begin (), views.end (), [] (const GuardPtr<UView>& view) { return !view; }),
	             views.end ());
}

void GEditUnitController::addView (UView* view)
{
	if (!view)
		return;
	pruneViews ();
	for (const GuardPtr<UView>& known : views)
		if (known.get () == view)
			return;
	views.emplace_back (view);
}

void GEditUnitController::removeView (UView* view)
{
	views.erase (std::remove_if (views.begin (), views.end (),
	                             [view] (const GuardPtr<UView>& known) { return !known || known.get () == view; }),
	             views.end ());
	if (currentView.get () == view)
		currentView = nullptr;
}

UView* GEditUnitController::getCurrentView () const
{
	return currentView.get ();
}

void GEditUnitController::setCurrentView (UView* view)
{
	currentView = view;
}

int32 GEditUnitController::countViews () const
{
	pruneViews ();
	return (int32)views.size ();
}

UView* GEditUnitController::getView (int32 index) const
{
	pruneViews ();
	return index >= 0 && index < (int32)views.size () ? views[(size_t)index].get () : nullptr;
}

void GEditUnitController::addViewer (GViewer* viewer)
{
	if (!viewer)
		return;
	addView (viewer);
	viewer->setEditController (this);
	if (viewer->getViewerFlags () & GViewer::kOwnToolCopy)
		if (GTool* tool = getCurrentTool ())
		{
			auto copy = adoptPtr (static_cast<GTool*> (tool->clone ()));
			viewer->setTool (copy.get ());
		}
}

void GEditUnitController::removeViewer (GViewer* viewer)
{
	if (!viewer)
		return;
	removeView (viewer);
	if (viewer->getEditController () == this)
		viewer->setEditController (nullptr);
}

void GEditUnitController::bringViewerToFront (UView* view)
{
	pruneViews ();
	auto found = std::find_if (views.begin (), views.end (), [view] (const GuardPtr<UView>& known) { return known.get () == view; });
	if (found != views.end () && found != views.begin ())
		std::rotate (views.begin (), found, found + 1);
}

GViewer* GEditUnitController::getCurrentViewer () const
{
	pruneViews ();
	for (const GuardPtr<UView>& known : views)
		if (auto* viewer = FCast<GViewer> (known.get ()); viewer && viewer->acceptsFocus ())
			return viewer;
	return nullptr;
}

void GEditUnitController::activate ()
{
	if (editController)
		editController->setActiveUnit (this);
}

namespace {

// The other viewers of a unit with the point moved through window
// coordinates from the viewer it came from.
template <class Step>
void editUnitMirror (const std::vector<GuardPtr<UView>>& views, GViewer* from, const UPoint* where, Step step)
{
	std::vector<GuardPtr<UView>> copy (views);
	for (const GuardPtr<UView>& known : copy)
	{
		auto* viewer = FCast<GViewer> (known.get ());
		if (!viewer || viewer == from)
			continue;
		UPoint point;
		if (where)
		{
			point = *where;
			if (from)
				from->localToWindow (point);
			viewer->windowToLocal (point);
		}
		step (viewer, point);
	}
}

} // namespace

void GEditUnitController::showCrossHairs (const UPoint& where, CmObject* data, GViewer* from)
{
	pruneViews ();
	editUnitMirror (views, from, &where,
	                [data] (GViewer* viewer, const UPoint& point) { viewer->showCrossHair (point, data, true, true, false); });
}

void GEditUnitController::moveCrossHairs (const UPoint& where, CmObject* data, GViewer* from)
{
	pruneViews ();
	editUnitMirror (views, from, &where,
	                [data] (GViewer* viewer, const UPoint& point) { viewer->moveCrossHair (point, data, true); });
}

void GEditUnitController::hideCrossHairs (GViewer* from)
{
	pruneViews ();
	editUnitMirror (views, from, nullptr, [] (GViewer* viewer, const UPoint&) { viewer->hideCrossHair (true); });
}

void GEditUnitController::handToolToViewers (GTool* tool)
{
	pruneViews ();
	std::vector<GuardPtr<UView>> copy (views);
	for (const GuardPtr<UView>& known : copy)
		if (auto* viewer = FCast<GViewer> (known.get ()); viewer && (viewer->getViewerFlags () & GViewer::kOwnToolCopy))
		{
			auto own = tool ? adoptPtr (static_cast<GTool*> (tool->clone ())) : IPtr<GTool> ();
			viewer->setTool (own.get ());
		}
}

void GEditUnitController::addTool (GTool* tool)
{
	if (tool)
		tools.push_back (tool);
}

GTool* GEditUnitController::getTool (int32 index) const
{
	return index >= 0 && index < countTools () ? tools[(size_t)index] : nullptr;
}

GTool* GEditUnitController::getCurrentTool () const
{
	if (editController && editController->getCurrentTool ())
		return editController->getCurrentTool ();
	return getTool (0);
}

UView* GEditUnitController::createView (const URect& rect)
{
	return nullptr;
}

void GEditUnitController::getMinimumSize (int32& height, int32& width)
{
	height = 0;
	width = 0;
}

FDefaults* GEditUnitController::getSettings (bool create)
{
	int32 index = 0;
	const char8* name = getSettingsName (index);
	return name ? FDefaultPool::instance ().findGroup (name, index, create) : nullptr;
}

//------------------------------------------------------------------------
GEditController::~GEditController ()
{
	if (actionProcessor)
		actionProcessor->release ();
	for (GEditUnitController* unit : units)
	{
		unit->setEditController (nullptr);
		unit->release ();
	}
}

void GEditController::addUnitController (GEditUnitController* unit)
{
	if (!unit)
		return;
	unit->addRef ();
	units.push_back (unit);
	unit->setEditController (this);
}

GEditUnitController* GEditController::getUnitController (int32 index) const
{
	return index >= 0 && index < countUnitControllers () ? units[(size_t)index] : nullptr;
}

void GEditController::setToolMode (GTool* tool, int32 mode)
{
	if (!tool)
		return;
	tool->setMode (mode);
	setCurrentTool (tool);
}

void GEditController::setActionProcessor (GActionProcessorBase* processor)
{
	if (actionProcessor)
		actionProcessor->release ();
	actionProcessor = processor;
}

bool GEditController::collectTools (std::vector<GTool*>& list, bool withHidden) const
{
	const size_t before = list.size ();
	for (GEditUnitController* unit : units)
		for (int32 i = 0; i < unit->countTools (); i++)
		{
			GTool* tool = unit->getTool (i);
			if (!withHidden && (tool->getToolFlags () & GTool::kHidden))
				continue;
			const bool known = std::any_of (list.begin (), list.end (), [tool] (GTool* other) {
				return other->getClassInfo () == tool->getClassInfo ();
			});
			if (!known)
				list.push_back (tool);
		}
	return list.size () > before;
}

void GEditController::chooseTool (GTool* tool)
{
	if (!tool)
		return;
	if (tool == currentTool)
	{
		if (tool->countOptions () > 0)
		{
			const int32 next = tool->getOptionIndex () + 1;
			tool->setOptionIndex (next >= tool->countOptions () ? 0 : next);
		}
		return;
	}
	setCurrentTool (tool);
}

int32 GEditController::interpretToolCommand (FMessage* message)
{
	if (message->hasId ("Select Tool"))
	{
		std::vector<GTool*> tools;
		collectTools (tools, false);
		const int64 index = message->getInt ("Index");
		if (index < 0 || index >= int64 (tools.size ()))
			return 0;
		chooseTool (tools[size_t (index)]);
		return 1;
	}
	const bool perform = message->hasId ("Interpret");
	if (!perform && !message->hasId ("CanInterpret"))
		return 0;
	auto* action = FCast<GAction> (message->getCmObject ("Action"));
	if (!action || action->getCategory ().compare (ConstString ("Tool")) != 0)
		return 0;
	std::vector<GTool*> tools;
	if (!collectTools (tools, false))
		return 0;
	const std::string name (String (action->getName ()).text8 ());
	const auto current = std::find (tools.begin (), tools.end (), currentTool);
	const int32 count = int32 (tools.size ());
	const int32 at = current == tools.end () ? -1 : int32 (current - tools.begin ());
	GTool* chosen = nullptr;
	if (name == "Next Tool")
		chosen = tools[size_t ((at + 1) % count)];
	else if (name == "Previous Tool")
		chosen = tools[size_t (at <= 0 ? count - 1 : at - 1)];
	else if (name.rfind ("Tool ", 0) == 0 && name.size () > 5 && name.find_first_not_of ("0123456789", 5) == std::string::npos)
	{
		const int32 number = std::atoi (name.c_str () + 5);
		if (number < 1 || number > 10 || number > count)
			return 0;
		chosen = tools[size_t (number - 1)];
	}
	else
		for (GTool* tool : tools)
			if (name == tool->getName ())
				chosen = tool;
	if (!chosen)
		return 0;
	if (perform)
		chooseTool (chosen);
	return 1;
}

void GEditController::setCurrentTool (GTool* tool)
{
	currentTool = tool;
	for (GEditUnitController* unit : units)
		unit->handToolToViewers (tool);
}

UWindow* GEditController::buildDocumentWindow (const URect& rect)
{
	GEditUnitController* main = getMainUnitController ();
	if (!main)
		return nullptr;
	auto* built = new UDocWindow (rect, UWindow::kWindowStyle, nullptr);
	const URect content (0, 0, rect.getWidth (), rect.getHeight ());
	if (UView* view = main->createView (content))
	{
		view->setSizeMode (UView::kSizeModeMask);
		built->addView (view);
	}
	built->setController (this);
	window = built;
	windowBuilt (built);
	return built;
}

void GEditController::windowBuilt (UWindow* built)
{
	GEditUnitController* main = getMainUnitController ();
	if (!main || !built)
		return;
	if (FDefaults* group = main->getSettings (false))
		main->restoreSettings (*group);
	String title;
	if (main->getWindowTitle (title))
		built->setTitle (title.text16 ());
}

GEditController* GEditController::toEditController (FUnknown* controller)
{
	FObject* object = nullptr;
	if (!controller || controller->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) != kResultOk ||
	    !object)
		return nullptr;
	object->release ();
	return FCast<GEditController> (object);
}

int32 GEditController::handleControllerMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (message->hasId ("MsgCloseRequest"))
	{
		for (GEditUnitController* unit : units)
			if (!unit->canClose ())
				return -1;
		return 1;
	}
	if (message->hasId ("Begin Manipulation") || message->hasId ("End Manipulation"))
		setManipulating (message->hasId ("Begin Manipulation"));
	if (message->hasId ("Before Close"))
		if (GEditUnitController* main = getMainUnitController ())
			if (FDefaults* group = main->getSettings (true))
				main->storeSettings (*group);
	// A unit may leave while it answers (a window closing under it).
	std::vector<GEditUnitController*> held (units);
	for (GEditUnitController* unit : held)
		unit->addRef ();
	int32 answer = 0;
	for (GEditUnitController* unit : held)
		if (answer == 0)
			answer = unit->handleMessage (message);
	for (GEditUnitController* unit : held)
		unit->release ();
	if (answer == 0)
		answer = interpretToolCommand (message);
	return answer != 0 ? answer : FController::handleControllerMessage (message);
}

UValue* GEditController::findValue (const char8* name)
{
	for (GEditUnitController* unit : units)
		if (UValue* value = unit->findValue (name))
			return value;
	return nullptr;
}

bool GEditController::testCondition (const char8* name)
{
	for (GEditUnitController* unit : units)
		if (unit->testCondition (name))
			return true;
	return false;
}

CmObject* GEditController::createView (CmObject* element, CmObject* description)
{
	auto* named = FCast<USkinElement> (element);
	if (!named)
		return nullptr;
	for (GEditUnitController* unit : units)
		if (UView* view = unit->createCustomView (named->text8 (), element))
			return view;
	return nullptr;
}
