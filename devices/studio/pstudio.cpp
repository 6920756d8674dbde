/*
 * Keeps the devices as children of one root node and drives them together through opening,
 * closing, resetting and project switches. Devices enter through the add-device menu, the
 * IDeviceList2 interface or a direct call, and all three end in addDevice, which frees the display
 * name, hands the reference to the root and opens the ports if the studio is open. Calls that may
 * change the device list go through two walks that look up the visited device's position again
 * after each call. Detection is not run directly on a port change: it is posted as a message to
 * the studio and runs in handleMessage. Undo steps go to the adopted project history while there
 * is one, otherwise to the studio's own.
 */
#include "devices/studio/pstudio.h"

#include "devices/studio/pdevicetree.h"

#include "devices/mixer/pmixerdevice.h"
#include "ports/pdevice.h"
#include "ports/pportregistry.h"
#include "transport/solo/psolomanager.h"

#include "components/applicationservices.h"
#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "components/imodulefactory.h"
#include "components/interfacecontainer.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/fnode.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "framework/actions/gaction.h"
#include "framework/actions/gactionprocessor.h"
#include "framework/commands/gcommandmanager.h"
#include "values/uvaluecontainer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

DEFINE_ABSTRACT_FCLASS (PStudio, &CmObject::metaClass, 0);

namespace {

// Borrowed, not counted: the constructor sets it and the destructor clears it, so the three
// factories answer null while no studio is installed.
PStudio* theStudio = nullptr;

// Creating an object of one of the three interface IDs gives the studio's face.
MetaClass deviceListRecord (nullptr, PStudio::deviceListFactory, IDeviceList::iid.toTUID (), nullptr, 0);
MetaClass deviceList2Record (nullptr, PStudio::deviceList2Factory, IDeviceList2::iid.toTUID (), nullptr, 0);
MetaClass updateHanderRecord (nullptr, PStudio::deviceUpdateHanderFactory, IDeviceUpdateHander::iid.toTUID (), nullptr,
                              0);

constexpr const char8* kDetectionCategory = "Device Detection";
// Upper bound of the numbering loops. The largest number tried is 999999999, so the loop counter
// cannot overflow an int32.
constexpr int32 kMaxSuffix = 1000000000;

PDevice* asDevice (FNode* node)
{
	return FCast<PDevice> (node);
}

/** The device of an interface pointer (any face of a device node). */
PDeviceNode* nodeOf (FUnknown* object)
{
	if (!object)
		return nullptr;
	FObject* base = nullptr;
	if (object->queryInterface (FObject::iid, (void**)&base) != kResultOk || !base)
		return nullptr;
	PDeviceNode* node = FCast<PDeviceNode> (base);
	base->release ();
	return node;
}

// Appends a space and the number, so "Synth" and 2 give "Synth 2". The longest int32 text takes 12
// characters with its space, which fits the buffer; a null text counts as empty.
std::u16string numbered (const char16* text, int32 n)
{
	std::u16string out = text ? text : u"";
	char digits[16];
	std::snprintf (digits, sizeof digits, " %d", n);
	for (const char* d = digits; *d; d++)
		out.push_back (static_cast<char16> (*d));
	return out;
}

// Does nothing while no alert function is installed. The format is translated here but not filled
// in; the installed function receives the name separately.
void alert (const char* format, const char16* name)
{
	if (PStudio::AlertFunction show = PStudio::getAlertFunction ())
	{
		String text;
		text.assign (getTranslatedLiteral (format));
		String arg;
		arg.assign (name ? name : u"");
		show (text, arg);
	}
}

} // namespace

// Shared by all studios, since it is installed for the class and not for one object.
PStudio::AlertFunction PStudio::alertFunction = nullptr;

//------------------------------------------------------------------------
// construction
//------------------------------------------------------------------------

// The studios alive, oldest first. Main thread.
static std::vector<PStudio*>& livingStudios ()
{
	static std::vector<PStudio*> studios;
	return studios;
}

// The link setters answer the link they replace; both are kept so that the destructor can put them
// back. "Device Class" is made the first category and therefore has index 0 in the menu tags.
PStudio::PStudio ()
{
	theStudio = this;
	editHistory = new GActionProcessor;
	categories.emplace_back ("Device Class");
	deviceTree = new PDeviceTree;
	root = deviceTree->getRoot ();
	previousDeviceLink = PStudioLink::setCurrent (this);
	previousModelLink = MStudioLink::setCurrent (this);
	livingStudios ().push_back (this);
}

