/*
 * Shows the inspector column of one track: a view with expandable sections, the record of which
 * sections stand open, and the commands that open and close them. A new track gets a controller,
 * and the component registry then makes the content view through one of the factories registered
 * at the end, which hand that controller to a skin template. Section states are kept per track
 * class, so they are saved before content is dropped and restored once new content is in place.
 * The controller reports changes back to the view, which rebuilds its content in answer. Commands
 * arrive either through the view's own message handling or through a helper object registered with
 * the command manager.
 */
#include "editors/tracklist/ptrackpanelview.h"

#include "audio/tracks/maudiotrack.h"
#include "core/fmessage.h"
#include "core/fnode.h"
#include "core/onetimeprocedure.h"
#include "editors/timeedit/pwindowupdatescope.h"
#include "editors/tracklist/ptrackcontrols.h"
#include "framework/actions/gaction.h"
#include "framework/commands/gcommandmanager.h"
#include "model/commands/mstructuralcommands.h"
#include "model/data/meventcontroller.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "storage/fattributes.h"
#include "components/fcomponentregistry.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/uiwizard.h"
#include "ui/translation/utranslator.h"
#include "ui/views/ubaseview.h"
#include "ui/views/uexpandview.h"

#include <string>

DEFINE_ABSTRACT_FCLASS (PInspectorInfoView, &UView::metaClass, 1);
DEFINE_FCLASS (PInspectorCommandsHandler, &CmObject::metaClass, 1);

namespace {

// The scheme's "label" font and its colour of inactive labels.
constexpr int32 kLabelFont = 1;
constexpr int32 kInactiveLabelColor = 21;

// Walks the view tree depth first, so an enclosing section comes before the ones nested in it.
// This order decides which section counts as the first, the next and the previous one.
void inspectorCollectSections (UView* view, std::vector<UExpandView*>& out)
{
	for (UView* child : view->getChildren ())
	{
		if (child->isTypeOf ("UExpandView", true))
			out.push_back (static_cast<UExpandView*> (child));
		inspectorCollectSections (child, out);
	}
}

/** The device the track plays through (its playback object's), or null. */
FNode* inspectorDeviceOf (MEvent* track)
{
	// A cast across the class hierarchy, checked at run time: a channel that is no FNode gives
	// null, as does a track without a channel.
	return dynamic_cast<FNode*> (PTrackController::channelOf (track));
}

CmObject* inspectorViewFromTemplate (const char8* name, CmObject* model, void* data)
{
	// The pointer comes through void*, so this cast is right only if the caller passed exactly an
	// IController*. buildContent converts to that type before the call for this reason.
	auto* controller = static_cast<IController*> (data);
	if (!controller)
		return nullptr;
	return UIWizard::current ().createTemplateView (name, controller);
}

CmObject* makeAudioTrackInspector (CmObject* model, void* data)
{
	return inspectorViewFromTemplate ("AudioInspectorView", model, data);
}

CmObject* makeTrackInspector (CmObject* model, void* data)
{
	return inspectorViewFromTemplate ("TrackInspector", model, data);
}

} // namespace

//------------------------------------------------------------------------
// PInspectorCommandsHandler
//------------------------------------------------------------------------
PInspectorCommandsHandler::PInspectorCommandsHandler (PInspectorInfoView* inspector) : inspector (inspector)
{
	GCommandManager::instance ().addHandler (this);
}

// A copy registers itself as well, since its destructor takes it off the command manager like any
// other handler.
PInspectorCommandsHandler::PInspectorCommandsHandler (const PInspectorCommandsHandler& other)
: CmObject (other), inspector (other.inspector)
{
	GCommandManager::instance ().addHandler (this);
}

PInspectorCommandsHandler::~PInspectorCommandsHandler ()
{
	GCommandManager::instance ().removeHandler (this);
}

