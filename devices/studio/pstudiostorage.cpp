// The studio's stored data: the user's device list in the settings and the
// devices' state that travels with a project (absent devices' state kept).
#include "devices/studio/pstudio.h"

#include "devices/ports/istreamedstate.h"
#include "ports/pdevice.h"
#include "ports/pportregistry.h"
#include "transport/solo/psolomanager.h"

#include "components/applicationservices.h"
#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "core/fnode.h"
#include "core/iptr.h"
#include "objects/archivestring.h"
#include "storage/farchive.h"
#include "storage/fattributereader.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fsimplearchive.h"
#include "storage/fstream.h"
#include "components/hostbehaviour.h"

#include <algorithm>
#include <string>
#include <unordered_map>

DEFINE_FCLASS (PMissingDeviceData, &CmObject::metaClass, 0);
DEFINE_FCLASS (PStudioSetupItem, &CmObject::metaClass, 0);
DEFINE_FCLASS (PStudioSetup, &CmObject::metaClass, 0);

namespace {

constexpr const char8* kSettingsGroup = "Studio";
constexpr const char8* kSettingsKey = "DeviceList";
constexpr const char8* kStoredList = "StoredDevices";
// The attribute under which an absent device's body from the older binary
// project form is kept (no device stores an attribute of this name).
constexpr const char8* kKeptBody = "Kept Binary Device Body";
constexpr const char8* kDeviceClass = "Device Class";
// The smallest stored entry: an archive string's length and a body's length.
constexpr int64 kSmallestEntry = 8;
// The smallest archive string of the older device list: its length.
constexpr int64 kSmallestName = 4;

bool studioSameText (const FString& a, const char8* b)
{
	return b && a == ConstString (b);
}

// The name a user knows the device by: its display name, else its ID.
String studioDeviceTitle (PDevice& device)
{
	String title = device.getDisplayName ();
	if (title.isEmpty ())
		title = String (device.getName ());
	return title;
}

// The devices whose stored state did not read in one restore, told once in
// the application's warnings (the list shown when the project has opened).
// A device that told its own warning while reading is not told again.
class DeviceReadFailures
{
public:
	// Before a device reads its state.
	void beforeRead ()
	{
		warningsBefore = countApplicationWarnings ();
	}
	// After a device's read failed.
	void failed (PDevice& device)
	{
		if (hasApplication () && countApplicationWarnings () > warningsBefore)
			return;
		if (!names.isEmpty ())
			names.append (u", ");
		names.append (u"\"");
		names.append (studioDeviceTitle (device));
		names.append (u"\"");
	}
	~DeviceReadFailures ()
	{
		if (names.isEmpty () || !hasApplication ())
			return;
		String text (getTranslatedLiteral (
		    "The stored settings of these devices could not be read; they keep their present settings: %s."));
		text.replaceText (u"%s", names.text16 ());
		addApplicationWarning (text.text16 ());
	}

private:
	String names;
	int32 warningsBefore = 0;
};

// A present device whose state travels with the project (stored with it,
// opened, named).
bool travelsWithProject (PDevice* device)
{
	return device &&
	       (device->getNodeFlags () & (PStudio::kStoredWithProject | PStudio::kOpenFailed)) ==
	           PStudio::kStoredWithProject &&
	       device->getName ();
}

// The device's IStreamedDeviceState (a reference the caller releases), or
// null.
IStreamedDeviceState* streamedStateOf (PDevice& device)
{
	IStreamedDeviceState* streamed = nullptr;
	if (device.queryInterface (IStreamedDeviceState::iid, reinterpret_cast<void**> (&streamed)) != kResultOk)
		return nullptr;
	return streamed;
}

} // namespace

//------------------------------------------------------------------------
// PMissingDeviceData
//------------------------------------------------------------------------

PMissingDeviceData::PMissingDeviceData (const char8* name, FAttributes* attributes) : attributes (attributes)
{
	this->name.assign (name ? name : "");
	if (attributes)
		attributes->addRef ();
}

PMissingDeviceData::PMissingDeviceData (const char8* name, FMemoryStream& bytes)
{
	this->name.assign (name ? name : "");
	data = new FMemoryStream (bytes);
	data->rewind ();
}

PMissingDeviceData::PMissingDeviceData (const PMissingDeviceData& other)
: CmObject (other), name (other.name), attributes (other.attributes)
{
	if (other.data)
		data = new FMemoryStream (*other.data);
	if (attributes)
		attributes->addRef ();
}

PMissingDeviceData::~PMissingDeviceData ()
{
	if (data)
		data->release ();
	if (attributes)
		attributes->release ();
}