PStudio::~PStudio ()
{
	// Messages posted to this studio, such as "DetectDevices", may still be waiting and must not
	// be delivered to a freed object.
	FMessenger::instance ()->removeMessages (static_cast<FObject*> (this));
	if (areDevicesOpen ())
	{
		PPortRegistry::instance ()->removeDependent (this);
		GCommandManager::instance ().removeHandler (this);
	}
	// Takes the last child each time, so no index goes stale. removeChild leaves the root's
	// reference to be released here, and the tree itself is released only once its root is empty.
	while (root->countChildren () > 0)
	{
		FNode* child = root->getChild (root->countChildren () - 1);
		root->removeChild (child);
		child->release ();
	}
	deviceTree->release ();
	closePanelStrip ();
	dropAllPanels ();
	if (panelValues)
		panelValues->release ();
	clearMissing ();
	releaseProjectHistory (projectHistory);
	editHistory->clear ();
	editHistory->release ();
	editHistory = nullptr;
	// A studio made while this one was installed puts this one back when it
	// goes; when this one goes first (a studio replaced by a new one, the
	// old one released after), the later one puts back what this one
	// replaced instead, so no freed studio is ever installed again.
	std::vector<PStudio*>& studios = livingStudios ();
	if (auto at = std::find (studios.begin (), studios.end (), this); at != studios.end ())
	{
		for (auto later = at + 1; later != studios.end (); ++later)
		{
			if ((*later)->previousDeviceLink == this)
				(*later)->previousDeviceLink = previousDeviceLink;
			if ((*later)->previousModelLink == this)
				(*later)->previousModelLink = previousModelLink;
		}
		studios.erase (at);
	}
	// Restores the old link only if this studio is still the installed one. With studio A replaced
	// by B, destroying A changes just B's stored previous link above and leaves B installed.
	if (PStudioLink::current () == this)
		PStudioLink::setCurrent (previousDeviceLink);
	if (MStudioLink::current () == this)
		MStudioLink::setCurrent (previousModelLink);
	// Unlike the links, this pointer is not handed back to an earlier studio: current () answers
	// null until another studio is constructed.
	if (theStudio == this)
		theStudio = nullptr;
}

// The answer can change between calls as project roots come and go, so callers should ask again
// instead of keeping the pointer.
GActionProcessorBase* PStudio::getEditHistory ()
{
	return projectHistory ? projectHistory : editHistory;
}

void PStudio::removeEditSteps (CmObjectFilter& filter)
{
	if (GActionProcessorBase* history = getEditHistory ())
		history->removeMatching (&filter);
}

// Passing null just drops the adopted history. The early return for the same history matters:
// without it the release below would purge its device steps and might drop the last reference
// before addRef.
void PStudio::adoptProjectHistory (GActionProcessor* history)
{
	if (history == projectHistory)
		return;
	releaseProjectHistory (projectHistory);
	projectHistory = history;
	if (projectHistory)
		projectHistory->addRef ();
}

// Only the history currently held is released. A root that leaves after another root's history was
// adopted therefore does not take the newer one away.
void PStudio::releaseProjectHistory (GActionProcessor* history)
{
	if (!history || history != projectHistory)
		return;
	// The device steps are purged before the release, because the history may live on with other
	// owners.
	CmTypeFilter deviceSteps ("PDeviceEditStep");
	projectHistory->removeMatching (&deviceSteps);
	projectHistory->release ();
	projectHistory = nullptr;
}

PStudio* PStudio::current ()
{
	return theStudio;
}

