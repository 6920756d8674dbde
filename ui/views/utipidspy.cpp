/*
 * Derives tip IDs for views and shows the one under the mouse on a key press. The key handler
 * searches the active window with a filter that calls autoAssign, so an ID can be made during the
 * search itself. autoAssign asks the object behind a control's value, or a controller further out,
 * for the two halves of the ID, and otherwise uses the view's command. Results are kept on the
 * view, either as its ID or as an "off" mark, so the derivation is not repeated. The mode's flag
 * lives in the skin builder and gates the assignment.
 */
#include "ui/views/utipidspy.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "storage/fnpath.h"
#include "ui/app/ualert.h"
#include "ui/base/ukeycode.h"
#include "ui/controllers/icontroller.h"
#include "ui/controls/ucontrol.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/dnd/uclipboard.h"
#include "ui/dnd/udatapackage.h"
#include "ui/events/ueventhandlerregistry.h"
#include "ui/skins/uiwizard.h"
#include "values/uvalue.h"
#include "ui/views/ubaseview.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>

namespace
{

constexpr const char8* kNoTipExAutoAssign = "NoTipExAutoAssign";

/** Views with a tip ID, or given one now. */
class UHasTipExFilter : public UViewFilter
{
public:
	using UViewFilter::matches;
	// Matching has a side effect: a view without an ID may be given one here, or be marked as off,
	// while the search is still running.
	bool matches (UView* view) const override { return DuzOdOza::autoAssign (view); }
};

const char8* tipSpyTextOf (UView* view, const char8* key)
{
	FStringIDAttribute* entry = view->findAttribute (key);
	return entry ? entry->getText8 () : nullptr;
}

bool tipSpyCommandID (UView* view)
{
	String category, name;
	// Both halves must be present, otherwise a lopsided ID such as "Edit/" would be stored on the
	// view.
	if (!view->getCommand (category, name) || category.isEmpty () || name.isEmpty ())
		return false;
	std::string id = std::string (category.text8 ()) + "/" + name.text8 ();
	view->setTipexID (id.c_str ());
	return true;
}

// The object a control's value answers to: its value's target, else the
// controller of the nearest base view or window that has one.
CmObject* tipSpyAnswererOf (UControl* control)
{
	if (UValue* value = control->getValue ())
		if (CmObject* target = value->getTargetObject ())
			return target;
	return nullptr;
}

CmObject* tipSpyControllerOf (UView* view)
{
	// The walk starts at the parent, so a base view's own controller does not answer for that base
	// view itself.
	for (UView* v = view->getParent (); v; v = v->getParent ())
	{
		IController* controller = nullptr;
		if (v->isTypeOf ("UBaseView"))
			controller = static_cast<UBaseView*> (v)->getController ();
		else if (v->isTypeOf ("UWindow"))
			controller = static_cast<UWindow*> (v)->getController ();
		if (!controller)
			continue;
		void* face = nullptr;
		// A controller that is no FObject, or below no CmObject, does not end the walk; the next
		// parent is tried.
		if (controller->queryInterface (FObject::iid, &face) != kResultOk)
			continue;
		auto* object = static_cast<FObject*> (face);
		object->release (); // borrowed: the view keeps its controller
		if (auto* cm = FCast<CmObject> (object))
			return cm;
	}
	return nullptr;
}

// The class part of an ID from a class name: "Controller", "Korvathen:" and
// "Dovrel:" removed, trimmed, a leading capital before another dropped.
std::string tipSpyClassPart (const char* className)
{
	std::string name (className ? className : "");
	for (const char* word : {"Controller", "Korvathen:", "Dovrel:"})
		for (size_t at; (at = name.find (word)) != std::string::npos;)
			name.erase (at, std::strlen (word));
	size_t begin = name.find_first_not_of (" \t\r\n");
	size_t end = name.find_last_not_of (" \t\r\n");
	name = begin == std::string::npos ? std::string () : name.substr (begin, end - begin + 1);
	// "UChannelController" has become "UChannel" by now; 'U' and 'C' are both capitals, so
	// "Channel" remains. "Channel" itself is left alone because 'h' is lower case.
	if (name.size () >= 2 && std::isupper ((unsigned char)name[0]) && std::isupper ((unsigned char)name[1]))
		name.erase (0, 1);
	return name;
}

std::string tipSpyAsk (CmObject* answerer, const char8* id, UValue* value)
{
	auto message = adoptPtr (new FMessage (id));
	if (value)
		message->setObject ("Value", value, false);
	// Preset to empty, so a message nobody answers reads back as an empty string, which autoAssign
	// takes as "no answer".
	message->setString16 ("String", u"");
	answerer->handleMessage (message.get ());
	String text;
	text.assign (message->getString16 ("String"));
	return text.text8 ();
}

} // namespace

