#include "live/vxmaincontroller.h"

#include "devices/ports/pportdescriptor.h"

#include "app/application/psequencerapplication.h"
#include "app/project/parrangement.h"
#include "app/project/projectio.h"
#include "components/applicationservices.h"
#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/onetimeprocedure.h"
#include "mixer/audiosystem/kpxdeck.h"
#include "engine/bus/kpxopbus.h"
#include "mixer/kpxaudiochannel.h"
#include "devices/mixer/pmixerchannel.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxchannelvalues.h"
#include "mixer/kpxmixerdevice.h"
#include "plugins/builtin/ptrackmixerwindow.h"
#include "framework/actions/gaction.h"
#include "framework/actions/gactionprocessor.h"
#include "live/meterbridgeview.h"
#include "live/pveloraliveapplication.h"
#include "app/window/parrangecontroller.h"
#include "audio/events/mfade.h"
#include "editors/timeviews/paudioeventinfopanel.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/transport/transportdevice.h"
#include "editors/transport/transportwindowcontroller.h"
#include "editors/tracklist/ptracklist.h"
#include "framework/edit/geditcontroller.h"
#include "live/vxaudioporthandler.h"
#include "model/context/meditcontext.h"
#include "ui/skins/uidescription.h"
#include "live/vxportsettings.h"
#include "live/vxstartupcontroller.h"
#include "model/data/iprojectobject.h"
#include "audio/tracks/maudiotrack.h"
#include "engine/graph/kpxprocessroot.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tracks/itrackprovider.h"
#include "model/tracks/mstudiolink.h"
#include "storage/fattributes.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtracklist.h"
#include "model/tracks/mtrackevent.h"
#include "transport/tgtransport.h"
#include "objects/cmstring.h"
#include "ui/app/ucontroller.h"
#include "ui/controls/ucontrol.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/menus/ucustommenubar.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/uskinelement.h"
#include "ui/texteditor/utexteditor.h"
#include "ui/texteditor/utexteditorview.h"
#include "editors/inspector/pnotepad.h"
#include "ui/views/ubaseview.h"

#include <algorithm>
#include <limits>
#include <cstdlib>
#include <cstring>
#include <utility>

DEFINE_ABSTRACT_FCLASS (VXMainController, &FController::metaClass, 1);

namespace {

/** Posted to itself when the project closes: the record panel goes. */
constexpr const char8* kCloseRecordPanel = "Close Record Panel";
/** Posted to itself when the project closes: the notepads of projects no
 * longer shown go. */
constexpr const char8* kCloseNotepad = "Close Notepad";

/** The mixer's main output channel: the output channel of the main output
 * bus, else the first output channel; null without a mixer or outputs. */
KPXChannel* vxMainOutputChannel ()
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	if (!mixer)
		return nullptr;
	KpxOpBus* main = mixer->getMainOutputBus ();
	for (int32 i = 0; main && i < mixer->getOutputChannelCount (); i++)
		if (KPXChannel* channel = mixer->getOutputChannel (i);
		    channel && (channel->getInputBus () == main || channel->getOutputBus () == main ||
		                channel->getOwnInputBus () == main))
			return channel;
	return mixer->getOutputChannel (0);
}

MRoot* vxRootOf (IProject2* project)
{
	return project ? dynamic_cast<MRoot*> (project) : nullptr;
}

PArrangement* vxDocumentOf (MRoot* root)
{
	return root ? dynamic_cast<PArrangement*> (root->getDocument ()) : nullptr;
}

/** The mixer channel a track plays and records through, or null. */
KPXChannel* vxChannelOf (MAudioTrackEvent* track)
{
	return VXAudioPortHandler::channelOfTrack (track);
}

template <class Visit> void vxForEachAudioTrack (MRoot* root, Visit visit)
{
	MDataNode* list = root ? root->getTrackList () : nullptr;
	for (int32 i = 0; list && i < list->countChildren (); i++)
		if (auto* track = FCast<MAudioTrackEvent> (list->childAt (i)))
			visit (track);
}

/** The window whose controller is the main controller. */
UWindow* vxWindowOf (VXMainController* controller)
{
	UDesktop* desktop = UDesktop::instance ();
	return desktop ? desktop->findWindowByController (static_cast<IController*> (controller)) : nullptr;
}

/** The notepad panels our main window owns that show another notes than
 * those of the root (all of them without a root). */
std::vector<IPtr<UWindow>> vxStaleNotepads (VXMainController* controller, MRoot* root)
{
	std::vector<IPtr<UWindow>> stale;
	UDesktop* desktop = UDesktop::instance ();
	UWindow* main = vxWindowOf (controller);
	UTextEditorBuffer* current = root ? getNotepadBuffer (root, false) : nullptr;
	for (int32 i = 0; desktop && main && i < desktop->countWindows (); i++)
		if (auto* panel = FCast<UTextEditorPanel> (desktop->getWindowAt (i));
		    panel && panel->getOwnerWindow () == main && (!current || panel->getBuffer () != current))
			stale.push_back (sharePtr (static_cast<UWindow*> (panel)));
	return stale;
}