// Answers -1 for a message without an action, 0 for a command that is not its own, and 1
// otherwise. A query gets its 1 without a look at the path or the section, and a command whose
// path or section matches nothing gets 1 too.
int32 PInspectorCommandsHandler::handleMessage (FMessage* message)
{
	if (!message || !(message->hasId ("Interpret") || message->hasId ("CanInterpret")))
		return CmObject::handleMessage (message);
	auto* action = FCast<GAction> (message->getCmObject ("Action"));
	if (!action)
		return -1;
	const std::string category (action->getCategory ().text8 ());
	const std::string name (action->getName ().text8 ());
	// Only "Open <section> ID <device path>": "Open Next Section" and "Open
	// Previous Section" name no device and are the inspector's own.
	const size_t id = name.find (" ID ");
	// In "Open Sends ID a/b" the marker is found at 10, so the section is the 5 characters from 5,
	// "Sends", and the path starts at 14, "a/b". In "Open ID x" the marker starts at 4 and shares
	// the blank after "Open"; the test for id < 5 turns it away before id - 5 could wrap around.
	if (category != "Inspector" || name.compare (0, 5, "Open ") != 0 || id == std::string::npos || id < 5)
		return 0;
	MEvent* track = inspector ? inspector->getTrack () : nullptr;
	MProject* project = MProject::instance ();
	MRoot* root = track ? MCommandSupport::rootOf (track->getParentNode ()) : nullptr;
	if (!track || !project || !root || project->getRoot () != root)
		return 0;
	if (message->hasId ("Interpret"))
	{
		const String section (name.substr (5, id - 5).c_str ());
		const std::string path = name.substr (id + 4);
		String devicePath;
		if (FNode* device = inspectorDeviceOf (track); device && device->getPath (devicePath) &&
		                                               std::string (devicePath.text8 ()) == path)
			if (UExpandView* found = inspector->findSection (section))
				inspector->openExclusively (found);
	}
	return 1;
}

//------------------------------------------------------------------------
// PInspectorInfoView
//------------------------------------------------------------------------
PInspectorInfoView::PInspectorInfoView (const URect& rect, FAttributes* states)
: UView (rect, u"Inspector"), sectionStates (states), commandsHandler (new PInspectorCommandsHandler (this))
{
	if (sectionStates)
		sectionStates->addRef ();
	updateClientRect ();
}

PInspectorInfoView::~PInspectorInfoView ()
{
	if (sectionStates)
	{
		// Must run while the track, the content and the record are still there: the names and
		// states are read from the living sections.
		saveSectionStates ();
		sectionStates->release ();
	}
	releaseController ();
	if (backgroundBrush)
		backgroundBrush->release ();
	commandsHandler->release ();
}

// The view leaves the controller's dependents before it drops its reference, so that a controller
// still held elsewhere does not notify a view that has let go of it.
void PInspectorInfoView::releaseController ()
{
	if (controller)
		controller->removeDependent (this);
	controller = nullptr;
}

void PInspectorInfoView::setBackgroundBrush (const UBrush* brush)
{
	if (!brush)
	{
		if (backgroundBrush)
			backgroundBrush->release ();
		backgroundBrush = nullptr;
		return;
	}
	if (!backgroundBrush)
		backgroundBrush = new UBrush (*brush);
	else
		*backgroundBrush = *brush;
	invalidate ();
}

// The new record is referenced before the old one is released, so passing the record already held
// is harmless. The sections on show are not touched; the new states count from the next restore.
void PInspectorInfoView::setSectionStates (FAttributes* states)
{
	if (states)
		states->addRef ();
	if (sectionStates)
		sectionStates->release ();
	sectionStates = states;
}

// Gives up the content view together with the reference the registry handed over when it was made.
// The sections go with it, so callers who want their states save them first.
void PInspectorInfoView::dropContent ()
{
	if (UView* content = getContent ())
	{
		removeView (content);
		content->release ();
	}
}

