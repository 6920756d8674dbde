/*
 * Turns button values, messages and list selections on the start view into opening or making a
 * project, showing the settings or quitting. Button changes arrive in updateFrom, while the idle
 * tick and the list's own action arrive as messages; both ways of opening a selected entry meet in
 * performSelectedPathAction. The recent list is built on demand and belongs to this controller
 * until a view takes it over, so ownsPathList decides who releases it.
 */
#include "live/vxstartupcontroller.h"

#include "core/fmessage.h"
#include "framework/commands/gcommand.h"
#include "framework/documents/gapplication.h"
#include "framework/documents/grecentdocumentpaths.h"
#include "live/ppathlistdef.h"
#include "storage/fnpath.h"
#include "ui/controls/umatrixview.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uskinelement.h"
#include "ui/app/ucontroller.h"
#include "values/uvalue.h"

DEFINE_ABSTRACT_FCLASS (VXStartupController, &FController::metaClass, 1);

namespace {

/** The list's style: a vertical scroll bar, transparent, exclusive
 * selection that always holds a row, cell focus, key selection. */
constexpr uint64 kStartListStyle = 0x24E00082;

} // namespace

VXStartupController::VXStartupController (IController* owner) : owner (owner)
{
	values.addBoolValue (this, kLoadSelected, "loadSelected");
	values.addBoolValue (this, kOpenOther, "openOther");
	values.addBoolValue (this, kNewProject, "newProject");
	values.addBoolValue (this, kSettings, "settings");
	values.addBoolValue (this, kQuitProgram, "quitProgram");
}

VXStartupController::~VXStartupController ()
{
	if (pathList)
	{
		// A list held by a view can outlive this controller, so it must drop its pointer back here
		// first. Only a list that no view took over is released.
		pathList->forgetOwner ();
		if (ownsPathList)
			pathList->release ();
	}
}

PPathListDef* VXStartupController::ensurePathList ()
{
	// A list made earlier is reused. Null comes back only when there is neither a list nor a
	// current application.
	if (!pathList)
		if (GApplication* application = GApplication::getCurrentDocumentApplication ())
		{
			pathList = new PPathListDef (application, this);
			ownsPathList = true;
		}
	return pathList;
}

int32 VXStartupController::handleControllerMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (message->hasId ("Idle"))
	{
		// The order counts as much as the number: a project opened again
		// heads the list with the count unchanged.
		if (pathList && !pathList->followsRecent ())
			pathList->rebuild ();
		return 0;
	}
	if (message->hasId ("MsgPerformSelectedPathAction"))
	{
		performSelectedPathAction ();
		return 1;
	}
	return 0;
}

void VXStartupController::updateFrom (CmObject* sender, int32 message)
{
	// The list is going away by itself: both fields are cleared without a release, so the
	// destructor won't touch it again.
	if (pathList && sender == pathList && message == 2)
	{
		pathList = nullptr;
		ownsPathList = false;
		return;
	}
	auto* value = dynamic_cast<UValue*> (sender);
	if (!value || message != 1 || values.indexOfValue (value) < 0 || value->getValue () == 0)
		return;
	// The button rests again; the action may replace this very view.
	value->setValue (0);
	switch (value->getTag ())
	{
	case kLoadSelected:
		performSelectedPathAction ();
		break;
	case kOpenOther:
		openOther ();
		break;
	case kNewProject:
		newProject ();
		break;
	case kSettings:
	{
		auto command = adoptPtr (new GCommand ("Project", "Settings"));
		command->perform (0);
		break;
	}
	case kQuitProgram:
		UController::postQuit ();
		break;
	default:
		break;
	}
}

CmObject* VXStartupController::createView (CmObject* element, CmObject* description)
{
	auto* skinElement = dynamic_cast<USkinElement*> (element);
	auto* node = skinElement ? dynamic_cast<FViewNode*> (skinElement->getNode ()) : nullptr;
	// The application test also guarantees that ensurePathList returns a list, which is used below
	// without a null check.
	if (!node || node->name != "recentList" || !GApplication::getCurrentDocumentApplication ())
		return nullptr;
	if (pathList && pathList->getView ())
		return nullptr; // one list view at a time
	PPathListDef* list = ensurePathList ();
	int32 edges[4];
	node->getRect (edges);
	URect rect (edges[0], edges[1], edges[2], edges[3]);
	rect.right = rect.left + PPathListDef::fitWidth (rect.getWidth (), list->measureWidth ());
	// The view takes over the list's reference.
	ownsPathList = false;
	auto* view = new UMatrixView (rect, kStartListStyle, list, nullptr, 0, 0);
	view->setRowHeight (16);
	list->setView (view);
	view->setSizeMode (UView::kAttachLeft | UView::kAttachTop | UView::kAttachRight | UView::kAttachBottom);
	return view;
}

void VXStartupController::notifyStartupPerform ()
{
	if (!owner)
		return;
	auto message = adoptPtr (new FMessage ("MsgStartupPerform"));
	owner->handleMessage (message.get ());
}

void VXStartupController::newProject ()
{
	GApplication* application = GApplication::getCurrentDocumentApplication ();
	if (!application)
		return;
	// Sent only once an application is known, so the owner isn't told to expect a project that
	// can't be made.
	notifyStartupPerform ();
	application->newDocument (0);
}

void VXStartupController::openOther ()
{
	GApplication* application = GApplication::getCurrentDocumentApplication ();
	if (!application)
		return;
	notifyStartupPerform ();
	application->openDocument (nullptr, false);
}

void VXStartupController::openPath (FNPath* path)
{
	GApplication* application = GApplication::getCurrentDocumentApplication ();
	if (!application || !path)
		return;
	// The path may belong to a list entry; the copy stays valid even if the list is rebuilt during
	// the calls below.
	IPtr<FNPath> copy = adoptPtr (new FNPath (*path));
	// Checked before the owner is told, so a missing file leaves the start view as it is.
	if (!checkRecentPathExists (application, copy.get ()))
		return;
	notifyStartupPerform ();
	application->openDocument (copy.get (), false);
}

int32 VXStartupController::currentRow () const
{
	// A view's selection wins over the stored row: with row 3 selected in the view and selectedRow
	// at -1, the result is 3.
	if (UMatrixView* view = pathList ? pathList->getView () : nullptr)
		return view->getFirstSelectedRow ();
	return selectedRow;
}

void VXStartupController::performSelectedPathAction ()
{
	if (!pathList)
		return;
	const int32 row = currentRow ();
	FPath* entry = row >= 0 ? pathList->getEntry (row) : nullptr;
	if (!entry)
		return;
	if (auto* special = dynamic_cast<SpecialPath*> (entry))
	{
		if (special->getAction () == "New")
			newProject ();
		return;
	}
	// An entry of another type casts to null, which openPath ignores.
	openPath (dynamic_cast<FNPath*> (entry));
}
