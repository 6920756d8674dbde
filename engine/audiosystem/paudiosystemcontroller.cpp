/*
 * Fills three lists with the audio drivers, sample rates and block sizes on offer, and puts the
 * user's choices into effect on an apply message. The constructor takes a snapshot of the current
 * device: rates and blockSizes run parallel to their lists, and the shown indexes record what is
 * in force. apply compares each list's index with the shown one, acts only on differences and
 * moves the shown index once the change has succeeded. A driver change is handled alone; otherwise
 * the block size goes before the rate.
 */
#include "engine/audiosystem/paudiosystemcontroller.h"

#include "engine/audiosystem/kpxdeck.h"
#include "engine/devicelayer/dummydriver.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/devicelayer/ptiroxmanager.h"

#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/fstring.h"
#include "ui/values/ustringvalue.h"

#include <cmath>
#include <cstdio>
#include <cstring>

DEFINE_ABSTRACT_FCLASS (PAudioSystemController, &FController::metaClass, 1);

namespace {

/** "48.000 kHz". */
String audioSystemRateText (double rate)
{
	// The fraction is padded to three digits, so 11025 gives "11.025 kHz" and not "11.25 kHz".
	const int32 hz = int32 (rate);
	char8 text[32];
	std::snprintf (text, sizeof text, "%d.%03d kHz", hz / 1000, hz % 1000);
	return String (text);
}

// Null when no device is current. The constructor then offers no rates or block sizes.
const char8* audioSystemCurrentDriver (PTiroxManager& manager)
{
	PTiroxDevice* device = manager.getCurrentDevice ();
	return device ? device->getName () : nullptr;
}

} // namespace

const std::vector<double>& PAudioSystemController::standardRates ()
{
	// Built once, on first use. The constructor walks it in this ascending order, so the rate list
	// is ascending too.
	static const std::vector<double> table {11025, 22050, 32000, 44100, 48000, 64000,
	                                        88200, 96000, 176400, 192000, 352800, 384000};
	return table;
}

// Doubles from the driver's minimum up to its maximum; limits of 64 and 256 would give 64, 128 and
// 256. An empty result, for a null name or any other driver, means the block size cannot be chosen
// here, and apply tests for exactly that.
std::vector<int32> PAudioSystemController::blockSizesOf (const char8* driverName)
{
	std::vector<int32> sizes;
	if (driverName && std::strcmp (driverName, "Dummy") == 0)
		for (int32 size = Tirox::DummyDriver::kMinBlockSize; size <= Tirox::DummyDriver::kMaxBlockSize; size *= 2)
			sizes.push_back (size);
	return sizes;
}

PAudioSystemController::PAudioSystemController ()
{
	auto* drivers = static_cast<UStringListValue*> (values.addStringListValue (this, kDriver, "qdrvDriver"));
	auto* rateList = static_cast<UStringListValue*> (values.addStringListValue (this, kSampleRate, "selectSampleRate"));
	auto* sizeList = static_cast<UStringListValue*> (values.addStringListValue (this, kBlockSize, "blockSize"));
	PTiroxManager* manager = PTiroxManager::instance ();
	if (!manager)
	{
		drivers->setEnabled (false);
		rateList->setEnabled (false);
		sizeList->setEnabled (false);
		return;
	}
	const char8* current = audioSystemCurrentDriver (*manager);
	for (int32 i = 0; i < manager->countDrivers (); i++)
	{
		const char16* title = manager->getDriverDisplayName (i);
		// A driver without a title still gets an entry, because the list position must equal the
		// manager's driver index that apply uses later.
		drivers->appendString (title ? title : u"");
		const char8* name = manager->getDriverName (i);
		if (current && name && std::strcmp (current, name) == 0)
			shownDriver = i;
	}
	drivers->setValue (shownDriver);

	// The rates the driver supports; the current one is shown.
	const double rate = manager->getSampleRate ();
	for (double standard : standardRates ())
		if (current && manager->isSampleRateSupported (standard))
		{
			// The index is taken before the push, so it is the place this rate is about to get.
			// With 44100 and 48000 supported and the device at 48000, rates holds one entry at
			// that moment and shownRate becomes 1. The tolerance allows for a device rate that is
			// not exactly the standard number.
			if (std::fabs (standard - rate) <= 0.1)
				shownRate = int32 (rates.size ());
			rates.push_back (standard);
			rateList->appendString (audioSystemRateText (standard).text16 ());
		}
	rateList->setValue (shownRate);
	// A single rate leaves nothing to choose, so the list is shown but disabled.
	rateList->setEnabled (current && rates.size () > 1);

	// The block sizes it can run; else only its own, which cannot change.
	const int32 block = manager->getBlockSize ();
	blockSizes = blockSizesOf (current);
	if (blockSizes.empty () && current)
		blockSizes.push_back (block);
	for (size_t i = 0; i < blockSizes.size (); i++)
	{
		if (blockSizes[i] == block)
			shownBlockSize = int32 (i);
		char8 text[16];
		std::snprintf (text, sizeof text, "%d", blockSizes[i]);
		sizeList->appendString (String (text).text16 ());
	}
	sizeList->setValue (shownBlockSize);
	sizeList->setEnabled (blockSizes.size () > 1);
}