tresult PStudio::queryInterface (const TUID iid, void** obj)
{
	// IDeviceList2 derives from IDeviceList, so one pointer serves both IDs. The count is shared
	// by all faces, since addRef and release forward to CmObject.
	if (IDeviceList::iid.equals (iid) || IDeviceList2::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IDeviceList2*> (this);
		return kResultOk;
	}
	if (IDeviceUpdateHander::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IDeviceUpdateHander*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (iid, obj);
}

FUnknown* PStudio::deviceListFactory ()
{
	if (!theStudio)
		return nullptr;
	theStudio->addRef ();
	return static_cast<IDeviceList*> (static_cast<IDeviceList2*> (theStudio));
}

FUnknown* PStudio::deviceList2Factory ()
{
	if (!theStudio)
		return nullptr;
	theStudio->addRef ();
	return static_cast<IDeviceList2*> (theStudio);
}

FUnknown* PStudio::deviceUpdateHanderFactory ()
{
	if (!theStudio)
		return nullptr;
	theStudio->addRef ();
	return static_cast<IDeviceUpdateHander*> (theStudio);
}

//------------------------------------------------------------------------
// devices
//------------------------------------------------------------------------

int32 PStudio::countStudioDevices () const
{
	return root->countChildren ();
}

// Answers null for an index out of range and also for a root child that is not a PDevice, so loops
// up to countStudioDevices must check each result.
PDevice* PStudio::getStudioDevice (int32 index) const
{
	return index >= 0 && index < root->countChildren () ? asDevice (root->getChild (index)) : nullptr;
}

IDevice2* PStudio::faceOf (PDeviceNode* node)
{
	return node ? static_cast<IDevice2*> (node) : nullptr;
}

// Must run before the node joins the root, because the name search looks only at root children. If
// the holder found is the node itself, it is already in the studio and is refused. Numbers are
// appended to the whole name: when "Synth 2" is taken, the node becomes "Synth 2 2", then "Synth 2
// 3" and so on.
bool PStudio::freeDisplayName (PDeviceNode* node)
{
	const char16* name = node->getDisplayName ().text16 ();
	PDevice* holder = findDeviceByName (name);
	if (!holder)
		return true;
	if (holder == node)
		return false;
	const std::u16string base = name ? name : u"";
	for (int32 i = 2; i < kMaxSuffix; i++)
	{
		std::u16string candidate = numbered (base.c_str (), i);
		if (!findDeviceByName (candidate.c_str ()))
		{
			node->setDisplayName (candidate.c_str ());
			return true;
		}
	}
	return false;
}

// On false the caller still owns its reference and must release it; on true the root has it.
bool PStudio::addDevice (PDeviceNode* node, int32 deviceFlags)
{
	if (!node || node->getParent () == root)
		return false;
	if (!freeDisplayName (node))
		return false;
	node->setNodeFlags (node->getNodeFlags () | deviceFlags);
	root->addChild (node);
	// While the studio is closed nothing is opened here; openDevices does it later for all
	// devices. The comparison with getDevice picks nodes that are devices themselves.
	if (areDevicesOpen ())
		if (PDevice* device = node->getDevice (); device == node)
		{
			if (device->openPorts ())
			{
				device->initDefaults ();
				// State kept from a project for a device that was absent is applied once the
				// device turns up and its ports are open. The first entry that applies is removed
				// from the list and released, so it cannot be applied again.
				if (device->getNodeFlags () & kStoredWithProject)
					for (size_t i = 0; i < missing.size (); i++)
						if (missing[i]->applyTo (*device))
						{
							PMissingDeviceData* used = missing[i];
							missing.erase (missing.begin () + static_cast<ptrdiff_t> (i));
							used->release ();
							break;
						}
			}
			else
				device->setNodeFlag (kOpenFailed, true);
		}
	announce ();
	return true;
}

// Two groups listen separately: dependents of the studio hear kDevicesChanged, and dependents of
// the root node hear kChanged.
void PStudio::announce ()
{
	notifyChanged (kDevicesChanged);
	root->notifyChanged (kChanged);
}

bool PStudio::removeStudioDevice (PDevice* device)
{
	if (!device || device->getParent () != root)
		return false;
	if (device->getNodeFlags () & kFixed)
	{
		alert ("This device \"%s\" cannot be removed.", device->getDisplayName ().text16 ());
		return false;
	}
	// A device whose ports failed to open has nothing to close and is skipped, as in closeDevices.
	if (areDevicesOpen () && !(device->getNodeFlags () & kOpenFailed))
		device->closePorts ();
	if (root->removeChild (device))
		device->release ();
	announce ();
	return true;
}

// Goes past the kFixed check of removeStudioDevice, so fixed devices leave as well, and announce
// is not called.
void PStudio::removeAllDevices ()
{
	dropAllPanels ();
	// Releasing one device may take others with it, so the index is capped by the new count. With
	// five devices, if removing index 4 also removes two others, the next index is min (3, 1) = 1.
	// The index falls even when a child is not removed, so the loop ends.
	for (int32 i = root->countChildren () - 1; i >= 0; i = std::min (i - 1, root->countChildren () - 1))
	{
		FNode* child = root->getChild (i);
		if (child && root->removeChild (child))
			child->release ();
	}
}

PDevice* PStudio::findDevice (const char8* id) const
{
	return findDeviceById (id);
}

PDevice* PStudio::findDeviceById (const char8* id) const
{
	if (!id)
		return nullptr;
	return asDevice (root->findChild (id));
}

// Compares exactly, including case, and answers the first match in device order.
PDevice* PStudio::findDeviceByName (const char16* name) const
{
	if (!name)
		return nullptr;
	for (int32 i = 0; i < root->countChildren (); i++)
		if (PDevice* device = getStudioDevice (i))
		{
			const char16* own = device->getDisplayName ().text16 ();
			if (own && std::u16string_view (own) == std::u16string_view (name))
				return device;
		}
	return nullptr;
}

FUnknown* PStudio::findDeviceOfClass (const char8* className)
{
	PDevice* device = findDeviceByClass (className);
	return device ? static_cast<FObject*> (static_cast<FNode*> (device)) : nullptr;
}

// Matches the type of the object, derived classes included, whereas countDevicesOfClass and
// getDeviceOfClass compare the component class name the device was created under.
PDevice* PStudio::findDeviceByClass (const char8* className) const
{
	if (!className)
		return nullptr;
	for (int32 i = 0; i < root->countChildren (); i++)
		if (PDevice* device = getStudioDevice (i); device && device->isTypeOf (className, true))
			return device;
	return nullptr;
}

PDeviceNode* PStudio::findDeviceNode (const char8* path) const
{
	if (!path)
		return nullptr;
	return FCast<PDeviceNode> (root->findByPath (path, false));
}

// Asks each top-level device in turn for a child with this ID; the first hit wins, so equal IDs
// under two devices resolve to the earlier device. An ID containing a backslash is refused.
PDeviceNode* PStudio::findDeviceSubNode (const char8* id) const
{
	if (!id || std::strchr (id, '\\'))
		return nullptr;
	for (int32 i = 0; i < root->countChildren (); i++)
		if (FNode* device = root->getChild (i))
			if (PDeviceNode* node = FCast<PDeviceNode> (device->findChild (id)))
				return node;
	return nullptr;
}

bool PStudio::isTopLevelDevice (const PDeviceNode* device) const
{
	return device && device->getParent () == root;
}

// Changes only the display name, but tests candidates against the IDs of the root's children after
// conversion to 8-bit text. Each try numbers the given name afresh: with "Synth" and "Synth 2"
// taken, the result is "Synth 3", not "Synth 2 3".
void PStudio::renameDevice (PDeviceNode* device, const char16* name)
{
	if (!device || !name)
		return;
	const char16* own = device->getDisplayName ().text16 ();
	if (own && std::u16string_view (own) == std::u16string_view (name))
		return;
	std::u16string candidate = name;
	String narrow;
	auto takenAsId = [this] (const std::u16string& text) {
		String wide;
		wide.assign (text.c_str ());
		FString id;
		id.assign (wide);
		return root->findChild (id.text8 ()) != nullptr;
	};
	for (int32 i = 2; takenAsId (candidate) && i < kMaxSuffix; i++)
		candidate = numbered (name, i);
	device->setDisplayName (candidate.c_str ());
}

void PStudio::broadcastMessage (FMessage* message)
{
	for (int32 i = 0; i < root->countChildren (); i++)
		if (PDevice* device = getStudioDevice (i))
			device->handleMessage (message);
}

// The cached verdict is dropped first so that the next hasTouchedDevices asks the devices again.
void PStudio::clearTouchedMarks ()
{
	touchedVerdictKnown = false;
	for (int32 i = 0; i < root->countChildren (); i++)
		if (PDevice* device = getStudioDevice (i))
			if (device->getNodeFlags () & (kStoredWithProject | kTouchesProject))
				device->markStateSaved ();
}

bool PStudio::hasTouchedDevices () const
{
	// The count is read first: a mark set while the devices are asked
	// (another thread's plug-in edit) makes the next question ask again.
	const uint32 touches = PDeviceNode::touchCount ();
	// The verdict holds only for the count it was made at. If the count was 7 when read and
	// another thread's edit makes it 8 during the walk, 7 is stored and the next call walks again.
	if (touchedVerdictKnown && touchedVerdictCount == touches)
		return touchedVerdict;
	bool unsaved = false;
	for (int32 i = 0; i < root->countChildren () && !unsaved; i++)
		if (PDevice* device = getStudioDevice (i))
			if ((device->getNodeFlags () & (kStoredWithProject | kTouchesProject)) && device->hasUnsavedState ())
				unsaved = true;
	touchedVerdictCount = touches;
	touchedVerdictKnown = true;
	touchedVerdict = unsaved;
	return unsaved;
}

//------------------------------------------------------------------------
// walks that survive changes of the device list
//------------------------------------------------------------------------

namespace {

/** Calls visit on every top-level device from the first: a device that a
 * call adds is visited too, one that goes is not; the walk goes on after
 * the device last visited wherever it now stands, and ends. */
template <class Visit> void forwardWalk (FNode* root, Visit&& visit)
{
	std::vector<FNode*> done;
	for (int32 i = 0; i < root->countChildren ();)
	{
		FNode* child = root->getChild (i);
		// Keeps the child alive through the visit, so that its address can still be looked up in
		// the root even if the call removed it.
		IPtr<FNode> held = sharePtr (child);
		done.push_back (child);
		visit (child);
		// Where the visited device stands now (it may have gone or moved).
		int32 at = root->indexOfChild (child);
		if (at >= 0)
			i = at + 1;
		else
		{
			// Gone: go on with the first device not visited yet.
			i = 0;
			while (i < root->countChildren () &&
			       std::find (done.begin (), done.end (), root->getChild (i)) != done.end ())
				i++;
		}
	}
}

// The counterpart of forwardWalk from the last device to the first. If the visited device is gone,
// the walk goes on below its old place: with A, B, C and C removed at index 2, min (2, 2) - 1 = 1
// leads to B. Devices already visited are skipped, so none that moved down is called twice.
template <class Visit> void backwardWalk (FNode* root, Visit&& visit)
{
	std::vector<FNode*> done;
	for (int32 i = root->countChildren () - 1; i >= 0;)
	{
		FNode* child = root->getChild (i);
		IPtr<FNode> held = sharePtr (child);
		done.push_back (child);
		visit (child);
		int32 at = root->indexOfChild (child);
		i = at >= 0 ? at - 1 : std::min (i, root->countChildren ()) - 1;
		while (i >= 0 && std::find (done.begin (), done.end (), root->getChild (i)) != done.end ())
			i--;
	}
}

} // namespace

// All ports are opened in a first pass, and defaults are set in a second, so a device's
// initDefaults can count on the first pass being over for the others.
void PStudio::openDevices ()
{
	if (areDevicesOpen ())
		return;
	FDefaultPool::instance ().removeGroup ("MIDIPortReassign", 0);
	forwardWalk (root, [] (FNode* node) {
		if (PDevice* device = asDevice (node))
		{
			// The start-up window names each device while it opens.
			showStartupStatus (device->getDisplayName ().text16 ());
			if (!device->openPorts ())
				device->setNodeFlag (kOpenFailed, true);
		}
	});
	forwardWalk (root, [] (FNode* node) {
		if (PDevice* device = asDevice (node))
			device->initDefaults ();
	});
	// The "Devices" commands reach the studio from now on.
	GCommandManager::instance ().addHandler (this);
	// Set only after the walks: a device added by a call during the first walk is not opened by
	// addDevice but reached by the walk itself, and so is opened once.
	setFlag (kDevicesOpen, true);
	auto detect = adoptPtr (new FMessage ("DetectDevices"));
	// Posted, not called, so detection runs from handleMessage later. detach gives the message's
	// reference to the messenger.
	FMessenger::instance ()->post (static_cast<FObject*> (this), detect.detach (), true);
	PPortRegistry::instance ()->addDependent (this);
}

// Undoes openDevices in reverse. The port registry is left first, so port changes caused by
// closing do not come back through updateFrom and post another detection.
void PStudio::closeDevices ()
{
	if (!areDevicesOpen ())
		return;
	PPortRegistry::instance ()->removeDependent (this);
	GCommandManager::instance ().removeHandler (this);
	backwardWalk (root, [] (FNode* node) {
		if (PDevice* device = asDevice (node); device && !(device->getNodeFlags () & kOpenFailed))
			device->closePorts ();
		// Each closed device's deferred changes are delivered before the next
		// one closes (the handler is made when there is none).
		if (UpdateHandler* handler = UpdateHandler::instance ())
			handler->flushDeferred (nullptr);
	});
	closePanelStrip ();
	setFlag (kDevicesOpen, false);
}

void PStudio::resetAllDevices ()
{
	if (!areDevicesOpen ())
		return;
	forwardWalk (root, [] (FNode* node) {
		if (PDevice* device = asDevice (node))
			device->resetDevice ();
	});
}

// With a null category nothing matches and no detector runs, while a null name matches each
// detector of the category. A component takes part only if it has both interfaces. It is asked and
// run between initialize and terminate, and its three references are released whatever happened.
void PStudio::detectDevices (const char8* category, const char8* name)
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	const int32 count = registry->countInCategory (kDetectionCategory);
	for (int32 i = 0; i < count; i++)
	{
		FUnknown* component = registry->createInstanceAt (nullptr, kDetectionCategory, i);
		if (!component)
			continue;
		IPluginBase* base = nullptr;
		IDeviceDetector* detector = nullptr;
		component->queryInterface (IPluginBase::iid, (void**)&base);
		component->queryInterface (IDeviceDetector::iid, (void**)&detector);
		if (detector && base)
		{
			if (base->initialize (&InterfaceContainer::instance ()) == kResultOk)
			{
				PDeviceDetectorInfo info;
				if (detector->getInfo (info) == kResultOk && info.category && category &&
				    std::strcmp (info.category, category) == 0 &&
				    (!name || (info.name && std::strcmp (info.name, name) == 0)))
					detector->detect ();
				base->terminate ();
			}
		}
		if (detector)
			detector->release ();
		if (base)
			base->release ();
		component->release ();
	}
}

