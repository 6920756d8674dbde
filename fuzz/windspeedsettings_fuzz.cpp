// Stored wind-speed options from crafted bytes: the attributes of the
// preference ("Mode", "FixSpeed", "FastWindFactor") or the defaults group
// "WindSpeedOptions" holding them as its object "Attributes", in XML or
// binary form, loaded and applied to a transport device as the program does
// at start-up. Whatever was stored, both factors stay within 2..50 and the
// device's wind speed and factor are finite and positive; the options are
// stored again.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form, bit 2 the
// defaults group), then the bytes.
#include "attributesetinput.h"
#include "fuzzobjects.h"

#include "components/fdefaults.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "editors/transport/transportdevice.h"
#include "editors/transport/twindspeedpreference.h"
#include "storage/fattributes.h"
#include "values/uintvalue.h"

#include <cmath>
#include <cstdlib>

namespace windspeedsettings_fuzz {

constexpr const char8* kWindSpeedRoot = "WindSpeedOptions";

void check (TWindspeedPreference& preference, TransportDevice& device)
{
	for (UIntValue* factor : {preference.getSpeedFactor (), preference.getFastWindFactor ()})
		if (factor->getValue () < TWindspeedPreference::kMinFactor || factor->getValue () > TWindspeedPreference::kMaxFactor)
			std::abort ();
	if (!std::isfinite (device.getWindSpeed ()) || device.getWindSpeed () <= 0)
		std::abort ();
	if (!std::isfinite (device.getFastWindFactor ()) || device.getFastWindFactor () <= 0)
		std::abort ();
	if (device.getWindSpeedMode () != 0 && device.getWindSpeedMode () != 1)
		std::abort ();
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	auto stored = IPtr<FAttributes>::adopt (new FAttributes);
	vdfuzz::readModeSet (in, kWindSpeedRoot, *stored);
	IPtr<UpdateHandler> own;
	if (!UpdateHandler::current ())
		own = IPtr<UpdateHandler>::adopt (new UpdateHandler);
	auto device = adoptPtr (new TransportDevice);
	auto preference = adoptPtr (new TWindspeedPreference (device.get ()));
	if (in.mode & 4)
	{
		FDefaults* group = FDefaultPool::instance ().findGroup (TWindspeedPreference::kSettingsGroup, 0, true);
		if (group)
			group->setObject ("Attributes", stored.detach ());
		preference->load ();
		FDefaultPool::instance ().removeGroup (TWindspeedPreference::kSettingsGroup, 0);
	}
	else
	{
		preference->loadAttributes (*stored);
		preference->apply ();
	}
	check (*preference, *device);
	device->setZoomSpeed (0.5);
	check (*preference, *device);

	FAttributes again;
	preference->storeAttributes (again);
	vdfuzz::exerciseSet (again);
	auto reread = adoptPtr (new TWindspeedPreference (device.get ()));
	reread->loadAttributes (again);
	check (*reread, *device);
	UpdateHandler::instance ()->flushDeferred (nullptr);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	IPtr<UpdateHandler> own;
	if (!UpdateHandler::current ())
		own = IPtr<UpdateHandler>::adopt (new UpdateHandler);
	auto device = adoptPtr (new TransportDevice);
	device->setWindSpeedMode (0);
	device->setWindSpeed (12.5);
	device->setFastWindFactor (6);
	auto preference = adoptPtr (new TWindspeedPreference (device.get ()));
	FAttributes fixed;
	preference->storeAttributes (fixed);
	device->setWindSpeedMode (1);
	FAttributes adjust;
	preference->storeAttributes (adjust);
	for (uint8_t mode : {0, 1, 2, 4, 6})
	{
		seeds.push_back (vdfuzz::modeSetSeed (mode, kWindSpeedRoot, fixed));
		seeds.push_back (vdfuzz::modeSetSeed (mode, kWindSpeedRoot, adjust));
	}
	UpdateHandler::instance ()->flushDeferred (nullptr);
}

} // namespace windspeedsettings_fuzz

VD_FUZZ_TARGET (windspeedsettings, windspeedsettings_fuzz::fuzzOne, windspeedsettings_fuzz::writeSeeds)
