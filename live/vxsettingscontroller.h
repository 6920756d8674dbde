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
// The dialog stays open beside the project window and follows the project
// shown there: when that project closes, or another one becomes the open
// project, "arrangeSetup" is dropped and (with a project) made anew for the
// project now shown, in its place among the parts, and the value
// "projectPane" (11) changes, on which the skin builds the project's pane
// again ("No project is open." or the new project's format). The other
// parts and what was chosen in them stay. A format chosen for the project
// that went and not applied is dropped (it never reaches another project)
// and told once.
//
// It follows the recording too: when one starts or stops while the dialog
// is open (the audio system's change 101), the values "systemPanes" (12)
// and "projectPane" change and the skin builds the panes again, saying
// "A recording is running." while it runs and showing the fields once it
// stopped (the parts a dialog opened during the recording lacked are made
// then). Parts made before the recording are kept through it, with what
// was chosen in them; nothing is applied while it runs.
//
// "ok" applies first and then has the dialog closed (posted: the button that
// asked is still at work): closing releases the window's controller, so
// nothing may be applied through it after that.
//
// Main thread.
#pragma once

#include "model/root/iproject.h"
#include "ui/controllers/fcontroller.h"
#include "ui/controllers/uvaluecontainer.h"

class PArrangement;
class PArrangeSetupController;

class VXSettingsController : public FControllerList, public IProjectNotification
{
public:
	DECLARE_ABSTRACT_CMCLASS (VXSettingsController, FControllerList)

	enum Tag : int32
	{
		kCancel = -1,
		kOk = 1,
		kAdjustTrackCount = 10,
		kProjectPane = 11,
		kSystemPanes = 12,
	};

	/** The project document whose setup is shown (borrowed, followed until
	 * it goes), or none. */
	explicit VXSettingsController (PArrangement* arrangement = nullptr);
	VXSettingsController (const VXSettingsController&) = delete;
	VXSettingsController& operator= (const VXSettingsController&) = delete;
	/** Stops depending on the port handler and the project, and listening
	 * to the open projects. */
	~VXSettingsController () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FControllerList::addRef (); }
	uint32 release () override { return FControllerList::release (); }

	UValue* findValue (const char8* name) override { return values.findValue (name); }
	/** "followProject" (posted): the dialog takes the project shown now;
	 * other messages go to the parts. */
	int32 handleControllerMessage (FMessage* message) override;
	/** "isRecording" (as the panes show it), "hasProject", else the
	 * sub-controllers' answer. */
	bool testCondition (const char8* name) override;
	/** The port handler changed: the track count button; the project
	 * went: none is looked at again; a recording started or stopped (the
	 * audio system's change 101): followed; the buttons. */
	void updateFrom (CmObject* sender, int32 message) override;

	/** Unless the audio system records: "apply" to every sub-controller in
	 * order. */
	void apply ();
	/** "adjustTrackCount" enabled exactly while the project is not in the
	 * default layout; nothing without a project. */
	void updateTrackCountState ();
	/** Follows the recording, then (unless one runs) takes the project
	 * shown now (the open projects' active one, unless it is closing): with
	 * another than the dialog's, the project part is made anew for it (or
	 * dropped, without one). "projectPane" changes when either changed,
	 * "systemPanes" when the recording did. A format chosen for the project
	 * that went and not applied is told once. */
	void followProject ();

	// ---- IProjectNotification: a project activated or gone is followed
	// (posted: the open projects are still switching) ----
	void projectActivated (IProject2*) override { postFollow (); }
	void projectDeactivated (IProject2*) override { postFollow (); }
	void projectAdded (IProject2*) override {}
	void projectRemoved (IProject2*) override { postFollow (); }
	int32 queryClose (IProject2*) override { return 0; }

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
	bool listening = false;
	bool deckDependent = false;
	/** Whether the panes show that a recording runs. */
	bool recordingShown = false;

	void closeWindow ();
	void postFollow ();
	/** Takes the project: its part first among the parts, this a dependent
	 * of it and of the port handler, the track count button. */
	void takeProject (PArrangement* document);
	/** The audio system's and the ports' parts, after the project's, where
	 * they are not there yet. */
	void takeSystemParts ();
	/** The project part for the project shown now: whether it changed (the
	 * part that went, kept until its views are gone, in gone; dropped when
	 * a format chosen in it was not applied and is to be told). */
	bool followShownProject (IPtr<PArrangeSetupController>& gone, bool& dropped);
};