// Expects that no content is present, since it only adds. Without a track, a registry or a
// registered view the column stays without content.
void PInspectorInfoView::buildContent ()
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	if (!track || !registry)
		return;
	auto* data = controller ? static_cast<IController*> (controller.get ()) : nullptr;
	CmObject* made = registry->createView (track.get (), data, "Inspector View");
	auto* view = made ? FCast<UView> (static_cast<FObject*> (made)) : nullptr;
	if (!view)
	{
		// What the registry made belongs to this function until it is added, so an object that is
		// no view has to be released here.
		if (made)
			made->release ();
		return;
	}
	const URect& client = getClientRect ();
	// The content takes the client width and at least its height: in a client 300 high, a template
	// of 200 grows to 300 and one of 500 stays at 500.
	view->setFrame (URect (0, 0, client.getWidth (), std::max (view->getFrame ().getHeight (), client.getHeight ())),
	                false);
	addView (view);
	// Only after addView, because the sections are looked up through the view's content.
	restoreSectionStates ();
	view->setSizeMode (0xA00);
}

void PInspectorInfoView::setTrack (MEvent* value)
{
	if (value == track.get ())
		return;
	// First of all, while track and content still belong together: the states are filed under the
	// old track's class name.
	saveSectionStates ();
	releaseController ();
	PWindowUpdateScope updates (this);
	dropContent ();
	track = sharePtr (value);
	if (track)
	{
		// The track's own controller, else the one a track header uses.
		controller = IPtr<MEventController>::adopt (track->getController ());
		if (!controller)
			controller = IPtr<MEventController>::adopt (new PTrackController (track.get ()));
		// From here on a change the controller reports reaches updateFrom, which rebuilds the
		// content.
		controller->addDependent (this);
		buildContent ();
	}
	invalidate ();
}

void PInspectorInfoView::rebuild ()
{
	if (!track)
		return;
	PWindowUpdateScope updates (this);
	if (getContent ())
	{
		saveSectionStates ();
		dropContent ();
	}
	// A channel the track plays through now (connected after the view was
	// built) takes a controller of its own.
	if (auto* header = FCast<PTrackController> (controller.get ());
	    header && !track->findController () && header->getChannel () != PTrackController::channelOf (track.get ()))
	{
		// The exchange comes before buildContent, which passes the controller on to the new view.
		releaseController ();
		controller = IPtr<MEventController>::adopt (new PTrackController (track.get ()));
		controller->addDependent (this);
	}
	buildContent ();
	invalidate ();
}

void PInspectorInfoView::collectSections (std::vector<UExpandView*>& out) const
{
	if (UView* content = getContent ())
		inspectorCollectSections (content, out);
}

// The one key of a section, used for its saved state as well as for finding it by command.
// Changing the storage name, or the plain name where there is none, loses the saved state.
String PInspectorInfoView::sectionName (UExpandView* section)
{
	return section->getStorageName ().isEmpty () ? section->getName () : section->getStorageName ();
}

// The first match in tree order wins where two sections share a name; null when nothing matches or
// there is no content.
UExpandView* PInspectorInfoView::findSection (const String& name) const
{
	std::vector<UExpandView*> sections;
	collectSections (sections);
	for (UExpandView* section : sections)
		if (sectionName (section) == name)
			return section;
	return nullptr;
}

namespace {

// A section the user's command opens or closes moves as a click moves it
// (behind its curtain, where animations are on); one that cannot move now
// (hidden, or another move of its own still running) changes at once, so
// the command never goes unanswered.
void moveInspectorSection (UExpandView* section, bool open)
{
	if (!section->setExpandedDirect (open) && section->isExpanded () != open)
		section->setExpanded (open);
}

} // namespace

void PInspectorInfoView::openExclusively (UExpandView* section)
{
	std::vector<UExpandView*> sections;
	collectSections (sections);
	for (UExpandView* other : sections)
		if (other != section)
			moveInspectorSection (other, false);
	moveInspectorSection (section, true);
}

