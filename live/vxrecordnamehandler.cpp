#include "live/vxrecordnamehandler.h"

#include "live/vxrecorddata.h"

#include "audioformats/files/broadcastchunk.h"
#include "components/fdefaults.h"
#include "core/iptr.h"
#include "core/nativetext.h"
#include "mixer/audiosystem/kpxdeck.h"
#include "engine/record/kpxchannelrecord.h"
#include "engine/record/kpxrecorder.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "pool/ppool.h"
#include "storage/fattributes.h"
#include "storage/fnpath.h"
#include "storage/fpathplace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

constexpr const char16* kVXApplicationName = u"Velora Dozu";
constexpr const char8* kVXEngineerKey = "engineer";
/** Room kept for the take file's extension (".wav", ".aif", ".w64"). */
constexpr size_t kVXExtensionRoom = 8;
constexpr int32 kVXMaxCleanLength = 1024;

FDefaults* vxSettingsGroup ()
{
	return FDefaultPool::instance ().findGroup (VXRecordNameHandler::kSettingsGroup, 0, true);
}

/** The UTF-8 length of one code point that starts at text[i] (one or two units). */
size_t vxUtf8Length (const char16* text, int32 i, int32& units)
{
	const char16 c = text[i];
	units = 1;
	if (c >= 0xD800 && c < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
	{
		units = 2;
		return 4;
	}
	return c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
}

/** The text cut at a code point: at most maxUnits 16-bit units and
 * maxBytes bytes in UTF-8; a surrogate pair is never split. */
void vxCutAtCodePoints (String& text, int32 maxUnits, size_t maxBytes)
{
	const char16* units = text.text16 ();
	const int32 length = text.length ();
	size_t bytes = 0;
	int32 i = 0;
	while (i < length)
	{
		int32 step = 1;
		const size_t size = vxUtf8Length (units, i, step);
		if (i + step > maxUnits || bytes + size > maxBytes)
			break;
		bytes += size;
		i += step;
	}
	if (i < length)
		text.remove (i);
}

/** The UTF-8 length of the text. */
size_t vxUtf8Bytes (const String& text)
{
	const char16* units = text.text16 ();
	size_t bytes = 0;
	for (int32 i = 0, step = 1; i < text.length (); i += step)
		bytes += vxUtf8Length (units, i, step);
	return bytes;
}

std::string vxNativeOf (FNPath* path)
{
	char8 text[4096] = {};
	return path && path->getNativePath (text) ? std::string (text) : std::string ();
}

/** Removes every empty folder below the folder (deepest first); the folder stays. */
void vxRemoveEmptyFolders (const std::filesystem::path& folder)
{
	std::error_code error;
	std::vector<std::filesystem::path> folders;
	for (auto it = std::filesystem::recursive_directory_iterator (folder, error);
	     !error && it != std::filesystem::recursive_directory_iterator (); it.increment (error))
		if (it->is_directory (error) && !it->is_symlink (error))
			folders.push_back (it->path ());
	std::sort (folders.begin (), folders.end (),
	           [] (const auto& a, const auto& b) { return a.native ().size () > b.native ().size (); });
	for (const auto& path : folders)
		if (std::filesystem::is_empty (path, error) && !error)
			std::filesystem::remove (path, error);
}

} // namespace

VXRecordNameHandler::VXRecordNameHandler (VXRecordData* data)
{
	naming = KpxChannelRecord::setRecordNameHandler (this);
	recordData = data ? data : new VXRecordData;
	if (data)
		data->addRef ();
	recordData->addDependent (this);
	applyChanges ();
	if (MProject* projects = MProject::instance ())
	{
		projects->addNotification (this);
		listening = true;
		if (MRoot* active = projects->getRoot ())
			projectActivated (static_cast<IProject2*> (active));
	}
}

VXRecordNameHandler::~VXRecordNameHandler ()
{
	if (naming)
		KpxChannelRecord::removeRecordNameHandler (this);
	watchStorage (currentProject, false);
	if (MProject* projects = MProject::instance (); projects && listening)
		projects->removeNotification (this);
	recordData->removeDependent (this);
	recordData->release ();
}

tresult VXRecordNameHandler::queryInterface (const TUID iid, void** obj)
{
	if (queryProjectListenerFace (this, iid, obj))
		return kResultOk;
	return FObject::queryInterface (iid, obj);
}

bool VXRecordNameHandler::isNaming () const
{
	return naming && KpxChannelRecord::getRecordNameHandler () == this;
}

//------------------------------------------------------------------------
// Names
//------------------------------------------------------------------------

