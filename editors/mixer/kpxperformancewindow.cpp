#include "editors/mixer/kpxperformancewindow.h"

#include "mixer/kpxmixerdevice.h"

#include "components/applicationservices.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/skins/uiwizard.h"

DEFINE_ABSTRACT_FCLASS (KPXPerformanceWindow, &UBaseView::metaClass, 0);

namespace
{

KPXPerformanceWindow* gOpenPerformanceWindow = nullptr;

const char16* performanceTitle ()
{
	return getTranslatedLiteral ("KPX Performance");
}

} // namespace

// Escape closes it while it has the focus, as our dialogs and the record
// panel close (its close box hides it the same way).
KPXPerformanceWindow::KPXPerformanceWindow (IController* controller)
: UBaseView (URect (100, 100, 200, 200), kWindowStyle | UWindow::kCloseOnEscape, performanceTitle ())
{
	setName (u"KPX Performance");
	setController (controller);
	UBaseView* meter = controller ? UIWizard::current ().createTemplateView ("PerformanceMeter", controller) : nullptr;
	if (!meter)
		return;
	const URect size = meter->getFrame ();
	addView (meter);
	URect frame = getFrame ();
	frame.right = frame.left + size.getWidth ();
	frame.bottom = frame.top + size.getHeight ();
	setFrame (frame, false);
	meterBuilt = true;
}

KPXPerformanceWindow::~KPXPerformanceWindow ()
{
	if (gOpenPerformanceWindow == this)
		gOpenPerformanceWindow = nullptr;
	setController (nullptr);
}

KPXPerformanceWindow* KPXPerformanceWindow::current ()
{
	return gOpenPerformanceWindow;
}

UWindow* KPXPerformanceWindow::open (IController* controller)
{
	if (KPXPerformanceWindow* shown = gOpenPerformanceWindow)
		if (UWindow* window = shown->getWindow ())
		{
			window->bringForward (); // also where its close box hid it
			return window;
		}
	if (!controller)
		if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
		{
			// Through the mixer's window kind, as its studio panel asks.
			// The window holds itself while open.
			return FCast<UWindow> (mixer->createView (KPXMixerDevice::kPerformanceWindowKind));
		}
	return create (controller);
}

UWindow* KPXPerformanceWindow::create (IController* controller)
{
	if (!controller)
		return nullptr;
	auto* view = new KPXPerformanceWindow (controller);
	// At (100, 100) unless that covers the main window's transport bar and
	// tool rows: then below them (the window is made where its view lies).
	if (UDesktop* desktop = UDesktop::instance ())
	{
		Rect first (view->getFrame ());
		if (desktop->placeBelowToolRows (first))
			view->setFrame (URect (first), false);
	}
	gOpenPerformanceWindow = view;
	UWindow* window = view->setWindowType (UBaseView::kPanel, false, true);
	if (!window)
	{
		gOpenPerformanceWindow = nullptr;
		view->release ();
		return nullptr;
	}
	window->setTitle (performanceTitle ());
	view->release (); // the window holds the view
	return window;
}
