// Mixer-settings files: the settings of some or all channels in a chunk file
// of their own ("KPMQ"), one "CHA2" chunk per channel holding its kind and
// its attribute set, big-endian throughout. A file is read whole and checked
// before any channel changes, and written beside its place and renamed over
// it, so a refused or failed file never leaves the mixer or the old file
// half-changed.
#include "mixer/kpxmixerdevice.h"

#include "engine/graph/kpxprocessroot.h"
#include "engine/record/kpxrecorder.h"
#include "mixer/audiosystem/kpxdeck.h"
#include "mixer/kpxchannel.h"

#include "components/applicationservices.h"
#include "framework/documents/gapplication.h"
#include "framework/documents/gdocument.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/ffiletype.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/rifffile.h"
#include "transport/tgtransport.h"
#include "ui/app/uapplication.h"
#include "ui/app/ucontroller.h"
#include "ui/controls/ufileselector.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr int32 kSettingsForm = RiffFile::fourCC ("KPMQ");
constexpr int32 kChannelChunk = RiffFile::fourCC ("CHA2");
constexpr int32 kOlderChannelChunk = RiffFile::fourCC ("CHAN");

const char16* settingsKindName (int32 kind)
{
	switch (kind)
	{
		case 1: return getTranslatedLiteral ("Audio");
		case 2: return getTranslatedLiteral ("Group Channel");
		case 3: return getTranslatedLiteral ("Instrument");
		case 5: return getTranslatedLiteral ("Tether");
		case 6: return getTranslatedLiteral ("FX Channel");
		case 7: return getTranslatedLiteral ("Input");
		case 8: return getTranslatedLiteral ("Output");
		default: return getTranslatedLiteral ("Unknown");
	}
}

/** One chunk read and checked, not yet applied. */
struct SettingsChunk
{
	KPXChannel* target = nullptr;
	IPtr<FAttributes> attributes;    ///< "CHA2"
	IPtr<FMemoryStream> olderRecord; ///< "CHAN": the channel's binary form
};

} // namespace

const FFileType& KPXMixerDevice::settingsFileType ()
{
	static const FFileType type (u"KPX Mixer Settings", u"KPMQ", u"kpq", u"kpq",
	                             u"application/x-vnd.Korvathen-kpx-mixer-settings", u"org.veloradozu.mixer-settings");
	return type;
}

void KPXMixerDevice::collectSettingsChannels (std::vector<KPXChannel*>& channels) const
{
	for (int32 i = 0; KPXChannel* channel = getChannel (i); i++)
		channels.push_back (channel);
}

bool KPXMixerDevice::hasSelectedSettingsChannel () const
{
	std::vector<KPXChannel*> channels;
	collectSettingsChannels (channels);
	return std::any_of (channels.begin (), channels.end (), [] (KPXChannel* channel) { return channel->isSelected (); });
}

int32 KPXMixerDevice::writeSettingsFile (FStream& stream, bool selectedOnly)
{
	stream.byteOrder = kBigEndian;
	RiffFile riff (&stream);
	if (!riff.beginForm (kSettingsForm, 0))
		return -1;
	std::vector<KPXChannel*> channels;
	collectSettingsChannels (channels);
	int32 written = 0;
	for (KPXChannel* channel : channels)
	{
		if (selectedOnly && !channel->isSelected ())
			continue;
		auto set = adoptPtr (new FAttributes);
		if (!channel->storeAttributes (*set) || !riff.beginChunk (kChannelChunk) || !stream.writeInt32 (channel->getKind ()))
			return -1;
		bool stored = false;
		{
			FNewArchive archive (&stream, true);
			stored = set->store (archive) && archive.checkStatus () == 0;
		}
		if (!stored || !riff.endChunk ())
			return -1;
		written++;
	}
	if (!riff.endForm () || !stream.isOk ())
		return -1;
	return written;
}

