// VXSettingsController: the controller of the live edition's settings
// dialog "VXSettingsDialog". Its sub-controllers are the open project's
// setup ("arrangeSetup"), the audio system's driver, rate and block size
// ("audioSystem"), the port settings ("portSetup")
// and the ports of the time-code reader ("mtcReaderPorts", when the studio
// has the device "MTC Reader"); none of the project, audio-system and port parts while the
// audio system records. Its buttons: "ok" (1) applies every part and closes,
// "cancel" (-1) closes without applying, "adjustTrackCount" (10, with a
// project) brings the tracks back to one per input; it is enabled exactly
// while the project differs from that layout, and every change of the port
// handler looks again. Conditions "isRecording" and "hasProject".
//
// "ok" applies first and then has the dialog closed (posted: the button that
// asked is still at work): closing releases the window's controller, so
// nothing may be applied through it after that.
//
// Main thread.
#pragma once

#include "ui/controllers/fcontroller.h"
#include "ui/controllers/uvaluecontainer.h"

class PArrangement;

class VXSettingsController : public FControllerList
{
public:
	DECLARE_ABSTRACT_CMCLASS (VXSettingsController, FControllerList)

	enum Tag : int32
	{
		kCancel = -1,
		kOk = 1,
		kAdjustTrackCount = 10,
	};

	/** The project document whose setup is shown (borrowed, followed until
	 * it goes), or none. */
	explicit VXSettingsController (PArrangement* arrangement = nullptr);
	VXSettingsController (const VXSettingsController&) = delete;
	VXSettingsController& operator= (const VXSettingsController&) = delete;
	/** Stops depending on the port handler and the project. */
	~VXSettingsController () override;

	UValue* findValue (const char8* name) override { return values.findValue (name); }
	/** "isRecording", "hasProject", else the sub-controllers' answer. */
	bool testCondition (const char8* name) override;
	/** The port handler changed: the track count button; the project
	 * went: none is looked at again; the buttons. */
	void updateFrom (CmObject* sender, int32 message) override;

	/** Unless the audio system records: "apply" to every sub-controller in
	 * order. */
	void apply ();
	/** "adjustTrackCount" enabled exactly while the project is not in the
	 * default layout; nothing without a project. */
	void updateTrackCountState ();

	PArrangement* getArrangement () const { return arrangement; }
	UValueContainer& getValues () { return values; }

	/** A new controller for the project of the asking controller (the main
	 * window's current project), registered as the component "IController"
	 * / "velora-live-settings" by the start-up hook "PVXLiveSetup". */
	static VXSettingsController* createForCurrentProject ();

private:
	PArrangement* arrangement;
	UValueContainer values;
	bool portDependent = false;

	void closeWindow ();
};