/** Hides the wait cursor again on every way out. */
struct VXMainWaitCursor
{
	VXMainWaitCursor ()
	{
		if (UController* controller = UController::instance ())
			controller->setWaitCursor (true);
	}
	~VXMainWaitCursor ()
	{
		if (UController* controller = UController::instance ())
			controller->setWaitCursor (false);
	}
	VXMainWaitCursor (const VXMainWaitCursor&) = delete;
	VXMainWaitCursor& operator= (const VXMainWaitCursor&) = delete;
};

/** Projects open no standard project window: the main window embeds the
 * project's editor. */
ONE_TIME_STARTUP (vxWithdrawProjectWindow, "VXMainController", 99)
{
	FComponentRegistry::instance ()->unregisterView ("PArrangement", "ProjectWindow");
	return true;
}

} // namespace

//------------------------------------------------------------------------
VXMainController::VXMainController ()
{
	subControllers.addController ("startup", adoptPtr (new VXStartupController (this)).get ());
	subControllers.addController ("portSetup", adoptPtr (new VXPortSettingsController).get ());
	if (MProject* open = MProject::instance ())
		open->addNotification (this);
	values.addBoolValue (this, kHasActiveProject, "hasActiveProject");
	values.addBoolValue (this, kShowOpenDocView, "showOpenDocView");
	values.setIntValue (kShowOpenDocView, 1);
	PMixerChannel::setControllerInjector (&injector);
	injecting = true;
	if (UController* controller = UController::instance ())
	{
		controller->addIdleClient (this);
		idleClient = true;
	}
	if (MProject* open = MProject::instance (); open && open->getActiveProject ())
		projectActivated (open->getActiveProject ());
}

VXMainController::~VXMainController ()
{
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (static_cast<CmObject*> (this));
	if (MProject* open = MProject::instance ())
		open->removeNotification (this);
	if (currentProject)
		projectDeactivated (currentProject);
	if (injecting && PMixerChannel::getControllerInjector () == &injector)
		PMixerChannel::setControllerInjector (nullptr);
	if (idleClient)
		if (UController* controller = UController::instance ())
			controller->removeIdleClient (this);
}

tresult VXMainController::queryInterface (const TUID _iid, void** obj)
{
	auto answer = [&] (FUnknown* face) {
		addRef ();
		*obj = face;
		return kResultOk;
	};
	if (IProjectNotification::iid.equals (_iid))
		return answer (static_cast<IProjectNotification*> (this));
	if (IProjectStorageNotification::iid.equals (_iid))
		return answer (static_cast<IProjectStorageNotification*> (this));
	if (IActionProcessorProvider::iid.equals (_iid))
		return answer (static_cast<IActionProcessorProvider*> (this));
	return FController::queryInterface (_iid, obj);
}

bool VXMainController::isRecording () const
{
	KpxDeck* deck = KpxDeck::getInstance ();
	return deck && deck->isRecording ();
}

//------------------------------------------------------------------------
bool VXMainController::testCondition (const char8* name)
{
	if (name && ConstString (name) == ConstString ("hasProject"))
		return values.getIntValue (kHasActiveProject) > 0;
	return false;
}

FUnknown* VXMainController::getObject (const char8* name)
{
	if (name && ConstString (name) == ConstString ("stereoOutChannel"))
	{
		KPXChannel* channel = vxMainOutputChannel ();
		return channel ? static_cast<IController*> (channel) : nullptr;
	}
	if (name && ConstString (name) == ConstString ("transport"))
		return getTransportBar ();
	if (FUnknown* object = subControllers.getObject (name))
		return object;
	return FController::getObject (name);
}

IController* VXMainController::getTransportBar ()
{
	// Made when the page first asks: the transport device exists by then.
	if (!transportBar && TransportDevice::instance ())
		transportBar = adoptPtr (new TransportWindowController);
	return transportBar ? static_cast<IController*> (transportBar.get ()) : nullptr;
}

CmObject* VXMainController::createView (CmObject* element, CmObject* description)
{
	auto* skinElement = dynamic_cast<USkinElement*> (element);
	auto* node = skinElement ? dynamic_cast<FViewNode*> (skinElement->getNode ()) : nullptr;
	if (node && node->name == "MeterBridge")
		return createMeterBridge (*node);
	if (node && node->name == "MenuBar")
		return createMenuBar (*node);
	if (!node || node->name != "ProjectView")
		return nullptr;
	int32 edges[4];
	node->getRect (edges);
	auto* area = new UView (URect (edges[0], edges[1], edges[2], edges[3]), u"ProjectView");
	if (node->attach)
		area->setSizeMode (node->attach);
	projectArea = area;
	buildProjectArea ();
	return area;
}

