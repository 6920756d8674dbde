#include "live/vxmixdown.h"

#include "live/isaudiofilter.h"
#include "live/pveloraliveapplication.h"

#include "ui/controls/udialoghook.h"

#include "audioformats/files/audiofile.h"
#include "components/applicationservices.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "engine/bus/kpxopbus.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "export/job/paudioexportcontroller.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "objects/tarray.h"
#include "pool/ppool.h"
#include "storage/ffiletype.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/furl.h"
#include "transport/tgtransport.h"
#include "ui/app/ualert.h"
#include "ui/controllers/icontroller.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/controls/uradiogroup.h"
#include "values/uvalue.h"
#include "ui/views/umodaldialog.h"

#include <algorithm>
#include <string>

namespace VXMixdown {

Hooks& Hooks::current ()
{
	static Hooks hooks;
	return hooks;
}

Range chooseRange (bool cycleChosen, double audioStart, double audioEnd, double left, double right)
{
	// A cycle choice stored while the cycle was valid can meet an empty
	// cycle later (the dialog then shows it disabled and cannot change it):
	// the full range is exported rather than nothing.
	if (cycleChosen && right - left >= kMinimumLength)
		return {left, right - left};
	return {audioStart, audioEnd - audioStart};
}

namespace {

/** The progress window of a mixdown ("Audio Mixdown...", with its abort
 * button), naming the file it writes; the tests' hook sees every step. */
class MixdownProgressWindow : public UDialogHook
{
public:
	explicit MixdownProgressWindow (const char16* file)
	: UDialogHook (getTranslatedLiteral ("Audio Mixdown..."), file), file (file)
	{
	}
	/** The render's empty message keeps the file's name in the window. */
	void setText (const char16* text) override { UDialogHook::setText (text && *text ? text : file.text16 ()); }
	void setValue (int32 value) override
	{
		UDialogHook::setValue (value);
		if (Hooks::current ().progress)
			Hooks::current ().progress (getWindow (), value);
	}

private:
	String file;
};

bool mixdownRunDialog (UValueContainer& values)
{
	if (Hooks::current ().runDialog)
		return Hooks::current ().runDialog (values);
	return runTemplateDialog ("VXAudioMixdown", static_cast<IController*> (&values), 0,
	                          getTranslatedLiteral ("Export Audio Mixdown"));
}

void mixdownAlert (const char16* text)
{
	if (Hooks::current ().alert)
		Hooks::current ().alert (text);
	else
		runAlert (text, 0);
}

void mixdownReveal (const String& path)
{
	if (Hooks::current ().reveal)
	{
		Hooks::current ().reveal (path);
		return;
	}
	revealWrittenFile (path);
}

/** The writable audio file type with that extension, or null. */
FFileType* mixdownWritableType (const char16* extension)
{
	TArray<FFileType*> types;
	if (!collectAudioFileTypes (types, 4, 0))
		return nullptr;
	for (int32 i = 0; i < types.count (); i++)
		if (types.at (i)->getShortExtension ().compare (ConstString (extension)) == 0)
			return types.at (i);
	return nullptr;
}

/** The longest file name, in bytes, the file systems we write to take. */
constexpr size_t kLongestFileName = 255;

/** The UTF-8 text cut to at most that many bytes, before a character that
 * does not fit whole. */
std::string fittingName (const std::string& utf8, size_t bytes)
{
	if (utf8.size () <= bytes)
		return utf8;
	size_t end = bytes;
	// Back to the first byte of the character lying across the limit.
	while (end > 0 && (static_cast<unsigned char> (utf8[end]) & 0xC0) == 0x80)
		end--;
	return utf8.substr (0, end);
}

/** The project folder's file named after the project with the type's
 * extension, made unique ("Show-01.wav"). A name the file system refuses
 * for its length (a project named near the longest name a folder holds
 * gets no room for the number) is cut by whole characters to leave room
 * for the number and the extension, and made unique again. */
FNPath mixdownTarget (const String& projectName, const FNPath& folder, const FFileType& type)
{
	auto unique = [&] (const String& base) {
		FNPath target (base, folder, FPath::kFile);
		target.setFileType (type);
		target.setExtension (true);
		target.makeUnique ();
		return target;
	};
	FNPath target = unique (projectName);
	if (utf8Of (target.getName ()).size () <= kLongestFileName)
		return target;
	const std::string extension = utf8Of (type.getShortExtension ());
	// Room for a number of up to three digits after a dash, the dot and the extension.
	const size_t room = kLongestFileName - std::min (kLongestFileName, 5 + extension.size ());
	return unique (textOfUtf8 (fittingName (utf8Of (projectName), room)));
}

} // namespace

void revealWrittenFile (const String& path)
{
	FNPath file (path.text16 (), FPath::kFile);
	FNFileSystem::instance ().revealOrTellWhere (
	    file, getTranslatedLiteral ("Audio mixdown written to %s (no file browser could show it)"));
}

void settleChoices (UValue& first, UValue& second, bool secondAvailable)
{
	// The second wins only when it can be had; the first is the fallback.
	const bool takeSecond = secondAvailable && second.getValue () > 0;
	first.setValue (takeSecond ? 0 : 1);
	second.setValue (takeSecond ? 1 : 0);
}

namespace {

/** A mixdown while a recording runs is refused and told once: the export
 * stops the transport to render, which would end the takes unasked. Asked
 * before the dialog and again once it is confirmed (a recording may start
 * while it shows). Told in the refusals' notice, which takes no keys: a
 * modal alert kept the stop key from the transport while it showed. */
bool refusedWhileRecording ()
{
	if (!PVeloraLiveApplication::isRecordingNow ())
		return false;
	PVeloraLiveApplication::tellRefusedWhileRecording (
	    getTranslatedLiteral ("A recording is running. Stop it before you mix down."));
	return true;
}

} // namespace

String exportAudioMixdown ()
{
	if (refusedWhileRecording ())
		return {};
	MProject* projects = MProject::instance ();
	MRoot* root = projects ? projects->getRoot () : nullptr;
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	KPXChannel* mainOutput = mixer ? mixer->getMainOutputChannel () : nullptr;
	FString projectFile;
	if (!root || !mainOutput || !root->getProjectPath (projectFile))
		return {};
	FNPath project (projectFile.text16 (), FPath::kFile);
	String projectName;
	project.getNameWithoutExtension (projectName, false);
	FNPath folder (project);
	if (!folder.ascend () || projectName.isEmpty ())
		return {};

	IsAudioFilter audio;
	const double start = root->getContentStart (&audio);
	const double end = root->getContentEnd (&audio);
	if (end - start < kMinimumLength)
	{
		mixdownAlert (getTranslatedLiteral ("Mixdown is not possible with an empty project."));
		return {};
	}
	TGTransport* transport = TGTransport::current ();
	const double left = transport ? transport->getLeftLocator ().seconds () : 0;
	const double right = transport ? transport->getRightLocator ().seconds () : 0;
	const bool cycleValid = right - left >= kMinimumLength;

	FFileType* wave = mixdownWritableType (u"wav");
	FFileType* mp3 = mixdownWritableType (u"mp3");
	auto values = adoptPtr (new UValueContainer);
	UValue* exportFull = values->addBoolValue (nullptr, 0, "exportFull");
	UValue* exportCycle = values->addBoolValue (nullptr, 0, "exportCycle");
	exportCycle->setEnabled (cycleValid);
	UValue* exportMp3 = values->addBoolValue (nullptr, 0, "exportMP3");
	UValue* exportWav = values->addBoolValue (nullptr, 0, "exportWav");
	exportFull->setValue (1);
	if (mp3)
		exportMp3->setValue (1);
	values->loadFromDefaults (kSettingsGroup);
	settleChoices (*exportFull, *exportCycle, cycleValid);
	settleChoices (*exportWav, *exportMp3, mp3 != nullptr);
	if (!mp3)
		exportMp3->setEnabled (false);
	// The range and the file type are one choice each: a switch turned on
	// turns the other of its pair off at once (the skin shows them as radio
	// buttons).
	for (UValue* choice : {exportFull, exportCycle, exportWav, exportMp3})
		choice->setImmediateChanges (true);
	URadioValueGroup ranges;
	ranges.addValue (exportFull, u"Whole project");
	ranges.addValue (exportCycle, u"Cycle range");
	URadioValueGroup types;
	types.addValue (exportWav, u"WAVE");
	types.addValue (exportMp3, u"MP3");
	if (!mixdownRunDialog (*values))
		return {};
	values->storeToDefaults (kSettingsGroup);
	if (refusedWhileRecording ())
		return {};

	const Range range = chooseRange (exportCycle->getValue () >= 1, start, end, left, right);
	FFileType* type = mp3 && exportMp3->getValue () > 0 ? mp3 : wave;
	if (!type)
		return {};
	FNPath target = mixdownTarget (projectName, folder, *type);
	String targetName;
	target.getNameWithoutExtension (targetName, false);

	if (auto* pool = FCast<PPool> (root->getPoolObject ()))
	{
		pool->refreshMedia ();
		if (pool->collectMissingFiles (nullptr))
			pool->checkFiles (false, true);
	}

	// The export stops the transport, renders and gives the engine back
	// (also when the user aborts); an aborted or failed export deletes what
	// it wrote and counts as no mixdown.
	std::string written;
	{
		// The window closes before the file is revealed.
		MixdownProgressWindow progress (String (target.getName ()).text16 ());
		PAudioExportControllerNonUI controller (&progress);
		controller.setIntValueAndNotifyByName ("MultiChannelExport", 0);
		controller.setExportPath (folder.fullPath ().text16 ());
		controller.selectFileType (type->getTypeCode ());
		controller.setBitDepth (kBitDepth);
		controller.setSampleRate (kSampleRate);
		controller.setFileName (targetName.text16 ());
		controller.selectChannels ({mainOutput});
		controller.setExportRange (range.start, range.length);
		controller.performExport ();
		if (controller.lastExportSucceeded () && !controller.getWrittenFiles ().empty ())
			written = controller.getWrittenFiles ().front ();
	}
	if (written.empty ())
		return {};
	// The written path's bytes are UTF-8: read through the 8-bit code page a
	// project named in CJK or with an emoji revealed another file.
	String path = textOfUtf8 (written);
	mixdownReveal (path);
	return path;
}

} // namespace VXMixdown
