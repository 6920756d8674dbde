#include "editors/timeviews/paudioeventinfopanel.h"

#include "audio/events/maudioevent.h"
#include "audio/events/maudioeventcontroller.h"
#include "editors/timeedit/pselectioninfoview.h"
#include "framework/actions/gactionprocessor.h"
#include "model/context/mcontext.h"
#include "model/data/meventcontroller.h"
#include "model/root/mroot.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/base/ukeycode.h"
#include "ui/desktop/udesktop.h"
#include "ui/views/uview.h"

namespace {

PAudioEventInfoPanel*& openInfoPanel ()
{
	static PAudioEventInfoPanel* open = nullptr;
	return open;
}

constexpr int32 kMargin = 14;
constexpr int32 kLeft = 300;
constexpr int32 kTop = 240;

} // namespace

DEFINE_ABSTRACT_FCLASS (PAudioEventInfoPanel, &UPanel::metaClass, 0);

PAudioEventInfoPanel::PAudioEventInfoPanel () = default;

PAudioEventInfoPanel::PAudioEventInfoPanel (const URect& size) : UPanel (size, kPanelStyle, u"Audio Event") {}

PAudioEventInfoPanel::PAudioEventInfoPanel (const PAudioEventInfoPanel& other) : UPanel (other) {}

PAudioEventInfoPanel::~PAudioEventInfoPanel ()
{
	stopListening ();
	if (openInfoPanel () == this)
		openInfoPanel () = nullptr;
}

bool PAudioEventInfoPanel::open ()
{
	const bool opened = UPanel::open ();
	escapeHook.panel = this;
	if (UController* ui = UController::instance (); opened && ui && !ui->hasKeyboardHook (&escapeHook))
		ui->addKeyboardHook (&escapeHook);
	return opened;
}

bool PAudioEventInfoPanel::activate (bool state)
{
	const bool done = UPanel::activate (state);
	// The project window behind let its history go as this one came to the
	// front: Ctrl+Z here undid nothing while the Edit menu offered the
	// step just typed here. Asked again each time: the event's context
	// knows its project while the panel lives.
	MEvent* event = nullptr;
	MContext* context = nullptr;
	auto* info = dynamic_cast<MEventInfoController*> (controller.get ());
	auto* root = info && info->getTarget (event, context) && context ? dynamic_cast<MRoot*> (context->getRoot ()) : nullptr;
	GActionProcessor* history = root ? root->getActionProcessor () : nullptr;
	if (history && uiServices ().setCurrentActionProcessor)
		uiServices ().setCurrentActionProcessor (state ? static_cast<FObject*> (history) : nullptr);
	return done;
}

void PAudioEventInfoPanel::stopListening ()
{
	if (UController* ui = UController::instance ())
		ui->removeKeyboardHook (&escapeHook);
}

bool PAudioEventInfoPanel::takeKey (const UKeyCode& key)
{
	if (key.virtualKey != kVKeyEscape || key.modifiers != 0 || isClosing ())
		return false;
	UDesktop* desktop = UDesktop::instance ();
	if (!desktop || desktop->getActiveWindow () != this)
		return false;
	stopListening ();
	UWindow::postClose (this);
	return true;
}

PAudioEventInfoPanel* PAudioEventInfoPanel::openPanel ()
{
	PAudioEventInfoPanel* open = openInfoPanel ();
	return open && !open->isClosing () ? open : nullptr;
}

PAudioEventInfoPanel* PAudioEventInfoPanel::openFor (MAudioEvent* event, MContext* context)
{
	if (!event || !context)
		return nullptr;
	// The event's own controller: bound to it, not to the selection, so the
	// panel keeps showing this event while the selection moves on.
	auto made = adoptPtr (new MAudioEventController (event, context));
	CmObject* built = made->createTemplateView ();
	auto* view = built ? FCast<UView> (static_cast<FObject*> (built)) : nullptr;
	if (!view)
	{
		if (built)
			built->release ();
		return nullptr;
	}
	// Its times read in the project's time format, as the info line's do
	// (they stayed in seconds under a time-code or samples display).
	timeDisplaysFollowTransportFormat (view);
	if (PAudioEventInfoPanel* other = openPanel ())
		other->requestClose ();
	const URect size = view->getFrame ();
	auto* panel = new PAudioEventInfoPanel (
	    URect (kLeft, kTop, kLeft + size.getWidth () + 2 * kMargin, kTop + size.getHeight () + 2 * kMargin));
	panel->controller = made;
	view->setFrame (URect (kMargin, kMargin, kMargin + size.getWidth (), kMargin + size.getHeight ()), false);
	panel->addView (view);
	openInfoPanel () = panel;
	panel->open (); // the creation reference becomes the open window's own
	return panel;
}
