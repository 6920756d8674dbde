/*
 * Holds the choices for an audio export as tagged values, keeps them consistent and runs an export
 * from them. createValues builds the values, fills them with defaults, stored settings and the
 * project's own path, and only then sets initialised, which lets example names be built. From
 * there changes arrive in updateFrom, which applies the rules between options. runExport checks
 * channels, folder, names and range, raises the kDoAudioExport value whose target is the job, and
 * reads kWasCanceled to learn how it went. exportRunFinished gathers the written files, which then
 * go into a new project or the pool. With noDialog set, the settings group and the per-project
 * path are neither read nor written.
 */
#include "export/job/paudioexportcontroller.h"

#include "export/job/audioexportprogresshook.h"
#include "model/context/mcontext.h"
#include "export/job/commonaudiofilehandlersettings.h"
#include "export/job/cyclemarkerlistvalue.h"
#include "export/job/exportprojectface.h"
#include "export/job/paudioexportbuscontroller.h"
#include "export/job/paudioexportmenuvalue.h"
#include "export/job/paudioexport.h"
#include "ui/controls/ucontrol.h"
#include "ui/controls/ucustompart.h"
#include "export/render/kpxexporter.h"

#include "engine/bus/kpxopbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "transport/tgtransport.h"
#include "transport/time/ttimevalue.h"

#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "audio/tracks/maudiotrack.h"
#include "model/tempo/msignaturetrack.h"
#include "model/tempo/mtempotrack.h"
#include "model/tracks/mtracklist.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "framework/actions/gaction.h"
#include "model/data/mtransfermatrix.h"
#include "model/data/iprojectobject.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "transport/time/ttime.h"
#include "framework/tree/gtree.h"
#include "pool/ppool.h"
#include "storage/fnpath.h"
#include "storage/sysfolders.h"
#include "storage/furl.h"
#include "core/fvariant.h"
#include "core/iptr.h"
#include "core/fstring.h"
#include "objects/cmarray.h"
#include "objects/cmstring.h"
#include "objects/tarray.h"
#include "storage/fattributes.h"
#include "storage/ffiletype.h"
#include "storage/uprogresshook.h"
#include "values/ustringvalue.h"
#include "values/uvalue.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

