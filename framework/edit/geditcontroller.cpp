/*
 * Runs an editor made of units: the editor holds the units, a unit holds viewers and tools, and
 * one integer value holds the index of the selected tool. A change of that value comes back
 * through updateFrom, which hands the tool to the units; they pass clones to the viewers that want
 * their own. Messages enter handleControllerMessage, run through its cases in a fixed order, and
 * what is left goes to the active unit first, then to the others. Ownership is by reference count,
 * and several loops work on held copies because the objects they call may change the lists.
 */
#include "framework/edit/geditcontroller.h"

#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "core/classfactory.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/updatehandler.h"
#include "framework/actions/gaction.h"
#include "framework/actions/gactionprocessor.h"
#include "framework/commands/gcommand.h"
#include "framework/commands/gcommandmanager.h"
#include "framework/documents/gapplication.h"
#include "framework/edit/gtoolpanel.h"
#include "framework/edit/gviewer.h"
#include "framework/preferences/gpreference.h"
#include "storage/fattributes.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ugeometry.h"
#include "ui/base/ukeycode.h"
#include "ui/controllers/uwindowcontroller.h"
#include "ui/controls/uradiogroup.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/uscheme.h"
#include "ui/menus/ucontextmenu.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenubar.h"
#include "ui/skins/skinresources.h"
#include "ui/translation/utranslator.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/uskinelement.h"
#include "ui/skins/skinnodes.h"
#include "values/uintvalue.h"
#include "ui/views/ubaseview.h"
#include "ui/views/udialog.h"
#include "ui/views/uview.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

