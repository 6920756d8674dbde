#include "app/window/pwindowfactories.h"

#include "app/window/parrangecontroller.h"
#include "core/fmessage.h"
#include "editors/eventedit/peventeditor.h"
#include "editors/inspector/pnotepad.h"
#include "editors/timeedit/ptimeedit.h"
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
DEFINE_FCLASS (MTimeWindowFactory, &UWindowFactory::metaClass, 1);

namespace {

// One each, registered with the window manager when the module starts.
MArrangeWindowFactory arrangeWindowFactory;
PMarkerWindowFactory markerWindowFactory;
PNotepadWindowFactory notepadWindowFactory;
MTimeWindowFactory timeWindowFactory;

PArrangeController* windowFactoryArrangeOf (CmObject* object)
{
	auto* window = FCast<UWindow> (object);
	GEditController* edit = window ? GEditController::toEditController (window->getController ()) : nullptr;
	for (int32 i = 0; edit && edit->getUnitController (i); i++)
		if (auto* arrange = FCast<PArrangeController> (edit->getUnitController (i)))
			return arrange;
	return nullptr;
}

bool windowFactoryShows (UWindow* window, CmObject* model)
{
	if (!window || !model)
		return false;
	auto message = adoptPtr (new FMessage ("ModelCompare"));
	message->setObject ("Model", model, false);
	return window->handleMessage (message.get ()) == 1;
}

} // namespace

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
	return document && desktop ? desktop->findWindowByModel ("UWindow", static_cast<FObject*> (document)) : nullptr;
}

bool MArrangeWindowFactory::storeWindowState (UWindow* window, FAttributes* state, CmObject* context)
{
	PArrangeController* arrange = windowFactoryArrangeOf (window);
	if (!arrange || !context || arrange->getContextRoot () != context)
		return false;
	return UWindowFactory::storeWindowState (window, state, context);
}

//------------------------------------------------------------------------
bool PMarkerWindowFactory::ownsWindow (CmObject* window)
{
	auto* asWindow = FCast<UWindow> (window);
	IController* controller = asWindow ? asWindow->getController () : nullptr;
	return controller && FCast<PMarkerPanelController> (static_cast<FObject*> (dynamic_cast<CmObject*> (controller)));
}

bool PMarkerWindowFactory::mayCloseWindow (UWindow* window, CmObject* context)
{
	if (context && !FCast<MRoot> (context))
		return false;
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
	if (MEvent* markers = root->getMarkerTrack ())
		if (UDesktop* desktop = UDesktop::instance ())
			if (UWindow* open = desktop->findWindowByModel ("UWindow", static_cast<FObject*> (markers)))
				return open;
	PArrangeController* arrange = PArrangeController::findArrangeController (root);
	return arrange ? arrange->provideToolWindow (PArrangeController::kMarkerWindow, PArrangeController::kProvide)
	               : nullptr;
}

bool PMarkerWindowFactory::storeWindowState (UWindow* window, FAttributes* state, CmObject* context)
{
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
namespace {

std::vector<MEditContext*> editorContextsOf (UWindow* window)
{
	std::vector<MEditContext*> out;
	if (MTimeEditController* edit = eventEditorControllerOf (window))
		for (int32 i = 0; i < edit->countContexts (); i++)
			out.push_back (edit->getContext (i));
	return out;
}

} // namespace

bool MTimeWindowFactory::ownsWindow (CmObject* window)
{
	return isEventEditorWindow (window);
}

bool MTimeWindowFactory::mayCloseWindow (UWindow* window, CmObject* context)
{
	MTimeEditController* edit = eventEditorControllerOf (window);
	return edit && edit->getRoot () && edit->getRoot () == windowFactoryRootOf (context);
}

UWindow* MTimeWindowFactory::createWindow (FAttributes* state, CmObject* context)
{
	if (!state || (context && !FCast<MRoot> (context)))
		return nullptr;
	MRoot* root = windowFactoryRootOf (context);
	if (!root)
		return nullptr;
	// While a layout is captured or applied the IDs are taken as they stand.
	const bool verify = !WindowLayoutHost::current ().isApplyingLayout ();
	std::vector<IPtr<MEditContext>> held = restoreEditorContexts (root, *state, verify);
	std::vector<MEditContext*> contexts;
	for (auto& context : held)
		contexts.push_back (context.get ());
	UWindow* window = openEventEditorWindow (root, contexts);
	if (window)
		restoreWindow (window, state);
	return window;
}

bool MTimeWindowFactory::storeWindowState (UWindow* window, FAttributes* state, CmObject* context)
{
	MTimeEditController* edit = eventEditorControllerOf (window);
	if (!edit || !state)
		return false;
	if (context)
	{
		if (!FCast<MRoot> (context) || edit->getRoot () != context)
			return false;
		if (!storeEditorContexts (edit->getRoot (), editorContextsOf (window), *state))
			return false;
	}
	return UWindowFactory::storeWindowState (window, state, context);
}
