/*
 * Drives the synchronization dialog from tables that tie each control's tag to a value name, a
 * settings key and, where needed, a studio device. The constructor turns stored names into codes,
 * takes the snapshot and then builds the values, which have the dialog as their target. A change
 * comes back through updateFrom, which sorts it by tag and passes it to the transport device, the
 * settings group, the generators or a studio device. Closing works once: it either applies the
 * settings or plays the snapshot back, and destroying an unclosed dialog counts as cancelling. The
 * start-up hook at the end registers the factory and declares the defaults.
 */
#include "editors/transport/tsyncdialog.h"

#include "editors/transport/pmidiportselector.h"
#include "editors/transport/transportdevice.h"

#include "components/applicationservices.h"
#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/onetimeprocedure.h"
#include "devices/studio/pstudio.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "midi/sync/tmclgenerator.h"
#include "midi/sync/tmtcgenerator.h"
#include "transport/tgtransport.h"
#include "transport/time/ttimevalue.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ugeometry.h"
#include "ui/base/ukeycode.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uskinelement.h"
#include "values/uvalue.h"
#include "ui/views/umodaldialog.h"
#include "ui/views/uview.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

DEFINE_UVALUE_CLASS (ULockFrameValue, &UIntValue::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (TSyncDialog, &FController::metaClass, 1);

namespace {

// The dialog constructed last. Closing or destroying a dialog clears this only if it still points
// to that dialog, so an older one cannot wipe out a newer one's entry.
TSyncDialog* openSyncDialog = nullptr;

// One radio choice. The three groups share one table, and stored names such as "None" or "9-Pin
// Device 1" occur in more than one group, so a search by name needs a code range while a search by
// code does not.
struct SyncChoice
{
	// Serves as the value's tag too, so it must agree with the Tag enum of the class.
	int32 code;
	const char8* valueName;
	// The text written to the settings. It can differ from the device name: the slave stored as
	// "MIDI" needs the device "MIDI Machine Control Slave".
	const char8* storedName;
	const char8* deviceName; ///< the studio device it needs (null: none)
};

// Codes must stay consecutive within a group and the groups in this order: makeValues finds the
// group by comparing with each group's last code, and selectCodes walks from first to last. The
// first row of each group is its "None".
const SyncChoice kSyncChoices[] = {
    {1000, "syncnone", "None", nullptr},
    {1001, "syncmtc", "MTC Reader", "MTC Reader"},
    {1002, "sync9pin1", "9-Pin Device 1", "9-Pin Device 1"},
    {1003, "sync9pin2", "9-Pin Device 2", "9-Pin Device 2"},
    {1004, "syncqdrv", "KPX Multitrack", "KPX Multitrack"},
    {1005, "syncsyslink", "KPX System Link", "KPX System Link"},
    {1006, "syncchronel", "Chronel", "Chronel"},
    {1007, "syncpacelink", "Pacelink", "Pacelink"},
    {1008, "machnone", "None", nullptr},
    {1009, "machmidi", "MMC Master", "MMC Master"},
    {1010, "mach9pin1", "9-Pin Device 1", "9-Pin Device 1"},
    {1011, "mach9pin2", "9-Pin Device 2", "9-Pin Device 2"},
    {1012, "machchronel", "Chronel 9-Pin", "Chronel 9-Pin"},
    {1013, "machpacelink", "Pacelink 9-Pin", "Pacelink 9-Pin"},
    {1014, "mcslavenone", "None", nullptr},
    {1015, "mcslavemidi", "MIDI", "MIDI Machine Control Slave"},
    {1016, "mcslavechronel", "Chronel Slave", "Chronel Slave"},
    {1017, "mcslavepacelink", "Pacelink Slave", "Pacelink Slave"},
};

// The studio's sync devices by name: their attribute forms join the snapshot.
const char8* const kSyncDeviceNames[] = {"MTC Reader",     "9-Pin Device 1",  "9-Pin Device 2",
                                         "KPX Multitrack", "KPX System Link", "Chronel",
                                         "Chronel 9-Pin",  "Chronel Slave",   "Pacelink",
                                         "Pacelink 9-Pin", "Pacelink Slave",  "MMC Master",
                                         "MIDI Machine Control Slave", "MTC Generator", "MIDI Clock Generator"};

// A machine-control option held as one bit of the device's flags. The name is both the value's
// name and the key under which the snapshot keeps the bit as 0 or 1.
struct SyncOption
{
	int32 tag;
	const char8* name;
	int32 bit;
};

const SyncOption kMachineOptions[] = {
    {61000, "machfollowsmouse", TransportDevice::kMachineFollowsMouse},
    {61001, "machfollowsjog", TransportDevice::kMachineFollowsJog},
    {61002, "machsendshuttle", TransportDevice::kMachineSendShuttle},
    {61003, "machsendstill", TransportDevice::kMachineSendStill},
    {61004, "machallowcycle", TransportDevice::kMachineAllowCycle},
};

// A generator option held as 0 or 1 in the settings. The key is used for the settings group and
// for the snapshot alike.
struct SyncGeneratorOption
{
	int32 tag;
	const char8* valueName;
	const char8* key;
};

// The same keys are spelled out again in declareDefaults and restoreSnapshot, where they are read
// for the generators. A key renamed here must be renamed there too.
const SyncGeneratorOption kGeneratorOptions[] = {
    {1029, "mtcfollows", "MTC follows Song"},
    {1030, "mclalwaysstart", "Use MIDI Clock Start Always"},
    {1031, "mclfollows", "MCL follows Song"},
    {1032, "mclinstop", "MCL in Stop"},
};

int32 syncSetting (FDefaults* group, const char8* key, int32 fallback)
{
	// Starts at the fallback, which is therefore what a null group returns.
	int32 v = fallback;
	if (group)
		group->getInt (key, v);
	return v;
}

} // namespace

//------------------------------------------------------------------------
// ULockFrameValue
//------------------------------------------------------------------------

void ULockFrameValue::setValue (int32 v)
{
	// Rounds down to an even number, so 17 becomes 16, which stands for 8 lock frames.
	UIntValue::setValue (v & ~1);
}

void ULockFrameValue::decrement ()
{
	// The step is 2 because the neighbours of an even value are odd, and setValue would round 17
	// straight back to 16.
	setValueAndNotify (getValue () - 2);
}

void ULockFrameValue::increment ()
{
	setValueAndNotify (getValue () + 2);
}

//------------------------------------------------------------------------
// Names and defaults
//------------------------------------------------------------------------

const char8* TSyncDialog::storedName (int32 code)
{
	for (const SyncChoice& choice : kSyncChoices)
		if (choice.code == code)
			return choice.storedName;
	// An unknown code reads as "None", so a caller can write the result to the settings without a
	// test.
	return "None";
}

// The range decides between equal names: "9-Pin Device 1" gives 1002 among the sources and 1010
// among the machine controls. A null or unknown name gives first, so first has to be the group's
// None code.
int32 TSyncDialog::codeOfName (const char8* name, int32 first, int32 last)
{
	if (name)
		for (const SyncChoice& choice : kSyncChoices)
			if (choice.code >= first && choice.code <= last && std::strcmp (choice.storedName, name) == 0)
				return choice.code;
	return first;
}

void TSyncDialog::declareDefaults ()
{
	FDefaults* group = TransportDevice::settings ();
	if (!group)
		return;
	// Values already stored are left alone. "MachineSlave" gets no default here; while it is
	// missing, the dialog takes the slave as None.
	group->setIntIfAbsent ("DropOutFrames", 10);
	// Counted in frames; the dialog's value and the device hold twice as much, here 16.
	group->setIntIfAbsent ("LockFrames", 8);
	group->setIntIfAbsent ("InhibitMilliseconds", 500);
	group->setIntIfAbsent ("TimecodeFlags", 0);
	group->setStringIfAbsent ("TimecodeSource", u"None");
	group->setStringIfAbsent ("MachineControl", u"None");
	for (const SyncGeneratorOption& option : kGeneratorOptions)
		group->setIntIfAbsent (option.key, 0);
	// The options are read back instead of assumed to be 0, since an earlier choice may already be
	// stored. This way the generators follow the settings before any dialog is opened.
	TMTCGenerator::setFollowsSong (syncSetting (group, "MTC follows Song", 0) != 0);
	TMCLGenerator::setStartAlways (syncSetting (group, "Use MIDI Clock Start Always", 0) != 0);
	TMCLGenerator::setFollowsSong (syncSetting (group, "MCL follows Song", 0) != 0);
	TMCLGenerator::setClockInStop (syncSetting (group, "MCL in Stop", 0) != 0);
}

//------------------------------------------------------------------------
// Construction
//------------------------------------------------------------------------

TSyncDialog::TSyncDialog (TransportDevice* d) : device (d ? d : TransportDevice::instance ())
{
	// Without a settings group the three codes keep their None defaults. They must be set before
	// makeValues, which derives the radio buttons and the type values from them.
	FDefaults* group = settings ();
	if (group)
	{
		sourceCode = codeOfName (group->getString8 ("TimecodeSource"), kSourceNone, kSourcePacelink);
		machineCode = codeOfName (group->getString8 ("MachineControl"), kMachineNone, kMachinePacelink);
		slaveCode = codeOfName (group->getString8 ("MachineSlave"), kSlaveNone, kSlavePacelink);
	}
	// Comes before the values exist, so no change made through the dialog can get into the state
	// that a cancel restores.
	takeSnapshot ();
	makeValues ();
	if (device)
		if ((syncActiveSource = device->getValueByPath ("syncActive")))
		{
			// The reference keeps the value alive until close releases it. As a dependent, the
			// dialog hears of sync being switched elsewhere while it is open.
			syncActiveSource->addRef ();
			syncActiveSource->addDependent (this);
		}
	openSyncDialog = this;
}

TSyncDialog::~TSyncDialog ()
{
	// A dialog destroyed without being closed is treated as cancelled, so its live changes are
	// taken back.
	if (!closed)
		close (false);
	// Other holders may keep a value longer than the dialog lives; without a target it cannot
	// report to a destroyed object.
	for (auto& entry : values)
		entry.value->setTarget (nullptr, 0, false);
	if (openSyncDialog == this)
		openSyncDialog = nullptr;
}

TSyncDialog* TSyncDialog::getOpen ()
{
	return openSyncDialog;
}

FDefaults* TSyncDialog::settings () const
{
	return TransportDevice::settings ();
}

PDevice* TSyncDialog::studioDevice (const char8* name) const
{
	PStudio* studio = PStudio::current ();
	if (!studio || !name)
		return nullptr;
	// An id match wins over a name match. Callers use a null result as the test for a device the
	// studio lacks.
	if (PDevice* byId = studio->findDeviceById (name))
		return byId;
	return studio->findDeviceByName (String (name).text16 ());
}

void TSyncDialog::sendTo (const char8* name, const char8* id) const
{
	// A device the studio lacks is skipped silently, so callers can address devices without
	// checking first.
	if (PDevice* target = studioDevice (name))
	{
		auto message = adoptPtr (new FMessage (id));
		target->handleMessage (message.get ());
	}
}

bool TSyncDialog::driverPositions ()
{
	PTiroxManager* manager = PTiroxManager::instance ();
	return manager && manager->hasSyncSupport ();
}

// Takes over the caller's reference to the value. The returned pointer is borrowed and stays good
// as long as the list holds the entry. The name is kept as a bare pointer, so it must be a literal
// or live equally long.
UValue* TSyncDialog::add (UValue* value, const char8* name, int32 tag, int32 initial)
{
	// The initial number goes in before the dialog becomes the target, so filling the dialog does
	// not look like a change by the user.
	value->setValue (initial);
	value->setTarget (this, tag, false);
	values.push_back ({adoptPtr (value), name});
	return value;
}

void TSyncDialog::makeValues ()
{
	FDefaults* group = settings ();
	for (const SyncChoice& choice : kSyncChoices)
	{
		// Picks the current code of the group this row belongs to. With machineCode 1009, row 1009
		// starts at 1 and the other rows from 1008 to 1013 at 0; row 1001 is compared with
		// sourceCode instead.
		const int32 selected = choice.code <= kSourcePacelink ? sourceCode
		                       : choice.code <= kMachinePacelink ? machineCode
		                                                         : slaveCode;
		UValue* value = add (new UIntValue (0, 1), choice.valueName, choice.code, choice.code == selected ? 1 : 0);
		// A choice whose device the studio lacks cannot be made. The
		// driver's positioning protocol also needs a current audio device
		// whose driver offers it: without, the choice was taken and "Sync
		// Active" lit while the transport ran on its own clock, untold.
		if (choice.deviceName && !studioDevice (choice.deviceName))
			value->setEnabled (false);
		else if (choice.code == kSourceDriver && !driverPositions ())
			value->setEnabled (false);
	}
	const int32 flags = device ? device->getTimecodeFlags () : 0;
	// Holds twice the frames; the fallback of 16 matches the stored default of 8.
	add (new ULockFrameValue (0, 200), "synclockframes", kLockFrames, device ? device->getLockValue () : 16);
	UValue* dropOut =
	    add (new UIntValue (3, 1000), "syncdropoutframes", kDropOutFrames, device ? device->getDropOutFrames () : 10);
	// Free run is bit 2 of the flags, and the drop-out time is greyed while it is set. updateFrom
	// repeats this rule when the user switches free run.
	dropOut->setEnabled ((flags & 2) == 0);
	add (new UIntValue (0, 2000), "syncinhibitmsecs", kInhibit, device ? device->getInhibitMilliseconds () : 500);
	add (new UIntValue (0, 1), "syncautodetectframerate", kAutoDetectRate, (flags & 1) ? 1 : 0);
	add (new UIntValue (0, 1), "syncfreerunmode", kFreeRun, (flags & 2) ? 1 : 0);
	// The two simple switches show the same choice as the radio buttons of their group, reduced to
	// MIDI or not. Whoever changes a code has to update the radio buttons, the type value and the
	// switch together.
	add (new UIntValue (0, 1), "slavesimple", kSlaveSimple, slaveCode == kSlaveMidi ? 1 : 0);
	add (new UIntValue (0, 1), "machsimple", kMachineSimple, machineCode == kMachineMmc ? 1 : 0);
	// The type values count from 0 within their group: source code 1005 gives 5.
	add (new UIntValue (0, 100), "synctype", kSyncType, sourceCode - kSourceNone);
	add (new UIntValue (0, 100), "machtype", kMachineType, machineCode - kMachineNone);
	add (new UIntValue (0, 100), "slavetype", kSlaveType, slaveCode - kSlaveNone);
	// Does not go through add, because its content is set in seconds and not as an integer. The
	// order is the same, though: content first, target after.
	auto* offset = new TTimeValue (TTimeDomain (TTimeDomain::kFrames25, 0.), true);
	offset->setOption1 (true);
	offset->setLength (true);
	double seconds = 0;
	if (group)
		group->getFloat ("MtcTimecodeOffset", seconds);
	offset->setSeconds (false, seconds);
	offset->setTarget (this, kMtcOffset, false);
	values.push_back ({adoptPtr (static_cast<UValue*> (offset)), "MtcTimecodeOffset"});
	for (const SyncGeneratorOption& option : kGeneratorOptions)
		add (new UIntValue (0, 1), option.valueName, option.tag, syncSetting (group, option.key, 0) != 0 ? 1 : 0);
	add (new UIntValue (0, 1), "syncDialogStart", kStart, 0);
	add (new UIntValue (0, 1), "syncDialogSyncActive", kSyncActive, device && device->isSyncActive () ? 1 : 0);
	// The flags are read once and then split into one on/off value for each option bit.
	const int32 machine = device ? device->getMachineControlFlags () : 0;
	// The 9-pin settings act only through a 9-pin device: without any in
	// the studio they are shown, greyed, as they stand.
	bool ninePin = false;
	for (const char8* name : {"9-Pin Device 1", "9-Pin Device 2", "Chronel 9-Pin", "Pacelink 9-Pin"})
		ninePin = ninePin || studioDevice (name) != nullptr;
	for (const SyncOption& option : kMachineOptions)
		add (new UIntValue (0, 1), option.name, option.tag, (machine & option.bit) ? 1 : 0)->setEnabled (ninePin);
}

UValue* TSyncDialog::findValue (const char8* name)
{
	if (!name)
		return nullptr;
	for (auto& entry : values)
		if (std::strcmp (entry.name, name) == 0)
			return entry.value.get ();
	return nullptr;
}

UValue* TSyncDialog::findValueByTag (int32 tag) const
{
	for (auto& entry : values)
		if (entry.value->getTag () == tag)
			return entry.value.get ();
	// Not each tag has to have a value, so callers test the result before use.
	return nullptr;
}

//------------------------------------------------------------------------
// Live changes
//------------------------------------------------------------------------

void TSyncDialog::selectCodes (int32 first, int32 last, int32 code)
{
	// Leaves exactly the button with the given code on. For 1000 to 1007 with code 1002, tag 1002
	// gets 1 and the others 0; a code outside the range would switch them all off.
	for (int32 tag = first; tag <= last; ++tag)
		if (UValue* value = findValueByTag (tag))
			value->setValue (tag == code ? 1 : 0);
}

void TSyncDialog::reloadDevices ()
{
	if (device)
		device->reloadSyncDevices ();
}

void TSyncDialog::setTimecodeSource ()
{
	// The name must be in the settings before the reload, because the device reads its source from
	// there.
	if (FDefaults* group = settings ())
		group->setString8 ("TimecodeSource", storedName (sourceCode));
	// reloadSyncDevices switches sync off meanwhile and on again when it was on.
	reloadDevices ();
}

void TSyncDialog::setMachineControl ()
{
	FDefaults* group = settings ();
	if (group)
	{
		// Machine control and generator options are stored together, as the values show them now,
		// before the generators and the device are told.
		group->setString8 ("MachineControl", storedName (machineCode));
		for (const SyncGeneratorOption& option : kGeneratorOptions)
			if (UValue* value = findValueByTag (option.tag))
				group->setInt (option.key, value->getValue () != 0 ? 1 : 0);
	}
	handOptionsToGenerators ();
	reloadDevices ();
}

void TSyncDialog::storeSlave ()
{
	// No reload follows, unlike for the source and machine control: slaves are switched by
	// messages to their devices.
	if (FDefaults* group = settings ())
		group->setString8 ("MachineSlave", storedName (slaveCode));
}

// Brings the three displays of the slave choice into line, then switches the devices and stores
// the name. With onlyMidi, used by the simple switch, the Chronel and Pacelink slaves get no
// deactivate message.
void TSyncDialog::selectSlave (int32 code, bool onlyMidi)
{
	slaveCode = code;
	selectCodes (kSlaveNone, kSlavePacelink, code);
	if (UValue* type = findValueByTag (kSlaveType))
		type->setValue (code - kSlaveNone);
	if (UValue* simple = findValueByTag (kSlaveSimple))
		simple->setValue (code == kSlaveMidi ? 1 : 0);
	// Deactivation goes out first, since the chosen device can be among those addressed here; in
	// the other order it would end up inactive.
	sendTo ("MIDI Machine Control Slave", "MmcSlaveDeactivate");
	if (!onlyMidi)
	{
		sendTo ("Chronel Slave", "MmcSlaveDeactivate");
		sendTo ("Pacelink Slave", "MmcSlaveDeactivate");
	}
	// The row supplies the device name: code 1015 addresses "MIDI Machine Control Slave". "None"
	// has no device, so nothing is activated after the deactivation.
	for (const SyncChoice& choice : kSyncChoices)
		if (choice.code == code && choice.deviceName)
			sendTo (choice.deviceName, "MmcSlaveActivate");
	storeSlave ();
}

void TSyncDialog::handOptionsToGenerators ()
{
	// A missing value counts as off.
	auto on = [this] (int32 tag) {
		UValue* value = findValueByTag (tag);
		return value && value->getValue () != 0;
	};
	// These setters are static, so the options hold for the generators as a whole and outlast the
	// dialog. That is why restoreSnapshot has to set them back.
	TMTCGenerator::setFollowsSong (on (kMtcFollows));
	TMCLGenerator::setStartAlways (on (kMclAlwaysStart));
	TMCLGenerator::setFollowsSong (on (kMclFollows));
	TMCLGenerator::setClockInStop (on (kMclInStop));
}

void TSyncDialog::setMachineBit (int32 bit, bool on)
{
	// Changes the one bit within the device's present flags, so the other options stay as they
	// are.
	if (device)
		device->setMachineControlFlags (on ? (device->getMachineControlFlags () | bit)
		                                   : (device->getMachineControlFlags () & ~bit));
}

void TSyncDialog::updateFrom (CmObject* sender, int32 message)
{
	if (message != 1 || !sender)
		return;
	if (syncActiveSource && sender == syncActiveSource)
	{
		// Sync was switched on the transport, perhaps from outside the dialog. Its state is copied
		// into the dialog's own value.
		if (UValue* mirror = findValueByTag (kSyncActive))
			mirror->setValue (syncActiveSource->getValue ());
		return;
	}
	auto* value = FCast<UValue> (sender);
	// Lets through only values that have this dialog as their target; the tags mean nothing for
	// others.
	if (!value || value->getTargetObject () != this)
		return;
	// Holds the dialog until the handler returns, even if something called below drops the last
	// other reference.
	auto keep = sharePtr (this);
	const int32 tag = value->getTag ();
	const int32 v = value->getValue ();
	FDefaults* group = settings ();
	if (tag >= kSourceNone && tag <= kSourcePacelink)
	{
		if (v == 0)
		{
			// A choice is switched off only by choosing another.
			if (tag == sourceCode)
				value->setValue (1);
			return;
		}
		// The Pacelink device is deselected on each change of source, even when it is the one just
		// chosen; the select message below comes last and settles it.
		sendTo ("Pacelink", "De-SelectedTimecodeSource");
		sourceCode = tag;
		selectCodes (kSourceNone, kSourcePacelink, tag);
		if (UValue* type = findValueByTag (kSyncType))
			type->setValue (tag - kSourceNone);
		setTimecodeSource ();
		// Sent only after the settings are written and the device has reloaded. In the source rows
		// the stored name equals the name of the needed device, so it can serve as the address.
		sendTo (storedName (tag), "SelectedTimecodeSource");
		return;
	}
	if ((tag >= kMachineNone && tag <= kMachinePacelink) || tag == kMachineSimple)
	{
		int32 code = tag;
		// Switching the simple switch off is a real choice, None, whereas switching off a radio
		// button is refused just below.
		if (tag == kMachineSimple)
			code = v ? kMachineMmc : kMachineNone;
		else if (v == 0)
		{
			if (tag == machineCode)
				value->setValue (1);
			return;
		}
		machineCode = code;
		selectCodes (kMachineNone, kMachinePacelink, code);
		if (UValue* type = findValueByTag (kMachineType))
			type->setValue (code - kMachineNone);
		if (UValue* simple = findValueByTag (kMachineSimple))
			simple->setValue (code == kMachineMmc ? 1 : 0);
		setMachineControl ();
		return;
	}
	if (tag >= kSlaveNone && tag <= kSlavePacelink)
	{
		if (v == 0)
		{
			if (tag == slaveCode)
				value->setValue (1);
			return;
		}
		selectSlave (tag, false);
		return;
	}
	switch (tag)
	{
	case kSlaveSimple:
		selectSlave (v ? kSlaveMidi : kSlaveNone, true);
		return;
	// Lock, drop-out and inhibit times go to the device only. The settings group gets them when
	// applySettings runs.
	case kLockFrames:
		if (device)
			device->setLockValue (v);
		return;
	case kDropOutFrames:
		if (device)
			device->setDropOutFrames (v);
		return;
	case kInhibit:
		if (device)
			device->setInhibitMilliseconds (v);
		return;
	case kAutoDetectRate:
	case kFreeRun: {
		// Bit 1 is rate detection and bit 2 is free run. The other flag is kept: with flags at 1,
		// switching free run on gives 3.
		const int32 bit = tag == kAutoDetectRate ? 1 : 2;
		if (device)
			device->setTimecodeFlags (v ? (device->getTimecodeFlags () | bit) : (device->getTimecodeFlags () & ~bit));
		if (tag == kFreeRun)
			if (UValue* dropOut = findValueByTag (kDropOutFrames))
				dropOut->setEnabled (v == 0);
		return;
	}
	// Goes straight to the settings, in seconds; applySettings does not write it. The cast is
	// needed because the plain value has no access to seconds.
	case kMtcOffset:
		if (group)
			if (auto* offset = FCast<TTimeValue> (value))
				group->setFloat ("MtcTimecodeOffset", offset->getSeconds ());
		return;
	case kMtcFollows:
	case kMclAlwaysStart:
	case kMclFollows:
	case kMclInStop:
		for (const SyncGeneratorOption& option : kGeneratorOptions)
			if (option.tag == tag && group)
				group->setInt (option.key, v ? 1 : 0);
		handOptionsToGenerators ();
		return;
	case kStart:
		// "Start" works as a push button: whatever happens here, the value falls back to 0
		// afterwards, so the next click is a change again.
		if (v != 0 && device)
			if (UValue* start = device->getValueByPath ("start"))
			{
				// Settings and panels are applied before the start, so the transport runs with
				// what the dialog shows.
				applySettings ();
				// The Pacelink synchroniser needs a moment before the start.
				if (sourceCode == kSourcePacelink || machineCode == kMachinePacelink)
					std::this_thread::sleep_for (std::chrono::milliseconds (250));
				start->setValueAndNotify (1);
			}
		value->setValue (0);
		return;
	case kSyncActive:
		// With the command modifier held, the click ends here: nothing is applied and the
		// transport's sync state is not touched.
		if (UController* controller = UController::instance ();
		    controller && (controller->getModifiers () & kCommandModifier) != 0)
		{
			value->setValue (0);
			return;
		}
		applySettings ();
		// The device's value decides. Its notice returns to the first branch of updateFrom, which
		// sets the dialog's value to what the device holds.
		if (syncActiveSource)
			syncActiveSource->setValueAndNotify (v);
		return;
	default:
		break;
	}
	// The option tags start at 61000 and are not handled in the switch, so they arrive here
	// through its default.
	for (const SyncOption& option : kMachineOptions)
		if (option.tag == tag)
		{
			setMachineBit (option.bit, v != 0);
			if (tag == kMachineAllowCycle && device)
				device->resetMachineCycle ();
		}
}

//------------------------------------------------------------------------
// Apply, snapshot and restore
//------------------------------------------------------------------------

void TSyncDialog::applySettings ()
{
	FDefaults* group = settings ();
	if (!group)
		return;
	// The devices' panels apply what they show first.
	for (const IPtr<UView>& view : parameterViews)
	{
		// Each panel gets a message of its own, and before the group is written and the device
		// reloaded.
		auto apply = adoptPtr (new FMessage ("Apply"));
		view->handleMessage (apply.get ());
	}
	auto valueOf = [this] (int32 tag, int32 fallback) {
		UValue* value = findValueByTag (tag);
		return value ? value->getValue () : fallback;
	};
	group->setInt ("DropOutFrames", valueOf (kDropOutFrames, 10));
	// Turns the doubled value back into frames: 16 is stored as 8.
	group->setInt ("LockFrames", valueOf (kLockFrames, 16) >> 1);
	group->setInt ("InhibitMilliseconds", valueOf (kInhibit, 500));
	if (device)
	{
		// Taken from the device, where updateFrom has already put each change of the flags.
		group->setInt ("TimecodeFlags", device->getTimecodeFlags ());
		device->saveMachineControlFlags ();
	}
	// Last, so that the device reads the settings just written.
	reloadDevices ();
}

void TSyncDialog::takeSnapshot ()
{
	// Created before the test for a group, so getSnapshot has an object to return even without
	// settings. Once close has dropped it, getSnapshot must not be called.
	snapshot = adoptPtr (new FAttributes);
	FDefaults* group = settings ();
	if (!group)
		return;
	FAttributes& s = *snapshot;
	// The group as it stands, so that a cancelled dialog leaves it as it was
	// to the byte (keys the dialog added go again).
	savedGroup = adoptPtr (new FDefaults (*group));
	for (const SyncGeneratorOption& option : kGeneratorOptions)
		s.setInt (option.key, syncSetting (group, option.key, 0));
	if (device)
	{
		// The device is asked instead of the group, since its present values may not have been
		// stored. Lock is noted in frames, as in the settings.
		s.setInt ("LockFrames", device->getLockValue () >> 1);
		s.setInt ("DropOutFrames", device->getDropOutFrames ());
		s.setInt ("InhibitMilliseconds", device->getInhibitMilliseconds ());
		s.setInt ("TimecodeFlags", device->getTimecodeFlags ());
		for (const SyncOption& option : kMachineOptions)
			s.setInt (option.name, (device->getMachineControlFlags () & option.bit) ? 1 : 0);
	}
	// A key that is not set leaves no entry. restoreSnapshot reads a missing "MachineSlave" or
	// "MtcTimecodeOffset" as an instruction to remove the key.
	for (const char8* key : {"TimecodeSource", "MachineControl", "MachineSlave"})
		if (const char8* text = group->getString8 (key))
			s.setString (key, String (text).text16 ());
	double offset = 0;
	if (group->getFloat ("MtcTimecodeOffset", offset))
		s.setFloat ("MtcTimecodeOffset", offset);
	for (const char8* name : kSyncDeviceNames)
		if (PDevice* syncDevice = studioDevice (name))
		{
			auto sub = adoptPtr (new FAttributes);
			// Only devices that report success are noted, so the others are left alone on restore.
			if (syncDevice->storeAttributes (*sub))
				deviceStates.push_back ({name, sub});
		}
}

void TSyncDialog::restoreSnapshot ()
{
	FDefaults* group = settings ();
	// After close has dropped the snapshot, or without a settings group, there is nothing to
	// restore from.
	if (!group || !snapshot)
		return;
	FAttributes& s = *snapshot;
	for (const SyncGeneratorOption& option : kGeneratorOptions)
		if (int32 on = 0; s.getInt32 (option.key, on))
			group->setInt (option.key, on);
	// The generators keep their own copies of the options, so writing the group back does not
	// reach them.
	TMTCGenerator::setFollowsSong (syncSetting (group, "MTC follows Song", 0) != 0);
	TMCLGenerator::setStartAlways (syncSetting (group, "Use MIDI Clock Start Always", 0) != 0);
	TMCLGenerator::setFollowsSong (syncSetting (group, "MCL follows Song", 0) != 0);
	TMCLGenerator::setClockInStop (syncSetting (group, "MCL in Stop", 0) != 0);
	int32 n = 0;
	if (s.getInt32 ("LockFrames", n))
	{
		group->setInt ("LockFrames", n);
		// The snapshot holds frames and the device wants the double: 8 becomes 16.
		if (device)
			device->setLockValue (n * 2);
	}
	if (s.getInt32 ("DropOutFrames", n))
	{
		group->setInt ("DropOutFrames", n);
		if (device)
			device->setDropOutFrames (n);
	}
	if (s.getInt32 ("InhibitMilliseconds", n))
	{
		group->setInt ("InhibitMilliseconds", n);
		if (device)
			device->setInhibitMilliseconds (n);
	}
	if (s.getInt32 ("TimecodeFlags", n))
	{
		group->setInt ("TimecodeFlags", n);
		if (device)
			device->setTimecodeFlags (n);
	}
	String text;
	// Same order as for a change by the user: deselect first, then select the source of the
	// snapshot.
	sendTo ("Pacelink", "De-SelectedTimecodeSource");
	if (s.getString ("TimecodeSource", text))
	{
		// The wide text is stored first, because the next line converts the string in place for
		// use as a device name.
		group->setString ("TimecodeSource", text.text16 ());
		text.toMultiByte ();
		sendTo (text.text8 (), "SelectedTimecodeSource");
	}
	if (s.getString ("MachineControl", text))
		group->setString ("MachineControl", text.text16 ());
	// The dialog may have activated any of the three, so all are switched off before the earlier
	// one is switched on again.
	for (const char8* slave : {"MIDI Machine Control Slave", "Chronel Slave", "Pacelink Slave"})
		sendTo (slave, "MmcSlaveDeactivate");
	if (s.getString ("MachineSlave", text))
	{
		group->setString ("MachineSlave", text.text16 ());
		text.toMultiByte ();
		// The detour through the code is needed because the stored name is not always the
		// device's: "MIDI" leads to 1015 and from there to "MIDI Machine Control Slave".
		const int32 code = codeOfName (text.text8 (), kSlaveNone, kSlavePacelink);
		for (const SyncChoice& choice : kSyncChoices)
			if (choice.code == code && choice.deviceName)
				sendTo (choice.deviceName, "MmcSlaveActivate");
	}
	else
		group->removeValue ("MachineSlave");
	double offset = 0;
	if (s.getDouble ("MtcTimecodeOffset", offset))
		group->setFloat ("MtcTimecodeOffset", offset);
	else
		group->removeValue ("MtcTimecodeOffset");
	if (device)
	{
		// Starts from the present flags, so bits outside the option table pass through unchanged.
		int32 flags = device->getMachineControlFlags ();
		for (const SyncOption& option : kMachineOptions)
			if (int32 on = 0; s.getInt32 (option.name, on))
				flags = on ? (flags | option.bit) : (flags & ~option.bit);
		device->setMachineControlFlags (flags);
		device->saveMachineControlFlags ();
	}
	// Follows the select and activate messages, so the saved attributes have the last word over
	// what those messages changed in them. "Refresh" then tells the device that its state was
	// replaced.
	for (auto& [name, sub] : deviceStates)
		if (PDevice* syncDevice = studioDevice (name))
			{
				syncDevice->loadAttributes (*sub);
				auto refresh = adoptPtr (new FMessage ("Refresh"));
				syncDevice->handleMessage (refresh.get ());
			}
	if (savedGroup)
	{
		// Emptied before loading, since loading alone would leave keys that the dialog added. This
		// replaces the single writes made above with the full saved content.
		FStringIDAttributeList& stored = group->getValues ();
		while (stored.countAttributes () > 0)
		{
			// Copied because the attribute that supplies the key is about to be removed. Index 0
			// is right each time, as the list shrinks with each pass.
			const std::string key = stored.attributeAt (0)->getKey ();
			stored.removeAttribute (key.c_str ());
		}
		FAttributes whole;
		savedGroup->storeAttributes (whole);
		group->loadAttributes (whole);
	}
	// The send-port lists came back with the group: the generators follow.
	for (PMidiPortSelectionDef* list : {mtcSendPorts.get (), mclSendPorts.get ()})
		if (list && list->wasEdited ())
			PMidiPortSelectionDef::tellGenerator (list->getGenerator ());
	// Comes after the group is whole again, so the device reads the restored source and machine
	// control.
	reloadDevices ();
}

PMidiPortSelectionDef* TSyncDialog::getSendPorts (bool midiClock, bool make)
{
	IPtr<PMidiPortSelectionDef>& list = midiClock ? mclSendPorts : mtcSendPorts;
	// Made on first demand and kept, so the view and a later restore work on the same list. The
	// returned pointer is borrowed from the dialog.
	if (!list && make)
		list = midiClock ? adoptPtr (new PMidiPortSelectionDef ("MCLSendPorts", "MIDI Clock Generator"))
		                 : adoptPtr (new PMidiPortSelectionDef ("MTCSendPorts", "MTC Generator"));
	return list.get ();
}

CmObject* TSyncDialog::createView (CmObject* element, CmObject* description)
{
	auto* node = dynamic_cast<FViewNode*> (USkinElement::nodeOf (element));
	if (!node)
		return FController::createView (element, description);
	int32 r[4] = {};
	USkinElement::rectOf (element, r);
	const URect rect (r[0], r[1], r[2], r[3]);
	// With make set to true the list is never null, so it can be used directly.
	if (node->name == "SendMtcParams" || node->name == "SendMclParams")
		return getSendPorts (node->name == "SendMclParams", true)->createView (rect);
	if (node->name == "SyncParams" || node->name == "MachParams" || node->name == "SlaveParams")
		return createParameterView (node->name.c_str (), getXmlAttribute (node->attributes, "device"), rect);
	return FController::createView (element, description);
}

CmObject* TSyncDialog::createParameterView (const char8* viewName, const char8* deviceName, const URect& rect)
{
	static const struct
	{
		const char8* name;
		int32 kind;
	} kParameterViews[] = {{"SyncParams", 101}, {"MachParams", 102}, {"SlaveParams", 103}};
	// Stays 0 for an unknown view name, which then leads to the null return without asking any
	// device.
	int32 kind = 0;
	for (const auto& entry : kParameterViews)
		if (viewName && std::strcmp (viewName, entry.name) == 0)
			kind = entry.kind;
	PDevice* owner = kind && deviceName ? studioDevice (deviceName) : nullptr;
	if (!owner)
		return nullptr;
	// The device's panel of that kind, else its setup view (kind 100).
	auto made = IPtr<CmObject>::adopt (owner->createView (kind));
	if (!made)
		made = IPtr<CmObject>::adopt (owner->createView (100));
	// If the device made something other than a view, the local pointer releases it on return.
	auto* view = made ? FCast<UView> (made.get ()) : nullptr;
	if (!view)
		return nullptr;
	view->setFrame (rect, false);
	// The list takes a reference of its own, while detach hands the one from creation to the
	// caller. The panel therefore stays reachable for "Apply" until close clears the list.
	parameterViews.push_back (sharePtr (view));
	return made.detach ();
}

void TSyncDialog::close (bool accepted)
{
	if (closed)
		return;
	// Set before the work starts, so a nested call returns at once and the destructor does not
	// restore after an accepted close.
	closed = true;
	if (accepted)
		applySettings ();
	else
		restoreSnapshot ();
	// Dropped only now, because both branches above still need the panels or the saved states.
	snapshot = nullptr;
	savedGroup = nullptr;
	deviceStates.clear ();
	parameterViews.clear ();
	if (syncActiveSource)
	{
		// The dependency ends before the reference is given up, and the pointer is null by the
		// time release runs.
		syncActiveSource->removeDependent (this);
		std::exchange (syncActiveSource, nullptr)->release ();
	}
	if (openSyncDialog == this)
		openSyncDialog = nullptr;
}

bool TSyncDialog::run ()
{
	// Keeps the dialog alive through the modal loop and the close after it, even if the caller's
	// reference goes away meanwhile.
	auto keep = sharePtr (this);
	const String title (getTranslatedLiteral ("Project Synchronization Setup"));
	// The standard dialog's OK confirms; Cancel, Esc and the close box do not.
	const bool accepted = runTemplateDialog ("SyncDialog", static_cast<IController*> (this), 0, title.text16 ());
	close (accepted);
	return true;
}

//------------------------------------------------------------------------
// Skin conditions and objects
//------------------------------------------------------------------------

bool TSyncDialog::testCondition (const char8* name)
{
	if (!name)
		return false;
	// The first two groups of names have fixed answers. The show names depend on whether the
	// studio has the device, and an unknown name is false.
	if (!std::strcmp (name, "MMC_NONE") || !std::strcmp (name, "MMC_SLAVE") || !std::strcmp (name, "NINE_PIN"))
		return false;
	if (!std::strcmp (name, "CHRONEL") || !std::strcmp (name, "PACELINK") || !std::strcmp (name, "JAM_SYNC") ||
	    !std::strcmp (name, "showProjectColumn"))
		return true;
	if (!std::strcmp (name, "showPacelink"))
		return studioDevice ("Pacelink") != nullptr;
	if (!std::strcmp (name, "showChronel"))
		return studioDevice ("Chronel") != nullptr;
	return false;
}

FUnknown* TSyncDialog::getObject (const char8* name)
{
	// Without a device the name is passed on to the base class like any other.
	if (name && !std::strcmp (name, "transport") && device)
		return static_cast<CmObject*> (device);
	return FController::getObject (name);
}

//------------------------------------------------------------------------
// Registration
//------------------------------------------------------------------------

static FUnknown* makeSyncDialog (FUnknown* context, FComponentDescription*, int64)
{
	// Stays null when there is no context or it is not a transport device; the constructor then
	// falls back to the program's own device.
	TransportDevice* device = nullptr;
	if (context)
	{
		FObject* object = nullptr;
		if (context->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) == kResultOk && object)
		{
			device = FCast<TransportDevice> (object);
			// Gives back the reference that queryInterface added. The dialog only borrows the
			// device, so the device has to outlive it.
			object->release ();
		}
	}
	// The caller receives the reference from creation and has to release it.
	return static_cast<CmObject*> (new TSyncDialog (device));
}

void registerSyncDialog ()
{
	FComponentRegistry::instance ()->registerClass ("TransportDevice", "SyncDialog", 2147483647, makeSyncDialog,
	                                                 "7B2E4C91A35D4F08B6C1D2E3F4A5B6C7");
	for (const char8* text :
	     {"Project Synchronization Setup", "Timecode Source", "None", "MIDI Timecode", "9-Pin Device 1", "9-Pin Device 2",
	      "Chronel", "Chronel 9-Pin", "QDRV Positioning Protocol", "KPX System Link", "Machine Control",
	      "MIDI Machine Control", "Options", "Drop Out Time", "Lock Time", "9-Pin Settings",
	      "MIDI Machine Control Settings", "MIDI Timecode Settings", "Send MIDI Timecode", "Send MIDI Clock", "MIDI Send Ports",
	      "MIDI Timecode to", "MIDI Clock to", "MIDI Output", "No MIDI outputs"})
		getTranslatedLiteral (text);
}

// Runs once at start-up, so the defaults and the generators' options are in place without a dialog
// ever being opened.
ONE_TIME_STARTUP (syncDialogStartupHook, "TSyncDialog", 50)
{
	registerSyncDialog ();
	TSyncDialog::declareDefaults ();
	return true;
}