// Without sections nothing is written, so an inspector that has no content keeps the states saved
// earlier.
void PInspectorInfoView::saveSectionStates ()
{
	std::vector<UExpandView*> sections;
	collectSections (sections);
	if (!track || sections.empty () || !sectionStates)
		return;
	const char8* className = track->getClassName ();
	auto set = adoptPtr (new FAttributes);
	// The earlier entries are copied first and then overwritten by the present sections, so
	// sections not on show now keep theirs. With A=1 and B=0 stored, and A closed and C open on
	// show, the result is A=0, B=0, C=1.
	if (FAttributes* old = sectionStates->getSubAttributes (className))
		old->storeAttributes (*set);
	for (UExpandView* section : sections)
		set->setInt (String (sectionName (section)).text8 (), section->isExpanded () ? 1 : 0);
	sectionStates->setObject (className, set.detach (), true);
}

// A section the record does not name is closed, since open stays 0; only values above 0 open one.
void PInspectorInfoView::setSectionsFrom (FAttributes& set, const std::vector<UExpandView*>& sections)
{
	for (UExpandView* section : sections)
	{
		int64 open = 0;
		section->setExpanded (set.getInt64 (String (sectionName (section)).text8 (), open) && open > 0);
	}
}

// Runs after each build and again on attachment. A class without a record opens its first section;
// otherwise the form of the record decides how it is read.
void PInspectorInfoView::restoreSectionStates ()
{
	std::vector<UExpandView*> sections;
	collectSections (sections);
	if (!track || sections.empty ())
		return;
	FAttributes* set = sectionStates ? sectionStates->getSubAttributes (track->getClassName ()) : nullptr;
	if (!set)
	{
		sections.front ()->setExpanded (true);
		return;
	}
	if (set->hasAttribute ("Bitsize"))
	{
		// An older form: the first section opens, the rest stay as built.
		sections.front ()->setExpanded (true);
		// The old keys must go: saveSectionStates copies existing entries into the new record, and
		// a "Bitsize" left there would have it taken for the older form again.
		set->clear ();
		return;
	}
	if (FAttributes* older = set->getSubAttributes ("Substatus 0"))
	{
		auto copy = adoptPtr (new FAttributes);
		older->storeAttributes (*copy);
		setSectionsFrom (*copy, sections);
		// Only this older form opens the first section when all are closed; in the present form,
		// all closed is a state to be kept.
		bool anyOpen = false;
		for (UExpandView* section : sections)
			anyOpen = anyOpen || section->isExpanded ();
		if (!anyOpen)
			sections.front ()->setExpanded (true);
		set->clear ();
		return;
	}
	setSectionsFrom (*set, sections);
	// Opening a section may build sections of its own: those take their
	// states as well.
	std::vector<UExpandView*> again;
	collectSections (again);
	std::vector<UExpandView*> added;
	// The newcomers are told apart by pointer, so that sections already set are not set a second
	// time.
	for (UExpandView* section : again)
		if (std::find (sections.begin (), sections.end (), section) == sections.end ())
			added.push_back (section);
	setSectionsFrom (*set, added);
}

void PInspectorInfoView::updateFrom (CmObject* sender, int32 message)
{
	if (sender && controller && sender == static_cast<CmObject*> (controller.get ()))
	{
		rebuild ();
		return;
	}
	UView::updateFrom (sender, message);
}

