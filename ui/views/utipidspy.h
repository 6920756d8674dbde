// The tip ID spy: a diagnostic mode for writers of the tips file, on for the
// whole run when the marker file "duzodoza" lies in the application's folder
// of the user's Preferences folder, off (and inert) otherwise. In the mode,
// views without a "tipexID" get one derived from their controller and value
// (or their command), and Option-Command-F1 shows the tip ID of the view
// under the mouse in an alert that can copy it to the clipboard.
//
// The mode's flag is the skin builder's extended-tooltip switch
// (UIWizard::extendedTooltips), which also keeps the views' skin names
// ("ViewName") and "off" IDs ("NoTipExAutoAssign") meanwhile. The handler
// is owned by the tooltip spy module (removed by its shut-down hook).
//
// Main thread only.
#pragma once

#include "ui/controls/tooltipspy.h"

class UView;

class DuzOdOza : public TooltipSpyHandler
{
public:
	/** The marker file's name. */
	static constexpr const char8* kMarkerFile = "duzodoza";

	static void setActive (bool on);
	static bool isActive ();
	/** When the marker file exists: the spy is made, registered with the
	 * event-handler registry and the mode switched on. Whether it is on. */
	static bool installIfMarked ();
	/** Makes, registers and switches on the spy. */
	static void install ();

	/** The view is never given an automatic ID. */
	static void markNoAutoAssign (UView* view);
	/** Keeps the view's skin name, only in the mode.
	 * The program leaves it unset: the skin builder names views itself. */
	static void setViewName (UView* view, const char8* name);
	/** Whether the view has a tip ID, giving it one when it can (only in
	 * the mode). */
	static bool autoAssign (UView* view);

	/** Option-Command-F1: the alert with the tip ID under the mouse. */
	bool onKeyDown (const UKeyCode& key) override;
};