// Begins are not counted: a second one while kSwitching is set does nothing, and a single
// endProjectSwitch ends the switch. kSwitchPass marks the time the devices are being told,
// kSwitching the time between the two passes and through the end pass.
void PStudio::beginProjectSwitch ()
{
	if (flags & kSwitching)
		return;
	setFlag (kSwitchPass, true);
	// A device whose call adds or removes devices does not restart the pass
	// for the devices already told: the walk goes on after it.
	forwardWalk (root, [] (FNode* node) {
		if (PDevice* device = asDevice (node))
			device->beginProjectSwitch ();
	});
	setFlag (kSwitchPass, false);
	setFlag (kSwitching, true);
}

// Tells the devices in the opposite order to the begin pass. Without a begin before it, it does
// nothing.
void PStudio::endProjectSwitch ()
{
	if (!(flags & kSwitching))
		return;
	setFlag (kSwitchPass, true);
	backwardWalk (root, [] (FNode* node) {
		if (PDevice* device = asDevice (node))
			device->endProjectSwitch ();
	});
	setFlag (kSwitchPass | kSwitching, false);
}

//------------------------------------------------------------------------
// the add-device menu and created devices
//------------------------------------------------------------------------

void PStudio::addDeviceCategory (const char8* category)
{
	if (!category)
		return;
	for (const FString& known : categories)
		if (known == ConstString (category))
			return;
	categories.emplace_back (category);
}