bool PMissingDeviceData::applyTo (PDevice& device)
{
	if (!device.getName () || !studioSameText (name, device.getName ()))
		return false;
	if (attributes)
	{
		attributes->resetCursors ();
		device.loadAttributes (*attributes);
	}
	else if (data)
	{
		data->rewind ();
		FSimpleArchive archive (data, false);
		device.load (archive);
	}
	return true;
}

//------------------------------------------------------------------------
// PStudioSetupItem, PStudioSetup
//------------------------------------------------------------------------

PStudioSetupItem::PStudioSetupItem (const char8* category, const char8* name)
{
	this->category.assign (category ? category : "");
	this->name.assign (name ? name : "");
}

bool PStudioSetupItem::storeAttributes (FAttributes& attributes)
{
	attributes.setString ("Category", category);
	attributes.setString ("Name", name);
	return true;
}

bool PStudioSetupItem::loadAttributes (FAttributes& attributes)
{
	String text;
	if (!attributes.getString ("Name", text) || text.isEmpty ())
		return false;
	name.assign (text);
	category.assign (attributes.getString ("Category", text) ? text : String ());
	return true;
}

PStudioSetup::PStudioSetup (const PStudioSetup& other) : CmObject (other)
{
	for (PStudioSetupItem* item : other.items)
		items.push_back (new PStudioSetupItem (*item));
}

PStudioSetup::~PStudioSetup ()
{
	clearItems ();
}

void PStudioSetup::clearItems ()
{
	for (PStudioSetupItem* item : items)
		item->release ();
	items.clear ();
}

PStudioSetupItem* PStudioSetup::getItem (int32 index) const
{
	return index >= 0 && index < countItems () ? items[static_cast<size_t> (index)] : nullptr;
}

bool PStudioSetup::storeAttributes (FAttributes& attributes)
{
	for (PStudioSetupItem* item : items)
	{
		auto set = adoptPtr (new FAttributes);
		item->storeAttributes (*set);
		attributes.addSubAttributes ("Devices", set.detach ());
	}
	return true;
}

bool PStudioSetup::loadAttributes (FAttributes& attributes)
{
	clearItems ();
	attributes.resetList ("Devices");
	const int32 count = attributes.countList ("Devices");
	for (int32 i = 0; i < count; i++)
	{
		IPtr<FAttributes> set = adoptPtr (attributes.nextSubAttributes ("Devices"));
		if (!set)
			continue;
		auto item = adoptPtr (new PStudioSetupItem);
		if (item->loadAttributes (*set))
			items.push_back (item.detach ());
	}
	return true;
}

bool PStudioSetup::load (FArchive& archive)
{
	clearItems ();
	FStream* stream = archive.getStream ();
	int32 count = 0;
	if (!stream || !stream->readInt32 (count) || count < 0)
		return false;
	// A count the stream cannot hold is refused before anything is made.
	const int64 left = streamBytesLeft (*stream);
	if (left >= 0 && int64 (count) * kSmallestName > left)
		return false;
	for (int32 i = 0; i < count; i++)
	{
		String name;
		if (!readStringFromArchive (name, archive))
			return false;
		FString narrow;
		narrow.assign (name);
		items.push_back (new PStudioSetupItem (kDeviceClass, narrow.text8 ()));
	}
	return true;
}

//------------------------------------------------------------------------
// PStudio: the saved device list
//------------------------------------------------------------------------

void PStudio::saveDeviceList ()
{
	auto setup = adoptPtr (new PStudioSetup);
	FNode* devices = getDeviceRoot ();
	for (int32 i = 0; i < devices->countChildren (); i++)
		if (PDevice* device = getStudioDevice (i))
			device->saveSettings ();
	for (int32 i = 0; i < devices->countChildren (); i++)
	{
		PDevice* device = getStudioDevice (i);
		if (!device || (device->getNodeFlags () & (kFixed | kCreatedByList)) ||
		    device->getComponentClassName ().isEmpty ())
			continue;
		setup->addItem (new PStudioSetupItem (device->getDeviceClassText (), device->getComponentClassName ().text8 ()));
	}
	FDefaultPool::instance ().setObject (kSettingsGroup, kSettingsKey, setup.detach (), 0);
}