void VXRecordNameHandler::cleanName (String& name)
{
	String out;
	const char16* text = name.text16 ();
	for (int32 i = 0; i < name.length (); i++)
	{
		const char16 c = text[i];
		const bool bad = c < 0x20 || c == u'/' || c == u'\\' || c == u'*' || c == u'?';
		const char16 one[2] = {bad ? char16 (u'_') : c, 0};
		out.append (one);
	}
	out.trim (0);
	if (out.length () > kVXMaxCleanLength)
		vxCutAtCodePoints (out, kVXMaxCleanLength, size_t (-1));
	// "." and ".." name the folder itself or its parent: never a sub-folder.
	const char16* cleaned = out.text16 ();
	if (out.length () > 0 && std::all_of (cleaned, cleaned + out.length (), [] (char16 c) { return c == u'.'; }))
	{
		const int32 dots = out.length ();
		out.assignRepeated (char16 (u'_'), dots);
	}
	name = out;
}

void VXRecordNameHandler::makePrefix (VXRecordData& data, String& prefix)
{
	prefix = String ();
	const bool production = data.hasFlag (VXRecordData::kProductionForFile) && !data.getProduction ().isEmpty ();
	const bool artist = data.hasFlag (VXRecordData::kArtistForFile) && !data.getArtist ().isEmpty ();
	if (production)
		prefix.append (data.getProduction ());
	if (production && artist)
		prefix.append (u" - ");
	if (artist)
		prefix.append (data.getArtist ());
}

void VXRecordNameHandler::makeDescription (VXRecordData& data, String& description)
{
	description = data.getProduction ();
	if (!data.getArtist ().isEmpty ())
	{
		if (!description.isEmpty ())
			description.append (u" - ");
		description.append (data.getArtist ());
	}
	if (!data.getDirector ().isEmpty ())
	{
		if (!description.isEmpty ())
			description.append (u" - ");
		description.append (u"Director: ");
		description.append (data.getDirector ());
	}
	if (description.isEmpty ())
		description.assign (kVXApplicationName);
}

bool VXRecordNameHandler::isPathHeld (const char8* path)
{
	String wide;
	if (!path || !wide.assignUtf8 (path))
		return false;
	auto native = adoptPtr (new FNPath (wide.text16 (), FPath::kFile));
	// Any folder counts: after Save As the takes land in the new folder's
	// empty Audio folder, and their numbers started again at the names the
	// takes recorded before still have.
	return PPool::isFileUsedElsewhere (*native, nullptr) || PPool::isFileNameUsed (*native);
}

int32 VXRecordNameHandler::getRecordFileName (const char16* trackName, int32 take, char16* buffer)
{
	if (namePrefix.isEmpty () || !buffer)
		return 1;
	String name (namePrefix);
	name.append (u" - ");
	name.append (trackName ? trackName : u"");
	cleanName (name);
	char8 suffix[16];
	std::snprintf (suffix, sizeof suffix, "_%02d", take);
	// The take suffix is never lost: the text before it is cut, at a code
	// point, to 128 characters and so that the whole file name fits.
	const size_t room = KpxChannelRecord::kMaxFileNameBytes - kVXExtensionRoom - std::strlen (suffix);
	if (name.length () > kMaxNameLength || vxUtf8Bytes (name) > room)
	{
		// The prefix is cut, not the track's name: cut off, the takes of
		// every track had one name, and each channel counted its take
		// number past the others' files (track 2's first take "_02"). A
		// track name that leaves the prefix less than half is cut itself.
		String tail (u" - ");
		String track (trackName ? trackName : u"");
		cleanName (track);
		tail.append (track);
		if (tail.length () <= kMaxNameLength / 2 && vxUtf8Bytes (tail) <= room / 2)
		{
			String head (namePrefix);
			cleanName (head);
			vxCutAtCodePoints (head, kMaxNameLength - tail.length (), room - vxUtf8Bytes (tail));
			head.trim (0);
			name = head;
			name.append (tail);
		}
	}
	vxCutAtCodePoints (name, kMaxNameLength, room);
	name.append (String (suffix));
	std::fill (buffer, buffer + kBufferLength, char16 (0));
	const int32 length = std::min (name.length (), kBufferLength - 1);
	std::copy (name.text16 (), name.text16 () + length, buffer);
	return 0;
}

//------------------------------------------------------------------------
// Change handling
//------------------------------------------------------------------------

void VXRecordNameHandler::update (FUnknown* changed, int32 message)
{
	if (message != kDestroyed)
		applyChanges ();
}

