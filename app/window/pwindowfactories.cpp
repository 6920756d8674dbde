/*
 * Lets window layouts store, recognise, close and bring back the project window, the marker
 * window, the notepad and event editors, one project at a time. A context is resolved to a project
 * root, and a window is then matched by its controller or by the model it shows, so no factory has
 * to remember windows. The marker and notepad factories look for an open window before they ask
 * the project window's controller for one. Event editors take a longer path: stored attributes
 * become edit contexts, the contexts open a window, and the window then reads its own state.
 * Storing runs the same way round, contexts before window attributes.
 */
#include "app/window/pwindowfactories.h"

#include "app/window/parrangecontroller.h"
#include "core/fmessage.h"
#include "editors/eventedit/peventeditor.h"
#include "editors/inspector/pnotepad.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/meditorconstructor.h"
#include "editors/timeviews/mtimeview.h"
#include "framework/edit/gselection.h"
#include "model/context/meditcontext.h"
#include "model/data/mevent.h"
#include "objects/cmarray.h"
#include "storage/fattributes.h"
#include "ui/windowmanager/windowlayouthost.h"
#include "editors/markers/pmarkerpanelcontroller.h"
#include "framework/edit/geditcontroller.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/root/mrootservices.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/texteditor/utexteditor.h"
#include "ui/texteditor/utexteditorview.h"

DEFINE_FCLASS (MArrangeWindowFactory, &UWindowFactory::metaClass, 1);
DEFINE_FCLASS (PMarkerWindowFactory, &UWindowFactory::metaClass, 1);
DEFINE_FCLASS (PNotepadWindowFactory, &UWindowFactory::metaClass, 1);
// Abstract because isFactoryOf, getProjectOf and getContextListOf are pure virtual; a concrete
// factory has to supply all three.
DEFINE_ABSTRACT_FCLASS (MWindowFactory, &UWindowFactory::metaClass, 1);
DEFINE_FCLASS (MTimeWindowFactory, &MWindowFactory::metaClass, 1);

namespace {

// One each, registered with the window manager when the module starts.
MArrangeWindowFactory arrangeWindowFactory;
PMarkerWindowFactory markerWindowFactory;
PNotepadWindowFactory notepadWindowFactory;
// Built with the default argument, so its ID is "EventEditor" and its constructor is null, which
// switches off the fallback on the project window.
MTimeWindowFactory timeWindowFactory;

PArrangeController* windowFactoryArrangeOf (CmObject* object)
{
	auto* window = FCast<UWindow> (object);
	GEditController* edit = window ? GEditController::toEditController (window->getController ()) : nullptr;
	// There is no count to test: the null that getUnitController gives past the last unit ends the
	// loop, and the first matching unit wins.
	for (int32 i = 0; edit && edit->getUnitController (i); i++)
		if (auto* arrange = FCast<PArrangeController> (edit->getUnitController (i)))
			return arrange;
	return nullptr;
}

// Asks the window instead of comparing pointers here, so whatever handles its messages decides
// what it shows. Only the answer 1 counts as yes; a null window or model is a no without any
// message.
bool windowFactoryShows (UWindow* window, CmObject* model)
{
	if (!window || !model)
		return false;
	auto message = adoptPtr (new FMessage ("ModelCompare"));
	message->setObject ("Model", model, false);
	return window->handleMessage (message.get ()) == 1;
}

} // namespace

// A document is not accepted in place of its root: the cast gives null for it, and callers then
// treat the request as having no project.
MRoot* windowFactoryRootOf (CmObject* model)
{
	if (!model)
		return MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
	return FCast<MRoot> (model);
}

//------------------------------------------------------------------------
bool MArrangeWindowFactory::ownsWindow (CmObject* window)
{
	return windowFactoryArrangeOf (window) != nullptr;
}

UWindow* MArrangeWindowFactory::newWindow (CmObject* context)
{
	MRoot* root = windowFactoryRootOf (context);
	auto* document = root ? dynamic_cast<CmObject*> (root->getDocument ()) : nullptr;
	UDesktop* desktop = UDesktop::instance ();
	// The search key is the document, not the root, because the project window has the document as
	// its model.
	return document && desktop ? desktop->findWindowByModel ("UWindow", static_cast<FObject*> (document)) : nullptr;
}

bool MArrangeWindowFactory::storeWindowState (UWindow* window, FAttributes* state, CmObject* context)
{
	PArrangeController* arrange = windowFactoryArrangeOf (window);
	// The context is compared as given, without windowFactoryRootOf, so null is not turned into
	// the active root here. The test comes before the base call, so a refused window leaves the
	// state untouched.
	if (!arrange || !context || arrange->getContextRoot () != context)
		return false;
	return UWindowFactory::storeWindowState (window, state, context);
}

