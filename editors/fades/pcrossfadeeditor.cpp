/*
 * A window first makes its crossfade controller, and only if there is something to edit does it
 * ask the open editor to close and take its place. build then puts the controller's time edit
 * controller in charge, shares the project's history with it and fits the window to the skin
 * template. Both ways of closing, the "ok" value and requestClose, end in doClose, which stops the
 * audition and gives up the place; the destructor repeats the unhooking for a window that never
 * got there.
 */
#include "editors/fades/pcrossfadeeditor.h"

#include "editors/timeedit/ptimeedit.h"
#include "framework/actions/gactionprocessor.h"
#include "model/root/mroot.h"
#include "ui/skins/uiwizard.h"
#include "values/uvalue.h"
#include "ui/views/ubaseview.h"

namespace {

// Returns a reference so that callers can set the pointer. It holds no reference to the window, so
// doClose and the destructor must clear it.
PCrossfadeEditor*& openCrossfadeEditor ()
{
	static PCrossfadeEditor* open = nullptr;
	return open;
}

} // namespace

DEFINE_ABSTRACT_FCLASS (PCrossfadeEditor, &UDocWindow::metaClass, 0);

PCrossfadeEditor::PCrossfadeEditor () = default;

PCrossfadeEditor::PCrossfadeEditor (const MCrossfadeEditUnitController::EventList& events)
: UDocWindow (URect (80, 80, 180, 180), kEditorStyle | kCloseOnEscape, nullptr) // Escape closes it, as OK does
{
	auto made = adoptPtr (new MCrossfadeEditUnitController (events));
	// Leaving before the member is set keeps controller null, which openFor takes as failure, and
	// an editor already open stays undisturbed.
	if (made->countCandidates () == 0 || !made->getRoot ())
		return;
	controller = made;
	if (PCrossfadeEditor* other = openCrossfadeEditor (); other && other != this)
		other->requestClose ();
	openCrossfadeEditor () = this;
	build ();
}

PCrossfadeEditor::PCrossfadeEditor (const PCrossfadeEditor& other) : UDocWindow (other) {}

PCrossfadeEditor::~PCrossfadeEditor ()
{
	if (controller)
		if (UValue* ok = controller->findValue ("ok"))
			ok->removeDependent (this);
	if (openCrossfadeEditor () == this)
		openCrossfadeEditor () = nullptr;
}

PCrossfadeEditor* PCrossfadeEditor::openEditor ()
{
	PCrossfadeEditor* open = openCrossfadeEditor ();
	// A window that is already closing counts as not open, even while the pointer still names it.
	return open && !open->isClosing () ? open : nullptr;
}

PCrossfadeEditor* PCrossfadeEditor::openFor (const MCrossfadeEditUnitController::EventList& events, UView* from)
{
	auto* editor = new PCrossfadeEditor (events);
	if (!editor->controller)
	{
		// The window was never opened, so the creation reference is given back here.
		editor->release ();
		return nullptr;
	}
	editor->controller->setSelectionView (from);
	editor->open ();
	return editor;
}

MTimeEditController* PCrossfadeEditor::getTimeEditController () const
{
	return MTimeEditController::ofWindow (const_cast<PCrossfadeEditor*> (this));
}

void PCrossfadeEditor::build ()
{
	// A time editor's window: the time edit controller is the controller,
	// the project's history its undo history, no info line.
	MTimeEditController* edit = controller->makeTimeEdit ();
	if (GActionProcessor* history = controller->getRoot ()->getActionProcessor ())
	{
		history->addRef ();
		edit->setActionProcessor (history);
	}
	edit->setControllerFlag (PTimeEditController::kNoInfoView, true);
	// The editor keeps its place under its own name, not under its time
	// edit controller's class name, which every such window shares.
	setDefaultsName (MCrossfadeEditUnitController::kSettingsGroup);
	auto* face = static_cast<IController*> (edit);
	setController (face);
	UBaseView* content = UIWizard::current ().createTemplateView ("CrossfadeEditControlsSimple", face);
	if (UValue* ok = controller->findValue ("ok"))
		ok->addDependent (this);
	String title;
	if (controller->getWindowTitle (title))
		setTitle (title.text16 () ? title.text16 () : u"");
	// Without the template the window keeps its provisional frame and has no focus field.
	if (!content)
		return;
	const URect size = content->getFrame ();
	content->setSizeMode (0);
	setFrame (URect (80, 80, 80 + size.getWidth (), 80 + size.getHeight ()), false);
	addView (content);
	// The left fade length is ready for typing.
	if (auto* focus = FCast<UView> (static_cast<FObject*> (controller->takeFocusView ())))
		setInitialFocusView (focus);
	setSizeLimits (URect (size.getWidth (), size.getHeight (), size.getWidth (), size.getHeight ()));
}

void PCrossfadeEditor::updateFrom (CmObject* sender, int32 message)
{
	if (controller && sender && sender == controller->findValue ("ok"))
	{
		// The value's return to 0 is consumed too, but closes nothing.
		if (static_cast<UValue*> (sender)->getValue () >= 1)
			requestClose ();
		return;
	}
	UDocWindow::updateFrom (sender, message);
}

bool PCrossfadeEditor::requestClose ()
{
	// Closing may drop the last outside reference, and this object is still used below.
	auto keep = sharePtr (this);
	if (!UDocWindow::requestClose ())
		return false;
	// The base can agree without having started to close; the test keeps doClose from running
	// twice when it has.
	if (!isClosing ())
		doClose ();
	return true;
}

void PCrossfadeEditor::doClose ()
{
	if (controller)
	{
		controller->stopPreview ();
		if (UValue* ok = controller->findValue ("ok"))
			ok->removeDependent (this);
	}
	// A newer editor may have taken the place already, and its entry must survive this close.
	if (openCrossfadeEditor () == this)
		openCrossfadeEditor () = nullptr;
	UDocWindow::doClose ();
}
