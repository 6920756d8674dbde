// The studio's panel host: the windows of the device panels (devices/studio/
// ppanels.h). It turns a creator's view into a window, opens, fronts and
// closes the panels' windows, registers one window factory per panel with
// the window manager (ID the panel name: a restored layout opens the panel
// through the studio), builds the panel strip and the panel menu's items.
// The start-up hook "PDevicePanelHost" installs the one instance for the
// program's run; tests install it for a scope. Main thread.
#pragma once

#include "devices/studio/ppanels.h"

class PDevicePanelHost : public IDevicePanelHost
{
public:
	/** The program's host (never null). */
	static PDevicePanelHost& instance ();

	/** Installs the program's host for its life and puts back the one
	 * before. For tests; the program installs it at start-up. */
	class Scope
	{
	public:
		Scope ();
		~Scope ();
		Scope (const Scope&) = delete;
		Scope& operator= (const Scope&) = delete;

	private:
		IDevicePanelHost* before;
	};

	//--- IDevicePanelHost
	CmObject* windowForView (CmObject* view) override;
	CmObject* addPanel (PPanelMaker* maker) override;
	void removePanel (CmObject* registration) override;
	void openWindow (CmObject* window) override;
	void closeWindow (CmObject* window) override;
	bool isWindowOpen (CmObject* window) override;
	bool isWindowFrontmost (CmObject* window) override;
	void activateWindow (CmObject* window) override;
	void bringWindowToFront (CmObject* window) override;
	bool mayCloseWindow (CmObject* window) override;
	CmObject* openPanelStrip (PStudio* studio) override;
	void closePanelStrip (CmObject* strip) override;
	void appendMenuItem (CmObject* menu, const char16* title, int32 tag, CmObject* target) override;
};
