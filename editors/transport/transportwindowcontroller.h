// The transport bar: the skin's template "TransportBar", embedded in the live
// edition's project page and opened as a window of its own by the window
// factory "TransportWindow". TransportWindowController is its controller:
// the skin's values by name are the transport device's (start, stop,
// record, cycle, the time displays, locators, punch, click), plus the main
// input's and main output's meters, clip lamps and volumes, which follow the
// mixer when its channels change. It places its window bottom-centre on the
// first monitor the first time it opens (a remembered location wins).
//
// Main thread only: value changes, mixer notices and messages arrive there.
#pragma once

#include "ui/base/guardptr.h"
#include "ui/base/ugeometry.h"
#include "ui/controllers/fcontroller.h"
#include "ui/controllers/iviewstorage.h"
#include "ui/windowmanager/uwindowfactory.h"

class FMessage;
class KPXChannel;
class KPXMixerDevice;
class String;
class TransportDevice;
class UControl;
class UValue;
class UValueProxy;
class UWindow;

class TransportWindowController : public FController, public IViewStorage
{
public:
	DECLARE_ABSTRACT_CMCLASS (TransportWindowController, FController)

	/** On the device (a reference of its own; null: the process-wide one).
	 * The controller is a dependent of the mixer that was the process-wide
	 * one when it was made, while both live: it lets go of that mixer (not
	 * of whichever is current when it goes) and forgets it when the mixer
	 * goes first. */
	explicit TransportWindowController (TransportDevice* model = nullptr);
	TransportWindowController (const TransportWindowController&) = delete;
	TransportWindowController& operator= (const TransportWindowController&) = delete;
	~TransportWindowController () override;

	TransportDevice* getModel () const { return model; }

	/** IViewStorage besides the controller's interfaces. */
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FController::addRef (); }
	uint32 release () override { return FController::release (); }

	/** The bar's customisable layout: the settings of the one custom view
	 * in the window (none or several: nothing) under "Settings". */
	void saveViewState (UView* view, FAttributes& attributes) override;
	/** "Settings" applied to the one custom view, which lays out again. */
	void restoreViewState (UView* view, FAttributes& attributes) override;

	/** "audioInputVolume", "audioOutputVolume" (proxies of the main
	 * channels' volumes), "audioInputMeter", "audioOutputMeter",
	 * "audioInputClip", "audioOutputClip" (the first input's and the main
	 * output's), "close"; any other name the device's value, or none. */
	UValue* findValue (const char8* name) override;
	/** None: the bar has no named sub-objects. */
	FUnknown* getObject (const char8*) override { return nullptr; }
	/** Only "scrub_refactoring". */
	bool testCondition (const char8* name) override;
	/** Remembers the controls of the two meters (watched: forgotten when
	 * their views go). */
	CmObject* viewCreated (CmObject* view, CmObject* element) override;
	/** "Interpret" of "Transport"/"Input Position", "Input Left Locator",
	 * "Input Right Locator": the visible time display of that value takes
	 * the focus. "Reset State", "Close State": the meters are forgotten.
	 * "ModelCompare"; "Before Open" places a window without a remembered
	 * location. Everything else goes to the device. */
	int32 handleControllerMessage (FMessage* message) override;
	/** The input commands of "Interpret" above alone: true when the message
	 * was one (a page that embeds the bar hands them on, since the bar's
	 * controller hears no command of its window). */
	bool interpretInput (FMessage* message);
	/** The mixer's changes re-bind meters and volumes; the close value
	 * above 0 closes the window. */
	void updateFrom (CmObject* sender, int32 message) override;

	/** The meters and volumes again from the mixer's main channels. */
	void refreshBindings ();
	UControl* getInputMeterControl () const { return inputMeter.get (); }
	UControl* getOutputMeterControl () const { return outputMeter.get (); }

	/** The category and name of an "Interpret" message's "Action" (a
	 * GAction, else as the UI services read it); false without one. */
	static bool commandNames (FMessage* message, String& category, String& name);
	/** Where the window goes without a remembered location: bottom-centre of
	 * the work area. */
	static UPoint bottomCentre (const Rect& workArea, int32 width, int32 height);

private:
	TransportDevice* model = nullptr;
	UValue* closeValue = nullptr;
	UValueProxy* inputVolume = nullptr;
	UValueProxy* outputVolume = nullptr;
	GuardPtr<UControl> inputMeter;
	GuardPtr<UControl> outputMeter;
	KPXMixerDevice* joinedMixer = nullptr; ///< the mixer it is a dependent of (no reference)

	bool focusTimeDisplay (const char8* valueName);
};

/** The window factory "TransportWindow": one transport window, found again
 * when it is open. One static instance, registered at start-up. */
class TransportWindowFactory : public UWindowFactory
{
public:
	DECLARE_CMCLASS (TransportWindowFactory, UWindowFactory)
	TransportWindowFactory () = default;
	TransportWindowFactory (const TransportWindowFactory& other) : UWindowFactory (other) {}

	const char8* getFactoryID () override { return "TransportWindow"; }
	/** A window whose controller is a TransportWindowController. */
	bool ownsWindow (CmObject* window) override;
	bool mayCloseWindow (UWindow*, CmObject*) override { return true; }
	/** The transport window (shown again when it was hidden), else a new
	 * one from "TransportBar" (null without the template or the device). */
	UWindow* newWindow (CmObject* context) override;

	/** The transport window, shown or hidden, or null. */
	static UWindow* findOpenWindow ();
	/** The registered instance. */
	static TransportWindowFactory& instance ();
};
