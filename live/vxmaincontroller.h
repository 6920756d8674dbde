// VXMainController: the controller of the live edition's main window
// "VXMainWindow". The window's skin binds its values ("hasActiveProject" 100,
// "showOpenDocView" 101), its condition "hasProject", its custom views
// ("MenuBar", "MeterBridge") and its named sub-controllers ("startup" the
// start view, "portSetup" the port settings, "project" the open project's
// editor, "transport" the transport bar on the transport device) to it. It shows the start view while no project is open and the
// project view otherwise, follows the open projects, closes the project when
// the window is closed or "File"/"Close", "New" or "Quit" asks for it, keeps
// the stereo main volume in the project ('SVol'), prepares the record files
// at the next idle step after a project opened or its tracks changed, and
// lends the main output channel and the output mode to the mixer channels'
// views (it is the process-wide mixer-channel controller injector while it
// lives). Whatever it does not answer itself goes to its sub-controllers.
//
// The project view embeds the project window's controller: an
// MTimeEditController on the root (embedded) with a PArrangeController as
// its unit, whose content fills the skin's "ProjectView" area. The main
// controller drives it (the arrange controller hears no project
// notifications of its own) and closes the document once it agreed.
//
// Main thread only: messages, idle steps and project notifications all
// arrive on it.
#pragma once

#include "devices/mixer/pmixerchannel.h"
#include "model/root/iproject.h"
#include "core/iptr.h"
#include "ui/base/guardptr.h"
#include "ui/controllers/fcontroller.h"
#include "ui/controllers/iviewstorage.h"
#include "ui/controllers/uvaluecontainer.h"

#include <vector>

class FViewNode;
class TransportWindowController;
class KPXChannel;
class MEvent;
class MRoot;
class UView;
class UWindow;

class VXMainController : public FController,
                         public IProjectNotification,
                         public IProjectStorageNotification,
                         public IActionProcessorProvider
{
public:
	DECLARE_ABSTRACT_CMCLASS (VXMainController, FController)

	enum Tag : int32
	{
		kHasActiveProject = 100,
		kShowOpenDocView = 101,
	};

	/** The mixer channel an audio track plays and records through
	 * (borrowed), or null. */
	static KPXChannel* channelOfTrack (MEvent* track);
	/** Bit of flags: the record files are prepared at the next "Idle". */
	static constexpr int32 kPrepareRecordFiles = 0x1;
	/** The root attribute of the stereo main volume ("SVol" in memory order), a float. */
	static constexpr uint32 kStereoVolumeId = 0x6C6F5653;
	/** The root attribute of the tracks that recorded from an input of the
	 * interface ("VcIn" in memory order), an integer: the most the project
	 * had, bounded by its tracks. Missing in older projects: every track. */
	static constexpr uint32 kConnectedTracksId = 0x6E496356;
	/** The root attribute of the inputs those tracks recorded from ("VcIP"
	 * in memory order), a text in the port handler's stored form
	 * (VXAudioPortHandler::describeProjectInputs). Missing in older
	 * projects: their tracks beyond the interface's inputs are told of. */
	static constexpr uint32 kInputPortsId = 0x50496356;

	VXMainController ();
	VXMainController (const VXMainController&) = delete;
	VXMainController& operator= (const VXMainController&) = delete;
	~VXMainController () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FController::addRef (); }
	uint32 release () override { return FController::release (); }

	// ---- FController / IController ----
	int32 handleControllerMessage (FMessage* message) override;
	UValue* findValue (const char8* name) override { return values.findValue (name); }
	/** "hasProject" while a project view is open; else false. */
	bool testCondition (const char8* name) override;
	/** "stereoOutChannel": the mixer's main output channel (its controller
	 * face); else the sub-controllers, then the named objects. */
	FUnknown* getObject (const char8* name) override;
	/** "ProjectView": the area the project's editor fills while a project
	 * is open; "MeterBridge": the meter bridge on the mixer; else none (the
	 * menu bar is the platform's). */
	CmObject* createView (CmObject* element, CmObject* description) override;
	/** Changes of the current project's track list (0x10): the tracks get
	 * their channels and buses and the record files are prepared. Any other
	 * change of the project after which the mixer holds another number of
	 * audio channels (a track muted lets its channel go, unmuted gets one
	 * again) routes the tracks again. */
	void updateFrom (CmObject* sender, int32 message) override;

	// ---- IProjectNotification ----
	void projectActivated (IProject2* project) override;
	void projectDeactivated (IProject2* project) override;
	void projectAdded (IProject2* project) override;
	void projectRemoved (IProject2* project) override { projectDeactivated (project); }
	/** 1 (refuse) while the audio system records. */
	int32 queryClose (IProject2* project) override;

	// ---- IProjectStorageNotification ----
	/** The main output channel's volume is kept as 'SVol' in the root. */
	void projectWillStore (IProject2* project) override;

	// ---- IActionProcessorProvider ----
	FUnknown* getActionProcessor () override;

	// ---- what the mixer channels ask of it (the channels' injector) ----
	/** The sub-controllers by name. */
	IController* injectController (const char8* name);
	/** "stereoMode" (exact): the port settings' value of that name. */
	UValue* injectValue (const char8* path);
	/** The injector the channels hold while the controller lives. */
	IMixerChannelControllerInjector& getInjector () { return injector; }

	// ---- the edition ----
	/** True when the project is closed or there is none: asks the open
	 * projects (refused while recording; takes waiting for room are asked
	 * about, PVeloraLiveApplication::askAboutWaitingTakes), then the
	 * project's editor (which asks about unsaved changes); the document
	 * closes. */
	bool closeProject ();
	/** The project view goes (its editor told "Before Close"). */
	void closeProjectView ();
	/** The window's title: the editor's when it gives one, else the
	 * application's; the active document shown as the window's document. */
	void updateWindowTitle (UWindow* window = nullptr);

	IProject2* getCurrentProject () const { return currentProject; }
	/** The root of the project the view shows (not counted), or null. */
	MRoot* getCurrentRoot () const { return currentRoot; }
	FControllerList& getSubControllers () { return subControllers; }
	/** The transport bar's controller on the transport device ("transport";
	 * null without the device). It hears none of the window's messages:
	 * the device runs its own idle step. */
	IController* getTransportBar ();
	UValueContainer& getValues () { return values; }
	/** The project view's area, while it exists. */
	UView* getProjectArea () const { return projectArea.get (); }
	int32 getFlags () const { return flags; }
	int32 countPendingRoots () const { return int32 (pendingRoots.size ()); }