//------------------------------------------------------------------------
bool PMarkerWindowFactory::ownsWindow (CmObject* window)
{
	auto* asWindow = FCast<UWindow> (window);
	IController* controller = asWindow ? asWindow->getController () : nullptr;
	// The controller is held as an IController, so the dynamic_cast first crosses to its CmObject
	// side, where the class test can work.
	return controller && FCast<PMarkerPanelController> (static_cast<FObject*> (dynamic_cast<CmObject*> (controller)));
}

bool PMarkerWindowFactory::mayCloseWindow (UWindow* window, CmObject* context)
{
	if (context && !FCast<MRoot> (context))
		return false;
	// With project A active and a null context, a marker window showing project B's track is
	// refused.
	MRoot* root = windowFactoryRootOf (context);
	// The window's message handler hands "ModelCompare" to its controller.
	return windowFactoryShows (window, root ? root->getMarkerTrack () : nullptr);
}

UWindow* PMarkerWindowFactory::newWindow (CmObject* context)
{
	if (context && !FCast<MRoot> (context))
		return nullptr;
	MRoot* root = windowFactoryRootOf (context);
	if (!root)
		return nullptr;
	// Searching by the marker track first keeps a repeated request from providing a second window
	// for the same root.
	if (MEvent* markers = root->getMarkerTrack ())
		if (UDesktop* desktop = UDesktop::instance ())
			if (UWindow* open = desktop->findWindowByModel ("UWindow", static_cast<FObject*> (markers)))
				return open;
	// The tool window comes from the root's project window controller, so a root without one gets
	// null.
	PArrangeController* arrange = PArrangeController::findArrangeController (root);
	return arrange ? arrange->provideToolWindow (PArrangeController::kMarkerWindow, PArrangeController::kProvide)
	               : nullptr;
}

bool PMarkerWindowFactory::storeWindowState (UWindow* window, FAttributes* state, CmObject* context)
{
	// The same test that permits closing also guards storing: nothing is written unless the window
	// shows this root's marker track.
	return mayCloseWindow (window, context) && UWindowFactory::storeWindowState (window, state, context);
}

//------------------------------------------------------------------------
bool PNotepadWindowFactory::ownsWindow (CmObject* window)
{
	return FCast<UTextEditorPanel> (window) != nullptr;
}

bool PNotepadWindowFactory::mayCloseWindow (UWindow* window, CmObject* context)
{
	if (!FCast<UTextEditorPanel> (window) || (context && !FCast<MRoot> (context)))
		return false;
	MRoot* root = windowFactoryRootOf (context);
	UTextEditorBuffer* buffer = root ? getNotepadBuffer (root, false) : nullptr;
	// A root without a notepad buffer matches no window, so its layouts neither close nor store
	// one.
	return buffer && windowFactoryShows (window, buffer);
}

UWindow* PNotepadWindowFactory::newWindow (CmObject* context)
{
	if (context && !FCast<MRoot> (context))
		return nullptr;
	MRoot* root = windowFactoryRootOf (context);
	if (!root)
		return nullptr;
	if (UTextEditorBuffer* buffer = getNotepadBuffer (root, false))
		if (UDesktop* desktop = UDesktop::instance ())
			if (UWindow* open = desktop->findWindowByModel ("UTextEditorPanel", static_cast<FObject*> (buffer)))
				return open;
	PArrangeController* arrange = PArrangeController::findArrangeController (root);
	return arrange ? arrange->provideToolWindow (PArrangeController::kNotepadWindow, PArrangeController::kProvide)
	               : nullptr;
}

bool PNotepadWindowFactory::storeWindowState (UWindow* window, FAttributes* state, CmObject* context)
{
	return mayCloseWindow (window, context) && UWindowFactory::storeWindowState (window, state, context);
}

//------------------------------------------------------------------------
MWindowFactory::MWindowFactory (const char8* name, MEditorConstructor* constructor)
: name (name), constructor (constructor)
{
}

bool MWindowFactory::belongsToProject (UWindow* window, CmObject* project)
{
	MRoot* root = windowFactoryRootOf (project);
	// The root is tested before the comparison because getProjectOf may return null too; two nulls
	// would otherwise count as a match.
	return root && window && getProjectOf (window) == root;
}

UWindow* MWindowFactory::openWindow (MRoot* root, const std::vector<MEditContext*>& contexts)
{
	if (!constructor || contexts.empty ())
		return nullptr;
	CmArray list;
	for (MEditContext* context : contexts)
		list.add (context);
	CmArray windows;
	if (!constructor->openEditors (list, windows))
		return nullptr;
	// Success with an empty list still gives null, so callers need to test only the returned
	// pointer.
	return windows.size () > 0 ? FCast<UWindow> (windows.at (0)) : nullptr;
}