namespace {
PStudio::AddDeviceMenuMaker gAddDeviceMenuMaker = nullptr;
} // namespace

std::vector<PStudio::AddDeviceEntry> PStudio::getAddDeviceEntries () const
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	std::vector<AddDeviceEntry> entries;
	// A tag keeps the category in its low 8 bits and the class above them, hence at most 256
	// categories and 2^23 classes: 255 + 256 * (2^23 - 1) is exactly the largest int32. A category
	// without classes adds no entry but still uses up its index.
	for (size_t c = 0; c < categories.size () && c < 256; c++)
	{
		const char8* category = categories[c].text8 ();
		const int32 n = registry->countInCategory (category);
		if (n <= 0)
			continue;
		if (!entries.empty ())
			entries.push_back ({String (), 0, true});
		for (int32 j = 0; j < n && j < (1 << 23); j++)
		{
			String name;
			name.assign (registry->getNameAt (category, j));
			AddDeviceEntry entry;
			entry.title.assign (translateSourceText (name.text16 ()));
			entry.tag = static_cast<int32> (c) + 256 * j;
			entries.push_back (std::move (entry));
		}
	}
	return entries;
}

UMenu* PStudio::buildAddDeviceMenu ()
{
	return gAddDeviceMenuMaker ? gAddDeviceMenuMaker (getAddDeviceEntries ()) : nullptr;
}