namespace {

/** A custom view's property: a "property" child of the view, or an
 * attribute of a node family that keeps them. */
const char8* viewProperty (const FViewNode& node, const char8* name)
{
	for (FTagNode* child : node.getChildren ())
		if (child && child->getType () == kTagProperty && child->name == name)
			return child->data.c_str ();
	return getXmlAttribute (node.attributes, name);
}

int32 viewInteger (const FViewNode& node, const char8* name, int32 fallback)
{
	const char8* text = viewProperty (node, name);
	return text && *text ? int32 (std::strtol (text, nullptr, 10)) : fallback;
}

bool viewSwitch (const FViewNode& node, const char8* name)
{
	const char8* text = viewProperty (node, name);
	return text && (std::strcmp (text, "yes") == 0 || std::strcmp (text, "true") == 0);
}

} // namespace

UView* VXMainController::createMenuBar (const FViewNode& node)
{
	int32 edges[4];
	node.getRect (edges);
	// The desktop's own bar hides for this program; our platform's bar would
	// stand in the window beside this one, so the view is the window's bar
	// (its keys included: F10, Alt with a menu's access key).
	auto* bar = new UCustomMenuBar (URect (edges[0], edges[1], edges[2], edges[3]), nullptr, nullptr,
	                                viewSwitch (node, "titledbitmaps"), viewInteger (node, "spacing", 0), true);
	UFont font;
	if (UIDescription::findEnclosingFont (&node, font))
		bar->setButtonFont (font);
	bar->setWindowMenuBar (true);
	if (node.attach)
		bar->setSizeMode (node.attach);
	return bar;
}

UView* VXMainController::createMeterBridge (const FViewNode& node)
{
	auto property = [&node] (const char8* name) { return viewProperty (node, name); };
	auto integer = [&node] (const char8* name, int32 fallback) { return viewInteger (node, name, fallback); };
	int32 edges[4];
	node.getRect (edges);
	const bool indexBorderTop = viewSwitch (node, "indexBorderTop");
	auto* bridge = new MeterBridgeView (URect (edges[0], edges[1], edges[2], edges[3]), KPXMixerDevice::getInstance (),
	                                    this, property ("contentTemplate"), integer ("minContentWidth", -1),
	                                    integer ("indexBorder", 0), indexBorderTop);
	if (node.attach)
		bridge->setSizeMode (node.attach);
	return bridge;
}

void VXMainController::buildProjectArea ()
{
	UView* area = projectArea.get ();
	if (!area)
		return;
	area->removeAllViews ();
	auto* editor = dynamic_cast<GEditController*> (subControllers.findController ("project"));
	GEditUnitController* unit = editor ? editor->getMainUnitController () : nullptr;
	if (!unit)
		return;
	const int32 width = area->getFrame ().getWidth ();
	int32 bottom = area->getFrame ().getHeight ();
	// The project's time overview along the area's bottom, as the project
	// window's frame places it, while "Show Overview" is on. The edition's
	// command table has no "Show/Hide Overview" and its command manager takes
	// no other command, so the strip stays off unless the stored editor
	// settings ("Show Overview" of the "PArrangeWindow" group) turn it on;
	// the editor remembers the frame and passes the project's changes on.
	auto* timeEdit = dynamic_cast<MTimeEditController*> (editor);
	if (UView* overview = timeEdit ? timeEdit->addOverviewFrame (area, width, bottom) : nullptr)
		bottom = overview->getFrame ().top;
	UView* view = unit->createView (URect (0, 0, width, bottom));
	if (!view)
	{
		area->removeAllViews ();
		return;
	}
	view->setSizeMode (UView::kAttachLeft | UView::kAttachTop | UView::kAttachRight | UView::kAttachBottom);
	area->addView (view);
	// The unit learns its frame, as an editor window's own build tells it:
	// through it the project editor finds the main window, which owns the
	// project's tool windows (the notepad) as its child windows.
	unit->setView (view);
}

IController* VXMainController::injectController (const char8* name)
{
	return subControllers.findController (name);
}

UValue* VXMainController::injectValue (const char8* path)
{
	if (!path || std::strcmp (path, "stereoMode") != 0)
		return nullptr;
	IController* ports = subControllers.findController ("portSetup");
	return ports ? ports->findValue ("stereoMode") : nullptr;
}

FUnknown* VXMainController::getActionProcessor ()
{
	// The open project's history, whichever window was active before: the
	// window activated again makes it current, so Undo in the main window
	// undoes the project's steps. (Answering the application's current one
	// kept whatever another window's deactivation had left, the global
	// history, and Undo did nothing.)
	if (MProject* project = MProject::instance ())
		if (MRoot* root = project->getRoot ())
			if (GActionProcessor* history = root->getActionProcessor ())
				return static_cast<FObject*> (history);
	GApplication* application = GApplication::getCurrentDocumentApplication ();
	return application ? static_cast<IActionProcessorHost*> (application)->getCurrentActionProcessor () : nullptr;
}