namespace {

/** The desktop's window of the project root's document (the project window). */
UWindow* projectWindowOf (MRoot* root)
{
	auto* document = root ? dynamic_cast<FObject*> (root->getDocument ()) : nullptr;
	UDesktop* desktop = UDesktop::instance ();
	return document && desktop ? desktop->findWindowByModel ("UWindow", document) : nullptr;
}

/** The first time view of the time edit controller's first unit. */
MTimeView* firstTimeViewOf (MTimeEditController* edit)
{
	// Only unit 0 is searched. If its viewer 0 is something else and viewer 1 is a time view,
	// viewer 1 is returned.
	GEditUnitController* unit = edit ? edit->getUnitController (0) : nullptr;
	for (int32 i = 0; unit && i < unit->countViewers (); i++)
		if (auto* view = dynamic_cast<MTimeView*> (unit->getViewer (i)))
			return view;
	return nullptr;
}

} // namespace

std::vector<IPtr<MEditContext>> MWindowFactory::contextsFromProjectWindow (MRoot* root)
{
	std::vector<IPtr<MEditContext>> out;
	UWindow* window = constructor ? projectWindowOf (root) : nullptr;
	MTimeView* view = firstTimeViewOf (MTimeEditController::ofWindow (window));
	if (!view)
		return out;
	// The object's context in the view, when the constructor edits the
	// object there and the context's container is not locked.
	MConstructorEventFilter filter (constructor, view);
	// Each accepted event gets a new context whose parent is the one the view finds for it.
	// Adopting takes over the creation reference, so the vector owns the context.
	auto take = [&] (MEvent* event) {
		if (filter.matches (event))
			out.push_back (IPtr<MEditContext>::adopt (new MEditContext (view->findContext (event), event)));
	};
	if (GSelection* selection = view->getSelection ())
		for (int32 i = 0; i < selection->count (); i++)
			take (FCast<MEvent> (selection->at (i)));
	// The test is on accepted events, not on the selection. Two selected tracks that are both
	// locked leave the list empty, so the first descendant the filter accepts is taken instead.
	if (out.empty ())
		if (MEvent* first = root->findDescendant (filter, true))
			take (first);
	return out;
}

UWindow* MWindowFactory::createWindow (FAttributes* state, CmObject* context)
{
	// An empty state is allowed and leads to the fallback below; a null state gives no window.
	if (!state || (context && !FCast<MRoot> (context)))
		return nullptr;
	MRoot* root = windowFactoryRootOf (context);
	if (!root)
		return nullptr;
	// While a layout is captured or applied the IDs are taken as they stand.
	const bool verify = !WindowLayoutHost::current ().isApplyingLayout ();
	// The stored contexts in the given project, else in the active one (a
	// layout applied without a project means the active one).
	std::vector<IPtr<MEditContext>> held = restoreEditorContexts (root, *state, verify);
	if (held.empty ())
		held = contextsFromProjectWindow (root);
	// These pointers are borrowed from held, which therefore has to stay alive until openWindow
	// has returned.
	std::vector<MEditContext*> contexts;
	for (auto& each : held)
		contexts.push_back (each.get ());
	UWindow* window = contexts.empty () ? nullptr : openWindow (root, contexts);
	if (window)
		restoreWindow (window, state);
	return window;
}

bool MWindowFactory::storeWindowState (UWindow* window, FAttributes* state, CmObject* context)
{
	if (!window || !state || !isFactoryOf (window))
		return false;
	// Without a context the project check is skipped and no contexts are written.
	if (context)
	{
		MRoot* root = FCast<MRoot> (context);
		if (!root || getProjectOf (window) != root)
			return false;
		// Contexts go first, so a failure here returns before the window's own attributes are
		// added.
		if (!storeEditorContexts (root, getContextListOf (window), *state))
			return false;
	}
	return UWindowFactory::storeWindowState (window, state, context);
}

//------------------------------------------------------------------------
bool MTimeWindowFactory::isFactoryOf (CmObject* window)
{
	return isEventEditorWindow (window);
}

MRoot* MTimeWindowFactory::getProjectOf (UWindow* window)
{
	MTimeEditController* edit = eventEditorControllerOf (window);
	// A window without an event editor controller has no project, which belongsToProject answers
	// with false.
	return edit ? edit->getRoot () : nullptr;
}

std::vector<MEditContext*> MTimeWindowFactory::getContextListOf (UWindow* window)
{
	std::vector<MEditContext*> out;
	// Index order is kept because the first context becomes the current one when the editor is
	// opened again.
	if (MTimeEditController* edit = eventEditorControllerOf (window))
		for (int32 i = 0; i < edit->countContexts (); i++)
			out.push_back (edit->getContext (i));
	return out;
}

UWindow* MTimeWindowFactory::openWindow (MRoot* root, const std::vector<MEditContext*>& contexts)
{
	// Replaces the base version, which would return null for a factory without a constructor. In a
	// subclass that sets one, the constructor serves only to choose the fallback contexts.
	return openEventEditorWindow (root, contexts);
}