// Returns 1 for an apply message whether or not the change succeeded; the result of apply is not
// passed on. Other messages go to the base class.
int32 PAudioSystemController::handleControllerMessage (FMessage* message)
{
	if (message && (message->hasId ("apply") || message->hasId ("Apply")))
	{
		apply ();
		return 1;
	}
	return FController::handleControllerMessage (message);
}

// True when every requested change took effect, and also when nothing was changed. Without a
// manager it is false.
bool PAudioSystemController::apply ()
{
	PTiroxManager* manager = PTiroxManager::instance ();
	KpxDeck* deck = KpxDeck::getInstance ();
	if (!manager)
		return false;
	const int32 driver = values.getIntValue (kDriver);
	// Returns before the other two lists are looked at, since their indexes refer to rates and
	// sizes gathered for the previous driver.
	if (driver != shownDriver && driver >= 0 && driver < manager->countDrivers ())
	{
		// Another driver: its own rate and block size hold until the next
		// time the dialog shows them.
		const bool switched = deck ? deck->switchDriver (manager->getDriverName (driver), true)
		                           : manager->selectDevice (manager->getDriverName (driver), true) != nullptr;
		// After a failed switch the old index stays, so the next apply tries the same driver
		// again.
		if (switched)
			shownDriver = driver;
		return switched;
	}
	// The block size first: rebuilding the device takes its stored settings
	// again, the rate among them.
	bool ok = true;
	const int32 size = values.getIntValue (kBlockSize);
	// The last condition is needed because a driver with a fixed size still has one entry in
	// blockSizes; only blockSizesOf tells whether the size may be changed.
	if (size != shownBlockSize && size >= 0 && size_t (size) < blockSizes.size () &&
	    !blockSizesOf (audioSystemCurrentDriver (*manager)).empty ())
	{
		// The dummy driver reads its block size from its settings when the
		// device is rebuilt; the engine follows the new size.
		if (FDefaults* group = FDefaultPool::instance ().findGroup (Tirox::DummyDriver::kSettingsGroup, 0, true))
			group->setInt ("BlockSize", blockSizes[size_t (size)]);
		manager->reset ();
		manager->sendBlockSizeChanged ();
		// Success is judged by reading the size back from the manager after the rebuild.
		ok = manager->getBlockSize () == blockSizes[size_t (size)];
		if (ok)
			shownBlockSize = size;
	}
	const int32 rate = values.getIntValue (kSampleRate);
	if (rate != shownRate && rate >= 0 && size_t (rate) < rates.size ())
	{
		// With a deck the rate goes through it, otherwise straight to the manager. Both calls hand
		// back the present pull factor, so only the rate is meant to change.
		if (deck)
			deck->setSampleRate (true, rates[size_t (rate)], deck->getPullFactor ());
		else
			manager->setSampleRateAndPull (rates[size_t (rate)], manager->getPullFactor ());
		const bool rated = std::fabs (manager->getSampleRate () - rates[size_t (rate)]) <= 0.1;
		if (rated)
			shownRate = rate;
		// A block size that failed does not stop the rate from being tried, but the overall result
		// stays false.
		ok = ok && rated;
	}
	return ok;
}