int32 VXMainController::queryClose (IProject2* project)
{
	return isRecording () ? 1 : 0;
}

//------------------------------------------------------------------------
int32 VXMainController::handleControllerMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (message->hasId (kCloseRecordPanel))
	{
		// Asked like a user's close (a locked recording refuses), then
		// closed for good rather than only hidden.
		if (UDesktop* desktop = UDesktop::instance ())
		{
			if (UWindow* panel = desktop->findWindowByControllerClass ("VXRecordPanelController"))
			{
				auto keep = sharePtr (panel);
				if (panel->requestClose ())
					panel->doClose ();
			}
			// Marker windows stand on the closed project's marker tracks.
			while (UWindow* markers = desktop->findWindowByControllerClass ("PMarkerPanelController"))
			{
				auto keep = sharePtr (markers);
				markers->doClose ();
				if (desktop->findWindowByControllerClass ("PMarkerPanelController") == markers)
					break;
			}
		}
		return 1;
	}
	if (message->hasId (kCloseNotepad))
	{
		// The closed project's notepad goes for good (its text went into the
		// project's notes when it was asked to close); the shown project's
		// own notepad, opened meanwhile, stays.
		for (const IPtr<UWindow>& panel : vxStaleNotepads (this, vxRootOf (currentProject)))
			panel->doClose ();
		return 1;
	}
	if (message->hasId ("Idle"))
	{
		for (MRoot* root : std::vector<MRoot*> (pendingRoots))
			if (closeRoot (root))
				pendingRoots.erase (std::find (pendingRoots.begin (), pendingRoots.end (), root));
		MProject* open = MProject::instance ();
		UDesktop* desktop = UDesktop::instance ();
		const bool modal = desktop && (desktop->hasModalWindow () || desktop->countModalLoops () > 0);
		if (values.getIntValue (kShowOpenDocView) == 0 && !modal && !currentProject && !(open && open->isSwitching ()))
		{
			values.setIntValue (kShowOpenDocView, 1);
			// The mixer showed the closed project's channels: it goes with
			// it (across a switch to another project it stays and shows
			// the new one's).
			PTrackMixerWindow::closeAll ();
		}
		for (int32 i = 0; i < subControllers.countControllers (); i++)
			subControllers.getControllerAt (i)->handleMessage (message);
		updateWindowTitle ();
		if (flags & kPrepareRecordFiles)
		{
			VXMainWaitCursor wait;
			prepareRecordFilesNow ();
			flags &= ~kPrepareRecordFiles;
		}
		return 1;
	}
	if (message->hasId ("Before Open"))
	{
		if (auto* window = dynamic_cast<UWindow*> (message->getObject ("Window")))
			updateWindowTitle (window);
		return 1;
	}
	if (message->hasId ("MsgCloseRequest"))
	{
		if (currentProject)
		{
			// The window's close box closes the project and the window stays
			// (the start view). Inside a quit of every window (a termination
			// request) the window goes on to close once the project has: it
			// stayed, and the program with it.
			const bool closed = closeProject ();
			UDesktop* desktop = UDesktop::instance ();
			if (!closed || !desktop || !desktop->isClosingAllWindows ())
				return -1;
		}
		int32 answer = 1;
		for (int32 i = 0; i < subControllers.countControllers (); i++)
			if (subControllers.getControllerAt (i)->handleMessage (message) == -1)
				answer = -1;
		return answer;
	}
	if (message->hasId ("MsgStartupPerform"))
	{
		values.setIntValue (kShowOpenDocView, 0);
		return 1;
	}
	if (message->hasId ("MsgSelectChannel"))
		return selectChannel (message);
	// A track's greyed Rec or Mon says why (no input), wherever it stands.
	if (message->hasId ("GetToolTip"))
	{
		auto* control = FCast<UControl> (message->getCmObject ("control"));
		auto* result = FCast<CmString> (message->getCmObject ("result"));
		UValue* shown = control ? control->getValue () : nullptr;
		auto* channel = shown ? FCast<KPXAudioChannel> (shown->getTargetObject ()) : nullptr;
		String why;
		if (result && channel && channel->explainUnavailable (shown, why))
		{
			result->assign (why);
			return 1;
		}
	}
	// The project area's selections take the partners the groups give now.
	if (message->hasId ("Edit Groups Changed"))
	{
		for (int32 i = 0; i < subControllers.countControllers (); i++)
			subControllers.getControllerAt (i)->handleMessage (message);
		return 1;
	}
	// The project's editor answers the mouse over the project area alone: a
	// right click or a context menu on the transport bar (its time
	// displays), the meter bridge or the menu row is none of its business
	// (it would open its tool popup there).
	const bool rightClick = message->hasId ("RightMouseClick");
	if (rightClick || message->hasId ("ContextMenu"))
	{
		auto* view = FCast<UView> (message->getCmObject (rightClick ? "MouseView" : "BaseView"));
		UView* area = projectArea.get ();
		const bool inside = view && area && (view == area || view->hasAncestor (area));
		if (!inside && (rightClick || view))
			return 0;
	}
	const bool perform = message->hasId ("Interpret");
	// The transport bar on the page types a position or a locator on its
	// input commands; its controller is none of the window's.
	if (perform && transportBar && transportBar->interpretInput (message))
		return 1;
	if (perform || message->hasId ("CanInterpret"))
	{
		auto* action = static_cast<GAction*> (message->getCmObject ("Action", "GAction"));
		if (action && action->getCategory () == ConstString ("File"))
		{
			const int32 answer = handleFileCommand (message, perform);
			if (answer != 0)
				return answer;
		}
	}
	return subControllers.handleControllerMessage (message);
}

