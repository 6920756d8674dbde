/*
 * Keeps a process-wide list of editor constructors and turns a request to edit an object into an
 * editor window. openEditorFor takes the first listed constructor that can edit the object, asks
 * it to reuse an open editor, and has it build new windows only when that fails. Event
 * constructors decide by the object's class; the time editor gets its unit controllers from a
 * factory function, and the multi constructor forwards to whichever of its constructors is
 * current. Registration hands over a reference that is given back at shutdown. The event filter at
 * the end applies a constructor's test to single events of a view.
 */
#include "editors/timeedit/meditorconstructor.h"

#include "model/data/meditmethods.h"
#include "core/onetimeprocedure.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeviews/mtimeview.h"
#include "framework/edit/geditcontroller.h"
#include "model/context/meditcontext.h"
#include "model/data/mevent.h"
#include "model/root/mroot.h"
#include "objects/cmarray.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"

#include <algorithm>

// The two base classes pass no creating function, unlike the two concrete ones below. The parent
// links matter to FCast, which the registry uses to tell a multi constructor from the others.
MetaClass MEditorConstructor::metaClass ("MEditorConstructor", nullptr, nullptr, &CmObject::metaClass, 0);
MetaClass MEventEditorConstructor::metaClass ("MEventEditorConstructor", nullptr, nullptr,
                                              &MEditorConstructor::metaClass, 0);
MetaClass MTimeEditorConstructor::metaClass (
    "MTimeEditorConstructor", [] () -> FUnknown* { return static_cast<FObject*> (new MTimeEditorConstructor); }, nullptr,
    &MEventEditorConstructor::metaClass, 0);
MetaClass MMultiEditorConstructor::metaClass (
    "MMultiEditorConstructor", [] () -> FUnknown* { return static_cast<FObject*> (new MMultiEditorConstructor); },
    nullptr, &MEditorConstructor::metaClass, 0);

namespace {

std::vector<MEditorConstructor*>& editorRegistry ()
{
	// A function-local static exists from its first use, so a registration may come before the
	// startup hook has run.
	static std::vector<MEditorConstructor*> registry;
	return registry;
}

MEvent* constructorContainerOf (CmObject* object)
{
	auto* context = object ? FCast<MEditContext> (object) : nullptr;
	return context ? context->getContainer () : nullptr;
}

} // namespace

VD_ONE_TIME_HOOK (true, editorConstructorStartup, "MEditorConstructor", 50)
{
	// Only sets capacity aside; entries already registered stay, and more than ten are possible.
	editorRegistry ().reserve (10);
	return true;
}

VD_ONE_TIME_HOOK (false, editorConstructorShutdown, "MEditorConstructor", 50)
{
	// The list holds plain pointers, so its own destruction would release nothing; the references
	// have to be given back here.
	resetEditorConstructors ();
	return true;
}

//------------------------------------------------------------------------
// the registry
//------------------------------------------------------------------------

void registerEditorConstructor (MEditorConstructor* constructor)
{
	// Takes over the caller's reference without adding one. Duplicates are not filtered, and each
	// entry is released once, so each needs a reference of its own. Null is ignored.
	if (constructor)
		editorRegistry ().push_back (constructor);
}

int32 countEditorConstructors ()
{
	return (int32)editorRegistry ().size ();
}

void resetEditorConstructors ()
{
	std::vector<MEditorConstructor*> gone;
	// The list is emptied before the first release, so a destructor that reaches the registry
	// finds it empty and cannot disturb the loop.
	gone.swap (editorRegistry ());
	for (MEditorConstructor* constructor : gone)
		constructor->release ();
}

MEditorConstructor* findEditorConstructor (CmObject* object)
{
	// Registration order decides when several constructors accept the object. The result is
	// borrowed from the registry or from the multi constructor that owns it.
	for (MEditorConstructor* constructor : editorRegistry ())
	{
		// A multi constructor is never returned itself: its current constructor answers for it, or
		// its default when none is current. With neither, the entry is skipped.
		MEditorConstructor* standing = constructor;
		if (auto* multi = FCast<MMultiEditorConstructor> (constructor))
			standing = multi->getCurrent () ? multi->getCurrent () : multi->getDefault ();
		if (standing && standing->canEdit (object))
			return standing;
	}
	return nullptr;
}

int32 collectEditorWindows (const CmContainer& contexts, CmContainer& windows)
{
	return 0;
}

bool openEditorFor (CmObject* object, const CmContainer& contexts)
{
	MEditorConstructor* constructor = findEditorConstructor (object);
	if (!constructor || contexts.size () == 0)
		return false;
	// Reuse comes first, so that a container already on show is brought forward and not opened in
	// a second window.
	if (constructor->showInOpenEditor (contexts))
		return true;
	CmArray windows;
	// The windows are counted as well, because openEditors of the time editor returns true even
	// when no window could be built.
	return constructor->openEditors (contexts, windows) && windows.size () > 0;
}