bool PStudio::loadDeviceList ()
{
	if (IHostBehaviour* controller = hostBehaviour ())
		if (controller->getModifiers () == 1)
			return true; // Shift alone: start without the user's devices
	auto* setup = FCast<PStudioSetup> (FDefaultPool::instance ().getObject (kSettingsGroup, kSettingsKey, "PStudioSetup", 0));
	if (!setup)
		return true;
	IPtr<PStudioSetup> held = sharePtr (setup);
	const bool wasOpen = areDevicesOpen ();
	closeDevices ();
	FComponentRegistry* registry = FComponentRegistry::instance ();
	for (int32 i = 0; i < held->countItems (); i++)
	{
		PStudioSetupItem* item = held->getItem (i);
		FUnknown* object = registry->createInstance (static_cast<IDeviceList2*> (this), item->category.text8 (),
		                                             item->name.text8 ());
		FObject* base = nullptr;
		if (object)
			object->queryInterface (FObject::iid, (void**)&base);
		PDevice* device = FCast<PDevice> (base);
		if (device)
		{
			device->setDeviceClass (item->category.text8 ());
			if (device->getComponentClassName ().isEmpty ())
				device->setComponentClassName (item->name.text8 ());
			device->addRef (); // the root's reference
			if (!addDevice (device, 0))
				device->release ();
		}
		if (base)
			base->release ();
		if (object)
			object->release ();
	}
	if (wasOpen)
		openDevices ();
	return true;
}

//------------------------------------------------------------------------
// PStudio: stored device data of a project
//------------------------------------------------------------------------

PMissingDeviceData* PStudio::getMissingDevice (int32 index) const
{
	return index >= 0 && index < countMissingDevices () ? missing[static_cast<size_t> (index)] : nullptr;
}

void PStudio::clearMissing ()
{
	for (PMissingDeviceData* entry : missing)
		entry->release ();
	missing.clear ();
}

bool PStudio::writeStoredDevicesToAttributes (FAttributes& set, bool forWriting)
{
	storeFailure = String ();
	FNode* devices = getDeviceRoot ();
	for (int32 i = 0; i < devices->countChildren (); i++)
	{
		PDevice* device = getStudioDevice (i);
		if (!travelsWithProject (device))
			continue;
		// A device that writes its state straight into the project's
		// binary form gives a set standing for it (the XML form takes its
		// tree of entries when it writes).
		if (IStreamedDeviceState* streamed = forWriting ? streamedStateOf (*device) : nullptr)
		{
			CmObject* stand = streamed->createStreamedState ();
			streamed->release ();
			if (stand)
			{
				set.addString8 (kStoredList, device->getName ());
				set.setObject (device->getName (), stand, true);
				continue;
			}
		}
		auto state = adoptPtr (new FAttributes);
		if (!device->storeAttributes (*state))
		{
			// A device whose state does not store fails the whole set: a
			// project saved without it would silently lose that state.
			storeFailure = studioDeviceTitle (*device);
			return false;
		}
		if (state->countAttributes () == 0)
			continue;
		set.addString8 (kStoredList, device->getName ());
		set.setObject (device->getName (), state.detach (), true);
	}
	for (PMissingDeviceData* entry : missing)
	{
		FAttributes* state = entry->getAttributes ();
		IPtr<FAttributes> wrapped;
		if (!state && entry->getData ())
		{
			// State kept from the older binary form: its body goes into a set
			// of its own, so the device finds it again when it comes back.
			FMemoryStream* body = entry->getData ();
			if (body->getSize () <= 0 || body->getSize () > 0x7fffffff)
				continue;
			wrapped = adoptPtr (new FAttributes);
			wrapped->setBinary (kKeptBody, body->getData (), static_cast<int32> (body->getSize ()), true);
			state = wrapped.get ();
		}
		if (!state)
			continue;
		set.addString8 (kStoredList, entry->getName ().text8 ());
		state->addRef ();
		set.setObject (entry->getName ().text8 (), state, true);
	}
	if (!(getFlags () & kNoPortDescriptors))
		PPortRegistry::instance ()->storeProjectDescriptors (set);
	return set.makeOwnedCopies ();
}