int32 VXMainController::handleFileCommand (FMessage* message, bool perform)
{
	auto* action = static_cast<GAction*> (message->getCmObject ("Action", "GAction"));
	const ConstString& name = action->getName ();
	if (name == ConstString ("Close"))
	{
		// With a floating panel in front (the settings, the connections,
		// the performance meter...) Close closes that panel, as its close
		// box does: Ctrl+W meant for it closed the project behind it.
		UDesktop* desktop = UDesktop::instance ();
		UWindow* front = desktop ? desktop->getActiveWindow () : nullptr;
		if (front && front != vxWindowOf (this) && front->getWindowType () == UWindow::kFloatingWindow &&
		    !front->isClosing ())
		{
			if (perform)
				UWindow::postClose (front);
			return 1;
		}
		// While recording Close stays possible: closing the project refuses
		// it and says why (a disabled item said nothing).
		if (!perform)
			return MProject::instance () && MProject::instance ()->getRoot () ? 1 : -1;
		return closeProject () ? 1 : -1;
	}
	if (name == ConstString ("New"))
	{
		if (perform)
		{
			if (!closeProject ())
				return -1;
			values.setIntValue (kShowOpenDocView, 0);
		}
		return 0; // on to the sub-controllers, then the application
	}
	if (name == ConstString ("Quit"))
	{
		// While recording Quit stays possible: the application refuses it
		// and says why (a disabled item said nothing). A recording is the
		// application's word for it (the transport's too: recording with
		// no track armed, no take runs), else closing the project refused
		// the Quit unsaid.
		if (perform && !PVeloraLiveApplication::isRecordingNow ())
		{
			const bool before = std::exchange (closingForQuit, true);
			const bool closed = closeProject ();
			closingForQuit = before;
			return closed ? 0 : -1;
		}
		return 0;
	}
	return 0;
}

int32 VXMainController::selectChannel (FMessage* message)
{
	auto* channel = dynamic_cast<PMixerChannel*> (message->getObject ("Channel"));
	ITrackProvider* provider = channel ? channel->getTrack () : nullptr;
	IPtr<IProjectObject2> owner = provider ? adoptPtr (provider->getTrack ()) : nullptr;
	MTrackEvent* found = dynamic_cast<MTrackEvent*> (owner.get ());
	// A channel the studio knows no track of: the audio track that plays
	// through it.
	if (!found && channel && currentRoot)
		vxForEachAudioTrack (currentRoot, [&] (MAudioTrackEvent* track) {
			if (!found && static_cast<PMixerChannel*> (vxChannelOf (track)) == channel)
				found = track;
		});
	if (!found)
		return -1;
	// The project view's track lists select the track alone; they show it
	// as they show the track of a channel chosen in the mixer: for "Scroll
	// to selected ..." set to "Track" or "Channel and Track".
	auto* editor = dynamic_cast<GEditController*> (subControllers.findController ("project"));
	auto* arrange = editor ? dynamic_cast<PArrangeController*> (editor->getUnitController (0)) : nullptr;
	if (PTrackListCollection* lists = arrange ? arrange->getTrackLists () : nullptr)
	{
		lists->deselectAll ();
		lists->selectTrack (found, true);
		if (scrollsToSelectedTrack ())
			lists->revealSelection ();
	}
	return 1;
}

KPXChannel* VXMainController::channelOfTrack (MEvent* track)
{
	return vxChannelOf (FCast<MAudioTrackEvent> (track));
}