int32 KPXMixerDevice::readSettingsFile (FStream& stream, bool selectedOnly, String& refusal)
{
	refusal = String ();
	stream.byteOrder = kBigEndian;
	RiffFile riff (&stream);
	int32 form = 0;
	int32 formSize = 0;
	if (!riff.readFormHeader (form, formSize) || form != kSettingsForm)
	{
		refusal = getTranslatedLiteral ("The file could not be opened because it contains invalid data.");
		return -1;
	}
	const int64 end = stream.seek (0, FStream::kSeekEnd);
	stream.seek (12, FStream::kSeekSet);
	std::vector<KPXChannel*> channels;
	collectSettingsChannels (channels);
	const int32 count = static_cast<int32> (channels.size ());

	// 1. Every chunk read and its target found; nothing changes yet.
	std::vector<SettingsChunk> chunks;
	int32 position = 0;
	for (;;)
	{
		const int64 start = stream.tell ();
		int32 id = 0;
		int32 size = 0;
		if (end - start < 12 || !riff.readChunkHeader (id, size) || (id != kChannelChunk && id != kOlderChannelChunk))
			break;
		// A chunk never reaches past the file: a size that claims more ends
		// the reading there.
		if (size < 4 || int64 (size) > end - start - 8)
			break;
		int32 kind = 0;
		if (!stream.readInt32 (kind))
			break;
		KPXChannel* target = nullptr;
		int32 next = position;
		if (selectedOnly)
		{
			for (int32 i = 0, seen = 0; i < count && !target; i++)
				if (channels[size_t (i)]->isSelected () && seen++ == position)
					target = channels[size_t (i)];
			next = position + 1;
		}
		else if (position < count)
		{
			target = channels[size_t (position)];
			next = position + 1;
		}
		if (!target)
			break;
		if (kind != -1 && kind != target->getKind ())
		{
			String stored (kind == 0 ? settingsKindName (target->getKind ()) : settingsKindName (kind));
			String name (target->getDisplayName ());
			refusal.formatWide (
			    getTranslatedLiteral ("Cannot load settings of a channel \"%s\" into a channel \"%s\": Channel Type Mismatch."),
			    stored.text16 (), name.text16 ());
			return -1;
		}
		// The chunk's body alone, so no reader goes past it.
		const int32 bodySize = size - 4;
		auto body = adoptPtr (new FMemoryStream);
		if (bodySize > 0)
		{
			std::vector<char> bytes (static_cast<size_t> (bodySize));
			if (stream.readRaw (bytes.data (), bodySize) != bodySize)
				break;
			body->writeBytes (bytes.data (), bodySize);
		}
		body->rewind ();
		body->byteOrder = kBigEndian;
		SettingsChunk chunk;
		chunk.target = target;
		if (id == kChannelChunk)
		{
			chunk.attributes = adoptPtr (new FAttributes);
			bool read = false;
			{
				FNewArchive archive (body.get (), false);
				read = chunk.attributes->load (archive) && archive.checkStatus () == 0;
			}
			if (!read)
				break;
		}
		else
			chunk.olderRecord = body;
		chunks.push_back (std::move (chunk));
		position = next;
		stream.seek (start + 8 + size, FStream::kSeekSet);
	}

	// 2. Applied in one graph edit; the channels keep their names.
	KpxProcessRoot* root = processRoot;
	if (root)
		root->beginGraphEdit ();
	std::vector<KPXChannel*> loaded;
	for (SettingsChunk& chunk : chunks)
	{
		if (chunk.attributes)
		{
			chunk.attributes->resetCursors ();
			chunk.target->loadAttributesMode (*chunk.attributes, KPXChannel::kDeviceRestore);
		}
		else
		{
			FNewArchive archive (chunk.olderRecord.get (), false);
			chunk.target->loadBinary (archive, KPXChannel::kDeviceRestore);
		}
		loaded.push_back (chunk.target);
	}
	for (KPXChannel* channel : loaded)
		channel->updateProcessing ();
	updateListenDisplay ();
	if (root)
		root->markGraphChanged ();
	return static_cast<int32> (loaded.size ());
}

bool KPXMixerDevice::isRecordingNow ()
{
	KpxDeck* deck = KpxDeck::getInstance ();
	KPXRecorder* recorder = KPXRecorder::instance ();
	TGTransport* transport = TGTransport::current ();
	return (deck && deck->isRecording ()) || (recorder && recorder->isAnyChannelRecording ()) ||
	       (transport && transport->isRecording ());
}

namespace {

KPXMixerDevice::RefusalTeller& recordingRefusalTeller ()
{
	static KPXMixerDevice::RefusalTeller teller = nullptr;
	return teller;
}

} // namespace

KPXMixerDevice::RefusalTeller KPXMixerDevice::setRecordingRefusalTeller (RefusalTeller teller)
{
	return std::exchange (recordingRefusalTeller (), teller);
}

namespace {

/** A load while a take records is refused and told once: it would reset
 * the inserts and faders of the channels the takes come in through, and
 * the monitor mix, in the middle of the take. Asked before the dialog and
 * again once a file is chosen (a recording may start while it shows). */
bool loadRefusedWhileRecording ()
{
	if (!KPXMixerDevice::isRecordingNow ())
		return false;
	const char16* text = getTranslatedLiteral ("A recording is running. Stop it before you load mixer settings.");
	if (KPXMixerDevice::RefusalTeller teller = recordingRefusalTeller ())
		teller (text);
	else
		runAlert (text, AlertKind::kWarning);
	return true;
}

/** The folder remembered for the settings dialogs, in "Default Paths". */
constexpr const char8* kSettingsFolderKey = "KPX Mixer Settings";

/** Where the settings dialogs start: the folder last saved to or loaded
 * from, else the open project's folder; false (the dialog's own choice)
 * when neither exists. */
bool settingsStartFolder (FNPath& folder)
{
	FNFileSystem& files = FNFileSystem::instance ();
	if (folder.loadDefaultPath (kSettingsFolderKey) && !folder.getName ().isEmpty () && files.folderExists (folder))
		return true;
	GApplication* application = GApplication::getCurrentDocumentApplication ();
	GDocument* document = application ? application->getActiveDocument () : nullptr;
	FNPath* project = document ? document->getPath () : nullptr;
	if (!project)
		return false;
	folder = *project;
	if (!folder.ascend ())
		return false;
	folder.setKind (FPath::kFolder);
	return files.folderExists (folder);
}

} // namespace