PStudio::AddDeviceMenuMaker PStudio::setAddDeviceMenuMaker (AddDeviceMenuMaker maker)
{
	return std::exchange (gAddDeviceMenuMaker, maker);
}

// Takes the tag apart again: 770 gives category 770 & 0xff = 2 and class 770 >> 8 = 3. Negative
// tags and unknown categories answer null. The device returned is borrowed, as the root owns it.
PDevice* PStudio::addDeviceFromMenu (int32 tag)
{
	const size_t c = static_cast<size_t> (tag & 0xff);
	const char8* category = c < categories.size () ? categories[c].text8 () : nullptr;
	const int32 index = tag >> 8;
	if (!category || index < 0)
		return nullptr;
	FComponentRegistry* registry = FComponentRegistry::instance ();
	const char8* className = registry->getNameAt (category, index);
	// A class with cardinality 1 may exist once. The test looks for a device whose ID equals the
	// class name, and a class without a name is refused too.
	if (registry->getCardinalityAt (category, index) == 1 && (!className || findDeviceById (className)))
	{
		String name;
		name.assign (className ? className : "");
		alert ("The Studio can only have one \"%s\"!", translateSourceText (name.text16 ()));
		return nullptr;
	}
	FUnknown* object = registry->createInstanceAt (static_cast<IDeviceList2*> (this), category, index);
	PDevice* device = asDevice (FCast<FNode> (static_cast<FObject*> (nodeOf (object))));
	if (!device)
	{
		if (object)
			object->release ();
		return nullptr;
	}
	device->setDeviceClass (category);
	// A class name the device has set for itself is kept; the registry's name only fills an empty
	// one, which countDevicesOfClass and getDeviceOfClass rely on.
	if (className && device->getComponentClassName ().isEmpty ())
		device->setComponentClassName (className);
	// The object's reference is the device's; the root takes it over.
	if (!addDevice (device, 0))
	{
		object->release ();
		return nullptr;
	}
	return device;
}

