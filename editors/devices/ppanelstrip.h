// The panel strip: the small floating panel titled "Devices" with one button
// per device panel of the studio, in the studio's order; pressing a button
// toggles that panel. The studio opens it ("Devices" / "Show Panel"), builds
// it anew while it is open whenever the panel list changes, and closes it
// with its devices, through the panel host (editors/devices/pdevicepanelhost.h).
// Main thread.
#pragma once

#include "ui/views/uframe.h"
#include "ui/windowmanager/uwindowfactory.h"

#include <vector>

class PStudio;
class URowColumn;
class UValue;

class PPanelStrip : public UPanel
{
public:
	DECLARE_ABSTRACT_CMCLASS (PPanelStrip, UPanel)

	/** The buttons' value tags: 1000 + the panel's index. */
	static constexpr int32 kButtonTags = 1000;

	/** Builds the column of buttons from the studio's panels (all as wide as
	 * the widest, in a dialog frame), places the panel at the right edge of
	 * the main work area, 100 below its top, and opens it. The window holds
	 * its own reference until it closes. */
	explicit PPanelStrip (PStudio* studio);
	/** The buttons' values forget the strip as their target. */
	~PPanelStrip () override;

	/** A button's value (a tag above 999): the studio toggles the panel at
	 * tag - 1000. Anything else is ignored. */
	void updateFrom (CmObject* sender, int32 message) override;

	URowColumn* getColumn () const { return column; }
	int32 countButtons () const { return static_cast<int32> (values.size ()); }
	UValue* getButtonValue (int32 index) const;

private:
	PStudio* studio;              // borrowed: the studio closes the strip before it goes
	URowColumn* column = nullptr; // a child of the panel
	std::vector<UValue*> values;  // one reference each
};

/** The window manager's factory of the panel strip ("PPanelStrip"): it owns
 * the windows of exactly that class and makes one by showing the studio's
 * strip. The start-up hook "PPanelStripFactory" registers one instance. */
class PPanelStripFactory : public UWindowFactory
{
public:
	DECLARE_ABSTRACT_CMCLASS (PPanelStripFactory, UWindowFactory)

	const char8* getFactoryID () override { return "PPanelStrip"; }
	bool ownsWindow (CmObject* window) override;
	bool mayCloseWindow (UWindow* window, CmObject* context) override { return true; }
	/** The open strip, else the studio's strip shown anew; null without a
	 * studio. */
	UWindow* newWindow (CmObject* context) override;
};
