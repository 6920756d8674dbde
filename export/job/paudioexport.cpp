#include "export/job/paudioexport.h"

#include "export/job/audioexportprogresshook.h"
#include "export/job/commonaudiofilehandlersettings.h"

#include "export/bus/kpxopexportbus.h"
#include "export/job/paudioexportcontroller.h"
#include "export/render/kpxexporter.h"

#include "engine/bus/kpxopbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/root/mrootservices.h"
#include "engine/signal/kpxpanlaw.h"
#include "transport/tgtransport.h"
#include "timing/time/ttimedomain.h"

#include "audioformats/files/attributeaccess.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/files/broadcastchunk.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "audioformats/streams/audioaccessor.h"
#include "components/applicationservices.h"
#include "core/iptr.h"
#include "objects/cmtime.h"
#include "audioformats/media/mediaattributes.h"
#include "storage/ffiletype.h"
#include "storage/fnpath.h"
#include "storage/furl.h"
#include "values/uvalue.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <cerrno>
#include <unistd.h>
#include <fcntl.h>

DEFINE_ABSTRACT_FCLASS (PAudioExport, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (PAudioExportNonUI, &PAudioExport::metaClass, 0);

namespace {

/** The 16-bit text of a native path's bytes (UTF-8): through the 8-bit code
 * page a name beyond ASCII became another name on the disk. */
std::u16string wide (const std::string& path)
{
	return std::u16string (textOfUtf8 (path).text16 ());
}

/** Why a file cannot be made at the path, in the system's words, as one
 * alert's text: the export's file did not open. The path is tried once
 * with an exclusive create (it names no file: an existing one took a
 * unique name or was to be overwritten); a file that this try made after
 * all is removed again. "Unexpected Error" where no reason is found. */
String unwritableFileText (const std::string& path)
{
	std::string reason;
	const int fd = ::open (path.c_str (), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
	// A file there already was made by the failed opening itself: its
	// reason is not the system's to tell.
	if (fd < 0 && errno != EEXIST)
		reason = std::generic_category ().message (errno);
	else if (fd >= 0)
	{
		::close (fd);
		::unlink (path.c_str ());
	}
	if (reason.empty ())
		return String ("Unexpected Error");
	String text;
	text.formatWide (getTranslatedLiteral ("The export could not create the file\n%s\n%s."), wide (path).c_str (),
	                 wide (reason).c_str ());
	return text;
}

/** A mixdown that is not in real time but has a channel that must render
 * in real time (an external effect in what it depends on) goes on in real
 * time once the user agrees; false when the user does not. Without the
 * controller's "realTime" value nothing is asked. */
bool agreesToRealTime (PAudioExportController& controller, const std::vector<KPXChannel*>& channels)
{
	UValue* realTime = controller.findValue ("realTime");
	if (!realTime || realTime->getValue () != 0 || !KpxChannelExporter::needsRealTimeExport (channels))
		return true;
	const int32 answer =
	    KpxRenderHooks::askUser (String (getTranslatedLiteral ("External plugin is used. Audio-Mixdown must be done in realtime!")),
	                             getTranslatedLiteral ("OK"), getTranslatedLiteral ("Cancel"), nullptr);
	if (answer != 1)
		return false;
	realTime->setValueAndNotify (1);
	return true;
}

/** The suffix of speaker i of a split file: ".L", ".R", ... or the index. */
String speakerSuffix (const ASpeakerArrangement& arrangement, int32 index, int32 format)
{
	static const char* const names[] = {"L", "R", "C", "LFE", "Ls", "Rs", "Lc", "Rc", "S", "Sl", "Sr"};
	String suffix;
	const int32 type = index < arrangement.countSpeakers () ? arrangement.getSpeakerType (index) : 0;
	const char* name = type >= 1 && type <= 11 ? names[type - 1] : nullptr;
	switch (format)
	{
		case 0: suffix.format (" %d", index + 1); break;
		case 1: suffix.format ("_%d", index + 1); break;
		default:
			if (name)
				suffix.format (".%s", name);
			else
				suffix.format (".%d", index + 1);
	}
	return suffix;
}

/** What the project document tells every file made from it: its author and
 * company (when not empty), the setup's start in seconds, its pull factor
 * and frame rate (frames per second and whether the rate drops
 * frames). Each only when the file holds none yet, with flag 2. The author
 * is also the "bext" originator and the iXML's BWF_ORIGINATOR, the frame
 * rate its MASTER_SPEED; the rest travel in the iXML's own section. */
void collectDocumentAttributes (IRootDocument& document, Dovrel::IAttributes& attributes)
{
	FString author, company;
	if (document.getAuthorAndCompany (author, company))
	{
		if (!author.isEmpty () && !attributes.has ("MediaAuthor"))
			attrs::setText16 (&attributes, "MediaAuthor", author, 2);
		if (!company.isEmpty () && !attributes.has ("MediaCompany"))
			attrs::setText16 (&attributes, "MediaCompany", company, 2);
	}
	double start = 0., length = 0., pull = 1.;
	int32 frameType = 0;
	if (!document.getTimeSetup (start, length, pull, frameType))
		return;
	auto setIfAbsent = [&] (const char8* key, double value) {
		if (!attributes.has (key))
			attrs::setFloat (&attributes, key, value, 2);
	};
	// The setup's length is told nowhere: "MediaDuration" is the file's own
	// length (its frames over its rate, set as it is closed), and a mix of
	// the cycle is not as long as the project.
	setIfAbsent ("MediaStartTime", start);
	setIfAbsent ("MediaPullFactor", pull);
	setIfAbsent ("MediaFrameRate", TTimeDomain::framesPerSecond (frameType));
	if (!attributes.has ("MediaDropFrames"))
		attrs::setInt (&attributes, "MediaDropFrames", TTimeDomain::isDropFrame (frameType) ? 1 : 0, 2);
}

} // namespace

PAudioExport::PAudioExport (PAudioExportController* controller) : controller (controller)
{
	if (controller)
		if (UValue* trigger = controller->findValueByTag (PAudioExportTag::kDoAudioExport))
			trigger->setTarget (this, PAudioExportTag::kDoAudioExport, false);
}

PAudioExport::~PAudioExport ()
{
	if (controller)
		if (UValue* trigger = controller->findValueByTag (PAudioExportTag::kDoAudioExport);
		    trigger && trigger->getTargetObject () == this)
			trigger->setTarget (nullptr, PAudioExportTag::kDoAudioExport, false);
	closeFiles (true);
}

PAudioExportController* PAudioExport::createController ()
{
	return new PAudioExportController;
}

void PAudioExport::updateFrom (CmObject* sender, int32 message)
{
	UValue* trigger = controller ? controller->findValueByTag (PAudioExportTag::kDoAudioExport) : nullptr;
	if (message != 1 || !trigger || sender != trigger)
	{
		CmObject::updateFrom (sender, message);
		return;
	}
	if (trigger->getIntValue () != 1 || controller->isLoadingSettings ())
		return;
	if (!run ())
		controller->setIntValue (PAudioExportTag::kWasCanceled, 1);
}

PAudioExportNonUI::PAudioExportNonUI (PAudioExportControllerNonUI& controller) : PAudioExport (&controller) {}

int64 PAudioExport::estimateBytes (int32 fileChannels, int32 files, int32 bits, int64 frames)
{
	// Only the frames of the range, and per file only its own channels: a
	// mono file holds one channel whatever the source had.
	const int64 frameBytes = int64 ((bits + 7) / 8) * std::max (fileChannels, 1);
	return frameBytes * std::max<int64> (frames, 0) * std::max (files, 1);
}

float PAudioExport::monoGainForPanLaw (int32 panLaw)
{
	// An unknown law folds as the mixer keeps it: as law 0.
	return KpxPanLaw::centreGain (KpxPanLaw::isValid (panLaw) ? panLaw : 0);
}

void PAudioExport::getProgressTexts (String& title, String& message)
{
	String name;
	if (controller)
		controller->getText (PAudioExportTag::kFileName, name);
	title.formatWide (u"Export Audio: %s", name.text16 ());
	message.assign ("");
}

UProgressHook* PAudioExport::getProgressHook ()
{
	return controller ? controller->getProgressHook () : nullptr;
}

bool PAudioExport::prepareChannel (KPXChannel* channel, const String& folder, int64& bytes)
{
	auto writer = adoptPtr (new PAudioExportChannelDesc (channel));
	if (!controller->buildFileName (channel, writer->name))
		return false;
	channel->getOutputArrangement (writer->arrangement);
	const int32 speakers = std::max (writer->arrangement.countSpeakers (), 1);
	writer->split = controller->isSplitChannels ();
	writer->mono = controller->isMonoExport ();
	writer->source = controller->isStereoExport () ? 2 : speakers;
	writer->fileChannels = writer->split || writer->mono ? 1 : writer->source;
	if (writer->mono && writer->source == 2)
	{
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		writer->monoGain = monoGainForPanLaw (mixer ? mixer->getPanLawMode () : 0);
	}
	else if (writer->mono)
		writer->monoGain = 1.f / static_cast<float> (writer->source);

	FFileType* type = controller->getSelectedFileType ();
	String extension = type ? String (type->getShortExtension ().text16 ()) : String ("wav");
	const int32 fileCount = writer->split ? writer->source : 1;
	for (int32 i = 0; i < fileCount; i++)
	{
		String name (writer->name);
		if (writer->split)
			name.append (speakerSuffix (writer->arrangement, i,
			                            controller->getIntValue (PAudioExportTag::kSplitFileNameFormat)));
		FNPath path (folder.text16 (), FPath::kFolder);
		path.descend (name, FPath::kFile);
		String full;
		char8 buffer[FNPath::kNativePathSize];
		if (!path.getNativePath (buffer))
			return false;
		FileOut out;
		out.path = std::string (buffer) + "." + utf8Of (extension);
		out.channels = writer->fileChannels;
		writer->outputs.push_back (std::move (out));
	}
	const double rate = controller->getChosenSampleRate () > 0 ? controller->getChosenSampleRate () : 48000;
	const int64 frames = KpxExporter::endFrameOf (controller->getEndSeconds (), rate) -
	                     KpxExporter::startFrameOf (controller->getStartSeconds (), rate);
	bytes += estimateBytes (writer->fileChannels, fileCount, controller->getChosenBitDepth (), frames);
	descs.push_back (std::move (writer));
	return true;
}

bool PAudioExport::openFiles (PAudioExportChannelDesc& writer)
{
	KpxProcessChannel* processing = writer.getChannel ()->getProcessChannel ();
	const double engineRate = processing && processing->getSampleRate () > 0 ? processing->getSampleRate () : 48000;
	const double fileRate = controller->getChosenSampleRate () > 0 ? controller->getChosenSampleRate () : engineRate;
	const int32 bits = controller->getChosenBitDepth ();
	const bool bwf = controller->getIntValueByName ("insertBCW") != 0;
	const bool ixml = controller->getIntValueByName ("insertIXML") != 0;
	// What every file of the channel holds: interleaved frames of its width
	// (0 for 8 bits, 1 for 16 and 24, 2 for float) at the chosen rate.
	Dovrel::PAttributes& format = writer.getAttributes ();
	attrs::setInt (&format, "AudioChannels", writer.fileChannels, 2);
	attrs::setInt (&format, "AudioFrameFormat", 0, 2);
	attrs::setFloat (&format, "AudioSampleRate", fileRate, 2);
	attrs::setInt (&format, "AudioSampleSize", bits, 2);
	attrs::setInt (&format, "AudioSampleFormat", bits == 32 ? 2 : bits == 8 ? 0 : 1, 2);
	for (FileOut& out : writer.outputs)
	{
		// Nothing is overwritten unless the user says so: an existing file
		// gives the new one a unique name.
		std::error_code error;
		if (std::filesystem::exists (out.path, error) && !overwriteAll)
		{
			int32 answer = 1;
			if (!controller->hasNoDialog ())
			{
				String message;
				message.formatWide (u"File exists already !\n%s", wide (out.path).c_str ());
				answer = KpxRenderHooks::askUser (message, u"Create Unique Name", u"Cancel", u"Overwrite");
			}
			if (answer == 3)
				overwriteAll = true;
			else if (answer != 1)
				return false;
			else
			{
				FNPath unique (wide (out.path).c_str (), FPath::kFile);
				unique.makeUnique ();
				char8 buffer[FNPath::kNativePathSize];
				if (!unique.getNativePath (buffer))
					return false;
				out.path = buffer;
			}
		}
		auto native = adoptPtr (new FNPath (wide (out.path).c_str (), FPath::kFile));
		auto file = adoptPtr (new AudioFile (native.get (), true));
		file->setSampleRate (static_cast<float> (fileRate));
		file->setChannelCount (out.channels);
		file->setSampleSize (bits);
		if (bits == 32)
			file->setSampleFormat (2);
		file->setChunkEnabled ("BWF", bwf);
		file->setChunkEnabled ("IXML", ixml);
		Dovrel::PAttributes& attributes = file->getAttributes ();
		attrs::setText16 (&attributes, "MediaTrackTitle", String (writer.getChannel ()->getDisplayName ()), 2);
		// The program that wrote the file, as the application names itself
		// (its name and version text, "Version 1.1.1"): a fixed "0.1.0"
		// was no version this program ever had. Without an application
		// (a tool, a test) the product's name stands and no version is told.
		const char16* programName = currentApplicationName ();
		attrs::setText16 (&attributes, "ProgramName",
		                  String (programName && *programName ? programName : u"Velora Dozu"), 2);
		if (const char16* version = currentApplicationVersion (false); version && *version)
			attrs::setText16 (&attributes, "ProgramVersion", String (version), 2);
		if (bwf)
		{
			const String history =
			    CommonAudioFileHandlerSettings::codingHistory (static_cast<int32> (fileRate), bits, out.channels);
			attrs::setText16 (&attributes, "AudioBWFCodingHistory", history, 2);
		}
		// Which project the file is a mix of, and when it was made: the
		// project's name (its file's, without the extension) and the
		// moment of the export, as the iXML's PROJECT and origination date
		// and time say them. A file without them named neither.
		MProject* projects = MProject::instance ();
		MRoot* root = projects ? projects->getRoot () : nullptr;
		if (const char16* projectName = root ? root->getNodeName () : nullptr; projectName && *projectName)
			attrs::setText16 (&attributes, "MediaProjectName", String (projectName), 2);
		if (IRootDocument* document = root ? root->getDocument () : nullptr)
			collectDocumentAttributes (*document, attributes);
		// When the file was made: the moment of the export (a new file holds
		// no record date of its own to keep).
		const int64 now = int64 (std::time (nullptr));
		setBroadcastRecordMoment (&attributes, broadcastMomentAt (now), broadcastClockAt (now));
		// The origin: the export start as a time of day at the file's rate.
		const double origin = std::fmod (std::max (controller->getStartSeconds (), 0.0), 86400.0);
		attrs::setFloat (&attributes, "AudioOriginTime", origin, 2);
		if (!controller->isStereoExport () && out.channels == writer.source && !writer.split && !writer.mono)
			file->setSpeakerArrangement (writer.arrangement);
		AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
		if (!stream)
		{
			file = nullptr;
			KpxRenderHooks::showAlert (unwritableFileText (out.path));
			openRefused = true;
			return false;
		}
		out.file = file.detach ();
		out.stream = stream;
		// A mixdown at another rate is resampled with the windowed sinc: the
		// linear method aliases and, starting on the second frame, ends a
		// flushed stream a frame short of its length.
		out.accessor = new AudioAccessor (stream, true, false);
		out.accessor->adoptStreamFormat ();
		// The frames come as interleaved 32-bit floats at the engine's rate;
		// the accessor converts width and rate.
		out.accessor->setSampleRate (static_cast<float> (engineRate));
		out.resampling = fileRate != engineRate;
		out.accessor->setSampleFormat (2);
		out.accessor->setBitsPerSample (32);
		out.accessor->setFrameSize (int16 (4 * out.channels));
		out.accessor->setFrameFormat (0);
		out.pending.assign (size_t (kChunkFrames) * 2 * size_t (out.channels) + 8192 * size_t (out.channels), 0.f);
		out.file->setModified (true);
	}
	writer.scratch.assign (size_t (8192) * size_t (std::max (writer.source, 1)), 0.f);
	return true;
}

bool PAudioExport::writeInterleaved (FileOut& file, const float* samples, int32 frames, bool last)
{
	if (file.failed || !file.accessor)
		return false;
	const size_t channels = size_t (file.channels);
	const size_t needed = (size_t (file.pendingFrames) + size_t (frames)) * channels;
	if (file.pending.size () < needed)
		file.pending.resize (needed);
	std::copy (samples, samples + size_t (frames) * channels, file.pending.begin () + long (size_t (file.pendingFrames) * channels));
	file.pendingFrames += frames;
	int32 at = 0;
	while (file.pendingFrames - at >= kChunkFrames || (last && file.pendingFrames - at > 0))
	{
		const int32 count = std::min (kChunkFrames, file.pendingFrames - at);
		// The accessor moves on by what reached the file (at the file's rate).
		const int32 result = file.accessor->writeFrames (count, file.pending.data () + size_t (at) * channels, false);
		if (result < 0 || (!file.resampling && result != count))
		{
			// A short write (full disk): the file keeps what reached it.
			file.failed = true;
			return false;
		}
		file.written += count;
		at += count;
	}
	if (at > 0)
	{
		std::copy (file.pending.begin () + long (size_t (at) * channels),
		           file.pending.begin () + long (size_t (file.pendingFrames) * channels), file.pending.begin ());
		file.pendingFrames -= at;
	}
	return true;
}

PAudioExportChannelDesc* PAudioExport::findChannelDesc (const KPXChannel* channel) const
{
	for (const auto& desc : descs)
		if (desc->getChannel () == channel)
			return desc.get ();
	return nullptr;
}

PAudioExportChannelDesc* PAudioExport::writerOf (KpxOpExportBus* bus)
{
	KPXChannel* channel = exporter ? exporter->channelOfBus (bus) : nullptr;
	return channel ? findChannelDesc (channel) : nullptr;
}

bool PAudioExport::processBlock (int64 start, int64 end, float** channels, int32 frameCount, KpxOpExportBus* bus)
{
	// Export thread.
	if (frameCount <= 0)
		return true;
	PAudioExportChannelDesc* writer = writerOf (bus);
	if (!writer || writer->outputs.empty ())
		return false;
	// The bus hands over every frame of the range at its place (a block
	// that does not follow the last one fails the bus before it comes here).
	const int32 n = bus->getOutputChannels ();
	if (writer->split)
	{
		for (size_t i = 0; i < writer->outputs.size (); i++)
			if (int32 (i) >= n || !writeInterleaved (writer->outputs[i], channels[i], frameCount, false))
				return false;
		return true;
	}
	FileOut& file = writer->outputs.front ();
	const size_t needed = size_t (frameCount) * size_t (std::max (n, 1));
	if (writer->scratch.size () < needed)
		writer->scratch.resize (needed);
	if (writer->mono && n >= 2)
	{
		for (int32 f = 0; f < frameCount; f++)
		{
			float sum = 0.f;
			for (int32 c = 0; c < n; c++)
				sum += channels[c][f];
			writer->scratch[size_t (f)] = sum * writer->monoGain;
		}
		return writeInterleaved (file, writer->scratch.data (), frameCount, false);
	}
	if (n < 2)
		return writeInterleaved (file, channels[0], frameCount, false);
	for (int32 f = 0; f < frameCount; f++)
		for (int32 c = 0; c < n; c++)
			writer->scratch[size_t (f) * size_t (n) + size_t (c)] = channels[c][f];
	return writeInterleaved (file, writer->scratch.data (), frameCount, false);
}

void PAudioExport::finish (bool failed)
{
	if (failed)
		return;
	for (auto& writer : descs)
		for (FileOut& file : writer->outputs)
			if (file.accessor && !file.failed)
			{
				writeInterleaved (file, file.pending.data (), 0, true);
				// What the rate converter still holds.
				if (file.resampling && file.accessor->writeFrames (0, nullptr, true) < 0)
					file.failed = true;
			}
}

void PAudioExport::closeFiles (bool failed)
{
	for (auto& desc : descs)
		desc->closeOutputs ();
}

void PAudioExport::deleteFiles (const std::vector<std::string>& files)
{
	for (const std::string& path : files)
	{
		std::error_code error;
		std::filesystem::remove (path, error);
	}
}

bool PAudioExport::run ()
{
	lastResult = Result ();
	overwriteAll = false;
	if (!controller)
	{
		KpxRenderHooks::showAlert (String ("Unexpected Error"));
		return false;
	}
	if (TGTransport* transport = TGTransport::current ())
		transport->stop ();
	String folder;
	controller->getText (PAudioExportTag::kPath, folder);
	// "Use Project Audio Folder": the pool's audio folder (mend: the export
	// refused it with "Unexpected Error", so the menu's choice wrote nothing).
	if (controller->getIntValue (PAudioExportTag::kPathIsPool) != 0 && !PAudioExportController::projectAudioFolder (folder))
	{
		KpxRenderHooks::showAlert (String ("Path is not valid"));
		return false;
	}
	std::error_code error;
	if (folder.isEmpty () || !std::filesystem::is_directory (utf8Of (folder), error))
	{
		KpxRenderHooks::showAlert (String ("Path is not valid"));
		return false;
	}
	const double start = controller->getStartSeconds ();
	const double end = controller->getEndSeconds ();
	std::vector<KPXChannel*> channels = controller->getSelectedChannels ();
	if (channels.empty ())
	{
		KpxRenderHooks::showAlert (String ("You have to select an output channel!"));
		return false;
	}
	ASpeakerArrangement stereo (ASpeakerArrangement::kStereo);
	const ASpeakerArrangement* downmix = controller->isStereoExport () ? &stereo : nullptr;

	controller->markExportStarted ();
	descs.clear ();
	openRefused = false;
	int64 bytes = 0;
	bool prepared = true;
	for (KPXChannel* channel : channels)
	{
		if (!prepareChannel (channel, folder, bytes))
		{
			prepared = false;
			break;
		}
		controller->incrementCounter ();
	}
	bool success = false;
	std::vector<std::string> allFiles;
	if (prepared)
	{
		const std::filesystem::space_info space = std::filesystem::space (utf8Of (folder), error);
		if (error)
			KpxRenderHooks::showAlert (String ("Unexpected Error"));
		else if (static_cast<int64> (std::min<uintmax_t> (space.available, INT64_MAX)) < bytes)
			KpxRenderHooks::showAlert (String ("Not enough space on disk available for export!"));
		else if (agreesToRealTime (*controller, channels))
		{
			// Runs of several channels at once; a run that fails for an
			// overload is tried again with half as many channels.
			std::vector<KPXChannel*> remaining = channels;
			size_t runSize = remaining.size ();
			bool again = true;
			while (again && !remaining.empty ())
			{
				again = false;
				const size_t runCount = (remaining.size () + runSize - 1) / runSize;
				for (size_t run = 0; run < runCount && !remaining.empty (); run++)
				{
					std::vector<KPXChannel*> runChannels (remaining.begin (),
					                                      remaining.begin () + long (std::min (runSize, remaining.size ())));
					std::vector<PAudioExportChannelDesc*> runWriters;
					std::vector<std::string> runFiles;
					bool opened = true;
					for (KPXChannel* channel : runChannels)
						if (PAudioExportChannelDesc* writer = findChannelDesc (channel))
						{
							runWriters.push_back (writer);
							opened = opened && openFiles (*writer);
							for (FileOut& file : writer->outputs)
								if (file.file)
									runFiles.push_back (file.path);
						}
					if (!opened)
					{
						closeFiles (true);
						deleteFiles (runFiles);
						deleteFiles (allFiles);
						allFiles.clear ();
						remaining.clear ();
						break;
					}
					KpxChannelExporter render (this, runChannels, downmix, start, end, controller->isRealTime (),
					                           controller->getIntValue (PAudioExportTag::kUpdateDisplay) != 0);
					exporter = &render;
					const bool rendered = render.run ();
					exporter = nullptr;
					lastResult.runs++;
					bool writeFailed = false;
					for (PAudioExportChannelDesc* writer : runWriters)
						for (FileOut& file : writer->outputs)
							writeFailed = writeFailed || file.failed;
					// Closing the files takes a while of unknown length: the
					// hook is busy meanwhile and then as it was.
					auto* hook = dynamic_cast<AudioExportProgressHook*> (getProgressHook ());
					const bool wasBusy = hook && hook->isBusy ();
					if (hook && rendered)
						hook->setBusy (true);
					closeFiles (!rendered);
					for (PAudioExportChannelDesc* writer : runWriters)
						writer->outputs.clear ();
					if (hook && rendered)
						hook->setBusy (wasBusy);
					if (rendered)
					{
						allFiles.insert (allFiles.end (), runFiles.begin (), runFiles.end ());
						for (KPXChannel* channel : runChannels)
							remaining.erase (std::find (remaining.begin (), remaining.end (), channel));
						continue;
					}
					if (writeFailed)
					{
						// A full disk: the files stay, finished and readable,
						// and the export counts as failed.
						lastResult.writeFailed = true;
						lastResult.files = runFiles;
						remaining.clear ();
						break;
					}
					deleteFiles (runFiles);
					if (render.isCancelled ())
					{
						lastResult.cancelled = true;
						deleteFiles (allFiles);
						allFiles.clear ();
						remaining.clear ();
						break;
					}
					if (runSize > 1)
					{
						runSize /= 2;
						again = true;
					}
					else
						remaining.clear ();
					break;
				}
				if (again)
				{
					// The remaining channels' records need their paths back.
					descs.clear ();
					int64 ignored = 0;
					for (KPXChannel* channel : remaining)
						prepareChannel (channel, folder, ignored);
				}
			}
			success = remaining.empty () && !lastResult.writeFailed && !lastResult.cancelled && lastResult.runs > 0
			          && !allFiles.empty ();
			if (success)
			{
				lastResult.files = allFiles;
				controller->exportRunFinished (allFiles);
			}
			else if (!lastResult.cancelled && !lastResult.writeFailed && !openRefused)
			{
				// A file that did not open was told as such (not a render's
				// overload: nothing was rendered).
				KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
				KpxRenderHooks::showAlert (String (mixer && mixer->getOverloadCountdown () >= 1
				                                       ? "A CPU overload occurred during the export!"
				                                       : "A disk overload occurred during the export!"));
			}
		}
	}
	closeFiles (!success);
	descs.clear ();
	lastResult.succeeded = success;
	controller->markExportFinished ();
	return success;
}