// A query is answered 1 for whatever name it is given. When executing, 0 means that the name is
// none of the commands handled here.
int32 PInspectorInfoView::interpret (const String& name, bool query)
{
	std::vector<UExpandView*> sections;
	collectSections (sections);
	const std::string text (String (name).text8 ());
	if (text == "Open Next Section" || text == "Open Previous Section")
	{
		if (query)
			return 1;
		if (sections.empty ())
			return 1;
		const bool next = text == "Open Next Section";
		// Several sections may be open: "next" counts from the last open one, "previous" from the
		// first. With 1 and 2 open out of four, next goes to 3 and previous to 0.
		int32 found = -1;
		for (int32 i = 0; i < int32 (sections.size ()); i++)
			if (sections[size_t (i)]->isExpanded ())
			{
				found = i;
				if (!next)
					break;
			}
		const int32 count = int32 (sections.size ());
		// Both directions wrap around. With four sections and 3 alone open, next gives 0; with
		// none open, next gives 0 and previous 3.
		int32 target = 0;
		if (found < 0)
			target = next ? 0 : count - 1;
		else
			target = next ? (found + 1 < count ? found + 1 : 0) : (found > 0 ? found - 1 : count - 1);
		openExclusively (sections[size_t (target)]);
		return 1;
	}
	if (text.compare (0, 6, "Toggle") == 0)
	{
		if (query)
			return 1;
		// "Toggle Sends Section" loses both words and the blanks around the rest, which leaves
		// "Sends" to look up. A name that matches no section changes nothing and still counts as
		// handled.
		String section (name);
		section.replaceText (u"Toggle", u"", true);
		section.replaceText (u"Section", u"", true);
		section.trim ();
		if (UExpandView* found = findSection (section))
			moveInspectorSection (found, !found->isExpanded ());
		return 1;
	}
	return query ? 1 : 0;
}

int32 PInspectorInfoView::handleMessage (FMessage* message)
{
	if (message && (message->hasId ("Interpret") || message->hasId ("CanInterpret")))
	{
		auto* action = FCast<GAction> (message->getCmObject ("Action"));
		if (!action)
			return -1;
		if (std::string (action->getCategory ().text8 ()) != "Inspector")
			return UView::handleMessage (message);
		return interpret (action->getName (), message->hasId ("CanInterpret"));
	}
	return UView::handleMessage (message);
}

String PInspectorInfoView::getEmptyText () const
{
	return track ? String () : String (translateText16 (u"No Track Selected"));
}

void PInspectorInfoView::draw (const URect& area)
{
	if (backgroundBrush)
	{
		UDrawPort port (this);
		port.setBrush (*backgroundBrush);
		port.drawRect (area);
	}
	// Without a track the column says so in words, dimmed, at its top,
	// rather than standing empty.
	if (const String empty = getEmptyText (); !empty.isEmpty ())
	{
		UDrawPort port (this);
		if (UScheme* scheme = getScheme ())
		{
			UFont dim (scheme->getFont (kLabelFont));
			dim.setColor (scheme->getColor (kInactiveLabelColor));
			port.setFont (dim);
		}
		port.drawString (empty.text16 (), URect (0, 8, getClientRect ().getWidth (), 32), 0, 0);
	}
	UView::draw (area);
}

bool PInspectorInfoView::attached (UView* newParent)
{
	const bool result = UView::attached (newParent);
	// The record may have been exchanged since the content was built, and setSectionStates does
	// not apply it, so the states are read again here.
	restoreSectionStates ();
	return result;
}

// Views already registered are left as they are, so repeated calls do no harm. False without a
// registry or when a registration fails; the call stands before "&& done" so that an earlier
// failure does not skip it.
bool PInspectorInfoView::registerInspectorViews ()
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	if (!registry)
		return false;
	bool done = true;
	if (!registry->hasView ("MAudioTrackEvent", "Inspector View"))
		done = registry->registerView ("MAudioTrackEvent", "Inspector View", makeAudioTrackInspector) && done;
	if (!registry->hasView ("MTrackEvent", "Inspector View"))
		done = registry->registerView ("MTrackEvent", "Inspector View", makeTrackInspector) && done;
	return done;
}

ONE_TIME_STARTUP (registerInspectorViewsHook, "PInspectorInfoView", 75)
{
	return PInspectorInfoView::registerInspectorViews ();
}