void KPXMixerDevice::runSettingsFileCommand (int32 mode)
{
	const bool saving = mode == kSaveSelectedChannels || mode == kSaveAllMixerSettings;
	const bool loading = mode == kLoadSelectedChannels || mode == kLoadAllMixerSettings;
	const bool instruments = mode == kSaveInstruments || mode == kLoadInstruments;
	if (!saving && !loading && !instruments)
		return;
	if (loading && loadRefusedWhileRecording ())
		return;
	const FFileType& type = settingsFileType ();
	// Both dialogs start where settings were last saved or loaded, so a
	// load finds the file just saved.
	FNPath start (FPath::kFolder);
	FNPath* startFolder = settingsStartFolder (start) ? &start : nullptr;
	// Each command's dialog says what it saves or loads: the selected
	// channels or all of the mixer's settings.
	const char8* title = mode == kSaveSelectedChannels   ? "Save Selected Channels"
	                     : mode == kLoadSelectedChannels ? "Load Selected Channels"
	                     : mode == kSaveInstruments      ? "Save KPX Synths"
	                     : mode == kLoadInstruments      ? "Load KPX Synths"
	                     : mode == kSaveAllMixerSettings ? "Save All Mixer Settings"
	                                                     : "Load All Mixer Settings";
	IPtr<FNPath> path;
	if (saving || mode == kSaveInstruments)
		path = adoptPtr (UFileSelector::saveFile (getTranslatedLiteral (title), nullptr, type, startFolder));
	else
		path = adoptPtr (UFileSelector::openFile (getTranslatedLiteral (title), type, startFolder));
	// The instrument rack has no settings file of its own: its modes only
	// run the dialog.
	if (!path || instruments)
		return;
	FNPath chosenFolder (*path);
	if (chosenFolder.ascend ())
	{
		chosenFolder.setKind (FPath::kFolder);
		chosenFolder.storeDefaultPath (kSettingsFolderKey);
	}
	FNFileSystem& files = FNFileSystem::instance ();
	if (saving)
	{
		auto memory = adoptPtr (new FMemoryStream);
		const int32 written = writeSettingsFile (*memory, mode == kSaveSelectedChannels);
		if (written == 0)
		{
			runAlert (getTranslatedLiteral ("No selected Channel!"), AlertKind::kWarning);
			return;
		}
		// Written beside the file and renamed over it: the old file stays
		// whole until the new one is complete. A channel that could not
		// store its settings fails the save as a refused write does: told,
		// the old file left as it was.
		String name (path->getName ());
		name.toWideString ();
		name.append (u".saving");
		auto staging = adoptPtr (new FNPath (*path));
		staging->setName (name);
		bool complete = false;
		if (FStream* out = written > 0 ? files.createStream (*staging, kStreamWrite, nullptr) : nullptr)
		{
			complete = out->writeRaw (memory->getData (), memory->getSize ()) == memory->getSize () && out->isOk ();
			complete = files.closeStream (out) && complete;
		}
		if (!complete || !files.replaceFile (*staging, *path))
		{
			if (written > 0)
				files.deleteFile (*staging);
			String message;
			message.formatWide (getTranslatedLiteral ("The mixer settings could not be saved to \"%s\"."),
			                    String (path->getName ()).text16 ());
			runAlert (message.text16 (), AlertKind::kWarning);
		}
		return;
	}
	if (loadRefusedWhileRecording ())
		return;
	FStream* in = files.openStream (*path, kStreamRead, nullptr);
	if (!in)
		return;
	UApplication* application = UApplication::getCurrent ();
	if (application)
		application->clearWarnings ();
	UController* controller = UController::instance ();
	const bool waitShown = controller && controller->isWaitCursorShown ();
	if (controller && !waitShown)
		controller->setWaitCursor (true);
	String refusal;
	readSettingsFile (*in, mode == kLoadSelectedChannels, refusal);
	files.closeStream (in);
	if (controller && !waitShown)
		controller->setWaitCursor (false);
	if (!refusal.isEmpty ())
		runAlert (refusal.text16 (), AlertKind::kWarning);
	else if (application && application->countWarnings () > 0)
		application->showWarnings (nullptr);
}