void VXRecordNameHandler::applyChanges ()
{
	// The broadcast-wave texts first: every take file prepared below (a new
	// folder, a new prefix) is made with them.
	String description;
	makeDescription (*recordData, description);
	const String originator (recordData->getEngineer ().isEmpty () ? kVXApplicationName
	                                                              : recordData->getEngineer ().text16 ());
	const bool textsChanged = description.compare (getDefaultBroadcastDescription ()) != 0 ||
	                          originator.compare (getDefaultBroadcastOriginator ()) != 0;
	setDefaultBroadcastDescription (description.text16 ());
	setDefaultBroadcastOriginator (originator.text16 ());

	updateRecordFolder ();

	String prefix;
	makePrefix (*recordData, prefix);
	const bool prefixChanged = prefix.compare (namePrefix) != 0;
	if (prefixChanged)
		namePrefix = prefix;
	// Files prepared for the next takes carry the texts and names they were
	// made with: they are made again (a take recorded after the change
	// carries the new texts), all but those recording now. Those keep
	// their names and get the new texts (typed while the concert's first
	// take runs, they would be missing from it).
	if ((prefixChanged && isNaming ()) || textsChanged)
		if (KPXRecorder* recorder = KPXRecorder::instance ())
			for (int32 i = 0; i < recorder->getChannelCount (); i++)
			{
				KpxChannelRecord* channel = recorder->getChannel (i);
				if (!channel->isRecording ())
					channel->resetTakes ();
				else if (textsChanged)
					channel->refreshBroadcastTexts ();
			}
}

void VXRecordNameHandler::updateRecordFolder ()
{
	KpxDeck* deck = KpxDeck::getInstance ();
	if (!deck)
		return;
	if (!recordData->hasFlag (VXRecordData::kArtistForFolder) || recordData->getArtist ().isEmpty ())
	{
		if (deck->getActiveProject ())
			deck->resetRecordFolder ();
		return;
	}
	FNPath* audio = deck->getDefaultRecordFolder ();
	const std::string audioFolder = vxNativeOf (audio);
	if (audioFolder.empty ())
		return;
	String artist (recordData->getArtist ());
	cleanName (artist);
	std::vector<char8> bytes;
	if (artist.isEmpty () || !textToNativeBytes (artist, bytes))
		return;
	const std::filesystem::path target = std::filesystem::path (audioFolder) / bytes.data ();
	if (fpath::samePlace (vxNativeOf (deck->getRecordFolder ()), target.string ()))
		return;
	std::error_code error;
	if (!std::filesystem::is_directory (target, error))
	{
		vxRemoveEmptyFolders (audioFolder);
		std::filesystem::create_directories (target, error);
		if (error || !std::filesystem::is_directory (target, error))
		{
			// Recording goes on in the folder it had; the switch shows off.
			recordData->setFlag (VXRecordData::kArtistForFolder, false);
			recordData->postChange ();
			return;
		}
	}
	String wide;
	nativeBytesToText (target.string ().c_str (), wide);
	auto folder = adoptPtr (new FNPath (wide.text16 (), FPath::kFolder));
	deck->setRecordFolder (folder.get ());
}

//------------------------------------------------------------------------
// Projects
//------------------------------------------------------------------------

bool VXRecordNameHandler::loadFrom (MRoot& project)
{
	auto* attributes = FCast<FAttributes> (project.getObject (kRecordDataKey));
	if (!attributes)
		attributes = FCast<FAttributes> (project.getNamedObject (kRecordDataName));
	if (!attributes)
		return false;
	recordData->loadAttributes (*attributes);
	recordData->postChange ();
	return true;
}

void VXRecordNameHandler::storeInto (MRoot& project)
{
	auto attributes = adoptPtr (new FAttributes);
	recordData->storeAttributes (*attributes);
	project.setAttributeObject (kRecordDataKey, attributes.get (), 2);
}

void VXRecordNameHandler::reset ()
{
	FAttributes empty;
	recordData->loadAttributes (empty);
	FDefaults* group = vxSettingsGroup ();
	const char16* engineer = group ? group->getStringValue (kVXEngineerKey) : nullptr;
	recordData->setEngineer (String (engineer ? engineer : u""));
	recordData->postChange ();
}

void VXRecordNameHandler::watchStorage (MRoot* project, bool on)
{
	if (!project)
		return;
	if (on)
		project->addStorageNotification (this);
	else
		project->removeStorageNotification (this);
}

void VXRecordNameHandler::projectActivated (IProject2* project)
{
	auto* root = dynamic_cast<MRoot*> (project);
	if (!root || root == currentProject)
		return;
	watchStorage (currentProject, false);
	currentProject = root;
	if (!loadFrom (*root))
		reset ();
	watchStorage (root, true);
}

void VXRecordNameHandler::projectDeactivated (IProject2* project)
{
	auto* root = dynamic_cast<MRoot*> (project);
	if (!root || root != currentProject)
		return;
	storeInto (*root);
	reset ();
	watchStorage (root, false);
	currentProject = nullptr;
}

void VXRecordNameHandler::projectRemoved (IProject2* project)
{
	auto* root = dynamic_cast<MRoot*> (project);
	if (!root || root != currentProject)
		return;
	reset ();
	watchStorage (root, false);
	currentProject = nullptr;
}

void VXRecordNameHandler::projectWillStore (IProject2* project)
{
	auto* root = dynamic_cast<MRoot*> (project);
	if (!root || root != currentProject)
		return;
	storeInto (*root);
	if (FDefaults* group = vxSettingsGroup ())
		group->setString (kVXEngineerKey, recordData->getEngineer ().text16 ());
}
