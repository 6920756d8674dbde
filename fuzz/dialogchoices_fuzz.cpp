// The pool dialogs' stored choices and default paths from crafted bytes: an
// attribute set (bit 1: XML, else binary) taken as the values of the
// settings group "Audio Convert Dialog" (the conversion's choices) or, with
// bit 2, of "Default Paths" (the folders the missing-files window's
// "Search Default Path" and the audio import's "Media Path" remember).
// The conversion reads its options, which must be ones its menus can keep;
// the options window opens on them and shows an entry of each menu. The
// import dialog and the missing-files window's Locate run on the
// remembered folders (the file dialog cancelled), and the folders are
// stored again and read back the same.
//
// Input: one mode byte (bit 0 big-endian), then the bytes.
#include "attributesetinput.h"

#include "components/fdefaults.h"
#include "core/iptr.h"
#include "pool/pmissingfilespanel.h"
#include "pool/pmissingfileswindow.h"
#include "pool/ppool.h"
#include "pool/ppoolconvertoptionsdialog.h"
#include "storage/fattributes.h"
#include "storage/filedialog.h"
#include "storage/fnpath.h"
#include "ui/controls/ucontrol.h"
#include "values/ustringvalue.h"
#include "values/uvalue.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace dialogchoices_fuzz {

constexpr const char8* kConvertGroup = "Audio Convert Dialog";
constexpr const char8* kPathsGroup = "Default Paths";

/** A settings group taken aside for an input and given back after. */
struct KeptGroup
{
	const char8* name;
	FAttributes saved;
	bool had = false;
	explicit KeptGroup (const char8* group) : name (group)
	{
		if (FDefaults* found = FDefaultPool::instance ().findGroup (name, 0, false))
		{
			had = true;
			found->storeAttributes (saved);
		}
		FDefaultPool::instance ().removeGroup (name, 0);
	}
	~KeptGroup ()
	{
		FDefaultPool::instance ().removeGroup (name, 0);
		if (had)
			if (FDefaults* group = FDefaultPool::instance ().findGroup (name, 0, true))
				saved.loadAdditional (group->getValues (), "Values", false);
	}
	KeptGroup (const KeptGroup&) = delete;
	KeptGroup& operator= (const KeptGroup&) = delete;
};

/** Every file dialog cancelled; the start folder it was given is read. */
int32 cancelledDialog (const FileDialogRequest& request, CmContainer&, int32&)
{
	if (request.startFolder)
	{
		String text;
		request.startFolder->getFullPath (text);
	}
	return 0;
}

void checkConvertOptions ()
{
	const PPool::ConvertOptions options = PPool::loadConvertOptions ();
	const bool channels = options.channels == -1 || options.channels == 1 || options.channels == 2;
	const bool width = options.sampleWidth == -1 || options.sampleWidth == 8 || options.sampleWidth == 16 ||
	                   options.sampleWidth == 24 || options.sampleWidth == 32;
	const bool rate = options.sampleRate == -1 || (options.sampleRate >= 1000. && options.sampleRate <= 768000.);
	const bool replace = options.replace >= PPool::kNewFiles && options.replace <= PPool::kNewAndReplaceInPool;
	if (!channels || !width || !rate || !replace || options.fileFormat < -1)
		std::abort ();
	auto dialog = adoptPtr (new PPoolConvertOptionsDialog (options));
	for (int32 which = 0; which < PPoolConvertOptionsDialog::kChoiceCount; which++)
	{
		UStringListValue* choice = dialog->getChoice (which);
		if (!choice || choice->getValue () < 0 || choice->getValue () >= choice->count ())
			std::abort ();
	}
	const PPool::ConvertOptions shown = dialog->getOptions ();
	if (shown.replace != options.replace || !std::isfinite (shown.sampleRate))
		std::abort ();
	PPool::storeConvertOptions (shown);
}

void usePaths ()
{
	// The import dialog starts in "Media Path"; cancelled, nothing comes in.
	auto pool = adoptPtr (new PPool);
	std::vector<IPtr<PMediaDescriptor>> added;
	if (pool->importAudioDialog (added) || !added.empty ())
		std::abort ();
	// The missing-files window's Locate starts in "Search Default Path".
	{
		auto missing = adoptPtr (new FNPath (FPath::kFile));
		missing->setNativePath ("/nonexistent/fuzz/Take.wav");
		PMissingFilesPanel panel (*pool);
		panel.addMissing (missing.get ());
		auto window = adoptPtr (new PMissingFilesWindow (URect (0, 0, 500, 300), panel));
		window->resolveSelected (PMissingFilesWindow::kLocateMode);
		if (panel.countMissing () != 1)
			std::abort (); // cancelled: the row stays
	}
	// Stored again, read back the same.
	for (const char8* key : {PMissingFilesWindow::kDefaultPathKey, PPool::kMediaPathKey})
	{
		FNPath first (FPath::kFolder);
		if (!first.loadDefaultPath (key))
			continue;
		first.storeDefaultPath (key);
		FNPath second (FPath::kFolder);
		if (!second.loadDefaultPath (key) || first.fullPath ().compare (second.fullPath ()) != 0)
			std::abort ();
	}
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	const bool paths = (in.mode & 4) != 0;
	const char8* name = paths ? kPathsGroup : kConvertGroup;
	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	vdfuzz::readModeSet (in, name, *set);
	KeptGroup convert (kConvertGroup), remembered (kPathsGroup);
	FDefaults* group = FDefaultPool::instance ().findGroup (name, 0, true);
	if (!group)
		return 0;
	// The values only: the group keeps its name.
	set->loadAdditional (group->getValues (), "Values", false);
	const FileDialogRunner previous = getFileDialogRunner ();
	setFileDialogRunner (&cancelledDialog);
	if (paths)
		usePaths ();
	else
		checkConvertOptions ();
	setFileDialogRunner (previous);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	KeptGroup convert (kConvertGroup), remembered (kPathsGroup);
	PPool::ConvertOptions options;
	options.sampleRate = 44100;
	options.sampleWidth = 24;
	options.channels = 2;
	options.replace = PPool::kNewAndReplaceInPool;
	PPool::storeConvertOptions (options);
	FNPath folder (FPath::kFolder);
	folder.setNativePath ("/tmp/Sessions/Concert/Audio/");
	folder.storeDefaultPath (PMissingFilesWindow::kDefaultPathKey);
	folder.setNativePath ("/tmp/Takes/");
	folder.storeDefaultPath (PPool::kMediaPathKey);
	for (const char8* name : {kConvertGroup, kPathsGroup})
	{
		FAttributes a;
		FDefaultPool::instance ().findGroup (name, 0, true)->storeAttributes (a);
		const uint8_t paths = name == kPathsGroup ? 4 : 0;
		for (uint8_t mode : {0, 1, 2})
			seeds.push_back (vdfuzz::modeSetSeed (uint8_t (mode | paths), name, a));
	}
}

} // namespace dialogchoices_fuzz

VD_FUZZ_TARGET (dialogchoices, dialogchoices_fuzz::fuzzOne, dialogchoices_fuzz::writeSeeds)