//------------------------------------------------------------------------
void VXMainController::projectActivated (IProject2* project)
{
	connectTrackChannels (vxRootOf (project));
	// The inputs the project recorded from: those the interface lacks get
	// alias ports, which the missing-ports dialog lists once the project is
	// read.
	if (VXAudioPortHandler* ports = VXAudioPortHandler::instance ())
	{
		std::vector<IPtr<PPortDescriptor>> inputs;
		FIntIDAttribute* stored = vxRootOf (project) ? vxRootOf (project)->findAttribute (kInputPortsId) : nullptr;
		if (stored && stored->getKind () == FAttributeValue::kText)
			VXAudioPortHandler::readProjectInputs (stored->getText16 (), inputs);
		ports->setProjectInputs (inputs);
		ports->projectActivated (); // its silent tracks are told of once
	}
	portHandlerUpdateBuses ();
	// Tracks that had an input when the project was saved and are beyond
	// the interface's inputs now are told of once the project shows (they
	// keep their takes; they record nothing).
	if (VXAudioPortHandler* ports = VXAudioPortHandler::instance ())
	{
		FIntIDAttribute* stored = vxRootOf (project) ? vxRootOf (project)->findAttribute (kConnectedTracksId) : nullptr;
		const bool known = stored && stored->getKind () == FAttributeValue::kInteger;
		ports->postTellUnconnectedTracks (known ? int32 (stored->getInt ()) : std::numeric_limits<int32>::max ());
	}
	if (MRoot* root = vxRootOf (project))
	{
		restoreStereoVolume (root);
		openProjectView (root);
	}
	flags |= kPrepareRecordFiles;
}

void VXMainController::openProjectView (MRoot* root)
{
	// The root's auto fades: bits 0 and 1 of its flags.
	if (auto* fades = dynamic_cast<MAutoFadeSetting*> (root->getAutoFadeSettings ()))
		fades->flags = int16 (fades->flags | 0x3);
	closeProjectView ();
	auto context = adoptPtr (new MEditContext (root));
	auto editor = adoptPtr (new MTimeEditController (root));
	editor->setFlag (MTimeEditController::kEmbedded, true);
	// Its time reaches as far as the project goes, not the project's
	// length of hours of empty time.
	editor->setFlag (MTimeEditController::kFollowsProject, true);
	int32 offset = 6;
	if (UIDescription* skin = UIWizard::current ().getDescription ())
		skin->getDefine ("project.timescale.offset", offset);
	editor->getTimeScale ()->setPixelOffset (offset);
	auto arrange = adoptPtr (new PArrangeController (context.get ()));
	// The main controller drives the project view.
	if (MProject* open = MProject::instance ())
		open->removeNotification (static_cast<IProjectNotification*> (arrange.get ()));
	editor->addUnitController (arrange.get ());
	subControllers.addController ("project", static_cast<IController*> (editor.get ()));
	editor->setObject (static_cast<IController*> (this), "main", false);
	auto beforeOpen = adoptPtr (new FMessage ("Before Open"));
	editor->handleMessage (beforeOpen.get ());
	buildProjectArea ();
	if (!currentRoot)
	{
		root->addDependent (this);
		currentRoot = root;
	}
	currentProject = root;
	values.setIntValue (kHasActiveProject, 1);
	updateWindowTitle ();
	root->addStorageNotification (this);
}

void VXMainController::restoreStereoVolume (MRoot* root)
{
	FIntIDAttribute* stored = root->findAttribute (kStereoVolumeId);
	if (!stored || stored->getKind () != FAttributeValue::kFloat)
		return;
	if (UValue* volume = stereoVolume ())
		volume->setValueAndNotify (float (stored->getFloat ()));
}

UValue* VXMainController::stereoVolume () const
{
	KPXChannel* channel = vxMainOutputChannel ();
	return channel ? &channel->getVolumeValue () : nullptr;
}

void VXMainController::projectDeactivated (IProject2* project)
{
	if (!project || project != currentProject)
		return;
	if (MRoot* root = vxRootOf (project))
		root->removeStorageNotification (this);
	if (currentRoot)
	{
		currentRoot->removeDependent (this);
		currentRoot = nullptr;
	}
	closeProjectView ();
	currentProject = nullptr;
	// The closed project's missing inputs lose their channels.
	if (VXAudioPortHandler* ports = VXAudioPortHandler::instance (); ports && ports->countProjectInputs () > 0)
	{
		ports->setProjectInputs ({});
		ports->postUpdateBuses ();
	}
}

void VXMainController::projectAdded (IProject2* project)
{
	values.setIntValue (kShowOpenDocView, 0);
}

void VXMainController::projectWillStore (IProject2* project)
{
	MRoot* root = vxRootOf (project);
	UValue* volume = stereoVolume ();
	if (root && volume)
		root->setFloat (kStereoVolumeId, volume->getFloatValue ());
	VXAudioPortHandler* ports = VXAudioPortHandler::instance ();
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	if (root && ports && mixer)
	{
		// Tracks that lost their input keep counting until they go.
		FIntIDAttribute* stored = root->findAttribute (kConnectedTracksId);
		const int32 before = stored && stored->getKind () == FAttributeValue::kInteger ? int32 (stored->getInt ()) : 0;
		const int32 connected = std::min (std::max (before, ports->countConnectedTracks ()), mixer->getAudioChannelCount ());
		root->setInt (kConnectedTracksId, connected);
		String inputs;
		ports->describeProjectInputs (connected, inputs);
		root->setString (kInputPortsId, inputs.text16 ());
	}
}