private:
	/** The channels' injector face (the controller's own getValue is the
	 * host controller's, so the face is a member that forwards). */
	struct Injector : IMixerChannelControllerInjector
	{
		VXMainController& owner;
		explicit Injector (VXMainController& owner) : owner (owner) {}
		IController* getController (const char8* name, PMixerChannel*) override { return owner.injectController (name); }
		UValue* getValue (const char8* path) override { return owner.injectValue (path); }
		bool hasFeature (const char8*) override { return false; }
	};

	Injector injector {*this};
	GuardPtr<UView> projectArea;
	UValueContainer values;
	FControllerList subControllers;
	IPtr<TransportWindowController> transportBar;
	IProject2* currentProject = nullptr; ///< not counted
	MRoot* currentRoot = nullptr;        ///< not counted: the current project's root, a dependent of it
	int32 flags = 0;
	int32 routedChannels = -1; ///< the mixer's audio channels when the tracks were last routed
	std::vector<MRoot*> pendingRoots; ///< not counted: closing is retried at "Idle"
	bool injecting = false;
	/** The close of the project is the Quit command's (asked about as a quit). */
	bool closingForQuit = false;
	bool idleClient = false;

	int32 handleFileCommand (FMessage* message, bool perform);
	int32 selectChannel (FMessage* message);
	void openProjectView (MRoot* root);
	/** The skin's "MeterBridge": the bridge on the process-wide mixer, this
	 * controller its receiver, with the view's four properties. */
	UView* createMeterBridge (const FViewNode& node);
	/** The skin's "MenuBar": the UI controller's bar drawn in the window. */
	UView* createMenuBar (const FViewNode& node);
	void buildProjectArea ();
	void restoreStereoVolume (MRoot* root);
	UValue* stereoVolume () const;
	bool closeRoot (MRoot* root);
	bool isRecording () const;
	// The port handler's part: buses rebuilt from the ports, the tracks'
	// buses assigned, the armed tracks' record files prepared.
	void portHandlerUpdateBuses ();
	/** Audio tracks without a mixer channel get one; closing gives them back. */
	void connectTrackChannels (MRoot* root);
	void releaseTrackChannels (MRoot* root);
	void portHandlerAssignTrackBuses ();
	void prepareRecordFilesNow ();
};