DEFINE_ABSTRACT_FCLASS (PAudioExportController, &UValueContainer::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (PAudioExportControllerNonUI, &PAudioExportController::metaClass, 0);

using namespace PAudioExportTag;

// The position in this table is what kSampleRate stores, so the order must match kRateNames. The
// rates are whole numbers a float holds exactly, which is why setSampleRate and createValues can
// compare them with ==.
const float PAudioExportController::kSampleRates[kRateCount] = {8000,  11025, 16000,  22050,  32000,  44100,  48000,
                                                                 64000, 88200, 96000, 176400, 192000, 352800, 384000};
// Parallel to kBitDepthNames: index 2 is 24 bits. The closing 0 is no depth but ends the search in
// setBitDepth, and getChosenBitDepth accepts only the indexes 0 to 3 before it.
const int32 PAudioExportController::kBitDepths[5] = {8, 16, 24, 32, 0};

namespace {

// Entry i labels kSampleRates[i]; nothing but the position links the two, so a rate has to be
// added at the same place in both. The list is passed without a count and ends at the nullptr.
const char16* const kRateNames[] = {u"8.000 kHz",   u"11.025 kHz",  u"16.000 kHz",  u"22.050 kHz", u"32.000 kHz",
                                    u"44.100 kHz",  u"48.000 kHz",  u"64.000 kHz",  u"88.200 kHz", u"96.000 kHz",
                                    u"176.400 kHz", u"192.000 kHz", u"352.800 kHz", u"384.000 kHz", nullptr};
const char16* const kBitDepthNames[] = {u"8 Bit", u"16 Bit", u"24 Bit", u"32 Bit (float)", nullptr};

/** The default schemes of the four naming modes. */
const std::vector<int32> kDefaultNaming[PAudioExportController::kNamingModes] = {
    {PAudioExportPart::kName},
    {PAudioExportPart::kName, PAudioExportPart::kMixerIndex, PAudioExportPart::kChannelType,
     PAudioExportPart::kChannelName},
    {PAudioExportPart::kCycleMarkerId, PAudioExportPart::kName},
    {PAudioExportPart::kCycleMarkerId, PAudioExportPart::kName, PAudioExportPart::kMixerIndex,
     PAudioExportPart::kChannelType, PAudioExportPart::kChannelName}};

/** Characters a file name cannot hold become "_". */
bool legaliseFileName (String& text)
{
	// Tells the callers whether to write the text back. updateFrom sets a field again only after a
	// replacement, and since "_" is itself allowed, a second pass over the new text finds nothing
	// to do. "a/b:c" becomes "a_b_c".
	bool changed = false;
	String out;
	for (int32 i = 0; i < text.length (); i++)
	{
		const char16 c = text.charAt16 (i);
		// Control characters below 32 count as bad as well. The two halves of a surrogate pair
		// match none of the tests, so characters outside the basic plane pass through unit by
		// unit.
		const bool bad = c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<'
		                 || c == u'>' || c == u'|' || c < 32;
		const char16 put[2] = {bad ? u'_' : c, 0};
		out.append (put);
		changed = changed || bad;
	}
	if (changed)
		text = out;
	return changed;
}

// Zero-padded decimal text of at least width characters. Longer numbers are not cut: padded (7, 4)
// gives "0007" and padded (12345, 4) gives "12345".
String padded (int64 number, int32 width)
{
	String digits;
	digits.format ("%0*lld", width, static_cast<long long> (number));
	return digits;
}

} // namespace

//------------------------------------------------------------------------
PAudioExportController::PAudioExportController (bool noDialog) : noDialog (noDialog)
{
	// The schemes exist from construction on, while the values come only with createValues. An
	// example name asked for in between is not built, because updateNamingExample returns until
	// initialised is set.
	makeNamingSchemes (nullptr);
}

// The parts a naming mode may offer, made on the first request and then shared by all controllers
// until the program ends. The pointer is borrowed, and a mode outside the range gives null.
IPartProviderController* PAudioExportController::getNamingProvider (int32 mode)
{
	if (mode < 0 || mode >= kNamingModes)
		return nullptr;
	static const char16* const names[PAudioExportPart::kCount] = {
	    u"Name", u"Mixer Index", u"Channel Type", u"Channel Name", u"Project Name", u"Counter",
	    u"Cycle Marker Name", u"Cycle Marker ID"};
	// The modes offer growing prefixes of names: mode 0 the first five, up to "Project Name", mode
	// 1 also "Counter", modes 2 and 3 also the two cycle marker parts. The index in names becomes
	// the part's identifier, so entries must not be reordered.
	static const int32 counts[kNamingModes] = {5, 6, 8, 8};
	static IPtr<StringPartProvider> providers[kNamingModes];
	if (!providers[mode])
	{
		providers[mode] = adoptPtr (new StringPartProvider (0));
		for (int32 id = 0; id < counts[mode]; id++)
			providers[mode]->addPart (names[id], id);
	}
	return providers[mode].get ();
}

// Runs once per object, from the constructors: it overwrites the pointers in naming without
// releasing what they held. With copyOf the parts come along in the copied collections; otherwise
// the default parts are put in.
void PAudioExportController::makeNamingSchemes (const PAudioExportController* copyOf)
{
	// Without dialog one scheme, [Name], serves every mode.
	for (int32 mode = 0; mode < (noDialog ? 1 : kNamingModes); mode++)
	{
		naming[mode] = copyOf && copyOf->naming[mode] ? new CustomPartCollection (*copyOf->naming[mode])
		                                              : new CustomPartCollection;
		// Makes edits of a scheme reach updateFrom, which renews the example name. The destructor
		// takes the registration back before it releases the scheme.
		naming[mode]->addDependent (this);
		if (!copyOf)
			setNamingParts (mode, noDialog ? std::vector<int32> {PAudioExportPart::kName} : kDefaultNaming[mode]);
	}
}

CustomPartCollection* PAudioExportController::getNamingCollection (int32 mode) const
{
	// Out-of-range modes are pulled to the nearest scheme, so -1 reads the first and 9 the last.
	// Without dialog only slot 0 is filled, and every mode has to lead there.
	return naming[noDialog ? 0 : std::clamp (mode, 0, kNamingModes - 1)];
}

std::vector<int32> PAudioExportController::getNamingParts (int32 mode) const
{
	CustomPartCollection* scheme = getNamingCollection (mode);
	return scheme ? scheme->getIdentifiers () : std::vector<int32> {};
}

void PAudioExportController::setNamingParts (int32 mode, const std::vector<int32>& ids)
{
	CustomPartCollection* scheme = getNamingCollection (mode);
	// The last mode's provider knows all the parts, so a scheme can be filled with any valid
	// identifier, whatever its own mode offers for choosing.
	IPartProviderController* provider = getNamingProvider (kNamingModes - 1); // every part
	if (!scheme)
		return;
	// The scheme is replaced as a whole but the collection object stays, so this controller
	// remains registered with it. An identifier the provider makes no part for is left out.
	scheme->removeAll ();
	for (int32 id : ids)
		if (auto part = IPtr<CustomPart>::adopt (provider->createPartById (id)))
			scheme->insertPart (part.get (), -1);
}

// A copy works independently of the original: it gets a tree, schemes, format settings and a job
// of its own. Since initialised is copied along with the values, createValues returns at once on a
// copy. It is not registered with the project, as that happens only in createValues.
PAudioExportController::PAudioExportController (const PAudioExportController& other)
: UValueContainer (other),
  noDialog (other.noDialog),
  initialised (other.initialised),
  counter (other.counter),
  fileTypes (other.fileTypes)
{
	if (other.formatSettings)
		formatSettings = other.formatSettings->clone ();
	// A tree of its own with the same choice.
	if (other.busController)
	{
		// getBusController makes the new tree here and reads noDialog for it, which the
		// initialiser list has already copied.
		PAudioExportBusController& tree = getBusController ();
		tree.setMultiSelect (other.busController->getInformer ().isMultiSelect () ? 1 : 0);
		std::vector<KPXChannel*> marked;
		// The marks and the single choice are kept apart in the tree, so both are carried over
		// whichever mode is on. Switching the copy's mode later then finds the same channels as in
		// the original.
		other.busController->collectMarkedChannels (marked);
		for (KPXChannel* channel : marked)
			tree.selectChannel (channel);
		if (AEChannelNode* single = other.busController->getInformer ().getSingleSelection ())
			tree.setSingleChannel (single->getChannel ());
	}
	// Schemes of its own with the same parts.
	makeNamingSchemes (&other);
	// The copied values still name the original as their target.
	for (int32 i = 0; i < getCount (); i++)
		if (UValue* value = getValueAt (i); value && value->getTargetObject () == &other)
			value->setTarget (this, value->getTag (), false);
	// "doAudioExport" names the original's job; the copy's job binds itself when made.
	if (UValue* trigger = findValueByTag (kDoAudioExport))
		trigger->setTarget (nullptr, kDoAudioExport, false);
	// The copy takes references and registrations of its own on the two locator values, so either
	// controller can go first.
	followCycleValues (other.cycleLeft, other.cycleRight);
	if (other.ownsHook || !other.progressHook)
	{
		// A hook the original owns writes into the original's progress values. The copy therefore
		// needs one bound to its own values.
		progressHook = new AudioExportProgressHook (findValueByTag (kProgress), findValueByTag (kRemainingTime),
		                                            findValueByTag (kProgressInfo));
		ownsHook = true;
	}
	else
		progressHook = other.progressHook; // the caller's, borrowed by both
}

// The order matters: the locators are let go first so that they move nothing during the teardown,
// and the settings are stored while the values, schemes and recent folders still exist. The
// objects this class holds are released afterwards.
PAudioExportController::~PAudioExportController ()
{
	leaveCycleValues ();
	// A dialog controller whose values were never built writes nothing, or it would store a group
	// without the user's options.
	if (!noDialog && initialised)
		storeSettingsGroup ();
	if (MProject* project = MProject::instance (); project && listening)
	{
		// The path and file name are written to the active project before the registration ends,
		// since no projectDeactivated will come to do it later.
		if (MRoot* root = project->getRoot ())
			storeProjectPath (static_cast<IProject2*> (root));
		project->removeNotification (this);
	}
	if (busController)
	{
		// Takes the tree out of the container under its published name before the reference is
		// released, so the name does not outlive the tree.
		setObject (nullptr, "ExportAudioBusSelector", false);
		busController->removeDependent (this);
		busController->release ();
	}
	if (formatSettings)
	{
		if (!noDialog)
			formatSettings->saveToDefaults ("PAudioExport");
		formatSettings->release ();
	}
	dropNewProject ();
	if (folderField)
		folderField->release ();
	if (job)
		job->release ();
	if (ownsHook)
		delete progressHook;
	for (CustomPartCollection*& scheme : naming)
		if (scheme)
		{
			scheme->removeDependent (this);
			std::exchange (scheme, nullptr)->release ();
		}
}

// Exchanges the option set when the file format changes. The old format's options are saved first
// and the new format's are read back, so switching to and fro loses nothing. Without a selected
// type formatSettings stays null, and its users test for that.
void PAudioExportController::replaceFormatSettings ()
{
	if (formatSettings)
	{
		if (!noDialog)
			formatSettings->saveToDefaults ("PAudioExport");
		formatSettings->release ();
		formatSettings = nullptr;
	}
	FFileType* type = getSelectedFileType ();
	if (!type)
		return;
	formatSettings = new CommonAudioFileHandlerSettings (type);
	if (!noDialog)
		formatSettings->restoreFromDefaults ("PAudioExport");
	// The dialog's switches show the format's options.
	UValueContainer& options = formatSettings->getValues ();
	// Carries the new format's switches into the dialog. The opposite way, from the dialog to the
	// format, is taken in updateFrom under the same two tags.
	setIntValue (kInsertBCWOption, options.getIntValue (CommonAudioFileHandlerSettings::kInsertBCW));
	setIntValue (kInsertIXMLOption, options.getIntValue (CommonAudioFileHandlerSettings::kInsertIXML));
}

tresult PAudioExportController::queryInterface (const TUID iid, void** obj)
{
	if (IProjectNotification::iid.equals (iid))
	{
		// The caller receives a counted reference and has to release it. The cast is needed
		// because the interface is a base of its own whose address can differ from that of the
		// object.
		addRef ();
		*obj = static_cast<IProjectNotification*> (this);
		return kResultOk;
	}
	return UValueContainer::queryInterface (iid, obj);
}

void PAudioExportController::storeProjectPath (IProject2* project)
{
	IPtr<IProjectObject2> face = exportProjectFace (project);
	if (!face)
		return;
	String path, name;
	getText (kPath, path);
	getText (kFileName, name);
	// A missing text is written as an empty one. Clearing a field thus replaces what the project
	// stored earlier instead of leaving it in place.
	face->setAttribute ("AudioExportPath", FVariant (path.text16 () ? path.text16 () : u""), true);
	face->setAttribute ("AudioExportFileName", FVariant (name.text16 () ? name.text16 () : u""), true);
}

// Takes over what the project remembers. The path is used only if it is not empty and names a
// folder that exists now; otherwise the present one stays, for instance when the project comes
// from another machine. The file name is taken whenever it is stored as text, even when empty.
void PAudioExportController::loadProjectPath (IProject2* project)
{
	IPtr<IProjectObject2> face = exportProjectFace (project);
	if (!face)
		return;
	FVariant value;
	std::error_code error;
	if (face->getAttribute ("AudioExportPath", value) == 0 && value.kind () == FVariant::kString16 && value.string16)
		if (String path (value.string16); !path.isEmpty () && std::filesystem::is_directory (utf8Of (path), error))
			setString (kPath, path.text16 ());
	FVariant name;
	if (face->getAttribute ("AudioExportFileName", name) == 0 && name.kind () == FVariant::kString16 && name.string16)
		setString (kFileName, name.string16);
}

void PAudioExportController::projectActivated (IProject2* project)
{
	if (!noDialog)
		loadProjectPath (project);
	// Undoes the disabling done by projectDeactivated, or by createValues when there was no active
	// project.
	setEnabled (kTrigger, true);
	showDestinationFolder ();
}

void PAudioExportController::projectDeactivated (IProject2* project)
{
	// Has to happen while the fields still belong to the project being left, because the next
	// projectActivated overwrites them.
	if (!noDialog)
		storeProjectPath (project);
	setEnabled (kTrigger, false);
	// The project's folder is no destination once it is left.
	setString (kProjectAudioFolder, u"");
}

// Finds the active project's audio folder; a missing project, pool or folder gives false and
// leaves path as it was.
bool PAudioExportController::projectAudioFolder (String& path)
{
	MProject* project = MProject::instance ();
	MRoot* root = project ? project->getRoot () : nullptr;
	auto* pool = root ? FCast<PPool> (root->getPoolObject ()) : nullptr;
	FNPath* folder = pool ? pool->getAudioFolder () : nullptr;
	if (!folder)
		return false;
	// The text is copied out before the folder object is released, because fullPath is read from
	// that object.
	path.assign (folder->fullPath ());
	folder->release ();
	return !path.isEmpty ();
}

// The tree is made on first use and one reference is held until the destructor. Without a dialog
// it gets no key, and a tree without a key neither stores nor restores its choice.
PAudioExportBusController& PAudioExportController::getBusController ()
{
	if (!busController)
	{
		busController = new PAudioExportBusController (noDialog ? nullptr : "PAudioExport");
		// From here on changes of the channel choice come to updateFrom, which compares the sender
		// with busController.
		busController->addDependent (this);
		// The dialog's skin reaches the channel tree under this name.
		setObject (static_cast<IController*> (busController), "ExportAudioBusSelector", false);
	}
	return *busController;
}

// Makes the job on first use and binds it to the trigger value. The binding is checked on each
// call, since the job can be made before createValues has added the trigger. The cast relies on
// controllers without dialog being PAudioExportControllerNonUI objects.
PAudioExport& PAudioExportController::getJob ()
{
	if (!job)
		job = noDialog ? new PAudioExportNonUI (static_cast<PAudioExportControllerNonUI&> (*this)) : new PAudioExport (this);
	// A job made before the values binds itself once they exist.
	if (UValue* trigger = findValueByTag (kDoAudioExport); trigger && trigger->getTargetObject () != job)
		trigger->setTarget (job, kDoAudioExport, false);
	return *job;
}

// Builds everything once; later calls return at once. Sources of increasing priority follow one
// another: built-in defaults, the stored settings group, then the active project's path and file
// name. Moving a step changes which of them wins.
bool PAudioExportController::createValues ()
{
	if (initialised)
		return true;
	getBusController ();
	// Options (the order the settings store them in).
	addBoolValue (this, kRealTime, "realTime");
	addBoolValue (this, kUpdateDisplay, "updateDisplay");
	addBoolValue (this, kSplitChannels, "splitChannels");
	addBoolValue (this, kCancel, "Cancel");
	addBoolValue (this, kAutoUpdateName, "autoUpdateName");
	addBoolValue (this, kCloseAfterExport, "CloseAfterExport");
	addBoolValue (this, kImportPool, "importPool");
	addBoolValue (this, kImportAudioTrack, "importAudioTrack");
	// Has no target yet, so building the values creates no job. getJob attaches it, at the latest
	// when runExport asks for it.
	addBoolValue (nullptr, kDoAudioExport, "doAudioExport");
	addBoolValue (this, kPathIsPool, "AudioExportPathIsPool");
	addBoolValue (this, kChoosePath, "ChoosePath");
	addBoolValue (this, kMonoExport, "monoExport");
	addBoolValue (this, kChooseMarkers, "ChooseMarkers");
	addBoolValue (this, kMultiChannelExport, "MultiChannelExport");
	addBoolValue (this, kCreateNewProject, "createNewProject");
	addBoolValue (this, kMarkerExport, "MarkerExport");
	addBoolValue (this, kStereoExport, "StereoExport");
	addStringValue (this, kPath, "AudioExportPath");
	addStringValue (this, kFileName, "AudioExportFileName");
	addStringValue (this, kPoolFolder, "PoolFolder");
	addStringListValue (this, kFileFormat, "FileFormat");
	addStringListValue (this, kSampleRate, "SampleRate");
	addStringListValue (this, kBitDepth, "BitDepth");
	addIntValue (0, 3, this, kSplitFileNameFormat, "splitFileNameFormat");
	addIntValue (0, 3, this, kZeroPaddingCount, "ZeroPaddingCount");
	addIntValue (0, 2147483647, this, kCounterStart, "CounterStart");
	addBoolValue (nullptr, kCodecSettingsChanged, "codecSettingsChanged");
	addStringValue (this, kDivider, "FilenamePartDivider");
	// The file-format settings of the built-in formats.
	// The active project's cycle markers (exporting them stays off in this edition).
	addValue (new CycleMarkerListValue ("PAudioExport"), nullptr, kCycleMarkerNames, "CycleMarkerNames");
	addBoolValue (this, kInsertBCWOption, "insertBCW");
	addBoolValue (this, kInsertIXMLOption, "insertIXML");

	setIntValue (kSplitFileNameFormat, 2);
	// The value counts the digits beyond the first: buildFileName adds one, so 3 gives four digits
	// and counter 7 reads "0007".
	setIntValue (kZeroPaddingCount, 3);
	// This edition exports no cycle markers: "MarkerExport" stays off.
	setEnabled (kMarkerExport, false);
	if (auto* rates = FCast<UStringListValue> (findValueByTag (kSampleRate)))
		rates->appendStrings (kRateNames);
	if (auto* depths = FCast<UStringListValue> (findValueByTag (kBitDepth)))
		depths->appendStrings (kBitDepthNames);
	TArray<FFileType*> types;
	if (collectAudioFileTypes (types, 4, 0))
		for (int32 i = 0; i < types.count (); i++)
			if (auto* list = FCast<UStringListValue> (findValueByTag (kFileFormat)))
			{
				// The list's texts and fileTypes grow in step, so the index held by kFileFormat
				// selects the matching type in getSelectedFileType.
				list->appendString (types.at (i)->getDescription ().text16 ());
				fileTypes.push_back (types.at (i));
			}
	// Comes after the format list is filled, because it looks up the selected type. Before that
	// there would be none and no options to show.
	replaceFormatSettings ();
	setString (kDivider, u" - ");
	// The engine's rate when it is one of the list, 24 bits.
	const double transportRate = TGTransport::current () ? TGTransport::current ()->getSampleRate () : 0;
	// An engine rate that is not in the table, or 0 without a transport, matches nothing and
	// leaves the list's own starting entry selected.
	for (int32 i = 0; i < kRateCount; i++)
		if (transportRate == kSampleRates[i])
			setIntValue (kSampleRate, i);
	setIntValue (kBitDepth, 2);
	// The user's Music folder, when there is one (the home the program's
	// folders name: a test's own, never the process's HOME behind it).
	std::error_code error;
	char8 home[2048] = {};
	if (SysFolders::get (SysFolders::kHome, home, sizeof (home)))
		if (const std::string music = std::string (home) + "/Music"; std::filesystem::is_directory (music, error))
			setString (kPath, textOfUtf8 (music).text16 ());
	// The file takes the project's name (stored settings and the project's
	// own choice, read below, win): left empty, the dialog opened on a
	// name the export refuses.
	if (String name = projectFileName (); !name.isEmpty ())
		setString (kFileName, name.text16 ());

	// The dialog's options come back from the settings group as stored.
	if (!noDialog)
		loadSettingsGroupValues ();

	// The range and the status values are added after the stored settings were read, so nothing
	// stored reaches them. The range begins at the transport's locators, and progress and cancel
	// state start fresh.
	auto* start = new TTimeValue (secondsDomain, true);
	auto* end = new TTimeValue (secondsDomain, true);
	if (TGTransport* transport = TGTransport::current ())
	{
		start->setTime (transport->getLeftLocator ());
		end->setTime (transport->getRightLocator ());
	}
	addValue (start, this, kStartTime, "startTime");
	addValue (end, this, kEndTime, "endTime");
	if (!noDialog)
	{
		addValue (new URecentStringListValue (10), nullptr, kRecentFolders, "RecentFolders");
		// The second half of loading the settings waits for the recent folder list to exist;
		// takeRecentFolders ignores the stored folders without it.
		loadSettingsGroupObjects ();
	}
	addValue (new PAudioExportMenuValue (this), this, kFileNameMenu, "ExportFileNameOptionsMenu");
	addValue (new PAudioExportMenuValue (this), this, kPathMenu, "ExportPathOptionsMenu");
	addBoolValue (nullptr, kExportRunning, "ExportRunning");
	addBoolValue (this, kBatchNamingOptions, "BatchNamingOptions");
	addStringValue (nullptr, kNamingExample, "BatchNamingExample");
	addStringValue (nullptr, kRemainingTime, "remainingtime");
	addStringValue (nullptr, kProgressInfo, "progressinfo");
	addFloatValue (nullptr, kProgress, "progress", 0.f, 1.f);
	addBoolValue (this, kTrigger, "TriggerAudioExport");
	addBoolValue (nullptr, kWasCanceled, "AudioExportWasCanceled");
	// Filled while "Use Project Audio Folder" is chosen (finding the folder
	// makes it): the folder field shows it then.
	addStringValue (nullptr, kProjectAudioFolder, "ProjectAudioFolder");
	showDestinationFolder ();
	// The dialog's controller keeps path and file name per project.
	if (!noDialog)
		if (MProject* project = MProject::instance ())
		{
			project->addNotification (this);
			listening = true;
			// The project's own path and name come after the settings group and so replace the
			// values shared by all projects. Without an active project the trigger stays disabled
			// until projectActivated.
			if (MRoot* root = project->getRoot ())
				loadProjectPath (static_cast<IProject2*> (root));
			else
				setEnabled (kTrigger, false);
		}
	if (!progressHook)
	{
		// Made only when none was supplied. The three values it is given must exist by now, which
		// is why this stands behind their creation.
		progressHook = new AudioExportProgressHook (findValueByTag (kProgress), findValueByTag (kRemainingTime),
		                                            findValueByTag (kProgressInfo));
		ownsHook = true;
	}
	// This edition has no multi-channel export.
	setIntValueAndNotify (kMultiChannelExport, 0);
	setIntValueAndNotify (kCreateNewProject, 0);
	resetCounter ();
	// Must be set before the calls below: updateNamingMode ends in updateNamingExample, which
	// builds nothing while this is false.
	initialised = true;
	checkChannelFormats ();
	updateNamingMode ();
	// From now on the range follows the transport device's locators.
	if (PAudioExportCycleValues::current ().find)
		followCycleValues (FCast<TTimeValue> (PAudioExportCycleValues::current ().find (PAudioExportCycleValues::kCycleLeft)),
		                   FCast<TTimeValue> (PAudioExportCycleValues::current ().find (PAudioExportCycleValues::kCycleRight)));
	return true;
}

// Replaces the pair of locator values that drive the export range. Each one given is held by a
// reference and watched; a null leaves its field empty, and that end of the range then follows
// nothing.
void PAudioExportController::followCycleValues (TTimeValue* left, TTimeValue* right)
{
	leaveCycleValues ();
	for (auto [value, field] : {std::pair {left, &cycleLeft}, std::pair {right, &cycleRight}})
		if (value)
		{
			value->addRef ();
			value->addDependent (this);
			*field = value;
		}
}

void PAudioExportController::leaveCycleValues ()
{
	// The field is emptied before the value is let go, so a message arriving meanwhile is no
	// longer taken for a locator change, and a second call finds nothing to do.
	for (TTimeValue** field : {&cycleLeft, &cycleRight})
		if (TTimeValue* value = std::exchange (*field, nullptr))
		{
			value->removeDependent (this);
			value->release ();
		}
}

void PAudioExportController::updateNamingMode ()
{
	// The counter and its padding name the files of several channels or
	// markers; the marker list matters only for a marker export.
	const bool markers = isEnabled (kMarkerExport) && getIntValue (kMarkerExport) != 0;
	const bool multi = getIntValue (kMultiChannelExport) != 0;
	// Marker export is disabled in createValues, so markers is false unless something enables it
	// again. The multi-channel option then decides alone.
	setEnabled (kCycleMarkerNames, markers);
	setEnabled (kZeroPaddingCount, markers || multi);
	setEnabled (kCounterStart, markers || multi);
	// The channel tree chooses one channel or several as the option says.
	setMultiChannelSelection (multi);
	updateNamingExample ();
}

//------------------------------------------------------------------------
void PAudioExportController::applyExclusiveOutputs (int32 tag)
{
	// At most one of split, mono and stereo is on. With mono on, switching on split sets mono and
	// stereo to 0. Switching one off skips this block, so all three may be off, and the resets do
	// not set each other off in a loop.
	if (getIntValue (tag) != 0)
	{
		if (tag != kSplitChannels)
			setIntValue (kSplitChannels, 0);
		if (tag != kMonoExport)
			setIntValue (kMonoExport, 0);
		if (tag != kStereoExport)
			setIntValue (kStereoExport, 0);
	}
	setEnabled (kSplitFileNameFormat, getIntValue (kSplitChannels) != 0);
	checkChannelFormats ();
}

// Keeps the dependent options consistent. Tracks need the files in the pool: switching the pool
// import off also switches the track import off, and switching the track import on brings the pool
// import with it.
void PAudioExportController::applyImportRules (int32 tag)
{
	if (tag == kImportPool && getIntValue (kImportPool) == 0)
		setIntValue (kImportAudioTrack, 0);
	if (tag == kImportAudioTrack && getIntValue (kImportAudioTrack) != 0)
		setIntValue (kImportPool, 1);
	if (tag == kPathIsPool)
	{
		// With the project's audio folder as destination, the path field and the new-project
		// option are both locked.
		const bool pool = getIntValue (kPathIsPool) != 0;
		setEnabled (kPath, !pool);
		setEnabled (kCreateNewProject, !pool);
		showDestinationFolder ();
	}
	if (tag == kPathIsPool || tag == kCreateNewProject)
	{
		// A ticked but locked new-project option counts as off, so the lock set above must already
		// be in place. With the pool folder chosen and the option ticked, newProject is false and
		// both import options stay available.
		const bool newProject = getIntValue (kCreateNewProject) != 0 && isEnabled (kCreateNewProject);
		setEnabled (kImportPool, !newProject);
		setEnabled (kImportAudioTrack, !newProject);
	}
	applyPoolFolderRule ();
}

void PAudioExportController::applyPoolFolderRule ()
{
	// A folder name inside the pool has a meaning only while the pool import is on and available,
	// so this follows every run of the import rules.
	setEnabled (kPoolFolder, getIntValue (kImportPool) != 0 && isEnabled (kImportPool));
}

// Sorts messages by sender: the locators first, then the channel tree, then the naming scheme in
// use, and last this container's own values. Message 1 is a change. The first three are told apart
// by pointer and return early, so only values reach the switch.
void PAudioExportController::updateFrom (CmObject* sender, int32 message)
{
	if (sender && (sender == cycleLeft || sender == cycleRight))
	{
		auto* locator = static_cast<TTimeValue*> (sender);
		// When either locator value is destroyed, both are let go. The range keeps its last times
		// and follows nothing any more.
		if (message == IDependent::kDestroyed)
			leaveCycleValues ();
		else if (message == 1)
			if (auto* range = FCast<TTimeValue> (findValueByTag (locator == cycleLeft ? kStartTime : kEndTime)))
				range->setTime (locator->getTime ());
		return;
	}
	if (busController && sender == busController)
	{
		if (message == 1)
		{
			checkChannelFormats ();
			updateNamingExample ();
		}
		return;
	}
	// Only the scheme of the current mode shapes the example. Edits of the other schemes fall
	// through to the base class.
	if (message == 1 && sender && sender == getNamingCollection (getNamingMode ()))
	{
		updateNamingExample ();
		return;
	}
	auto* value = FCast<UValue> (sender);
	// Values that are not members of this container, and messages other than a change, are left to
	// the base class. The tags below are therefore known to be this controller's own.
	if (message != 1 || !value || indexOfValue (value) < 0)
	{
		UValueContainer::updateFrom (sender, message);
		return;
	}
	switch (value->getTag ())
	{
		case kSplitChannels:
		case kMonoExport:
		case kStereoExport: applyExclusiveOutputs (value->getTag ()); break;
		case kImportPool:
		case kImportAudioTrack:
		case kPathIsPool:
		case kCreateNewProject: applyImportRules (value->getTag ()); break;
		case kFileNameMenu:
		case kPathMenu: onOptionsMenu (value->getIntValue ()); break;
		case kChoosePath:
			if (value->getIntValue () == 1 && !loadingSettings)
			{
				// A chosen folder is a folder of its own, never the pool's.
				if (choosePath () && getIntValue (kPathIsPool) != 0)
					setIntValueAndNotify (kPathIsPool, 0);
				setIntValue (kChoosePath, 0);
			}
			break;
		case kMultiChannelExport: updateNamingMode (); break;
		case kBatchNamingOptions:
			if (value->getIntValue () == 1 && !loadingSettings)
			{
				showNamingOptions ();
				setIntValue (kBatchNamingOptions, 0);
			}
			break;
		case kFileName:
		{
			String text;
			getText (kFileName, text);
			if (legaliseFileName (text))
				setString (kFileName, text.text16 ());
			updateNamingExample ();
			break;
		}
		case kDivider:
		{
			String text;
			getText (kDivider, text);
			if (legaliseFileName (text))
				setString (kDivider, text.text16 ());
			else
				updateNamingExample ();
			break;
		}
		case kPath:
		{
			// Read 16-bit: a text held in 8 bits (a name the code page
			// holds, "Zoë") has no 16-bit first unit and was cleared.
			String text;
			getText (kPath, text);
			// Only absolute paths are kept; "Music/Mix" empties the field. The emptied text passes
			// this test, so clearing does not repeat itself.
			if (!text.isEmpty () && text.text16 ()[0] != u'/')
				setString (kPath, u"");
			break;
		}
		case kZeroPaddingCount: updateNamingExample (); break;
		case kCounterStart:
			resetCounter ();
			updateNamingExample ();
			break;
		case kSampleRate:
		case kBitDepth: checkChannelFormats (); break;
		case kFileFormat:
			// The option set is exchanged before anyone hears of it, so a listener of
			// kCodecSettingsChanged finds the new format's settings.
			replaceFormatSettings ();
			checkChannelFormats ();
			updateNamingExample ();
			// Sends a change without altering the value: it serves purely as a signal that the
			// format settings were replaced.
			if (UValue* changed = findValueByTag (kCodecSettingsChanged))
				changed->notifyChanged (1);
			break;
		case kCancel:
			// A running export is asked to stop through the hook's flag. Outside a run the press
			// is ignored, so it cannot leave a cancel behind for the next one.
			if (getIntValue (kExportRunning) != 0 && progressHook && progressHook->getCancelFlag ())
				*progressHook->getCancelFlag () = true;
			break;
		case kInsertBCWOption:
		case kInsertIXMLOption:
			// The format's own options follow the dialog's switches.
			if (formatSettings)
				formatSettings->getValues ().setIntValueAndNotify (
				    value->getTag () == kInsertBCWOption ? CommonAudioFileHandlerSettings::kInsertBCW
				                                         : CommonAudioFileHandlerSettings::kInsertIXML,
				    value->getIntValue ());
			break;
		case kTrigger:
			// Loading stored settings sets every value; only a user's change runs an export.
			if (!loadingSettings)
				runExport ();
			break;
		default: break;
	}
}

bool PAudioExportController::checkChannelFormats ()
{
	// The built-in formats take any channel count up to the wave format's 18
	// speakers; nothing is deselected for them.
	return initialised;
}

//------------------------------------------------------------------------
void PAudioExportController::setExportRange (double startSeconds, double lengthSeconds)
{
	// The second argument is a length, not an end: setExportRange (2, 3) covers 2 to 5 seconds. A
	// followed locator that moves later overwrites its end of the range again.
	if (auto* start = FCast<TTimeValue> (findValueByTag (kStartTime)))
		start->setTime (TTime (TTimeDomain::kSeconds, 0, startSeconds));
	if (auto* end = FCast<TTimeValue> (findValueByTag (kEndTime)))
		end->setTime (TTime (TTimeDomain::kSeconds, 0, startSeconds + lengthSeconds));
}

void PAudioExportController::setFileName (const char16* text)
{
	setTextWithTarget (kFileName, text, true);
}

void PAudioExportController::setExportPath (const char16* path)
{
	setTextWithTarget (kPath, path, true);
}

// Accepts only rates from the table, compared exactly: 44100 selects index 5, while 12000 returns
// false and leaves the choice alone.
bool PAudioExportController::setSampleRate (double rate)
{
	for (int32 i = 0; i < kRateCount; i++)
		if (kSampleRates[i] == rate)
		{
			setIntValueAndNotify (kSampleRate, i);
			return true;
		}
	return false;
}

bool PAudioExportController::setBitDepth (int32 bits)
{
	// Stops at the table's closing 0, so asking for 0 or for a depth that is not offered, such as
	// 20, returns false without a change.
	for (int32 i = 0; kBitDepths[i]; i++)
		if (kBitDepths[i] == bits)
		{
			setIntValueAndNotify (kBitDepth, i);
			return true;
		}
	return false;
}

bool PAudioExportController::selectFileType (uint32 typeCode)
{
	// The first type with the code wins. The overload below compares whole types instead, for
	// callers that hold one.
	for (size_t i = 0; i < fileTypes.size (); i++)
		if (fileTypes[i]->getTypeCode () == typeCode)
		{
			setIntValueAndNotify (kFileFormat, static_cast<int32> (i));
			return true;
		}
	return false;
}

bool PAudioExportController::selectFileType (const FFileType& type)
{
	for (size_t i = 0; i < fileTypes.size (); i++)
		if (fileTypes[i]->isEqual (&type))
		{
			setIntValueAndNotify (kFileFormat, static_cast<int32> (i));
			return true;
		}
	return false;
}

// Adds to the marks already set and clears none; callers wanting exactly this list have to
// deselect the rest. An empty list changes nothing.
void PAudioExportController::selectChannels (const std::vector<KPXChannel*>& channels)
{
	if (channels.empty ())
		return;
	PAudioExportBusController& tree = getBusController ();
	for (size_t i = 0; i < channels.size (); i++)
	{
		tree.selectChannel (channels[i]);
		// The first channel also becomes the single choice, so the call has an effect in single
		// mode as well as in multi mode.
		if (i == 0)
			tree.setSingleChannel (channels[i]);
	}
	updateNamingExample ();
}

// Gives the marked channels in multi mode and the single choice otherwise, in the tree's order
// rather than the order of choosing. It can be empty, which runExport refuses.
std::vector<KPXChannel*> PAudioExportController::getSelectedChannels ()
{
	std::vector<KPXChannel*> channels;
	getBusController ().collectSelectedChannels (channels);
	return channels;
}

void PAudioExportController::deselectChannel (KPXChannel* channel)
{
	getBusController ().deselectChannel (channel);
}

void PAudioExportController::setMultiChannelSelection (bool multi)
{
	getBusController ().setMultiSelect (multi ? 1 : 0);
}

void PAudioExportController::syncChannelSelection ()
{
	getBusController ().selectMixerSelection ();
}

// Before createValues both ends of the range read as 0, and runExport treats such a range as
// empty.
double PAudioExportController::getStartSeconds ()
{
	auto* value = FCast<TTimeValue> (findValueByTag (kStartTime));
	return value ? value->getSeconds () : 0;
}

double PAudioExportController::getEndSeconds ()
{
	auto* value = FCast<TTimeValue> (findValueByTag (kEndTime));
	return value ? value->getSeconds () : 0;
}

// Returns 0 when no rate is chosen, that is when the field is disabled or its index lies outside
// the table. Callers must not divide by it unchecked.
double PAudioExportController::getChosenSampleRate ()
{
	if (!isEnabled (kSampleRate))
		return 0;
	const int32 index = getIntValue (kSampleRate);
	return index >= 0 && index < kRateCount ? kSampleRates[index] : 0;
}

// Looks at the sample rate field's state: while that is disabled the depth is 32, matching the 0
// returned by getChosenSampleRate. An index outside the list falls back to 24.
int32 PAudioExportController::getChosenBitDepth ()
{
	if (!isEnabled (kSampleRate))
		return 32;
	const int32 index = getIntValue (kBitDepth);
	return index >= 0 && index < 4 ? kBitDepths[index] : 24;
}

// Null when the index has no type behind it, as when no file type was found at all.
// replaceFormatSettings and updateNamingExample handle that case.
FFileType* PAudioExportController::getSelectedFileType ()
{
	const int32 index = getIntValue (kFileFormat);
	return index >= 0 && index < countFileTypes () ? fileTypes[size_t (index)] : nullptr;
}

bool PAudioExportController::isMonoExport ()
{
	return isEnabled (kMonoExport) && getIntValue (kMonoExport) > 0;
}

//------------------------------------------------------------------------
int32 PAudioExportController::getNamingMode ()
{
	// Two independent switches form an index from 0 to 3: multi-channel adds 1, an available
	// marker export adds 2. The order of naming and kDefaultNaming depends on this.
	return (getIntValue (kMultiChannelExport) != 0 ? 1 : 0)
	       + (isEnabled (kMarkerExport) && getIntValue (kMarkerExport) != 0 ? 2 : 0);
}


// These words become part of file names, so changing one changes the names of exported files.
// buildFileName passes -1 when it has no channel and gets the default text.
const char* PAudioExportController::channelKindName (int32 kind)
{
	switch (kind)
	{
		case 1: return "Audio";
		case 2: return "Group";
		case 3: return "Synth";
		case 4: return "Instrument";
		case 5: return "Tether";
		case 6: return "FX";
		case 7: return "Input";
		case 8: return "Output";
		default: return "UnknownChannelType";
	}
}

void PAudioExportController::resetCounter ()
{
	counter = getIntValue (kCounterStart);
}

// Joins the parts of the current mode's scheme, without an extension. With the default
// multi-channel scheme, name "Song", four digits and the group "Drums" at mixer index 3, the
// result is "Song - 0003 - Group - Drums".
bool PAudioExportController::buildFileName (KPXChannel* channel, String& name)
{
	name.assign ("");
	String divider (" - ");
	if (findValueByTag (kDivider))
		getText (kDivider, divider);
	const int32 width = getIntValue (kZeroPaddingCount) + 1;
	const std::vector<int32> parts = getNamingParts (getNamingMode ());
	for (size_t i = 0; i < parts.size (); i++)
	{
		bool skipped = false;
		switch (parts[i])
		{
			case PAudioExportPart::kName:
			{
				String text;
				getText (kFileName, text);
				name.append (text);
				break;
			}
			case PAudioExportPart::kMixerIndex:
				// An index below 1 is written as 1, so numbers in file names start at one.
				if (channel)
					name.append (padded (std::max (channel->getMixerIndexValue ()->getValue (), 1), width));
				break;
			case PAudioExportPart::kChannelType:
				name.append (channelKindName (channel ? channel->getKind () : -1));
				break;
			case PAudioExportPart::kChannelName:
				if (channel)
					name.append (String (channel->getDisplayName ()));
				break;
			case PAudioExportPart::kCounter: name.append (padded (counter, width)); break;
			// No project name and no cycle markers here: those parts produce nothing.
			default: skipped = true; break;
		}
		// The divider follows a part only if another is listed after it. A part that produces
		// nothing brings no divider either: name, project name and counter give "Song - 0001", not
		// two dividers in a row.
		if (!skipped && i + 1 < parts.size ())
			name.append (divider);
	}
	return true;
}

// A rehearsal of the naming: each channel's name is built with the counter moving on between them.
// Two channels under a scheme of the name alone both give "Song", so the result is false, while
// adding the counter part makes them differ.
bool PAudioExportController::checkUniqueNames (const std::vector<KPXChannel*>& channels)
{
	resetCounter ();
	std::set<std::u16string> names;
	bool unique = true;
	for (KPXChannel* channel : channels)
	{
		String name;
		buildFileName (channel, name);
		incrementCounter ();
		// The insertion stands before the &&, so every name enters the set even after a clash was
		// found.
		unique = names.insert (std::u16string (name.text16 ())).second && unique;
	}
	// Puts the counter back to its start value, so the rehearsal does not shift the numbers used
	// afterwards.
	resetCounter ();
	return unique;
}

void PAudioExportController::updateNamingExample ()
{
	if (!initialised)
		return;
	// The first chosen channel serves as the sample and the first output stands in when nothing is
	// chosen. With neither, the previous example stays on display.
	const std::vector<KPXChannel*> chosen = getSelectedChannels ();
	KPXChannel* channel = chosen.empty () ? nullptr : chosen.front ();
	if (!channel)
		if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
			channel = mixer->getOutputChannel (0);
	if (!channel)
		return;
	String name;
	buildFileName (channel, name);
	FFileType* type = getSelectedFileType ();
	name.append (".");
	name.append (type ? String (type->getShortExtension ().text16 ()) : String ("wav"));
	setString (kNamingExample, name.text16 ());
}

// Counts up the number at the end of the file name and keeps its width: "Take 09" becomes "Take
// 10" and "Take99" becomes "Take100". A name without a number gets one, so "Song" becomes "Song1".
void PAudioExportController::advanceFileName ()
{
	String text;
	getText (kFileName, text);
	int32 digits = 0;
	// The length test comes first and ends the search for a name made of digits only, before an
	// index below zero is read.
	while (digits < text.length () && text.charAt16 (text.length () - 1 - digits) >= u'0'
	       && text.charAt16 (text.length () - 1 - digits) <= u'9')
		digits++;
	if (digits > 32)
		return;
	long long number = 0;
	for (int32 i = text.length () - digits; i < text.length (); i++)
		number = number * 10 + (text.charAt16 (i) - u'0');
	String next;
	const int32 width = std::max (digits, 1);
	next.assign (text);
	next.remove (text.length () - digits);
	next.append (padded (number + 1, width));
	setString (kFileName, next.text16 ());
}

//------------------------------------------------------------------------
void PAudioExportController::storeSelection (FAttributes& rootAttributes)
{
	getBusController ().storeSelection (rootAttributes);
}

void PAudioExportController::restoreSelection (FAttributes& rootAttributes)
{
	getBusController ().restoreSelection (rootAttributes);
	updateNamingExample ();
}

//------------------------------------------------------------------------
bool PAudioExportController::storeSettings (FAttributes& attributes)
{
	if (!storeToAttributes (attributes))
		return false;
	for (int32 mode = 0; mode < kNamingModes; mode++)
		if (CustomPartCollection* scheme = naming[mode])
		{
			String key;
			key.format ("NamingOrder%d", mode);
			// Passing true hands a reference over to the attributes. The scheme is still used
			// here, so one is added for them; the new folder list further down gives away its only
			// one.
			scheme->addRef ();
			attributes.setObject (key.text8 (), scheme, true);
		}
	if (CmArray* folders = makeRecentFolderList ())
		attributes.setObject ("Recent Folders", folders, true);
	return true;
}

// Returns a new list that belongs to the caller, or null when there is no recent folder value, as
// without a dialog. Callers then store no list.
CmArray* PAudioExportController::makeRecentFolderList ()
{
	auto* recent = FCast<UStringListValue> (findValueByTag (kRecentFolders));
	if (!recent)
		return nullptr;
	auto* folders = new CmArray;
	// Lets the list delete its strings along with itself, since nobody else keeps a pointer to
	// them.
	folders->ownership = CmContainer::kOwns;
	for (int32 i = 0; i < recent->count (); i++)
		folders->add (new CmString (String (recent->getStringAt (i))));
	return folders;
}

void PAudioExportController::takeNamingScheme (int32 mode, CmObject* stored)
{
	auto* scheme = stored ? FCast<CustomPartCollection> (static_cast<FObject*> (stored)) : nullptr;
	// A scheme with no part, an unknown one, or more than the parts there
	// are twice over keeps the current one.
	const std::vector<int32> parts = scheme ? scheme->getIdentifiers () : std::vector<int32> {};
	// The test for an empty list is needed because all_of is true for one, and an empty scheme
	// would give every file an empty name.
	const bool good = !parts.empty () && parts.size () <= 2 * PAudioExportPart::kCount
	                  && std::all_of (parts.begin (), parts.end (),
	                                  [] (int32 id) { return id >= 0 && id < PAudioExportPart::kCount; });
	// Only the identifiers are taken over, not the stored object. The collection this controller
	// watches therefore stays the same one.
	if (good && !noDialog)
		setNamingParts (mode, parts);
}

void PAudioExportController::takeRecentFolders (CmObject* stored)
{
	// The recent folders, oldest last; anything but a list of texts is ignored.
	auto* recent = FCast<UStringListValue> (findValueByTag (kRecentFolders));
	auto* folders = stored && stored->isA (CmArray::kFClassName) ? static_cast<CmArray*> (stored) : nullptr;
	if (!recent || !folders)
		return;
	recent->removeAll ();
	// Runs from the oldest entry to the newest, the order in which runExport adds folders as they
	// are used. The latest folder is thus again the last one added.
	for (int32 i = folders->size () - 1; i >= 0; i--)
		if (auto* text = FCast<CmString> (folders->at (i)))
			recent->appendString (String (text->text16 ()).text16 ());
}

void PAudioExportController::storeSettingsGroup ()
{
	FDefaults* group = FDefaultPool::instance ().findGroup ("PAudioExport", 0, true);
	if (!group)
		return;
	storeToDefaults (*group);
	for (int32 mode = 0; mode < kNamingModes; mode++)
		if (naming[mode])
		{
			String key;
			key.format ("NamingOrder%d", mode);
			// The group receives a copy, because the destructor releases the controller's own
			// schemes soon after this call.
			group->setObject (key.text8 (), new CustomPartCollection (*naming[mode]));
		}
	if (CmArray* folders = makeRecentFolderList ())
		group->setObject ("Recent Folders", folders);
}

void PAudioExportController::loadSettingsGroupValues ()
{
	FDefaults* group = FDefaultPool::instance ().findGroup ("PAudioExport", 0, false);
	if (!group)
		return;
	// Every value is set as stored, the change rules running (stored
	// triggers start nothing while loading).
	loadingSettings = true;
	loadFromDefaults (*group);
	loadingSettings = false;
	// While createValues is still running, kBatchNamingOptions and kTrigger do not exist yet and
	// are passed over. When loadSettings makes the same call later, they are reset too.
	clearMomentaryValues ();
}

void PAudioExportController::clearMomentaryValues ()
{
	// Buttons and triggers act when set; a stored 1 would leave them set,
	// and the next press would change nothing.
	for (int32 tag : {kCancel, kDoAudioExport, kChoosePath, kBatchNamingOptions, kTrigger})
		if (UValue* value = findValueByTag (tag))
			value->setIntValue (0, false);
}

void PAudioExportController::loadSettingsGroupObjects ()
{
	FDefaults* group = FDefaultPool::instance ().findGroup ("PAudioExport", 0, false);
	if (!group)
		return;
	takeRecentFolders (group->getObject ("Recent Folders"));
	for (int32 mode = 0; mode < kNamingModes; mode++)
	{
		String key;
		key.format ("NamingOrder%d", mode);
		takeNamingScheme (mode, group->getObject (key.text8 (), CustomPartCollection::kFClassName));
	}
}

// Values come first, then the schemes, then the folders, and the example is renewed once at the
// end. Entries that are missing or unusable keep what is set, so the result is true in any case.
bool PAudioExportController::loadSettings (FAttributes& attributes)
{
	loadingSettings = true;
	loadFromAttributes (attributes);
	loadingSettings = false;
	clearMomentaryValues ();
	for (int32 mode = 0; mode < kNamingModes; mode++)
	{
		String key;
		key.format ("NamingOrder%d", mode);
		// The reference handed out by the attributes is dropped at the end of the statement. That
		// suffices, as takeNamingScheme reads only the identifiers from the object.
		takeNamingScheme (mode, IPtr<CmObject>::adopt (attributes.getObject (key.text8 (), CustomPartCollection::kFClassName)).get ());
	}
	takeRecentFolders (IPtr<CmObject>::adopt (attributes.getObject ("Recent Folders")).get ());
	updateNamingExample ();
	return true;
}

//------------------------------------------------------------------------
namespace {

/** One track's attribute form into another of its class. */
template <class Track> void copyTrackAttributes (CmObject* from, CmObject* to)
{
	auto* source = FCast<Track> (from);
	auto* target = FCast<Track> (to);
	auto attributes = adoptPtr (new FAttributes);
	// If either track is missing or of another class, or the source cannot be stored, the target
	// keeps its own content.
	if (source && target && source->storeAttributes (*attributes))
		target->loadAttributes (*attributes);
}

} // namespace

// One shared object through which the application supplies the functions to create and open a
// project. runExport needs both and reports a failure when one is absent.
PAudioExportNewProject& PAudioExportNewProject::current ()
{
	static PAudioExportNewProject seam;
	return seam;
}

// Supplies the lookup for the transport's locator values. Without it the range stays at the times
// read in createValues until somebody sets it.
PAudioExportCycleValues& PAudioExportCycleValues::current ()
{
	static PAudioExportCycleValues seam;
	return seam;
}

void PAudioExportController::exportRunFinished (const std::vector<std::string>& files)
{
	writtenFiles.insert (writtenFiles.end (), files.begin (), files.end ());
	// One start time is added per file, so the two lists stay aligned by index. A run that starts
	// at 4 seconds and writes two files adds 4 twice.
	writtenStarts.insert (writtenStarts.end (), files.size (), getStartSeconds ());
	if (newRoot && !fillNewProject (*newRoot, files))
	{
		// With the project dropped, newRoot is null, and runExport later skips opening it. The
		// files themselves stay on disk and in the lists.
		dropNewProject ();
		KpxRenderHooks::showAlert (String ("The exported files could not be placed into a new project."));
	}
}

// Gives each file a clip, a track and an event at the range's start. The files must come in the
// order of the selected channels, with a split channel's files next to each other. On false the
// project may be partly filled, and the caller discards it whole.
bool PAudioExportController::fillNewProject (MRoot& root, const std::vector<std::string>& files)
{
	auto* pool = FCast<PPool> (root.getPoolObject ());
	MTrackList* tracks = root.getTrackList ();
	const std::vector<KPXChannel*> selected = getSelectedChannels ();
	if (!pool || !pool->getAudioFolderEntry () || !tracks || selected.empty ())
		return false;
	const bool split = isSplitChannels ();
	const double start = getStartSeconds ();
	size_t channelIndex = 0;
	int32 filesLeft = 0;
	for (const std::string& file : files)
	{
		// The file's channel: split files take a channel's speakers one by one.
		if (filesLeft == 0)
		{
			if (channelIndex >= selected.size ())
				return false;
			KPXChannel* next = selected[channelIndex++];
			ASpeakerArrangement arrangement;
			next->getOutputArrangement (arrangement);
			// Example with split on, a stereo and a mono channel and three files: the first
			// channel sets 2 and takes two files, then the count is 0 and the third file moves on
			// to the mono channel. Without split each file takes the next channel.
			filesLeft = split ? std::max (arrangement.countSpeakers (), 1) : 1;
		}
		KPXChannel* channel = selected[channelIndex - 1];
		filesLeft--;
		String text (file.c_str ());
		auto path = adoptPtr (new FNPath (text.text16 (), FPath::kFile));
		auto clip = adoptPtr (new PAudioClip (path.get ()));
		if (!clip->getPlainFile () || !clip->isFileAvailable (0) || !pool->addMedium (clip.get (), pool->getAudioFolderEntry ()))
			return false;
		auto* track = new MAudioTrackEvent (&root, MTrackConnection (), String (channel->getDisplayName ()).text16 ());
		if (!tracks->insertChild (track))
		{
			// An accepted track belongs to the list. A refused one still has its creation
			// reference, which must be released here; the event below is handled in the same way.
			track->release ();
			return false;
		}
		auto* event = new MAudioEvent (clip.get ());
		event->setStart (start);
		{
			// The whole file, counted in the event's own domain (the clip's
			// samples): an event made without a length is never heard.
			MContext top (&root);
			MContext inside (&top, track);
			const double rate = clip->getSampleRate ();
			// The length is passed in seconds and the context converts it: 96000 frames at a rate
			// of 48000 make 2 seconds. An unknown rate gives 0 instead of a division by zero.
			inside.setEventLengthGlobal (event, rate > 0 ? double (std::max<int64> (clip->getFrameCount (), 0)) / rate : 0.);
		}
		if (!track->getChildNode () || !track->getChildNode ()->insertChild (event))
		{
			event->release ();
			return false;
		}
	}
	return true;
}

void PAudioExportController::copyMusicalTracks (MRoot& target)
{
	MProject* project = MProject::instance ();
	MRoot* active = project ? project->getRoot () : nullptr;
	// Nothing is copied when there is no active project or when the target is already the active
	// one, which would be copied onto itself.
	if (!active || active == &target)
		return;
	// Through their attribute forms: the tempo track's mode, value and
	// events, the signature track's events.
	copyTrackAttributes<MTempoTrackEvent> (active->getTempoTrack (), target.getTempoTrack ());
	copyTrackAttributes<MSignatureTrackEvent> (active->getSignatureTrack (), target.getSignatureTrack ());
}

void PAudioExportController::dropNewProject ()
{
	// newRoot carries no reference of its own and is cleared together with the project. Calling
	// this without a project does nothing, so the error paths and the destructor need no test.
	newRoot = nullptr;
	if (newProject)
		newProject->release ();
	newProject = nullptr;
}

// Brings the written files into the pool, if wanted into a named folder, and if wanted onto new
// tracks. A false result does not turn the export into a failure: runExport ignores it and the
// files stay where they were written.
bool PAudioExportController::importExportedFiles (PPool* pool, bool withTracks)
{
	if (!pool || !pool->getTree () || !pool->getAudioFolderEntry ())
		return false;
	// New tracks belong to the pool's project.
	MRoot* root = pool->getRoot ();
	if (withTracks && !root)
		return false;
	GTreeEntry* target = pool->getAudioFolderEntry ();
	String folderName;
	getText (kPoolFolder, folderName);
	if (!folderName.isEmpty ())
	{
		int32 id = 0;
		// Looks for the folder first and creates it only when it is missing, so repeated exports
		// share one. Either call leaves the identifier in id.
		if (pool->findFolder (target->getId (), folderName.text16 (), id) != kResultOk
		    && pool->createFolder (target->getId (), folderName.text16 (), &id) != kResultOk)
			return false;
		target = pool->getTree ()->findEntryById (id);
		if (!target)
			return false;
	}
	// Every file becomes a clip first, so a file that cannot leaves the pool as it was.
	std::vector<IPtr<PAudioClip>> clips;
	for (const std::string& file : writtenFiles)
	{
		String text (file.c_str ());
		auto path = adoptPtr (new FNPath (text.text16 (), FPath::kFile));
		auto clip = adoptPtr (new PAudioClip (path.get ()));
		if (!clip->getPlainFile () || !clip->isFileAvailable (0))
			return false;
		clips.push_back (clip);
	}
	for (auto& clip : clips)
		if (!pool->addMedium (clip.get (), target))
			return false;
	if (!withTracks)
		return true;
	// Onto new tracks: one "Insert" step of the project window's edit
	// controller, every clip at its run's start. Without a window the clips
	// stay in the pool only.
	PPool::InsertTarget window = PPool::getInsertTarget ();
	if (!window || clips.empty ())
		return false;
	auto matrix = adoptPtr (new MTransferMatrix);
	for (size_t i = 0; i < clips.size (); i++)
	{
		MTransferEvent entry;
		// Each clip uses the start noted when its file was written, not the present range, which
		// may have moved since.
		entry.position = i < writtenStarts.size () ? writtenStarts[i] : getStartSeconds ();
		entry.index = -1;
		entry.object = IPtr<FUnknown>::share (static_cast<FObject*> (clips[i].get ()));
		matrix->addEvent (entry);
	}
	auto action = adoptPtr (new GAction ("Edit", "Insert"));
	// The matrix is handed over to the action, hence detach with true. The action is passed to the
	// message with false and stays owned here, so it must live until the window call has returned.
	action->setObjectAttribute ("Transfer", matrix.detach (), true);
	action->setObjectAttribute ("Time", new TTime (), true);
	action->setIntAttribute ("NewTracks", 1);
	auto message = adoptPtr (new FMessage ("Interpret"));
	message->setObject ("Action", action.get (), false);
	window (*root, message.get ());
	return true;
}

// The return value says nothing about success; lastSucceeded and kWasCanceled do.
int32 PAudioExportController::performExport ()
{
	runExport ();
	return 1;
}

void PAudioExportController::runExport ()
{
	// A request that comes in while an export is under way is dropped, for instance when the
	// trigger value changes again during the run.
	if (exportBusy)
		return;
	exportBusy = true;
	lastSucceeded = false;
	// Every return from here on has to go through this, or exportBusy would stay set and all later
	// exports would be dropped without a word.
	auto done = [this] { exportBusy = false; };
	const std::vector<KPXChannel*> selected = getSelectedChannels ();
	if (selected.empty ())
	{
		KpxRenderHooks::showAlert (String ("You have to select at least one channel."));
		return done ();
	}
	String path;
	getText (kPath, path);
	std::error_code error;
	// The path matters only when the project's audio folder is not the destination. The form with
	// an error code makes an unreadable path count as no folder instead of throwing.
	if (getIntValue (kPathIsPool) == 0 && (path.isEmpty () || !std::filesystem::is_directory (utf8Of (path), error)))
	{
		KpxRenderHooks::showAlert (String ("Please specify a valid destination path."));
		return done ();
	}
	if (!checkUniqueNames (selected))
	{
		KpxRenderHooks::showAlert (
		    String ("Please change your naming scheme, as it does not provide unique names for the files."));
		return done ();
	}
	if (getStartSeconds () >= getEndSeconds ())
	{
		KpxRenderHooks::showAlert (String ("The export range is empty. Please set the left and right locators."));
		return done ();
	}
	// Into a new project: the application makes it in the destination
	// folder now; it becomes the active project only after a whole export.
	if (getIntValue (kCreateNewProject) != 0 && isEnabled (kCreateNewProject))
	{
		PAudioExportNewProject& seam = PAudioExportNewProject::current ();
		auto folder = adoptPtr (new FNPath (path.text16 (), FPath::kFolder));
		MRoot* root = nullptr;
		// The project and its root must both come back; a project without a root is dropped again.
		// The option is locked while the pool folder is the destination, so path has passed the
		// folder test above.
		newProject = seam.create && seam.open ? seam.create (folder.get (), root) : nullptr;
		newRoot = newProject ? root : nullptr;
		if (!newRoot)
		{
			dropNewProject ();
			KpxRenderHooks::showAlert (String ("The new project could not be created."));
			return done ();
		}
	}
	// Cleared before the run because its value afterwards is the verdict. The file lists are
	// emptied for the same reason: exportRunFinished appends, and only this run's files may be
	// imported.
	setIntValue (kWasCanceled, 0);
	resetCounter ();
	writtenFiles.clear ();
	writtenStarts.clear ();
	// The position to go back to is where the transport is headed: a locate
	// the user just asked for may still wait for the clock thread.
	TGTransport* transport = TGTransport::current ();
	double position = 0;
	if (transport)
	{
		transport->stop ();
		KpxExporter::settleTransport (*transport);
		position = transport->getPositionSeconds ();
	}
	// One run: the job is the target of "doAudioExport", set and cleared
	// once per run; a run that does not succeed marks the export cancelled.
	getJob ();
	// The job runs inside this notification, so the result can be read as soon as it returns.
	// getJob has to come first, because the value has no target until then.
	setIntValueAndNotify (kDoAudioExport, 1);
	setIntValue (kDoAudioExport, 0);
	const bool ok = getIntValue (kWasCanceled) == 0;
	// A short write (a full disk) is told here; the job's other failures tell themselves.
	if (!ok && getJob ().getLastResult ().writeFailed)
		KpxRenderHooks::showAlert (String ("The exported files could not be written completely. The disk may be full."));
	if (transport)
		transport->locate (TTime (TTimeDomain::kSeconds, 0, position));
	// A whole export opens the filled new project; it goes in any case.
	if (newRoot && getIntValue (kWasCanceled) == 0)
	{
		// Must happen before the new project is opened, while the old one is still active and can
		// serve as the source of tempo and signatures.
		copyMusicalTracks (*newRoot);
		String fileName;
		getText (kFileName, fileName);
		if (!PAudioExportNewProject::current ().open (newProject, fileName.text16 ()))
			KpxRenderHooks::showAlert (String ("The new project could not be opened."));
	}
	dropNewProject ();
	resetCounter ();
	if (getIntValue (kWasCanceled) != 0)
	{
		// Files reported before a cancel or failure are forgotten, so nothing of an incomplete
		// export can be imported.
		writtenFiles.clear ();
		writtenStarts.clear ();
	}
	else
	{
		// Set before the import, so what becomes of the pool or the tracks does not change the
		// outcome of the export.
		lastSucceeded = true;
		// The results into the active project's pool (and onto new tracks)
		// as chosen; without a project or a pool the export stands as it is.
		if (getIntValue (kImportPool) != 0 && isEnabled (kImportPool))
			if (MProject* project = MProject::instance ())
				if (MRoot* root = project->getRoot ())
					if (auto* pool = dynamic_cast<PPool*> (root->getPool ()))
						importExportedFiles (pool, getIntValue (kImportAudioTrack) != 0);
		// The name moves on only after a success: "Take 01" becomes "Take 02" for the next export,
		// while a cancelled one is repeated under its old name.
		if (getIntValue (kAutoUpdateName) != 0)
			advanceFileName ();
		// The project's own audio folder is not remembered as a recent one. Without a dialog there
		// is no recent list and the step is skipped.
		if (getIntValue (kPathIsPool) == 0)
			if (auto* recent = FCast<UStringListValue> (findValueByTag (kRecentFolders)))
			{
				String folder;
				getText (kPath, folder);
				if (!folder.isEmpty ())
					recent->appendString (folder.text16 ());
			}
	}
	done ();
}

//------------------------------------------------------------------------
PAudioExportControllerNonUI::PAudioExportControllerNonUI (UProgressHook* hook) : PAudioExportController (true)
{
	// Set before createValues, which would otherwise make a hook of its own. The caller's hook is
	// only borrowed: ownsHook is not set for it, the destructor leaves it alone, and it has to
	// outlive this controller. A null hook gets the default one.
	progressHook = hook;
	createValues ();
	// Made here and not in the base constructor, because the job without dialog takes this object
	// as a PAudioExportControllerNonUI.
	getJob ();
}
