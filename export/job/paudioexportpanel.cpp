/*
 * Opens, re-activates and closes the single export dialog, and ties the life of the panel and its
 * controller to that of the window. The command reaches the panel through a static pointer that
 * the constructor sets and the destructor clears. Opening makes the controller first, builds the
 * dialog view on it and then registers for the window's close notice. That notice, or a failed
 * opening, releases the panel, whose destructor releases the controller.
 */
#include "export/job/paudioexportpanel.h"

#include "export/job/paudioexport.h"
#include "export/job/paudioexportcontroller.h"

#include "mixer/kpxmixerdevice.h"

#include "components/applicationservices.h"
#include "ui/desktop/uwindow.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/ubaseview.h"

DEFINE_ABSTRACT_FCLASS (PAudioExportPanel, &CmObject::metaClass, 0);

namespace {

PAudioExportPanel*& exportPanelInstance ()
{
	static PAudioExportPanel* panel = nullptr;
	return panel;
}

/** The dialog window's style word. */
constexpr uint64 kExportDialogStyle = 0x20D1;

} // namespace

PAudioExportPanel::PAudioExportPanel ()
{
	exportPanelInstance () = this;
}

PAudioExportPanel::~PAudioExportPanel ()
{
	if (window)
		window->removeCloseNotification (this);
	if (controller)
		controller->release ();
	if (exportPanelInstance () == this)
		exportPanelInstance () = nullptr;
}

PAudioExportPanel* PAudioExportPanel::instance ()
{
	return exportPanelInstance ();
}

bool PAudioExportPanel::open ()
{
	if (controller && window)
	{
		window->activate ();
		return true;
	}
	controller = PAudioExport::createController ();
	window = openExportDialog (*controller);
	if (!window)
	{
		// The panel may be gone after this call, so nothing of it is read before returning.
		release (); // the controller goes with the panel
		return false;
	}
	window->activate ();
	window->addCloseNotification (this);
	return true;
}

UWindow* PAudioExportPanel::openExportDialog (PAudioExportController& controller)
{
	if (!KPXMixerDevice::getInstance () || !controller.createValues ())
		return nullptr;
	auto view = IPtr<UBaseView>::adopt (
	    UIWizard::current ().createTemplateView ("AudioExportDialog", static_cast<IController*> (&controller)));
	if (!view)
		return nullptr;
	view->setWindowStyle (kExportDialogStyle);
	UWindow* window = view->setWindowType (UBaseView::kPanel, true, true);
	if (!window)
		return nullptr;
	window->setTitle (getTranslatedLiteral ("Export Audio Mixdown"));
	return window;
}

void PAudioExportPanel::windowClosing (IWindow* closing)
{
	if (!window || static_cast<IWindow*> (window) != closing)
		return;
	// Cleared before the release, so that the destructor does not call removeCloseNotification on
	// a window that is already closing.
	window = nullptr;
	release ();
}

bool openAudioExportPanel ()
{
	PAudioExportPanel* panel = PAudioExportPanel::instance ();
	if (!panel)
		panel = new PAudioExportPanel;
	return panel->open ();
}

void closeExportDialog ()
{
	if (PAudioExportPanel* panel = PAudioExportPanel::instance ())
		if (UWindow* window = panel->getWindow (); window && window->requestClose ())
			window->doClose (); // a window of a base view only hides on request
}