// Index 0 leaves ID and name alone; index 1 appends " 2" to both. The check for the device itself
// under the new ID or name comes before anything is changed. addDevice may number the display name
// further if it is taken, but the ID stays as set here.
bool PStudio::addDeviceInstance (PDevice* device, int32 index, bool visible)
{
	if (index > 0)
	{
		char suffix[16];
		std::snprintf (suffix, sizeof suffix, " %d", index + 1);
		std::string id = std::string (device->getName () ? device->getName () : "") + suffix;
		std::u16string name = numbered (device->getDisplayName ().text16 (), index + 1);
		if (root->findChild (id.c_str ()) == device || findDeviceByName (name.c_str ()) == device)
			return false;
		device->setName (id.c_str ());
		device->setDisplayName (name.c_str ());
	}
	return addDevice (device, visible ? kCreatedByList : kCreatedByList | kHiddenDevice);
}

// Takes over the object's reference in every case: the root gets it on success, otherwise it is
// released here. The face returned carries no reference.
IDevice2* PStudio::addCreated (FUnknown* object, int32 index, bool visible)
{
	PDevice* device = asDevice (FCast<FNode> (static_cast<FObject*> (nodeOf (object))));
	if (!device || !addDeviceInstance (device, index, visible))
	{
		if (object)
			object->release ();
		return nullptr;
	}
	return faceOf (device);
}

IDevice2* PStudio::createDevice (const FUID& classId, int32 index, bool visible)
{
	if (!classId.isValid ())
		return nullptr;
	char text[FUID::kStringSize];
	classId.toString (text);
	return addCreated (FComponentRegistry::instance ()->createInstanceById (nullptr, text), index, visible);
}

IDevice2* PStudio::createDeviceByName (const char8* category, const char8* name, int32 index, bool visible)
{
	if (!category || !name)
		return nullptr;
	FUnknown* object = FComponentRegistry::instance ()->createInstance (nullptr, category, name);
	if (PDeviceNode* node = nodeOf (object); node && node->getDevice () == node)
		if (node->getDevice ()->getComponentClassName ().isEmpty ())
			node->getDevice ()->setComponentClassName (name);
	return addCreated (object, index, visible);
}

// Fixed devices are turned away before removeStudioDevice is reached, so a component asking for
// this gets code 2 and the user sees no alert.
int32 PStudio::removeDevice (FUnknown* object)
{
	PDevice* device = asDevice (FCast<FNode> (static_cast<FObject*> (nodeOf (object))));
	if (!device || (device->getNodeFlags () & kFixed))
		return 2;
	return removeStudioDevice (device) ? 0 : 1;
}

IDevice2* PStudio::getDevice (int32 index)
{
	return faceOf (getStudioDevice (index));
}

int32 PStudio::countDevicesOfClass (const char8* className)
{
	int32 n = 0;
	for (int32 i = 0; className && i < countStudioDevices (); i++)
		if (PDevice* device = getStudioDevice (i); device && device->getComponentClassName () == ConstString (className))
			n++;
	return n;
}

IDevice2* PStudio::getDeviceOfClass (const char8* className, int32 index)
{
	// The index counts matches, not devices: it drops by one at each device of the class, and the
	// one met at zero is returned.
	for (int32 i = 0; className && i < countStudioDevices (); i++)
		if (PDevice* device = getStudioDevice (i); device && device->getComponentClassName () == ConstString (className))
			if (index-- == 0)
				return faceOf (device);
	return nullptr;
}

//------------------------------------------------------------------------
// dependents
//------------------------------------------------------------------------

int32 PStudio::addDeviceDependent (IDeviceDependent* dependent)
{
	if (std::find (dependents.begin (), dependents.end (), dependent) != dependents.end ())
		return 1;
	dependents.push_back (dependent);
	return 0;
}

int32 PStudio::removeDeviceDependent (IDeviceDependent* dependent)
{
	auto it = std::find (dependents.begin (), dependents.end (), dependent);
	if (it == dependents.end ())
		return 1;
	// A walk that is delivering keeps going: the entry becomes null.
	*it = nullptr;
	dependents.erase (std::remove (dependents.begin (), dependents.end (), nullptr), dependents.end ());
	return 0;
}

