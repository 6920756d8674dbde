// The stored data of 100 devices written and read through the studio
// (attribute form: the "StoredDevices" list, one set per device, owned
// copies) next to writing the same attribute sets directly into one set and
// reading them back by name: what a caller would do without the studio.
#include "devices/ports/pdevice.h"
#include "devices/studio/pstudio.h"

#include "core/iptr.h"
#include "storage/fattributes.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kDevices = 100;
constexpr int kValues = 10;
const char* const kKeys[kValues] = {"V0", "V1", "V2", "V3", "V4", "V5", "V6", "V7", "V8", "V9"};

class BenchDevice : public PDevice
{
public:
	explicit BenchDevice (const char8* id) : PDevice (id) {}
	bool storeAttributes (FAttributes& attributes) override
	{
		for (int i = 0; i < kValues; i++)
			attributes.setInt (kKeys[i], values[i]);
		return true;
	}
	bool loadAttributes (FAttributes& attributes) override
	{
		for (int i = 0; i < kValues; i++)
			attributes.getInt32 (kKeys[i], values[i]);
		return true;
	}
	int32 values[kValues] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
};

std::vector<std::string> ids ()
{
	std::vector<std::string> out;
	for (int i = 0; i < kDevices; i++)
		out.push_back ("Device " + std::to_string (i));
	return out;
}

void studioStorage (benchmark::State& state)
{
	auto studio = adoptPtr (new PStudio);
	studio->setFlag (PStudio::kNoPortDescriptors, true);
	for (const std::string& id : ids ())
		studio->addDevice (new BenchDevice (id.c_str ()), PStudio::kStoredWithProject);
	for (auto _ : state)
	{
		auto set = adoptPtr (new FAttributes);
		studio->writeStoredDevicesToAttributes (*set);
		studio->readStoredDevicesFromAttributes (*set);
		benchmark::DoNotOptimize (set.get ());
	}
	studio->removeAllDevices ();
}
BENCHMARK (studioStorage);

void directSets (benchmark::State& state)
{
	std::vector<IPtr<BenchDevice>> devices;
	for (const std::string& id : ids ())
		devices.push_back (adoptPtr (new BenchDevice (id.c_str ())));
	for (auto _ : state)
	{
		auto set = adoptPtr (new FAttributes);
		for (auto& device : devices)
		{
			auto* sub = new FAttributes;
			device->storeAttributes (*sub);
			set->setObject (device->getName (), sub, true);
		}
		for (auto& device : devices)
			if (FAttributes* sub = set->getSubAttributes (device->getName ()))
				device->loadAttributes (*sub);
		benchmark::DoNotOptimize (set.get ());
	}
}
BENCHMARK (directSets);

} // namespace