void DuzOdOza::setActive (bool on)
{
	UIWizard::extendedTooltips () = on;
}

bool DuzOdOza::isActive ()
{
	return UIWizard::extendedTooltips ();
}

void DuzOdOza::install ()
{
	auto* spy = new DuzOdOza;
	TooltipSpy::install (spy);
	UEventHandlerRegistry::addHandler (spy);
	setActive (true);
}

bool DuzOdOza::installIfMarked ()
{
	FNPath marker (kMarkerFile, FNPath::kApplicationPreferences, FPath::kFile, nullptr, false);
	char8 native[FNPath::kNativePathSize] = {};
	std::error_code failed;
	// The error code overload keeps exists from throwing; a path that can't be examined counts as
	// no marker.
	if (!marker.getNativePath (native) || !std::filesystem::exists (native, failed))
		return false;
	install ();
	return true;
}

void DuzOdOza::markNoAutoAssign (UView* view)
{
	if (view)
		view->setInt (kNoTipExAutoAssign, 1);
}

void DuzOdOza::setViewName (UView* view, const char8* name)
{
	if (view && isActive ())
		view->setString ("ViewName", name ? name : "");
}

bool DuzOdOza::autoAssign (UView* view)
{
	// The mode is tested before the ID, so a view with an ID of its own also yields false while
	// the mode is off.
	if (!view || !isActive ())
		return false;
	if (const char8* id = view->getTipexID (); id && *id)
		return true;
	if (view->hasAttribute (kNoTipExAutoAssign))
		return false;
	auto* control = FCast<UControl> (view);
	if (control) // controls are value-bound, text displays among them
	{
		CmObject* answerer = tipSpyAnswererOf (control);
		// Without a target object the command goes ahead of the surrounding controller; with one,
		// the command is the last resort below.
		if (!answerer && tipSpyCommandID (view))
			return true;
		if (!answerer)
			answerer = tipSpyControllerOf (view);
		if (answerer)
		{
			std::string valueId = tipSpyAsk (answerer, "Get Value ID", control->getValue ());
			if (valueId.empty ())
				if (const char8* name = tipSpyTextOf (view, "ViewName"))
					valueId = name;
			// One character is too little to name a value: "g" is refused, "gain" goes on to
			// become "Gain".
			if (valueId.size () > 1)
			{
				std::string classId = tipSpyAsk (answerer, "Get Class ID", nullptr);
				if (classId.empty ())
					classId = tipSpyClassPart (answerer->getClassName ());
				// The bare base class name says nothing about the value, so such an answer falls
				// through to the command.
				if (classId != "CmObject")
				{
					valueId[0] = (char)std::toupper ((unsigned char)valueId[0]);
					std::string id = classId.empty () ? valueId : classId + "/" + valueId;
					view->setTipexID (id.c_str ());
					return true;
				}
			}
		}
	}
	if (tipSpyCommandID (view))
		return true;
	// Remembers the failure, so later searches return at the attribute test instead of asking the
	// controllers again.
	markNoAutoAssign (view);
	return false;
}

bool DuzOdOza::onKeyDown (const UKeyCode& key)
{
	// The modifiers are compared as a whole, so a further one, such as Shift, makes it a different
	// key.
	if (key.virtualKey != kVKeyF1 || key.modifiers != (kOptionModifier | kCommandModifier))
		return false;
	UDesktop* desktop = UDesktop::instance ();
	UWindow* window = desktop ? desktop->getActiveWindow () : nullptr;
	if (!window)
		return false;
	UPoint where;
	UView* found = nullptr;
	UHasTipExFilter filter;
	if (window->getMousePosition (where))
		found = window->findViewAt (where, true, &filter);
	if (!found)
	{
		runAlert (u"No TipEx", 2);
		return true;
	}
	String id;
	id.assign (found->getTipexID ());
	String text (u"TipExID: ");
	text.append (id);
	// The alert answers with the button's number; 2 is "Copy", the second one.
	if (runAlert (text.text16 (), 2, u"OK", u"Copy") == 2)
		if (IDataPackage* package = UClipboard::newDataPackage ())
		{
			package->setText (id);
			UClipboard::setData (package);
		}
	return true;
}