void PStudio::notifyDeviceDependents (PDeviceNode* node, int32 message)
{
	// A copy: a dependent may remove itself or others while it hears.
	std::vector<IDeviceDependent*> list = dependents;
	// Each entry of the copy is looked up in the live list before the call, so a dependent removed
	// during the delivery is not called any more, and one added during it hears only the next
	// change.
	for (IDeviceDependent* dependent : list)
		if (std::find (dependents.begin (), dependents.end (), dependent) != dependents.end ())
			dependent->deviceChanged (faceOf (node), message);
}

//------------------------------------------------------------------------
// links
//------------------------------------------------------------------------

UValue* PStudio::getSoloDisplayValue ()
{
	return PSoloManager::instance ()->getSoloDisplayValue ();
}

UValue* PStudio::getMuteDisplayValue ()
{
	return PSoloManager::instance ()->getMuteDisplayValue ();
}

void PStudio::setSoloMode (int32 mode)
{
	PSoloManager::instance ()->setSoloMode (mode);
}

// The object is returned without an added reference, as in findDeviceOfClass; obtainChannel and
// returnChannel pass it straight on to nodeOf.
FUnknown* PStudio::findDevice (const FString& path)
{
	PDeviceNode* node = findDeviceNode (path.text8 ());
	return node ? static_cast<FObject*> (node) : nullptr;
}

FUnknown* PStudio::obtainChannel (const FString& mixerPath, int32 channelId, FAttributes* state)
{
	auto* mixer = FCast<PMixerDevice> (nodeOf (findDevice (mixerPath)));
	return mixer ? mixer->obtainTrackChannel (channelId, state) : nullptr;
}

void PStudio::returnChannel (const FString& mixerPath, FUnknown* channel)
{
	if (!channel)
		return;
	// The channel leaves its mixer with the track that held it (a removed
	// or muted track): none stays behind taking a place in the mixer.
	if (auto* mixer = FCast<PMixerDevice> (nodeOf (findDevice (mixerPath))))
		mixer->returnTrackChannel (channel);
	// The caller's reference is used up even if no mixer is found at the path any more, so the
	// caller must not touch the channel afterwards.
	channel->release ();
}

bool PStudio::isDeviceNode (FUnknown* object)
{
	return nodeOf (object) != nullptr;
}

bool PStudio::storeDeviceState (FUnknown* device, FAttributes& state)
{
	PDeviceNode* node = nodeOf (device);
	return node && node->storeAttributes (state);
}

bool PStudio::loadDeviceState (FUnknown* device, FAttributes& state)
{
	PDeviceNode* node = nodeOf (device);
	return node && node->loadAttributes (state);
}

// Fails for a node outside the studio's tree, since the path is written relative to the root, the
// same node from which findDevice searches.
bool PStudio::getDevicePath (FUnknown* device, FString& path)
{
	PDeviceNode* node = nodeOf (device);
	if (!node || !root->isAncestorOf (node))
		return false;
	String text;
	node->getPath (text, root);
	path.assign (text);
	return true;
}

//------------------------------------------------------------------------
// messages
//------------------------------------------------------------------------

void PStudio::updateFrom (CmObject* sender, int32 message)
{
	if (panelStrip && sender == panelStrip)
	{
		if (message == kDestroyed)
			panelStrip = nullptr; // it went by itself (closed by the user)
		return;
	}
	if (auto* value = FCast<UValue> (sender); value && value->getTargetObject () == this && value->getTag () == 1000)
	{
		panelValueChanged (value);
		return;
	}
	if (!areDevicesOpen ())
		return;
	// A port change both posts a new detection and goes on to the devices below.
	if (sender == static_cast<CmObject*> (PPortRegistry::instance ()) && message == PPortRegistry::kPortsChanged)
	{
		auto detect = adoptPtr (new FMessage ("DetectDevices"));
		FMessenger::instance ()->post (static_cast<FObject*> (this), detect.detach (), true);
	}
	forwardWalk (root, [sender, message] (FNode* node) {
		if (node != sender)
			node->updateFrom (sender, message);
	});
}

// Answers 1 for the messages handled here; anything else is left to the panel commands, whose
// answer is returned.
int32 PStudio::handleMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (message->hasId ("DetectDevices"))
	{
		detectDevices ("Remote Devices", "Plug and Play");
		return 1;
	}
	if (message->hasId ("Quitting"))
	{
		broadcastMessage (message);
		return 1;
	}
	return handlePanelMessage (message);
}

// Returns the function it replaces so that the caller can put it back; null switches alerts off.
PStudio::AlertFunction PStudio::setAlertFunction (AlertFunction function)
{
	AlertFunction previous = alertFunction;
	alertFunction = function;
	return previous;
}
