/*
 * Ties a device track's header and row to the device behind the track's record. The controller
 * hands controls a proxy per value name and listens to the record; when the record reports a
 * change, the held proxies are pointed at the device's present values, so the controls keep their
 * binding. The row fills its backdrop when the record has no device. The factory, registered by
 * the start-up hook, joins a new controller with a header built from the skin's template.
 */
#include "editors/tracklist/pdevicetrackview.h"

#include "components/fcomponentregistry.h"
#include "core/onetimeprocedure.h"
#include "devices/mixer/pmixerchannel.h"
#include "devices/ports/pdevicenode.h"
#include "editors/tracklist/ptracklist.h"
#include "model/data/mobjectbehind.h"
#include "model/tracks/mdevicetrack.h"
#include "model/tracks/mtrack.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uskincolor.h"
#include "ui/skins/uiwizard.h"
#include "values/uvalueproxy.h"
#include "ui/views/ubaseview.h"

#include <string_view>

DEFINE_ABSTRACT_FCLASS (PDeviceTrackController, &PTrackController::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (PDeviceTrackView, &PTrackView::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (DeviceTrackEditUnitFactory, &PTrackViewFactory::metaClass, 1);

namespace {

constexpr int32 kDeviceNameTag = 1024;
constexpr FUID kDeviceTrackFactoryId{0x3D7A5C21, 0x94E04B1F, 0xA62C8E53, 0x1B7F04D9};

FUnknown* makeDeviceTrackFactory (FUnknown* object, FComponentDescription*, int64)
{
	auto* track = FCastUnknown<MDeviceTrackEvent> (object);
	return track ? static_cast<FObject*> (new DeviceTrackEditUnitFactory (track)) : nullptr;
}

} // namespace

VD_ONE_TIME_HOOK (true, pdevicetrackviewHook, "PDeviceTrackController", 50)
{
	return DeviceTrackEditUnitFactory::registerComponent ();
}

//------------------------------------------------------------------------
PDeviceTrackController::PDeviceTrackController (MEvent* track) : PTrackController (track)
{
	auto* asTrack = FCast<MTrackEvent> (track);
	// The reference keeps the record alive until the destructor has taken this dependent off it
	// again.
	record = sharePtr (static_cast<CmObject*> (asTrack ? asTrack->getTrackRecord () : nullptr));
	if (record)
		record->addDependent (this);
}

PDeviceTrackController::~PDeviceTrackController ()
{
	// Null when the track had no record or the record has already reported its destruction; there
	// is nothing to take off then.
	if (record)
		record->removeDependent (this);
}

PDeviceNode* PDeviceTrackController::deviceOf (MEvent* track)
{
	auto* asTrack = FCast<MTrackEvent> (track);
	MTrack* trackRecord = asTrack ? asTrack->getTrackRecord () : nullptr;
	return trackRecord ? FCastUnknown<PDeviceNode> (trackRecord->getDevice ()) : nullptr;
}

UValue* PDeviceTrackController::findValue (const char8* name)
{
	// The null test must come first, since a string_view cannot be made from a null pointer.
	if (!name || std::string_view (name) == "showAutomation")
		return nullptr;
	// A name asked for again gets the proxy it got before, so the list holds one entry per name.
	for (auto& [held, proxy] : deviceValues)
		if (held == name)
			return proxy.get ();
	if (UValue* own = PTrackController::findValue (name))
		return own;
	// A control bound before the device comes shows it once it is there.
	auto proxy = adoptPtr (new UValueProxy);
	PDeviceNode* device = deviceOf (event.get ());
	// A name the device does not know still gets a proxy, one without a source. A caller therefore
	// cannot tell an unknown name by a null result.
	if (UValue* source = device ? device->getValueByPath (name) : nullptr)
		proxy->setSource (source);
	// The list owns the proxy and the caller borrows it for as long as the controller lives.
	deviceValues.emplace_back (name, proxy);
	return proxy.get ();
}

void PDeviceTrackController::rebindDeviceValues ()
{
	PDeviceNode* device = deviceOf (event.get ());
	// A value the new device lacks sets the source to null, so the proxy does not stay on the
	// former device's value.
	for (auto& [name, proxy] : deviceValues)
		proxy->setSource (device ? device->getValueByPath (name.c_str ()) : static_cast<UValue*> (nullptr));
}

bool PDeviceTrackController::testCondition (const char8* name)
{
	if (!name)
		return false;
	// Only a true from the base is final; a false goes on to the names below.
	if (PTrackController::testCondition (name))
		return true;
	const std::string_view is (name);
	auto* track = FCast<MDeviceTrackEvent> (event.get ());
	const int32 kind = track ? track->getDeviceKind () : 0;
	PDeviceNode* device = deviceOf (event.get ());
	if (is == "fixedName")
		return !device || !device->getParameterValue (kDeviceNameTag);
	static constexpr std::pair<std::string_view, int32> kinds[] = {
	    {"isGroupTrack", MDeviceTrackEvent::kGroup},
	    {"isPluginTrack", MDeviceTrackEvent::kPlugin},
	    {"isIOBusTrack", MDeviceTrackEvent::kIOChannel},
	    {"isInstrumentTrack", MDeviceTrackEvent::kInstrumentChannel},
	    {"isInstrumentAuto", MDeviceTrackEvent::kInstrumentAutomation},
	    {"isTetherTrack", MDeviceTrackEvent::kTether},
	    {"isFxTrack", MDeviceTrackEvent::kEffect},
	};
	// The first matching word decides, with false as well as true, so these names never reach the
	// device's features.
	for (const auto& [word, wanted] : kinds)
		if (is == word)
			return kind == wanted;
	// The kind covers both directions and only the device's type tells them apart. Without a
	// device both are false, though "isIOBusTrack" can still be true.
	if (is == "isIBusTrack" || is == "isOBusTrack")
		return kind == MDeviceTrackEvent::kIOChannel && device &&
		       device->isTypeOf (is == "isIBusTrack" ? "KPXInputChannel" : "KPXOutputChannel", true);
	if (is == "toggleType" || is == "discreteType")
		return false;
	if (is == "isMixerChannel")
		return dynamic_cast<PMixerChannel*> (device) != nullptr;
	return device && device->queryFeature (name);
}

void PDeviceTrackController::updateFrom (CmObject* sender, int32 message)
{
	if (sender && sender == record.get ())
	{
		// Letting the record go here also keeps the destructor from calling it again.
		if (message == kDestroyed)
			record = nullptr;
		else
			rebindDeviceValues ();
		return;
	}
	PTrackController::updateFrom (sender, message);
}

//------------------------------------------------------------------------
void PDeviceTrackView::drawBackdrop (UDrawPort& port, const URect& row, const URect& update)
{
	auto* asTrack = FCast<MTrackEvent> (getTrack ());
	MTrack* trackRecord = asTrack ? asTrack->getTrackRecord () : nullptr;
	// Only a record that lost its device: a track without a record, or
	// with its device, keeps the plain row.
	if (!trackRecord || trackRecord->getDevice ())
		return;
	static USkinColor* background = new USkinColor ("deviceTrackBackground", 6);
	URect fill;
	if (!row.intersect (update, fill) || fill.isEmpty ())
		return;
	port.setBrush (UBrush (*background));
	port.drawRect (fill);
}

//------------------------------------------------------------------------
PTrackControls* DeviceTrackEditUnitFactory::createTrackControls (PTrackListEntry* entry)
{
	// The entry's track goes first; the factory's own track serves when there is no entry.
	MEvent* shown = entry ? entry->getTrack () : getTrack ();
	if (!shown)
		return nullptr;
	// The local reference ends with this function, also when the template gives no view.
	auto controller = adoptPtr (new PDeviceTrackController (shown));
	UBaseView* built =
	    UIWizard::current ().createTemplateView ("DeviceTrackControls", static_cast<IController*> (controller.get ()));
	return built ? new PTrackControls (built, controller.get ()) : nullptr;
}

bool DeviceTrackEditUnitFactory::registerComponent ()
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	return registry && registry->registerClass ("EditUnit Factory", "MDeviceTrackEvent", 0x7FFFFFFF, makeDeviceTrackFactory,
	                                            reinterpret_cast<const char*> (kDeviceTrackFactoryId.toTUID ()));
}