bool PStudio::readStoredDevicesFromAttributes (FAttributes& set)
{
	set.resetCursors ();
	if (!(getFlags () & kNoPortDescriptors))
		PPortRegistry::instance ()->loadProjectDescriptors (set);
	bool result = true;
	// IDs of the present devices read above, each struck by its first
	// listing (a count per ID: the list may name an ID more than once).
	std::unordered_map<std::string, int32> noted;
	DeviceReadFailures failures;
	FNode* devices = getDeviceRoot ();
	for (int32 i = 0; i < devices->countChildren (); i++)
	{
		PDevice* device = getStudioDevice (i);
		if (!travelsWithProject (device))
			continue;
		noted[device->getName ()]++;
		// A state kept as its bytes goes to a device that reads it straight.
		if (auto kept = adoptPtr (FCast<FBinarySet> (set.getObject (device->getName (), "FBinarySet"))))
		{
			if (IStreamedDeviceState* streamed = streamedStateOf (*device))
			{
				FAttributeReader reader = kept->reader ();
				failures.beforeRead ();
				const bool read = streamed->readStreamedState (reader);
				streamed->release ();
				if (!read)
				{
					failures.failed (*device);
					result = false;
				}
				continue;
			}
		}
		if (FAttributes* state = set.getSubAttributes (device->getName ()))
		{
			state->resetCursors ();
			failures.beforeRead ();
			if (!device->loadAttributes (*state))
			{
				failures.failed (*device);
				result = false;
			}
		}
	}
	set.resetList (kStoredList);
	const int32 count = set.countList (kStoredList);
	for (int32 i = 0; i < count; i++)
	{
		String id;
		if (!set.nextString (kStoredList, id))
			break;
		FString narrow;
		narrow.assign (id);
		const char8* text = narrow.text8 () ? narrow.text8 () : "";
		if (auto it = noted.find (text); it != noted.end () && it->second > 0)
		{
			it->second--;
			continue;
		}
		if (FAttributes* state = set.getSubAttributes (narrow.text8 ()))
		{
			const int32 size = state->getBinaryDataSize (kKeptBody);
			if (const void* bytes = size > 0 ? state->getBinaryData (kKeptBody) : nullptr)
			{
				// A body kept from the older binary form goes back to being one.
				auto body = adoptPtr (new FMemoryStream);
				body->writeBytes (bytes, size);
				missing.push_back (new PMissingDeviceData (narrow.text8 (), *body));
			}
			else
				missing.push_back (new PMissingDeviceData (narrow.text8 (), state));
		}
	}
	return result;
}

void PStudio::collectStreamedStateNames (std::vector<const char8*>& names)
{
	FNode* devices = getDeviceRoot ();
	for (int32 i = 0; i < devices->countChildren (); i++)
	{
		PDevice* device = getStudioDevice (i);
		if (!travelsWithProject (device))
			continue;
		if (IStreamedDeviceState* streamed = streamedStateOf (*device))
		{
			streamed->release ();
			names.push_back (device->getName ());
		}
	}
}

bool PStudio::readStoredDevicesFromArchive (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	int32 count = 0;
	if (!stream || !stream->readInt32 (count) || count < 0)
		return false;
	// A count the stream cannot hold is refused before anything is read.
	const int64 left = streamBytesLeft (*stream);
	if (left >= 0 && int64 (count) * kSmallestEntry > left)
		return false;
	clearMissing ();
	// Each device's state is a block of its own length: a device that
	// cannot read its block is told and passed, and the devices after it
	// still read theirs. Only a list that itself ends short stops.
	bool result = true;
	DeviceReadFailures failures;
	for (int32 i = 0; i < count; i++)
	{
		String id;
		if (!readStringFromArchive (id, archive))
			return false;
		auto body = adoptPtr (new FMemoryStream);
		if (!body->load (archive))
			return false;
		if (body->getSize () == 0)
			continue;
		FString narrow;
		narrow.assign (id);
		body->rewind ();
		if (PDevice* device = findDeviceById (narrow.text8 ()))
		{
			if ((device->getNodeFlags () & (kStoredWithProject | kOpenFailed)) == kStoredWithProject)
			{
				FSimpleArchive reader (body.get (), false);
				failures.beforeRead ();
				if (!device->load (reader))
				{
					failures.failed (*device);
					result = false;
				}
			}
			continue;
		}
		missing.push_back (new PMissingDeviceData (narrow.text8 (), *body));
	}
	return result;
}

void PStudio::resetStoredDevices ()
{
	FNode* devices = getDeviceRoot ();
	for (int32 i = 0; i < devices->countChildren (); i++)
		if (PDevice* device = getStudioDevice (i); device && (device->getNodeFlags () & kStoredWithProject))
			device->initDefaults ();
	clearMissing ();
	PPortRegistry::instance ()->clearProjectDescriptors ();
}

bool PStudio::restoreProjectDevices (FMemoryStream* stream, FAttributes* attributes)
{
	if (stream)
	{
		stream->rewind ();
		FSimpleArchive reader (stream, false);
		return readStoredDevicesFromArchive (reader);
	}
	if (attributes)
		return readStoredDevicesFromAttributes (*attributes);
	resetStoredDevices ();
	return true;
}

FAttributes* PStudio::storeProjectDevices (bool forWriting)
{
	auto set = adoptPtr (new FAttributes);
	return writeStoredDevicesToAttributes (*set, forWriting) ? set.detach () : nullptr;
}

void PStudio::afterProjectActivated ()
{
	FNode* devices = getDeviceRoot ();
	for (int32 i = 0; i < devices->countChildren (); i++)
		if (PDevice* device = getStudioDevice (i))
			device->afterProjectLoaded ();
	PSoloManager::instance ()->resynchronize ();
}
