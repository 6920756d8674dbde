// Device panels: windows a device offers under a name, opened from the
// "Devices" menu (tags 0x12000 + index), by the panel's show value (tag
// 1000, named as the panel) or by the window manager restoring a layout
// (the panel host registers a window factory per panel whose ID is the
// panel name). The studio keeps the makers in ascending order of name (an
// equal name goes after the one there) and one show value per
// registration. The windows themselves are the user interface's: what the
// panels ask of them goes through the panel host (IDevicePanelHost), which
// the editors install at start-up; without one (the domain's own tests, a
// run without a user interface) a panel opens no window.
//
// Main thread.
#pragma once

#include "core/fstring.h"
#include "core/funknown.h"
#include "objects/cmobject.h"

class PDevice;
class PPanelMaker;
class PStudio;

/** Makes a panel's view for a device: a window or a base view (one reference
 * for the caller), or null. */
class IDevicePanelCreator : public FUnknown
{
public:
	virtual CmObject* createPanel (PDevice* device, const char16* title) = 0;

	static constexpr FUID iid{0x2A7C4E19, 0xB0D34F6E, 0x9C15A8D2, 0x6E40F3B7};

protected:
	~IDevicePanelCreator () = default;
};

/** A creator calling a plain function. */
class PFunctionDevicePanelCreator : public FObject, public IDevicePanelCreator
{
public:
	using Function = CmObject* (*) (PDevice* device, const char16* title);

	explicit PFunctionDevicePanelCreator (Function function) : function (function) {}

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	CmObject* createPanel (PDevice* device, const char16* title) override
	{
		return function ? function (device, title) : nullptr;
	}

private:
	Function function;
};

/** The window side of the device panels, installed by the user interface
 * (PStudio::setPanelHost). Windows are passed as the objects the host made;
 * the domain keeps them and their references but asks the host for every
 * window operation. Main thread. */
class IDevicePanelHost
{
public:
	/** The window for a creator's view: a window itself, or a base view put
	 * into a window of the type remembered under its name (the window holds
	 * the view and itself until it closes, which stands for the view's
	 * reference); anything else is released. Takes the view's reference and
	 * answers one for the window, or null. */
	virtual CmObject* windowForView (CmObject* view) = 0;
	/** The window manager learns the panel (a window factory whose ID is the
	 * panel name, making its window through the studio); the answer (one
	 * reference) goes back to removePanel when the panel goes. */
	virtual CmObject* addPanel (PPanelMaker* maker) = 0;
	virtual void removePanel (CmObject* registration) = 0;

	virtual void openWindow (CmObject* window) = 0;
	virtual void closeWindow (CmObject* window) = 0;
	virtual bool isWindowOpen (CmObject* window) = 0;
	virtual bool isWindowFrontmost (CmObject* window) = 0;
	virtual void activateWindow (CmObject* window) = 0;
	virtual void bringWindowToFront (CmObject* window) = 0;
	virtual bool mayCloseWindow (CmObject* window) = 0;

	/** The panel strip of the studio, built and opened; it holds its own
	 * reference while it is open. Null when no window came up. */
	virtual CmObject* openPanelStrip (PStudio* studio) = 0;
	/** Closes an open strip (it gives up its own reference). */
	virtual void closePanelStrip (CmObject* strip) = 0;

	/** Appends an item to the menu (the user interface's menu). */
	virtual void appendMenuItem (CmObject* menu, const char16* title, int32 tag, CmObject* target) = 0;

protected:
	~IDevicePanelHost () = default;
};

/** One panel: its name (also the window factory ID and the show value's
 * name), title, device (not counted), open window (the creator's reference,
 * given back when the panel closes; the maker is its dependent), creator
 * (counted) and its registration with the panel host. */
class PPanelMaker : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (PPanelMaker, CmObject)

	/** Registers with the panel host (when there is one). */
	PPanelMaker (const char8* name, const char16* title, PDevice* device, IDevicePanelCreator* creator);
	~PPanelMaker () override;

	const FString& getPanelName () const { return name; }
	const String& getTitle () const { return title; }
	void setTitle (const char16* text) { title.assign (text ? text : u""); }
	PDevice* getPanelDevice () const { return device; }
	/** The open window, or null; borrowed. */
	CmObject* getWindow () const { return window; }
	/** The host that made the window (or registered the panel), or null. */
	IDevicePanelHost* getHost () const { return host; }

	/** The creator's window, remembered (the maker becomes its dependent);
	 * null without a creator, a host or a window. */
	CmObject* createPanelWindow ();
	/** Closes an open window, gives its reference back and sets the show
	 * value to 0. */
	void closeWindow ();
	/** closeWindow; leaves the window manager. */
	void closePanel ();

	/** Orders by name. */
	int32 compare (const CmObject* other) const override;
	/** The window going away (2): forgotten, the show value goes to 0. */
	void updateFrom (CmObject* sender, int32 message) override;

private:
	void forgetWindow ();

	FString name;
	String title;
	PDevice* device;
	CmObject* window = nullptr;
	IDevicePanelCreator* creator;
	IDevicePanelHost* host = nullptr;      // the window's; borrowed: hosts outlive the panels they serve
	IDevicePanelHost* registrar = nullptr; // the registration's
	CmObject* registration = nullptr;      // the registrar's, one reference
};