void VXMainController::updateFrom (CmObject* sender, int32 message)
{
	if (!currentRoot || sender != currentRoot)
		return;
	MTrackList* tracks = currentRoot->getTrackList ();
	const bool addedOrRemoved = tracks && (tracks->getChanges () & MDataNode::kChildAddedOrRemoved);
	if (addedOrRemoved)
		connectTrackChannels (currentRoot);
	// A channel made again for a track in the middle (an unmuted track)
	// takes the input of the track's place, as do the tracks after it.
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	const int32 channels = mixer ? mixer->getAudioChannelCount () : 0;
	if (addedOrRemoved || channels != routedChannels)
	{
		routedChannels = channels;
		// A track moved (or its Undo) moves its channel too: the meter
		// bridge shows the channels in the mixer's order.
		if (VXAudioPortHandler* ports = VXAudioPortHandler::instance ())
			ports->orderChannelsByTracks ();
		portHandlerAssignTrackBuses ();
		// A track brought back armed (an undone removal, an unmute) is
		// armed again once its channel has the input of its place.
		vxForEachAudioTrack (currentRoot, [] (MAudioTrackEvent* track) {
			if (MAudioTrack* record = track->getAudioTrack ())
				record->rearmDevice ();
		});
	}
	if (addedOrRemoved)
		prepareRecordFilesNow ();
}

//------------------------------------------------------------------------
void VXMainController::closeProjectView ()
{
	IController* editor = subControllers.findController ("project");
	if (editor)
	{
		auto beforeClose = adoptPtr (new FMessage ("Before Close"));
		editor->handleMessage (beforeClose.get ());
		MProject* open = MProject::instance ();
		if (open && open->isSwitching () && currentRoot &&
		    std::find (pendingRoots.begin (), pendingRoots.end (), currentRoot) == pendingRoots.end ())
			pendingRoots.push_back (currentRoot);
		if (UView* area = projectArea.get ())
			area->removeAllViews ();
		subControllers.removeController (editor);
		updateWindowTitle ();
	}
	values.setIntValue (kHasActiveProject, 0);
	// The record panel stands on the project (its marker panel on the
	// project's marker track): it goes with it for good, later (the closing
	// may run inside the panel's own handling). Its close box only hides it.
	if (UDesktop* desktop = UDesktop::instance ())
		if (desktop->findWindowByControllerClass ("VXRecordPanelController") ||
		    desktop->findWindowByControllerClass ("PMarkerPanelController"))
			if (FMessenger* messenger = FMessenger::instance ())
				messenger->post (static_cast<CmObject*> (this), new FMessage (kCloseRecordPanel), true);
	// The take's info window stands on an event of the project: it goes with
	// it (left open, it showed a take of the closed project over the start
	// page, and its fields went on editing it). It has no controller to ask.
	if (PAudioEventInfoPanel* info = PAudioEventInfoPanel::openPanel ())
		info->doClose ();
	// The notepad is the project's window (a child of our main window only
	// because the project view lives in it): it goes too, later for the same
	// reason (its editor passes the Close and Save keys on).
	if (!vxStaleNotepads (this, nullptr).empty ())
		if (FMessenger* messenger = FMessenger::instance ())
			messenger->post (static_cast<CmObject*> (this), new FMessage (kCloseNotepad), true);
}

bool VXMainController::closeProject ()
{
	MRoot* root = vxRootOf (currentProject);
	if (!currentProject)
		return true;
	if (PVeloraLiveApplication::isRecordingNow ())
	{
		// The project stays open with its takes still being written: told
		// once (the close box, File / Close, File / New), and the recording
		// goes on. A quit of every window (a termination) ends the recording
		// before it closes the windows; nothing is told inside it.
		UDesktop* desktop = UDesktop::instance ();
		if (!desktop || !desktop->isClosingAllWindows ())
			PVeloraLiveApplication::tellRefusedWhileRecording (
			    getTranslatedLiteral ("A recording is running. Stop it before you close the project."));
		return false;
	}
	// Takes of a removed record folder waiting for room belong to this
	// project's journal: asked about (a quit asked before it closed every
	// window).
	if (UDesktop* desktop = UDesktop::instance (); !desktop || !desktop->isClosingAllWindows ())
		if (PVeloraLiveApplication* application = PVeloraLiveApplication::current ();
		    application && !application->askAboutWaitingTakes (closingForQuit))
			return false;
	MProject* open = MProject::instance ();
	if (open && root && !open->canCloseRoot (root))
		return false;
	if (IController* editor = subControllers.findController ("project"))
	{
		IPtr<IController> held = IPtr<IController>::share (editor);
		auto request = adoptPtr (new FMessage ("MsgCloseRequest"));
		if (editor->handleMessage (request.get ()) == -1)
			return false;
	}
	// The settings (the recent projects first of all) are on disk before
	// the close takes the project's windows and tracks down: whatever goes
	// wrong from here on loses no setting.
	if (FDefaultPool& pool = FDefaultPool::instance (); pool.isLoaded ())
		pool.save (false);
	closeProjectView ();
	releaseTrackChannels (root);
	if (root && !closeRoot (root) &&
	    std::find (pendingRoots.begin (), pendingRoots.end (), root) == pendingRoots.end ())
		pendingRoots.push_back (root);
	return true;
}