DEFINE_ABSTRACT_FCLASS (GEditUnitController, &FController::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (GEditController, &FController::metaClass, 1);

namespace {

// The editor framework's process-wide flags.
std::atomic<bool>& popupToolboxFlag ()
{
	// As a static inside the function, the flag exists from the first call on and keeps its
	// address until the program ends. registerEditorPreferences depends on that, since it hands
	// the address to a preference object.
	static std::atomic<bool> flag{true};
	return flag;
}

// True just while the right-click case of handleControllerMessage opens the toolbox. A
// "ContextMenu" message that arrives in that time is answered -1 by contextMenu, so no commands
// are added to the menu.
bool toolboxPending = false;
// Null means the built-in GToolPopup; otherwise openToolPopup calls this function instead.
GEditController::ToolPopupOpener toolPopupOpener = nullptr;

// Each element held by a reference while a pass calls out.
template <class T> std::vector<IPtr<T>> heldCopy (const std::vector<T*>& list)
{
	// The references are dropped when the returned vector goes, so the caller must keep it in a
	// variable for the whole loop. An element that leaves the real list meanwhile stays alive but
	// is still called.
	std::vector<IPtr<T>> held;
	held.reserve (list.size ());
	for (T* element : list)
		held.push_back (sharePtr (element));
	return held;
}

// The routing of editors and units: the first one (the active unit, the
// focus viewer) hears the message first, then the others in order; 1 or -1
// ends the walk; once one answered 2 the rest still hear it but their
// answers no longer count. 0 when nobody is there. Each one is held while
// it answers and the list is read anew after every call, so one may leave
// (a window closing under it) without the walk touching it again.
template <class T> int32 routeInOrder (T* first, const std::vector<T*>& list, FMessage* message)
{
	// With no first element and answers 0, 2, 1 in list order, all three hear the message and the
	// result is 2: the last answer comes too late to count.
	int32 answer = 0;
	if (first)
	{
		IPtr<T> hold = sharePtr (first);
		answer = first->handleMessage (message);
		if (answer == 1 || answer == -1)
			return answer;
	}
	for (size_t i = 0; i < list.size (); i++)
	{
		// The first one has already answered above and must not hear the message twice.
		if (list[i] == first)
			continue;
		IPtr<T> next = sharePtr (list[i]);
		const int32 said = next->handleMessage (message);
		if (answer == 2)
			continue;
		// An answer other than 1, -1 or 2 lasts just until the next one is asked, so 3 followed by
		// 0 returns 0.
		answer = said;
		if (answer == 1 || answer == -1)
			return answer;
	}
	return answer;
}

// One tool per class: the other is of the tool's class by the class test,
// or by the name of its class record (tools that stand for several kinds
// answer a record of each kind).
bool sameToolClass (GTool* other, GTool* tool)
{
	const MetaClass* record = tool->getClassInfo ();
	// The class record's name goes before the tool's own class name, so a tool that answers
	// different records is compared by the kind it stands for at the moment. The test is
	// one-sided: other is asked about the class of tool, not the reverse.
	const char8* name = record ? record->getClassName () : tool->getClassName ();
	if (other->isA (name))
		return true;
	const MetaClass* otherRecord = other->getClassInfo ();
	return otherRecord && name && std::strcmp (otherRecord->getClassName (), name) == 0;
}

bool sameText8 (const String& text, const char8* other)
{
	// A null name compares as the empty text, so an empty string matches it.
	return std::string (text.text8 ()) == (other ? other : "");
}

} // namespace

void setPopupToolboxOnRightClick (int32 on)
{
	popupToolboxFlag () = on != 0;
}

int32 isPopupToolboxOnRightClick ()
{
	return popupToolboxFlag () ? 1 : 0;
}

bool isToolboxPending ()
{
	return toolboxPending;
}

void resetEditorFlags ()
{
	popupToolboxFlag () = true;
	toolboxPending = false;
}

void registerEditorPreferences ()
{
	GPreferenceManager* manager = GPreferenceManager::instance ();
	if (!manager)
		return;
	// The preference works with the address of the flag itself, not with a copy of its value.
	auto* preference = new GPrefBoolValue (getTranslatedLiteral ("Popup Toolbox on right Click"), &popupToolboxFlag ());
	preference->setKey ("GEditor", "Popup Toolbox");
	// The null entry ends the path, as the call passes no length.
	const char16* path[] = {getTranslatedLiteral ("Editing"), getTranslatedLiteral ("Tools"), nullptr};
	manager->addPreference (preference, path);
}

bool parseNavigationCommand (const char8* name, int32& virtualKey, bool& extend)
{
	struct Navigation
	{
		const char8* name;
		int32 key;
		bool extend;
	};
	// "Top" and "Bottom" have no extending form here, so "Add Top" is not found and the function
	// returns false.
	static constexpr Navigation table[] = {
	    {"Left", kVKeyLeft, false},  {"Add Left", kVKeyLeft, true}, {"Right", kVKeyRight, false},
	    {"Add Right", kVKeyRight, true}, {"Up", kVKeyUp, false},     {"Add Up", kVKeyUp, true},
	    {"Down", kVKeyDown, false},  {"Add Down", kVKeyDown, true}, {"Top", kVKeyHome, false},
	    {"Bottom", kVKeyEnd, false},
	};
	// Cleared before anything can fail, so the caller gets a defined value even for an unknown
	// name. The key is written on a match only.
	extend = false;
	if (!name)
		return false;
	for (const Navigation& entry : table)
		if (std::string (entry.name) == name)
		{
			virtualKey = entry.key;
			extend = entry.extend;
			return true;
		}
	return false;
}

bool isLinkText (const char16* text)
{
	if (!text || !*text)
		return false;
	const std::u16string whole (text);
	const size_t colon = whole.find (u':');
	if (colon == std::u16string::npos || colon == 0)
		return false;
	const size_t slash = whole.find (u'/');
	// The text must reach at least two characters from the slash on, because substr throws when
	// its start lies past the end. A start exactly at the end is allowed and gives the empty rest
	// refused below.
	if (slash == std::u16string::npos || slash + 2 > whole.size ())
		return false;
	const std::u16string rest = whole.substr (slash + 2);
	if (rest.empty ())
		return false;
	const size_t dot = rest.rfind (u'.');
	return dot == std::u16string::npos || dot + 1 < rest.size ();
}

//------------------------------------------------------------------------
// GEditUnitController
//------------------------------------------------------------------------
GEditUnitController::GEditUnitController (const GEditUnitController& other)
: FController (other), editController (other.editController), view (other.view), viewers (other.viewers),
  currentTool (other.currentTool)
{
	// The viewers were copied as bare pointers, so each needs a reference for this second list.
	// Their link to a controller is not redirected to the copy, which is why the destructor checks
	// it before clearing it.
	for (GViewer* viewer : viewers)
		viewer->addRef ();
	// The copy owns clones of the tools, yet its current tool stays the same object as the other
	// unit's, not the matching clone. The watched views are not copied.
	for (GTool* tool : other.tools)
		tools.push_back (static_cast<GTool*> (tool->clone ()));
	if (currentTool)
		currentTool->addRef ();
}

GEditUnitController::~GEditUnitController ()
{
	if (currentTool)
		currentTool->release ();
	// The list is emptied before the viewers are called, so a call back into the unit finds no
	// viewer that is about to be released.
	std::vector<GViewer*> gone;
	gone.swap (viewers);
	for (GViewer* viewer : gone)
	{
		// A viewer shared with a copied unit may belong to the other one; its link is cut only if
		// it points here.
		if (viewer->getEditController () == this)
			viewer->setEditController (nullptr);
		viewer->release ();
	}
	for (GTool* tool : tools)
		tool->release ();
	// Frames (and their copies) watch this unit: they forget it now.
	UpdateHandler::objectGoes (static_cast<FObject*> (this));
}

int32 GEditUnitController::handleControllerMessage (FMessage* message)
{
	// These two are answered 0 without asking a viewer, so in the editor's routing they go on to
	// the next unit.
	if (!message || message->hasId ("ContextMenu") || message->hasId ("Wheel"))
		return 0;
	// The 1 ends the editor's walk through its units: once a unit answers here, the units after it
	// do not hear this idle message.
	if (message->hasId ("Idle"))
		return 1;
	return routeInOrder (getFocusViewer (), viewers, message);
}

void GEditUnitController::updateFrom (CmObject* sender, int32 message)
{
	const std::vector<IPtr<GViewer>> held = heldCopy (viewers);
	for (const IPtr<GViewer>& viewer : held)
		viewer->updateFrom (sender, message);
}

UView* GEditUnitController::createView (const URect& rect)
{
	// The base unit has no view of its own. createUnitView passes the null on and createView then
	// leaves the content area empty.
	return nullptr;
}

bool GEditUnitController::getSettingsName (String& name, int32& version)
{
	// The class name is the default key, so units of one class share a settings group unless they
	// override this.
	name.assign (getClassName ());
	version = 0;
	return true;
}

void GEditUnitController::activated (bool active)
{
	// The title is set whatever the argument says. activateUnitController calls the old unit first
	// and the new one last, so the new unit's title is the one that stays.
	if (!editController)
		return;
	UWindow* window = editController->getWindow ();
	String title;
	if (window && getTitle (title))
		window->setTitle (title.text16 ());
}

bool GEditUnitController::activate ()
{
	return editController ? editController->activateUnitController (this) : false;
}

bool GEditUnitController::isActive () const
{
	return editController && editController->getActiveUnitController () == this;
}

UWindow* GEditUnitController::getWindow () const
{
	// A frame view decides alone: if it is in no window the answer is null, and the focus viewer
	// is not asked.
	if (UView* frame = view.get ())
		return frame->getWindow ();
	GViewer* focus = getFocusViewer ();
	return focus ? focus->getWindow () : nullptr;
}

FDefaults* GEditUnitController::getSettings ()
{
	String name;
	int32 version = 0;
	if (!getSettingsName (name, version))
		return nullptr;
	// Name and version together choose the group, so an override that raises the version asks for
	// a different group than before.
	return FDefaultPool::instance ().findGroup (name.text8 (), version, true);
}

void GEditUnitController::addTool (GTool* tool)
{
	// Takes over the caller's reference: none is added here, and the destructor releases one for
	// each entry. Duplicates are not filtered, so a tool given twice must bring two references.
	if (tool)
		tools.push_back (tool);
}

GTool* GEditUnitController::getTool (int32 index) const
{
	return index >= 0 && index < countTools () ? tools[(size_t)index] : nullptr;
}

namespace {

void handToolCopy (GViewer* viewer, GTool* tool)
{
	// Viewers without this flag are left alone, whatever tool the unit has.
	if (!(viewer->getViewerFlags () & GViewer::kOwnToolCopy))
		return;
	// Each viewer gets a clone, so option and mode can differ from the unit's tool;
	// GEditController::updateFrom brings the options back in step. The local pointer drops its
	// reference at the end, so a viewer that keeps the tool needs one of its own. A null tool
	// takes the viewer's tool away.
	auto copy = tool ? adoptPtr (static_cast<GTool*> (tool->clone ())) : IPtr<GTool> ();
	viewer->setTool (copy.get ());
}

} // namespace

bool GEditUnitController::setTool (GTool* tool)
{
	// The new reference comes before the old one is released, because both may be the same tool
	// and the unit's reference may be its last.
	if (tool)
		tool->addRef ();
	if (currentTool)
		currentTool->release ();
	currentTool = tool;
	const std::vector<IPtr<GViewer>> held = heldCopy (viewers);
	for (const IPtr<GViewer>& viewer : held)
		handToolCopy (viewer.get (), tool);
	return true;
}

bool GEditUnitController::addViewer (GViewer* viewer)
{
	if (!viewer)
		return false;
	// Adding a viewer again succeeds without a second reference, which matches the single release
	// in removeViewer and the destructor.
	if (std::find (viewers.begin (), viewers.end (), viewer) != viewers.end ())
		return true;
	viewer->addRef ();
	viewers.push_back (viewer);
	viewer->setEditController (this);
	// A viewer that joins after the tool was chosen gets its clone here; without a current tool it
	// keeps what it has.
	if (currentTool)
		handToolCopy (viewer, currentTool);
	return true;
}

bool GEditUnitController::removeViewer (GViewer* viewer)
{
	auto found = std::find (viewers.begin (), viewers.end (), viewer);
	if (!viewer || found == viewers.end ())
		return false;
	IPtr<GViewer> hold = sharePtr (viewer);
	// The viewer is out of the list before its link is cut, so a call back into the unit no longer
	// meets it.
	viewers.erase (found);
	viewer->setEditController (nullptr);
	viewer->release ();
	return true;
}

GViewer* GEditUnitController::getViewer (int32 index) const
{
	return index >= 0 && index < countViewers () ? viewers[(size_t)index] : nullptr;
}

GViewer* GEditUnitController::getFocusViewer () const
{
	// List order decides when several viewers qualify, so bringViewerToFront also changes which
	// viewer hears messages first.
	for (GViewer* viewer : viewers)
		if (viewer->wantsFocus () && viewer->isEnabled ())
			return viewer;
	return nullptr;
}

bool GEditUnitController::bringViewerToFront (GViewer* viewer)
{
	auto found = std::find (viewers.begin (), viewers.end (), viewer);
	// In an empty list begin and end are equal, so the second test keeps a missing viewer from
	// passing as the front one.
	if (found == viewers.begin () && found != viewers.end ())
		return true;
	if (found == viewers.end ())
		return false;
	// Only the part up to the viewer turns, and the others keep their order: with A, B, C, D,
	// bringing C forward gives C, A, B, D.
	std::rotate (viewers.begin (), found, found + 1);
	return true;
}

bool GEditUnitController::invalidateViewers ()
{
	// Walks the live list, so invalidate must not add or remove viewers of this unit.
	for (GViewer* viewer : viewers)
		viewer->invalidate ();
	return true;
}

namespace {

// The other viewers of a unit with the point moved through window
// coordinates from the viewer it came from.
template <class Step>
void editUnitMirror (const std::vector<GViewer*>& viewers, GViewer* from, const UPoint* where, Step step)
{
	// The source viewer is needed both to leave it out and to convert the point, so without it
	// nothing is done.
	if (!from)
		return;
	const std::vector<IPtr<GViewer>> held = heldCopy (viewers);
	for (const IPtr<GViewer>& viewer : held)
	{
		if (viewer.get () == from)
			continue;
		UPoint point;
		// Hiding passes no point; the step then gets a default one, which it ignores.
		if (where)
		{
			// The way through window coordinates needs both viewers in the same window. With the
			// source placed at (0, 0) and the other at (100, 0), the point (120, 30) becomes (20,
			// 30). It may lie outside the other viewer and is passed on all the same.
			point = *where;
			from->localToWindow (point);
			viewer->windowToLocal (point);
		}
		step (viewer.get (), point);
	}
}

} // namespace

void GEditUnitController::showCrossHair (const UPoint& where, CmObject* data, GViewer* from)
{
	editUnitMirror (viewers, from, &where,
	                [data] (GViewer* viewer, const UPoint& point) { viewer->showCrossHair (point, data, true, true, false); });
}

void GEditUnitController::moveCrossHair (const UPoint& where, CmObject* data, GViewer* from)
{
	editUnitMirror (viewers, from, &where,
	                [data] (GViewer* viewer, const UPoint& point) { viewer->moveCrossHair (point, data, true); });
}

void GEditUnitController::hideCrossHair (GViewer* from)
{
	editUnitMirror (viewers, from, nullptr, [] (GViewer* viewer, const UPoint&) { viewer->hideCrossHair (true); });
}

void GEditUnitController::pruneViews () const
{
	// Views that were destroyed have left null guards behind. They are swept out before counting
	// and indexing, so an index holds only until a view goes; callers should not keep one.
	views.erase (std::remove_if (views.begin (), views.end (), [] (const GuardPtr<UView>& known) { return !known; }),
	             views.end ());
}

void GEditUnitController::addView (UView* watched)
{
	if (!watched)
		return;
	pruneViews ();
	for (const GuardPtr<UView>& known : views)
		if (known.get () == watched)
			return;
	// Kept as a guard, not a reference: the list does not keep the view alive.
	views.emplace_back (watched);
}

void GEditUnitController::removeView (UView* watched)
{
	views.erase (std::remove_if (views.begin (), views.end (),
	                             [watched] (const GuardPtr<UView>& known) { return !known || known.get () == watched; }),
	             views.end ());
	// Without this a view taken off the list would still be reported as the current one for as
	// long as it lives.
	if (currentView.get () == watched)
		currentView = nullptr;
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

UView* GEditUnitController::getCurrentView () const
{
	return currentView.get ();
}

void GEditUnitController::setCurrentView (UView* watched)
{
	currentView = watched;
}

CmObject* GEditUnitController::createView (CmObject* element, CmObject* description)
{
	// The element's text is the name handed to createCustomView. Another kind of element gives
	// null, and the editor goes on to ask its next unit.
	auto* named = FCast<USkinElement> (element);
	return named ? createCustomView (named->text8 (), element) : nullptr;
}

//------------------------------------------------------------------------
// GEditController
//------------------------------------------------------------------------
GEditController::GEditController () : toolValue (new UIntValue (0, 0)), windowController (new UWindowController)
{
	// From here on a change of the value arrives in updateFrom, which is what makes a selected
	// tool reach the units.
	toolValue->setTarget (this, kToolValueTag, false);
	windowController->setOwner (static_cast<IController*> (this));
}

GEditController::~GEditController ()
{
	// Messages posted to the editor ("Select Tool" from the tool popup) are
	// not delivered to it once it went.
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (static_cast<CmObject*> (this));
	if (actionProcessor)
		actionProcessor->release ();
	// A tool group built by createToolGroup may still hold the value. With the target cleared
	// first, a later change cannot call into an editor that is gone.
	toolValue->setTarget (nullptr, 0, false);
	toolValue->release ();
	std::vector<GEditUnitController*> gone;
	gone.swap (units);
	activeUnit = nullptr;
	for (GEditUnitController* unit : gone)
	{
		// A unit may outlive the editor through other references, so its pointer back must not
		// stay behind.
		unit->setEditController (nullptr);
		unit->release ();
	}
	windowController->setOwner (nullptr);
	windowController->release ();
}

tresult GEditController::queryInterface (const TUID _iid, void** obj)
{
	// The cast picks the part of the object that carries this interface, and the caller owes a
	// release for the reference added.
	if (IViewStorage::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IViewStorage*> (this);
		return kResultOk;
	}
	if (IActionProcessorProvider::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IActionProcessorProvider*> (this);
		return kResultOk;
	}
	return FController::queryInterface (_iid, obj);
}

//--- Units
bool GEditController::addUnitController (GEditUnitController* unit)
{
	if (!unit || std::find (units.begin (), units.end (), unit) != units.end ())
		return false;
	unit->addRef ();
	units.push_back (unit);
	// Must come before the activation, because activated reaches the window through this link.
	unit->setEditController (this);
	if (units.size () == 1)
		activateUnitController (unit);
	// Every new unit puts the choice back to the first tool. The notification also hands that tool
	// to the unit that just joined.
	resetToolValue ();
	return true;
}

bool GEditController::removeUnitController (GEditUnitController* unit)
{
	if (!unit)
		return false;
	auto found = std::find (units.begin (), units.end (), unit);
	if (found == units.end ())
		return false;
	unit->setEditController (nullptr);
	// The list's reference may be the last one, and unit is still compared below; the hold keeps
	// the object until the return.
	IPtr<GEditUnitController> hold = sharePtr (unit);
	units.erase (found);
	unit->release ();
	if (activeUnit == unit)
	{
		// Cleared before the next unit is activated, so activateUnitController does not send
		// activated (false) to the removed one. The tool value's range is not adapted here;
		// followToolCount catches up at the next selection.
		activeUnit = nullptr;
		if (!units.empty ())
			activateUnitController (units.front ());
	}
	return true;
}

bool GEditController::activateUnitController (GEditUnitController* unit)
{
	// Also covers null while nothing is active. False means no change, not an error.
	if (unit == activeUnit)
		return false;
	if (activeUnit)
		activeUnit->activated (false);
	if (unit)
	{
		activeUnit = unit;
		unit->activated (true);
	}
	return true;
}

GEditUnitController* GEditController::getUnitController (int32 index) const
{
	return index >= 0 && index < countUnitControllers () ? units[(size_t)index] : nullptr;
}

//--- History
GActionProcessorBase* GEditController::getActionProcessor ()
{
	// The flag comes first: it turns history off even when the editor has a processor of its own.
	// Otherwise the own processor goes before the application's global one.
	if (flags & kNoActionProcessor)
		return nullptr;
	if (actionProcessor)
		return actionProcessor;
	GApplication* application = GApplication::getCurrentDocumentApplication ();
	return application ? application->getGlobalActionProcessor () : nullptr;
}

void GEditController::setActionProcessor (GActionProcessorBase* processor)
{
	// Takes over the caller's reference, since none is added for the new processor; the destructor
	// releases it.
	if (actionProcessor)
		actionProcessor->release ();
	actionProcessor = processor;
}

bool GEditController::setActive (bool active)
{
	const std::vector<IPtr<GEditUnitController>> held = heldCopy (units);
	for (const IPtr<GEditUnitController>& unit : held)
		unit->windowActivated (active);
	return true;
}

//--- Window
bool GEditController::getTitle (String& title)
{
	return activeUnit ? activeUnit->getTitle (title) : false;
}

bool GEditController::getSettingsName (String& name, int32& version)
{
	return activeUnit ? activeUnit->getSettingsName (name, version) : false;
}

bool GEditController::getWindowText (String& text)
{
	return activeUnit ? activeUnit->getWindowText (text) : false;
}

UView* GEditController::createToolbar ()
{
	// A unit's own toolbar and view serve the window only while it is the sole unit. With two or
	// more, an override has to supply them, or createView leaves both out.
	return units.size () == 1 && activeUnit == units.front () ? activeUnit->createToolbar () : nullptr;
}

UView* GEditController::createUnitView (const URect& size)
{
	if (units.size () != 1 || activeUnit != units.front ())
		return nullptr;
	UView* made = activeUnit->createView (size);
	if (made)
	{
		made->setSizeMode (UView::kSizeModeMask);
		// The unit must know its view: getWindow starts from it and updateToolCursor looks in it
		// for the viewer under the mouse.
		activeUnit->setView (made);
	}
	return made;
}

bool GEditController::installToolbar (UView* toolbar, UView* into)
{
	if (!into)
		return false;
	// The old bar goes before the new one is put in, so there is never a second child with the
	// toolbar's name and its height does not add to the new one's.
	if (UView* old = findToolbar (into))
	{
		into->removeViewClosingGap (old, UView::kVerticalStack | UView::kAfterGivesWay);
		old->release ();
	}
	if (toolbar)
	{
		int32 height = toolbar->getFrame ().getHeight ();
		// A bar that comes without a height would be invisible, so it gets 30.
		if (height <= 0)
			height = 30;
		toolbar->setFrame (URect (0, 0, into->getFrame ().getWidth (), height), false);
		toolbar->setSizeMode (0x500);
		// The name is the only mark by which findToolbar recognises the bar, so code that renames
		// it makes the next install add a second one.
		toolbar->setName (u"__Toolbar__");
		into->insertViewMakingRoom (toolbar, 0, UView::kVerticalStack | UView::kAfterGivesWay);
	}
	return true;
}

UView* GEditController::findToolbar (UView* view)
{
	if (!view)
		return nullptr;
	// Looks at direct children only; a bar nested deeper is not found.
	for (UView* child : view->getChildren ())
		if (child->getName () == String (u"__Toolbar__"))
			return child;
	return nullptr;
}

UView* GEditController::createView (const URect& size)
{
	String title;
	if (!getTitle (title))
		title.assign (u"");
	auto* base = new UBaseView (size, 0x31FD, title.text16 ());
	base->setController (static_cast<IController*> (this));
	// Children are placed relative to the base view, so the content starts at (0, 0) wherever the
	// given rectangle lies.
	URect content (0, 0, size.getWidth (), size.getHeight ());
	if (UView* toolbar = createToolbar ())
	{
		installToolbar (toolbar, base);
		// Read after installToolbar, which sets the bar's frame. In a 400 by 300 view a bar 30
		// high leaves (0, 30, 400, 300) for the unit's view.
		content.top = toolbar->getFrame ().bottom;
	}
	if (UView* unitView = createUnitView (content))
	{
		unitView->setSizeMode (UView::kSizeModeMask);
		base->addView (unitView);
	}
	return base;
}

bool GEditController::getSizeLimits (URect& limits)
{
	// The rectangle is used as four limits: on return top and left are the least height and width,
	// bottom and right the greatest. What comes in is the window's frame, kept here because the
	// fallback needs its bottom after limits is overwritten.
	const URect given (limits);
	int32 height = 0;
	int32 width = 0;
	if (activeUnit && activeUnit->getMinSize (height, width))
	{
		limits.top = height;
		limits.left = width;
	}
	else
	{
		// Without sizes from the unit, an incoming bottom of 600 gives a least height of 450.
		limits.top = given.bottom - 150;
		limits.left = 300;
	}
	// Stays all zero when there is no desktop, and then both greatest sizes come out as 0.
	Rect screen{};
	if (UDesktop* desktop = UDesktop::instance ())
	{
		desktop->updateScreenRect ();
		if (!desktop->getMonitorRect (desktop->getMainMonitor (), false, screen))
			screen = desktop->getFrame ();
	}
	// A monitor of 1920 by 1080 allows windows up to 2880 by 1620.
	limits.right = int32 ((screen.right - screen.left) * 1.5);
	limits.bottom = int32 ((screen.bottom - screen.top) * 1.5);
	return true;
}

UWindow* GEditController::createWindow (const URect& position, uint64 style)
{
	// The delegating scheme is the current one while the window is built.
	IPtr<UScheme> previous = sharePtr (UScheme::getCurrent ());
	UDelegatingScheme* delegating = UDelegatingScheme::current ();
	if (delegating)
		UScheme::setCurrent (delegating);
	URect size (position);
	size.moveTo (UPoint (0, 0));
	UView* root = createView (size);
	// The window takes the size that createView really made, moved to the requested place; an
	// override may return another size than asked for.
	URect frame (root->getFrame ());
	frame.moveTo (UPoint (position.left, position.top));
	auto* base = FCast<UBaseView> (root);
	const uint64 rootStyle = base ? base->getWindowStyle () : 0;
	auto* window = new UDocWindow (frame, uint32 (rootStyle | style), nullptr);
	window->setController (static_cast<IController*> (this));
	// Remembered at once, because the units may have no view yet through which getWindow could
	// find it.
	builtWindow = window;
	String title;
	if (getTitle (title))
		window->setTitle (title.text16 ());
	else
		window->setTitle (root->getName ().text16 ());
	String text;
	if (getWindowText (text))
		window->setString ("WindowText", text.text8 ());
	root->setSizeMode (UView::kSizeModeMask);
	window->addView (root);
	// getSizeLimits reads the bottom of the frame before it writes its results, so the limits must
	// start as the frame.
	URect limits (frame);
	getSizeLimits (limits);
	window->setSizeLimits (limits);
	String name;
	int32 version = 0;
	if (getSettingsName (name, version))
	{
		window->setDefaultsName (name.text8 ());
		window->setDefaultsVersion (version);
	}
	// The earlier scheme was held by reference above, so it is still there to be put back even if
	// replacing it dropped its last other reference.
	if (delegating)
		UScheme::setCurrent (previous.get ());
	return window;
}

UWindow* GEditController::getWindow () const
{
	// The units come first because their view may sit in a window the editor did not build. Next
	// is the desktop's search by controller, and the window remembered from building or setWindow
	// is the last resort.
	for (GEditUnitController* unit : units)
		if (UWindow* window = unit->getWindow ())
			return window;
	UDesktop* desktop = UDesktop::instance ();
	if (desktop)
		if (UWindow* window =
		        desktop->findWindowByController (static_cast<IController*> (const_cast<GEditController*> (this))))
			return window;
	return builtWindow.get ();
}

void GEditController::setWindow (UWindow* window)
{
	builtWindow = window;
}

void GEditController::updateTitle ()
{
	String title;
	UWindow* window = getWindow ();
	if (!window || !getTitle (title))
		return;
	// An editor shown inside a window with another controller leaves that window's title alone,
	// unless the flag allows it.
	if (!(flags & kRetitleAnyWindow) && toEditController (window->getController ()) != this)
		return;
	if (window->getName () != title)
		window->setTitle (title.text16 ());
}

UView* GEditController::findEditorView () const
{
	GEditUnitController* first = getUnitController (0);
	GViewer* viewer = first ? first->getViewer (0) : nullptr;
	// Climbs from the first viewer of the first unit. Base views that belong to another controller
	// are passed over, so nested editors each find their own. Without a viewer the result is null,
	// and storing or restoring the view state returns false.
	for (UView* up = viewer; up; up = up->getParent ())
		if (auto* base = FCast<UBaseView> (up); base && toEditController (base->getController ()) == this)
			return up;
	return nullptr;
}

bool GEditController::storeEditorViewState (FAttributes& attributes)
{
	UView* editorView = findEditorView ();
	return editorView ? editorView->storeViewState (attributes) : false;
}

bool GEditController::restoreEditorViewState (FAttributes& attributes)
{
	UView* editorView = findEditorView ();
	return editorView ? editorView->restoreViewState (attributes) : false;
}

FDefaults* GEditController::getSettings ()
{
	String name;
	int32 version = 0;
	if (getSettingsName (name, version))
		return FDefaultPool::instance ().findGroup (name.text8 (), version, true);
	return activeUnit ? activeUnit->getSettings () : nullptr;
}

//--- Stored state
bool GEditController::storeAttributes (FAttributes& attributes)
{
	// All units go under the same key, so only their order tells them apart.
	for (GEditUnitController* unit : units)
		attributes.storeObjectInSubList ("Controller", unit, false);
	return true;
}

bool GEditController::loadAttributes (FAttributes& attributes)
{
	// Entries are handed out in list order: the first stored goes to the first unit. The units
	// must therefore be added in the order they had when stored, before this runs.
	for (GEditUnitController* unit : units)
		attributes.loadNextFromSubList ("Controller", unit);
	attributes.resetList ("Controller");
	return true;
}

//--- Values and objects
UValue* GEditController::findValue (const char8* name)
{
	// Order is precedence: the window controller, then the units, then the editor's own "tool"
	// value. A unit can thus put its own value in place of "tool".
	if (UValue* value = windowController->findValue (name))
		return value;
	for (GEditUnitController* unit : units)
		if (UValue* value = unit->findValue (name))
			return value;
	if (name && std::string (name) == "tool")
		return toolValue;
	return nullptr;
}

FUnknown* GEditController::getObject (const char8* name)
{
	for (GEditUnitController* unit : units)
		if (FUnknown* object = unit->getObject (name))
			return object;
	return FController::getObject (name);
}

bool GEditController::queryUnits (const char8* name)
{
	for (GEditUnitController* unit : units)
		if (unit->testCondition (name))
			return true;
	return false;
}

CmObject* GEditController::createCustomView (CmObject* element, CmObject* description)
{
	if (auto* named = FCast<USkinElement> (element))
		if (auto* node = dynamic_cast<FViewNode*> (named->getNode ()); node && node->name == "toolGroup")
		{
			int32 r[4] = {};
			node->getRect (r);
			// Returned even when it is null, as without tools; the units are not asked about a
			// "toolGroup" element.
			return createToolGroup (URect (r[0], r[1], r[2], r[3]), named->getDescription ());
		}
	for (GEditUnitController* unit : units)
		if (CmObject* made = unit->createView (element, description))
			return made;
	return nullptr;
}

CmObject* GEditController::transformByUnits (CmObject* view, CmObject* element)
{
	for (GEditUnitController* unit : units)
	{
		CmObject* answer = unit->viewCreated (view, element);
		// The first unit that answers anything but the view itself ends the walk, and null counts
		// as such an answer.
		if (answer != view)
			return answer;
	}
	return view;
}

void GEditController::broadcastToUnits (CmObject* view, CmObject* templateElement)
{
	for (GEditUnitController* unit : units)
		unit->notify (view, templateElement);
}

//--- Tools
bool GEditController::collectTools (std::vector<GTool*>& list, bool withHidden) const
{
	// The order, units first and tools within them, defines the index kept in toolValue. Code that
	// works with that index must pass withHidden as true, or hidden tools would shift it. The list
	// is added to, not cleared, and its pointers carry no reference.
	for (GEditUnitController* unit : units)
		for (int32 i = 0; i < unit->countTools (); i++)
		{
			GTool* tool = unit->getTool (i);
			if (!withHidden && (tool->getToolFlags () & GTool::kHidden))
				continue;
			const bool known =
			    std::any_of (list.begin (), list.end (), [tool] (GTool* other) { return sameToolClass (other, tool); });
			// For one class in several units, the first unit's tool stands for all of them.
			if (!known)
				list.push_back (tool);
		}
	return !list.empty ();
}

bool GEditController::hasToolChoice () const
{
	// Counts within one unit and includes hidden tools: two units with one tool each offer no
	// choice.
	return std::any_of (units.begin (), units.end (), [] (GEditUnitController* unit) { return unit->countTools () > 1; });
}

int32 GEditController::indexOfToolClass (const char8* className) const
{
	std::vector<GTool*> tools;
	collectTools (tools, true);
	for (size_t i = 0; i < tools.size (); i++)
		if (tools[i]->isA (className))
			return int32 (i);
	// An unknown class gives the first tool, so the result cannot tell "not found" from index 0.
	return 0;
}

void GEditController::selectTool (int32 index)
{
	// The range is brought up to date first, so that a tool added after its unit joined can be
	// reached by its index.
	followToolCount ();
	if (toolValue->getValue () != index)
		toolValue->setValueAndNotify (index);
}

void GEditController::followToolCount ()
{
	// A unit may have been given tools after it joined.
	std::vector<GTool*> tools;
	// Indexes start at 0, so five tools give a maximum of 4.
	if (collectTools (tools, true) && toolValue->getMax () != int32 (tools.size ()) - 1)
		toolValue->setMax (int32 (tools.size ()) - 1);
}

void GEditController::selectToolClass (const char8* className)
{
	selectTool (indexOfToolClass (className));
}

void GEditController::resetToolValue ()
{
	std::vector<GTool*> tools;
	if (!collectTools (tools, true))
		return;
	toolValue->setMax (int32 (tools.size ()) - 1);
	// Not compared with the old value: it may already be 0 while a unit that just joined has no
	// tool yet.
	toolValue->setValueAndNotify (0);
}

GTool* GEditController::getCurrentTool () const
{
	std::vector<GTool*> tools;
	collectTools (tools, true);
	const int32 index = toolValue->getValue ();
	// The list is gathered anew for each call and may have become shorter than the stored index,
	// hence the check.
	return index >= 0 && index < int32 (tools.size ()) ? tools[size_t (index)] : nullptr;
}

void GEditController::setCurrentTool (GTool* tool)
{
	// Does not move toolValue. Code that wants to change the selection should go through
	// selectTool, which ends up here by way of updateFrom.
	const std::vector<IPtr<GEditUnitController>> held = heldCopy (units);
	for (const IPtr<GEditUnitController>& unit : held)
		unit->setTool (tool);
	updateToolCursor ();
}

int32 GEditController::getToolOption () const
{
	GTool* tool = getCurrentTool ();
	return tool ? tool->getOptionIndex () : 0;
}

void GEditController::setToolOption (int32 index)
{
	GTool* tool = getCurrentTool ();
	if (tool && tool->getOptionIndex () != index)
	{
		tool->setOptionIndex (index);
		// The option was set on the unit's tool only; this carries it to the viewers' clones.
		updateFrom (tool, 1);
	}
}

void GEditController::setToolMode (GTool* tool, int32 mode)
{
	if (!tool)
		return;
	// Set before the selection, because selecting makes the clones, and a mode set later would not
	// reach clones already made.
	tool->setMode (mode);
	selectToolClass (tool->getClassName ());
	updateFrom (tool, 1);
}

void GEditController::appendToolItems (UMenu* menu)
{
	std::vector<GTool*> tools;
	collectTools (tools, true);
	// Hidden tools count for this test though they get no item, so one visible and one hidden tool
	// still give one item.
	if (!menu || tools.size () < 2)
		return;
	for (GTool* tool : tools)
		if (!(tool->getToolFlags () & GTool::kHidden))
			menu->appendCommandItem ("Tool", tool->getName (), tool->getTitle (), -1, 0, tool->getIcon ());
}

bool GEditController::storeToolState (FAttributes& attributes) const
{
	std::vector<GTool*> tools;
	if (!collectTools (tools, true))
		return false;
	// One entry per tool, under its name: two tools with the same name would share it.
	for (GTool* tool : tools)
		attributes.setInt (tool->getName (), tool->getOptionIndex ());
	attributes.setInt ("SelectedToolIndex", toolValue->getValue ());
	return true;
}

bool GEditController::restoreToolState (FAttributes& attributes)
{
	std::vector<GTool*> tools;
	int64 stored = 0;
	if (!collectTools (tools, true) || !attributes.getInt64 ("SelectedToolIndex", stored))
		return false;
	// An index the present tools do not have falls back to the first: with a maximum of 4, both 5
	// and -1 become 0. The comparison is made on 64 bits, before the value is narrowed.
	int32 index = stored < 0 || stored > toolValue->getMax () ? 0 : int32 (stored);
	if (toolValue->getValue () != index)
		toolValue->setValueAndNotify (index);
	for (GTool* tool : tools)
	{
		int64 option = 0;
		// A tool without an entry keeps the option it has.
		if (attributes.getInt64 (tool->getName (), option) && option != tool->getOptionIndex ())
		{
			tool->setOptionIndex (int32 (option));
			updateFrom (tool, 1);
		}
	}
	return true;
}

void GEditController::updateToolCursor ()
{
	for (GEditUnitController* unit : units)
	{
		auto* frame = FCast<GEditFrame> (unit->getView ());
		GViewer* viewer = frame ? frame->getViewerAtMouse () : nullptr;
		// Only the first unit with a viewer under the mouse is served; the return below ends the
		// walk.
		if (!viewer)
			continue;
		UPoint where;
		viewer->getMousePosition (where);
		if (GTool* tool = viewer->getTool ())
		{
			if (UDesktop* desktop = UDesktop::instance ())
				desktop->setCursor (tool->getCursor (where), viewer);
			// The select tool starts again from mode 0, and the mouse move sent below, to the
			// place where the pointer already is, lets the viewer work out its state with the new
			// tool.
			if (FCast<GSelectTool> (tool))
				tool->setMode (0);
		}
		viewer->onMouseMove (where);
		return;
	}
}

void GEditController::updateFrom (CmObject* sender, int32 message)
{
	if (sender == toolValue)
	{
		// Other messages from the value are swallowed, since the return below ends the method for
		// it in any case.
		if (message == 1)
			if (GTool* tool = getCurrentTool ())
				setCurrentTool (tool);
		return;
	}
	auto* changed = FCast<GTool> (sender);
	if (!changed)
		return;
	for (GEditUnitController* unit : units)
		for (int32 i = 0; i < unit->countViewers (); i++)
		{
			GTool* copy = unit->getViewer (i)->getTool ();
			// Clones are matched by class, because the viewers hold other objects than the unit.
			// Options are compared by tag, and a clone that already has the option is left alone.
			if (copy && copy != changed && sameToolClass (copy, changed) &&
			    copy->getOptionTag () != changed->getOptionTag ())
				copy->setOption (changed->getOptionTag ());
		}
	updateToolCursor ();
}

void GEditController::openToolPopup (bool rightClick)
{
	// A set opener replaces the popup completely; no GToolPopup is made then.
	if (toolPopupOpener)
		toolPopupOpener (this, rightClick);
	else
		new GToolPopup (this, rightClick); // the window holds itself until it closes
}

void GEditController::setToolPopupOpener (ToolPopupOpener opener)
{
	toolPopupOpener = opener;
}

GEditController::ToolPopupOpener GEditController::getToolPopupOpener ()
{
	return toolPopupOpener;
}

URadioGroup* GEditController::createToolGroup (const URect& rect, UIDescription* skin)
{
	std::vector<GTool*> tools;
	if (!collectTools (tools, true))
		return nullptr;
	if (!skin)
		skin = UIWizard::current ().getDescription ();
	// Without this collection there are no button pictures to choose from, and the result is null,
	// as it is without tools.
	UPropertyCollection* switches = skin ? skin->getPropertyCollection ("ToolBarSwitches") : nullptr;
	if (!switches)
		return nullptr;
	// A missing key and a null value both come back as the empty text, which below means no
	// bitmap.
	auto property = [switches] (const char8* key) -> std::string {
		for (int32 i = 0; i < switches->count (); i++)
			if (const char8* name = switches->getNameAt (i); name && std::string (name) == key)
				return switches->getValueAt (i) ? switches->getValueAt (i) : "";
		return std::string ();
	};
	auto* group = new URadioGroup (rect, u"toolGroup", toolValue, 0, URect ());
	// The list's size stands for "none visible", as no index can reach it.
	size_t firstVisible = tools.size ();
	size_t lastVisible = tools.size ();
	for (size_t i = 0; i < tools.size (); i++)
		if (!(tools[i]->getToolFlags () & GTool::kHidden))
		{
			if (firstVisible == tools.size ())
				firstVisible = i;
			lastVisible = i;
		}
	for (size_t i = 0; i < tools.size (); i++)
	{
		GTool* tool = tools[i];
		const bool hidden = (tool->getToolFlags () & GTool::kHidden) != 0;
		// The last visible tool is tested first, so a single visible tool gets "right". With a
		// hidden tool followed by A, B and C, first is 1 and last is 3: A gets "left", B "middle"
		// and C "right".
		const char8* key = i == lastVisible ? "right" : i == firstVisible ? "left" : "middle";
		const std::string bitmapName = property (key);
		UBitmap* bitmap = bitmapName.empty () ? nullptr : skin->getBitmap (bitmapName.c_str ());
		URect frame;
		toolButtonRect (bitmap, frame);
		// A hidden tool still gets a button, with an empty frame, so that each button's position
		// in the group equals its tool's index in toolValue.
		if (hidden)
			frame = URect ();
		tool->addRef (); // the button's
		auto* value = new UValue;
		auto* button = new GToolButton (frame, bitmap, tool, 0, value);
		value->release (); // the button holds it
		// The switch's own sizing gives way to the tool bar's.
		button->setFrame (frame, false);
		group->addView (button);
	}
	// Comes after the loop because the group's size depends on all its buttons.
	static_cast<UView*> (group)->sizeToFit (0, 0);
	return group;
}

bool GEditController::performToolCommand (GAction* action, bool checkOnly)
{
	std::vector<GTool*> tools;
	if (!action || !collectTools (tools, true))
		return false;
	// The position to step from is that of the first unit tool found, looked up by class, because
	// the collected list may hold another unit's tool of that class.
	GTool* unitTool = nullptr;
	for (GEditUnitController* unit : units)
		if ((unitTool = unit->getCurrentTool ()) != nullptr)
			break;
	if (!unitTool)
		return false;
	const auto found = std::find_if (tools.begin (), tools.end (),
	                                 [unitTool] (GTool* tool) { return sameToolClass (tool, unitTool); });
	if (found == tools.end ())
		return false;
	const int32 count = int32 (tools.size ());
	const int32 at = int32 (found - tools.begin ());
	const std::string name (String (action->getName ()).text8 ());
	int32 next = at;
	// Both directions wrap: of four tools, index 3 goes on to 0 and index 0 back to 3. "Tool 3"
	// means index 2, and numbers run from 1 to 10. "Tool 0", "Tool 03" and "Tool 11" are not
	// numbers in this sense and are looked up as tool names. The length limit is tested before
	// stoi, so it cannot overflow.
	if (name == "Next Tool")
		next = at + 1 >= count ? 0 : at + 1;
	else if (name == "Previous Tool")
		next = at - 1 < 0 ? count - 1 : at - 1;
	else if (name.rfind ("Tool ", 0) == 0 && name.size () > 5 && name.size () <= 7 &&
	         name.find_first_not_of ("0123456789", 5) == std::string::npos && name[5] != '0' &&
	         std::stoi (name.substr (5)) <= 10)
		next = std::stoi (name.substr (5)) - 1;
	else
	{
		const auto named = std::find_if (tools.begin (), tools.end (),
		                                 [&name] (GTool* tool) { return name == (tool->getName () ? tool->getName () : ""); });
		if (named == tools.end ())
			return false;
		next = int32 (named - tools.begin ());
	}
	// A "CanInterpret" question ends here, before anything is changed.
	if (checkOnly)
		return true;
	followToolCount ();
	// Choosing the tool that is already current steps through its options instead: with three
	// options, index 2 is followed by 0.
	if (next == at)
	{
		GTool* current = tools[size_t (at)];
		if (current->countOptions () > 0)
		{
			const int32 option = current->getOptionIndex () + 1;
			current->setOptionIndex (option >= current->countOptions () ? 0 : option);
		}
		// Runs even for a tool without options, where it refreshes the cursor.
		updateFrom (current, 1);
	}
	else
		toolValue->setValueAndNotify (next);
	return true;
}

//--- Messages
int32 GEditController::handleControllerMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (message->hasId ("MsgWindowSized"))
	{
		// Handled ahead of the general call to the window controller, so that the editor learns of
		// the new size first. The answer is 1 whatever the controller says.
		auto* window = FCast<UWindow> (message->getCmObject ("Window"));
		auto* oldSize = FCast<URect> (message->getCmObject ("OldSize"));
		if (window && oldSize)
		{
			URect client;
			windowSized (*oldSize, window->getClientSize (client));
		}
		windowController->handleMessage (message);
		return 1;
	}

	// 1. The window's standard commands.
	if (windowController->handleMessage (message) != 0)
		return 1;
	// 2.
	if (message->hasId ("MsgWindowSizeStart") || message->hasId ("MsgWindowSizeEnd"))
		return 1;
	// 3.
	if (message->hasId ("ContextMenu"))
		return contextMenu (message);
	// 4. Tool commands.
	const bool perform = message->hasId ("Interpret");
	if (perform || message->hasId ("CanInterpret"))
		if (auto* action = FCast<GAction> (message->getCmObject ("Action")))
			if (sameText8 (String (action->getCategory ()), "Tool"))
			{
				if (sameText8 (String (action->getName ()), "Popup Tools"))
				{
					if (perform)
						openToolPopup (false);
					return 1;
				}
				// A tool command that finds no match is not refused here; it falls through to the
				// later cases and can still reach the units.
				if (performToolCommand (action, !perform))
					return 1;
			}
	// 5.
	if (message->hasId ("Select Tool"))
	{
		selectTool (int32 (message->getInt ("Index")));
		return 1;
	}
	// 6.
	if (message->hasId ("Begin Manipulation") || message->hasId ("End Manipulation"))
	{
		setManipulating (message->hasId ("Begin Manipulation"));
		// Unlike in dispatchToUnits, every unit hears this, whatever the others answer, because
		// begin and end must arrive in pairs at each of them.
		const std::vector<IPtr<GEditUnitController>> held = heldCopy (units);
		for (const IPtr<GEditUnitController>& unit : held)
			unit->handleMessage (message);
		return 1;
	}
	// 7. The popup toolbox on a right click (the flag set: a plain click;
	// cleared: a click with a modifier key).
	if (message->hasId ("RightMouseClick") && hasToolChoice ())
	{
		UController* controller = UController::instance ();
		const bool plain = !controller || controller->getModifiers () == 0;
		if (plain == (isPopupToolboxOnRightClick () != 0))
		{
			// Must be set before the view's menu runs and stay set until the toolbox is open, as
			// contextMenu looks at it in between. Cleared on the way out, or later context menus
			// would be refused.
			toolboxPending = true;
			bool shown = false;
			if (auto* mouseView = FCast<UView> (message->getCmObject ("MouseView")))
				shown = runViewContextMenu (mouseView, true);
			if (!shown)
				openToolPopup (true);
			toolboxPending = false;
			return 1;
		}
	}
	// 8.
	if (message->hasId ("MsgWindowOnActivate"))
	{
		setActive (message->getInt ("State") != 0);
		return 1;
	}
	// 9.
	if (message->hasId ("MsgCloseRequest"))
	{
		// The first unit that refuses ends the question with -1; the units after it are not asked.
		for (GEditUnitController* unit : units)
			if (!unit->canClose ())
				return -1;
		return 1;
	}
	// 10.
	if (message->hasId ("Before Open"))
	{
		const std::vector<IPtr<GEditUnitController>> held = heldCopy (units);
		for (const IPtr<GEditUnitController>& unit : held)
			unit->handleMessage (message);
		return 1;
	}
	// 11.
	if (message->hasId ("MsgWindowized"))
	{
		if (auto* window = FCast<UWindow> (message->getCmObject ("Window")))
		{
			String title;
			// A title the window already has is kept.
			if (window->getName ().isEmpty () && getTitle (title))
				window->setTitle (title.text16 ());
			String name;
			int32 version = 0;
			if (getSettingsName (name, version))
			{
				window->setDefaultsName (name.text8 ());
				window->setDefaultsVersion (version);
			}
		}
		return 1;
	}
	// The editors built on this one keep the main unit's settings on close.
	if (message->hasId ("Before Close"))
		if (GEditUnitController* main = getMainUnitController ())
			if (FDefaults* group = main->getSettings ())
				main->storeSettings (*group);
	// 12.
	return dispatchToUnits (message);
}

int32 GEditController::dispatchToUnits (FMessage* message)
{
	const int32 answer = routeInOrder (activeUnit, units, message);
	// An answer of 2 means that a unit accepts the action but leaves carrying it out to the
	// history. An action in state 0 is submitted to the processor, and the sender sees 1. For
	// "CanInterpret" the 2 goes back unchanged; the menu code counts any positive answer as yes.
	if (answer == 2 && message->hasId ("Interpret"))
	{
		auto* action = FCast<GAction> (message->getCmObject ("Action"));
		if (action && action->getState () == 0)
			if (GActionProcessorBase* processor = getActionProcessor ())
				processor->submit (action, nullptr);
		return 1;
	}
	return answer;
}

int32 GEditController::contextMenu (FMessage* message)
{
	if (toolboxPending)
		return -1;
	auto* menu = FCast<UMenu> (message->getCmObject ("Menu"));
	if (!(flags & kNoContextCommands) && menu)
	{
		// Passed on by reference and cleared by whoever adds the separator, so that several source
		// menus bring one between them, and an empty menu gets none at its top.
		bool needSeparator = menu->countItems () > 0;
		auto* window = FCast<UWindow> (message->getCmObject ("Window"));
		UMenuBar* bar = window ? window->getMenuBar () : nullptr;
		// Sources in order: the window's menu bar, the application's, and with neither the command
		// manager's categories.
		if (!bar)
			if (UController* controller = UController::instance ())
				bar = controller->getMenuBar ();
		if (bar)
		{
			for (int32 i = 0; i < bar->countMenus (); i++)
				if (UMenu* source = bar->getMenu (i))
					copyMenuCommands (menu, source, this, needSeparator, nullptr);
		}
		else
			appendManagerCommands (menu, needSeparator);
	}
	if (activeUnit)
		return sharePtr (activeUnit)->handleMessage (message) == -1 ? -1 : 1;
	return 1;
}

void GEditController::appendManagerCommands (UMenu* menu, bool& needSeparator)
{
	GCommandManager& manager = GCommandManager::instance ();
	// One action and one question serve the whole walk; only category and name are changed before
	// each asking.
	auto action = adoptPtr (new GAction ("", ""));
	auto ask = adoptPtr (new FMessage ("CanInterpret"));
	ask->setObject ("Action", action.get (), false);
	for (int32 c = 0; c < manager.countCategoryObjects (); c++)
	{
		GCommandCategory* category = manager.getCategory (c);
		if (!category || sameText8 (category->getName (), "File"))
			continue;
		const std::string categoryName (category->getName ().text8 ());
		action->setCategory (categoryName.c_str ());
		std::vector<GCommand*> usable;
		for (int32 i = 0; i < category->countCommands (); i++)
			if (GCommand* command = category->getCommand (i))
			{
				action->setName (command->getName ().text8 ());
				// The editor asks itself with the message a real menu would send, so the list
				// shows just what it or its units would accept now.
				if (handleControllerMessage (ask.get ()) > 0)
					usable.push_back (command);
			}
		// Tested before the separator, so a category without usable commands leaves no trace in
		// the menu.
		if (usable.empty ())
			continue;
		if (needSeparator)
		{
			menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
			needSeparator = false;
		}
		const String categoryTitle (translateText16 (String (categoryName.c_str ()).text16 ()));
		// A single command goes in flat with its category in front, as in "Edit - Copy"; two or
		// more get a submenu.
		if (usable.size () == 1)
		{
			String title (categoryTitle);
			title.append (u" - ");
			title.append (usable.front ()->getTitle ().text16 ());
			menu->appendCommandItem (categoryName.c_str (), usable.front ()->getName ().text8 (), title.text16 ());
			continue;
		}
		auto* sub = new UMenu (categoryTitle.text16 ());
		for (GCommand* command : usable)
			sub->appendCommandItem (categoryName.c_str (), command->getName ().text8 ());
		menu->appendItem (sub);
	}
}

//------------------------------------------------------------------------
// Context-menu copies
//------------------------------------------------------------------------
bool GEditorMenuCopyHook::matches (CmObject* object) const
{
	auto* item = FCast<UMenuItem> (object);
	if (!item || !editor || item->isHidden ())
		return false;
	auto* command = FCast<GCommand> (item->getTarget ());
	// Items that do not stand for a command are left out, as is the "File" category, which
	// appendManagerCommands skips too.
	if (!command || sameText8 (command->getCategory (), "File"))
		return false;
	auto action = adoptPtr (new GAction (command->getCategory ().text8 (), command->getName ().text8 ()));
	auto ask = adoptPtr (new FMessage ("CanInterpret"));
	ask->setObject ("Action", action.get (), false);
	if (editor->handleControllerMessage (ask.get ()) >= 1)
		return true;
	// Asked only after the editor declined and only when it has a window: a command may be handled
	// outside the editor and still belong in its menu.
	if (window)
		return GCommandManager::instance ().canInterpretForEditor (ask.get ());
	return false;
}

void copyMenuCommands (UMenu* contextMenu, UMenu* source, GEditController* editor, bool& needSeparator,
                       UMenu* parent)
{
	if (!contextMenu || !source)
		return;
	const GEditorMenuCopyHook hook (editor, editor ? editor->getWindow () : nullptr);
	// A menu with this attribute keeps its own structure: it is cloned with its items filtered by
	// the hook, and none of the regrouping below applies.
	if (source->hasMenuAttribute ("one2oneContext"))
	{
		if (UMenu* copy = source->cloneFiltered (0x400, 2, &hook))
			contextMenu->appendItem (copy);
		return;
	}
	// Items are gathered before anything is added, since both the separator and the form of the
	// copy depend on how many there are.
	std::vector<UMenu*> submenus;
	std::vector<UMenuItem*> collected;
	for (int32 i = 0; i < source->countItems (); i++)
	{
		UMenuItem* item = source->getItem (i);
		if (UMenu* sub = item ? item->getSubMenu () : nullptr)
			submenus.push_back (sub);
		else if (item && hook.matches (item))
			collected.push_back (item);
	}
	if (!collected.empty () && needSeparator)
	{
		contextMenu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
		needSeparator = false;
	}
	// 0 for a menu without a parent menu, 1 for a submenu of it, and so on.
	int32 depth = 0;
	for (UMenu* up = source->getParentMenu (); up; up = up->getParentMenu ())
		depth++;
	UMenu* into = parent ? parent : contextMenu;
	auto copyItem = [] (UMenu* to, UMenuItem* item, const String& title) {
		// The copy has the same tag and target as the source item, so choosing it has the same
		// effect. The check mark is taken over as it is now and does not follow later changes.
		UCommandMenuItem* copy = to->appendItem (title.text16 (), item->getTag (), item->getTarget (), 0, item->getIcon ());
		if (copy && item->isChecked ())
			copy->setChecked (true);
	};
	UMenu* made = nullptr;
	// One usable item needs no submenu; it goes in flat as "menu title - item title".
	if (collected.size () == 1)
	{
		String title (source->getTitle ());
		title.append (u" - ");
		title.append (collected.front ()->getTitle ().text16 ());
		copyItem (into, collected.front (), title);
	}
	else if (collected.size () > 1 || depth > 0)
	{
		made = new UMenu (source->getTitle ().text16 (), 0x400);
		into->appendItem (made);
		for (UMenuItem* item : collected)
			copyItem (made, item, item->getTitle ());
	}
	// Submenus of a top menu go beside its copy, not inside it; from depth 1 on they nest. "Edit"
	// with Copy, Paste and a submenu "Select" thus gives "Edit" and "Select" side by side, while a
	// submenu of "Select" lands in "Select". Where no menu was made, the parent passed in is used.
	UMenu* subParent = depth > 0 ? (made ? made : parent) : parent;
	for (UMenu* sub : submenus)
		copyMenuCommands (contextMenu, sub, editor, needSeparator, subParent);
}

//------------------------------------------------------------------------
// Windows built by code, for the editors built on this one
//------------------------------------------------------------------------
UWindow* GEditController::buildDocumentWindow (const URect& rect)
{
	// The short way to a window, beside createWindow: the main unit's view goes straight into it,
	// without base view, toolbar or size limits.
	GEditUnitController* main = getMainUnitController ();
	if (!main)
		return nullptr;
	auto* built = new UDocWindow (rect, UWindow::kWindowStyle, nullptr);
	const URect content (0, 0, rect.getWidth (), rect.getHeight ());
	if (UView* made = main->createView (content))
	{
		made->setSizeMode (UView::kSizeModeMask);
		built->addView (made);
	}
	// Controller and remembered window are set before windowBuilt, because restoring the settings
	// or setting the title may ask the editor for its window.
	built->setController (static_cast<IController*> (this));
	builtWindow = built;
	windowBuilt (built);
	return built;
}

void GEditController::windowBuilt (UWindow* built)
{
	GEditUnitController* main = getMainUnitController ();
	if (!main || !built)
		return;
	// The counterpart of storing on "Before Close". It comes after the view was made and before
	// the title is read, so restored settings can show in both.
	if (FDefaults* group = main->getSettings ())
		main->restoreSettings (*group);
	String title;
	if (main->getTitle (title))
		built->setTitle (title.text16 ());
}

GEditController* GEditController::toEditController (FUnknown* controller)
{
	FObject* object = nullptr;
	// Asks the object itself rather than casting, as the pointer may be any of its interfaces and
	// their addresses can differ.
	if (!controller || controller->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) != kResultOk ||
	    !object)
		return nullptr;
	// The query's reference is given back at once, so the result is borrowed: it lives only as
	// long as someone else holds the controller.
	object->release ();
	return FCast<GEditController> (object);
}