//------------------------------------------------------------------------
// MEditorConstructor
//------------------------------------------------------------------------

void MEditorConstructor::collectEditableContexts (const CmContainer& contexts, CmContainer& output)
{
	// The test is made on the context's container, not on the context. Objects that are no edit
	// contexts, and contexts without a container, drop out.
	for (int32 i = 0; i < contexts.size (); i++)
		if (MEvent* container = constructorContainerOf (contexts.at (i)); container && canEdit (container))
			output.add (contexts.at (i));
}

MEditUnitController* MEditorConstructor::getEditUnitController (const CmContainer& contexts)
{
	// The array owns the new controllers and releases them on return. The first gets an extra
	// reference below, which passes to the caller; any others are given up.
	CmArray made;
	made.ownership = CmContainer::kOwns;
	if (!createUnitControllers (contexts, made))
		return nullptr;
	auto* unit = made.size () > 0 ? FCast<MEditUnitController> (made.at (0)) : nullptr;
	if (unit)
		unit->addRef ();
	return unit;
}

//------------------------------------------------------------------------
// MEventEditorConstructor
//------------------------------------------------------------------------

bool MEventEditorConstructor::canEdit (CmObject* object)
{
	// Without an event class nothing can be edited; derived classes of it are accepted too.
	return object && eventClass && object->isTypeOf (eventClass);
}

bool MEventEditorConstructor::qualifies (UWindow* window, CmObject* unit) const
{
	// Without a unit class every unit qualifies. The unit must not be null when a class is set,
	// which the caller checks beforehand.
	return !unitClass || unit->isTypeOf (unitClass);
}

// Looks for the first unit, in the desktop's window order, that shows at least one of the
// containers, adds the contexts it lacks and brings its window forward. For containers A, B and C
// and a unit showing A, the contexts of B and C are inserted and B becomes current. Returns false
// with nothing changed when no unit fits.
bool MEventEditorConstructor::showInOpenEditor (const CmContainer& contexts)
{
	std::vector<MEvent*> containers;
	for (int32 i = 0; i < contexts.size (); i++)
		if (MEvent* container = constructorContainerOf (contexts.at (i)))
			containers.push_back (container);
	UDesktop* desktop = UDesktop::instance ();
	if (!desktop || containers.empty ())
		return false;
	// Compares containers, not contexts, since the unit may show the same container through a
	// context object of its own.
	auto holds = [] (MEditUnitController& unit, MEvent* container) {
		for (MEditContext* context : unit.getContextList ())
			if (context->getContainer () == container)
				return context;
		return static_cast<MEditContext*> (nullptr);
	};
	for (int32 w = 0; w < desktop->countWindows (); w++)
	{
		UWindow* window = desktop->getWindowAt (w);
		GEditController* edit = window ? GEditController::toEditController (window->getController ()) : nullptr;
		for (int32 u = 0; edit && u < edit->countUnitControllers (); u++)
		{
			GEditUnitController* candidate = edit->getUnitController (u);
			auto* unit = candidate ? FCast<MEditUnitController> (candidate) : nullptr;
			if (!unit || !qualifies (window, candidate))
				continue;
			// The window shows one of the containers already.
			if (std::none_of (containers.begin (), containers.end (), [&] (MEvent* c) { return holds (*unit, c); }))
				continue;
			// Collected in full before the first insertion, so that the current context can be
			// chosen from what was missing.
			std::vector<MEditContext*> added;
			for (int32 i = 0; i < contexts.size (); i++)
				if (auto* context = FCast<MEditContext> (contexts.at (i));
				    context && context->getContainer () && !holds (*unit, context->getContainer ()))
					added.push_back (context);
			// The contexts it lacks take their places in project order.
			for (MEditContext* context : added)
				unit->insertContext (unit->getInsertIndex (context), context);
			// With nothing added, each container is already held, so the unit's own context for
			// the first one is shown.
			MEditContext* shown = added.empty () ? holds (*unit, containers.front ()) : added.front ();
			if (shown)
				unit->setCurrentContext (shown);
			desktop->bringToFront (window);
			window->activate ();
			return true;
		}
	}
	return false;
}

//------------------------------------------------------------------------
// MTimeEditorConstructor
//------------------------------------------------------------------------

bool MTimeEditorConstructor::createUnitControllers (const CmContainer& contexts, CmArray& output)
{
	// Without a factory no units are made and the opening fails.
	return factory && factory (contexts, output);
}