bool VXMainController::closeRoot (MRoot* root)
{
	MProject* open = MProject::instance ();
	if (!open || open->isSwitching ())
		return false;
	auto* application = PSequencerApplication::current ();
	PArrangement* document = vxDocumentOf (root);
	if (application && document && application->closeDocument (document))
		return true;
	// A root nobody holds leaves the open projects by itself.
	for (int32 i = 0; i < open->countRoots (); i++)
		if (open->getRootAt (i) == root)
			return open->removeRoot (root);
	return true;
}

void VXMainController::updateWindowTitle (UWindow* window)
{
	if (!window)
		window = vxWindowOf (this);
	if (!window)
		return;
	String title;
	UApplication* application = UApplication::getCurrent ();
	if (application && application->getTitle ())
		title.assign (application->getTitle ());
	PArrangement* document = vxDocumentOf (currentRoot);
	if (document && currentProject)
	{
		title.append (u" - ");
		title.append (document->getTitle ());
	}
	if (!(window->getName () == title))
		window->setTitle (title.text16 ());
	window->setDocumentEdited (document && currentProject && document->hasUnsavedChanges (false));
}

//------------------------------------------------------------------------
void VXMainController::connectTrackChannels (MRoot* root)
{
	// Every audio track plays and records through a mixer audio channel of
	// its own, which the port handler routes in track order.
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	if (!mixer || !root)
		return;
	FString mixerPath;
	if (MStudioLink* studio = MStudioLink::current ())
		studio->getDevicePath (static_cast<FObject*> (mixer), mixerPath);
	// Hundreds of tracks added at once (or a large project opened) stop the
	// engine once for all their channels, their time buffers' memory made
	// before it (its pages first written in the stop were a fifth to a
	// third of its channels' build at 256 tracks).
	// Only before a stop: one under way already (a project opened) had its
	// buffers made ready before it, or the making would stand in it.
	int32 unlent = 0;
	KpxProcessRoot* processRoot = mixer->getProcessRoot ();
	if (!processRoot || processRoot->getEditDepth () == 0)
		vxForEachAudioTrack (root, [&] (MAudioTrackEvent* track) { unlent += vxChannelOf (track) ? 0 : 1; });
	if (unlent > 1)
		KPXAudioChannel::reserveTimeBuffers (unlent);
	mixer->beginChannelBatch ();
	vxForEachAudioTrack (root, [&] (MAudioTrackEvent* track) {
		if (vxChannelOf (track))
			return;
		// The track owns its channel's settings: the project stores them
		// with the track (a connection by channel), and the mixer lends it
		// the channel as it does any track connected by channel, with what
		// the track brought along (read with the project, or kept when its
		// removal took the channel away) applied as a track's settings.
		MAudioTrack* record = track->getAudioTrack ();
		const int32 number = mixer->getAudioChannelCount ();
		FUnknown* lent = mixer->obtainTrackChannel (number, record->getDeviceAttributes ());
		if (!lent)
			return;
		record->setDevice (nullptr);
		record->setConnection (MTrackConnection (mixerPath.text8 (), number));
		record->setDeviceAttributes (nullptr);
		record->setDevice (lent); // the record's own reference
		lent->release ();
		// Its takes are named after the track.
		if (auto* audio = FCast<KPXAudioChannel> (static_cast<FObject*> (lent)))
			audio->setTrackName (track->getNodeName ());
	});
	mixer->endChannelBatch ();
	if (unlent > 1)
		KPXAudioChannel::releaseReservedTimeBuffers ();
}

void VXMainController::releaseTrackChannels (MRoot* root)
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	if (!mixer || !root)
		return;
	vxForEachAudioTrack (root, [&] (MAudioTrackEvent* track) {
		if (KPXChannel* channel = vxChannelOf (track))
		{
			track->getAudioTrack ()->setDevice (nullptr);
			mixer->removeChannel (channel);
		}
	});
	if (KpxProcessRoot* processRoot = mixer->getProcessRoot ())
		processRoot->resumeAllPending ();
}

void VXMainController::portHandlerUpdateBuses ()
{
	if (VXAudioPortHandler* ports = VXAudioPortHandler::instance ())
		ports->updateBuses (true);
}

void VXMainController::portHandlerAssignTrackBuses ()
{
	if (VXAudioPortHandler* ports = VXAudioPortHandler::instance ())
		ports->assignTrackBuses (false);
}

void VXMainController::prepareRecordFilesNow ()
{
	if (VXAudioPortHandler* ports = VXAudioPortHandler::instance ())
		ports->prepareRecordFiles ();
}