bool MTimeEditorConstructor::openEditors (const CmContainer& contexts, CmContainer& windows)
{
	CmArray editable;
	collectEditableContexts (contexts, editable);
	if (editable.size () == 0)
		return false;
	CmArray units;
	// The array holds the references of the new units and releases them when the function ends, on
	// the early return as well.
	units.ownership = CmContainer::kOwns;
	if (!createUnitControllers (contexts, units))
		return false;
	auto* first = FCast<MEditContext> (editable.at (0));
	MRoot* root = first && first->getRoot () ? FCast<MRoot> (first->getRoot ()) : nullptr;
	UDesktop* desktop = UDesktop::instance ();
	URect area = desktop ? URect (desktop->getDefaultWindowArea ()) : URect (0, 0, 1024, 768);
	// A missing desktop and an empty desktop area both end in the same fixed size, so a window is
	// never built with an empty area.
	if (area.isEmpty ())
		area = URect (0, 0, 1024, 768);
	// Each unit gets an edit controller and a window of its own. A unit whose window cannot be
	// built is passed over and the rest still open.
	for (int32 i = 0; i < units.size (); i++)
	{
		auto* unit = FCast<GEditUnitController> (units.at (i));
		if (!unit)
			continue;
		auto edit = IPtr<MTimeEditController>::adopt (new MTimeEditController (root));
		edit->addUnitController (unit);
		if (UWindow* window = edit->buildDocumentWindow (area))
		{
			window->open ();
			windows.add (window);
		}
	}
	return true;
}

//------------------------------------------------------------------------
// MMultiEditorConstructor
//------------------------------------------------------------------------

MMultiEditorConstructor::MMultiEditorConstructor (const MMultiEditorConstructor& other)
: MEditorConstructor (other), names (other.names)
{
	// Each constructor is cloned, and current and default are moved to the clones at the same
	// positions; copied as they are, they would point at objects the other instance releases.
	for (size_t i = 0; i < other.constructors.size (); i++)
	{
		auto* copy = FCast<MEditorConstructor> (other.constructors[i]->clone ());
		// A clone that fails the cast is still stored, as null, to keep the positions in step with
		// the copied names. The destructor allows for such entries.
		constructors.push_back (copy);
		if (other.constructors[i] == other.current)
			current = copy;
		if (other.constructors[i] == other.defaultOne)
			defaultOne = copy;
	}
}

MMultiEditorConstructor::~MMultiEditorConstructor ()
{
	for (MEditorConstructor* constructor : constructors)
		if (constructor)
			constructor->release ();
}

// Takes over the caller's reference, which the destructor releases. The first constructor added
// becomes current and default even without makeDefault; a later one with makeDefault takes both
// roles and goes to the front. Adding A, B and then C as default gives the order C, A, B.
void MMultiEditorConstructor::addConstructor (MEditorConstructor* constructor, const char16* name, bool makeDefault)
{
	if (!constructor)
		return;
	if (!current || makeDefault)
		current = defaultOne = constructor;
	if (makeDefault)
	{
		// Both lists are changed at the same place, since names are matched to constructors by
		// index alone.
		constructors.insert (constructors.begin (), constructor);
		names.insert (names.begin (), String (name ? name : u""));
	}
	else
	{
		constructors.push_back (constructor);
		names.push_back (String (name ? name : u""));
	}
}

const char16* MMultiEditorConstructor::getNameOf (const MEditorConstructor* constructor) const
{
	for (size_t i = 0; i < constructors.size (); i++)
		if (constructors[i] == constructor)
			return names[i].text16 ();
	return nullptr;
}

MEditorConstructor* MMultiEditorConstructor::findByName (const char16* name) const
{
	if (!name)
		return nullptr;
	for (size_t i = 0; i < names.size (); i++)
		if (names[i] == String (name))
			return constructors[i];
	return nullptr;
}

bool MMultiEditorConstructor::setCurrent (MEditorConstructor* constructor)
{
	// Only a constructor from the list is accepted: current carries no reference of its own and
	// relies on the list to keep its target alive.
	if (std::find (constructors.begin (), constructors.end (), constructor) == constructors.end ())
		return false;
	current = constructor;
	return true;
}

void MMultiEditorConstructor::collectEditableContexts (const CmContainer& contexts, CmContainer& output)
{
	// With no current constructor the output is left as it was.
	if (current)
		current->collectEditableContexts (contexts, output);
}

bool MMultiEditorConstructor::openEditors (const CmContainer& contexts, CmContainer& windows)
{
	return current && current->openEditors (contexts, windows);
}

bool MMultiEditorConstructor::showInOpenEditor (const CmContainer& contexts)
{
	return current && current->showInOpenEditor (contexts);
}

//------------------------------------------------------------------------
bool MConstructorEventFilter::matches (MEvent* event) const
{
	// The cheap tests on the event come first; the view is searched only for events the
	// constructor can edit.
	if (!event || !constructor || !view || !constructor->canEdit (event))
		return false;
	MEditContext* context = view->findContext (event);
	MEditMethods* methods = context ? context->getContainerEditMethods () : nullptr;
	MEvent* container = context ? context->getContainer () : nullptr;
	// The context's edit methods must allow the event and its container must not be locked. An
	// event the view has no context for has no methods and does not match.
	return methods && methods->isEditable (event) && !(container && container->isLocked ());
}
