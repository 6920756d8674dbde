// "Import Audio" as its caller runs it: the open dialog for several files
// with the file preview as its accessory, the chosen files into the pool as
// audio clips, the folder remembered for the next time, a cancel adding
// nothing.
#include "pool/ppool.h"
#include "components/fdefaults.h"
#include "pool/pooltestsupport.h"
#include "pool/preview/pfilepreview.h"

#include "audio/clips/cliptestsupport.h"
#include "audio/clips/paudioclip.h"
#include "audio/clips/paudioclipviews.h"
#include "ui/base/objectconverter.h"
#include "objects/cmcontainer.h"
#include "storage/filedialog.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "vdtest/tempfolder.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using cliptest::nativePath;

/** The open dialog: keeps what it was asked with, lets the preview hear
 * the first answer selected, then answers the queued files. */
struct ImportDialogScript
{
	static inline std::vector<std::string> answers;
	static inline std::string title, start, previewText;
	static inline int32 mode = -1, types = 0;
	/** The filter the dialog offered at start, and the one the user ends on
	 * (-2: the offered one kept). */
	static inline int32 offeredType = -3, pickedType = -2;
	static inline bool accessory = false;
	FileDialogRunner previous = getFileDialogRunner ();

	ImportDialogScript () { setFileDialogRunner (&ImportDialogScript::run); }
	~ImportDialogScript () { setFileDialogRunner (previous); }
	static int32 run (const FileDialogRequest& request, CmContainer& chosen, int32& typeIndex)
	{
		title = vdtest::utf8 (request.title);
		offeredType = request.defaultTypeIndex;
		if (pickedType != -2)
			typeIndex = pickedType;
		mode = request.mode;
		types = request.fileTypes ? request.fileTypes->count () : 0;
		String folder;
		if (request.startFolder)
			request.startFolder->getFullPath (folder);
		start = vdtest::utf8 (folder.text16 ());
		accessory = request.accessoryView != nullptr;
		previewText.clear ();
		if (!answers.empty () && request.events)
		{
			// The user selects the first file: the preview shows its format.
			auto selected = nativePath (answers.front ());
			request.events->selectedPathChanged (selected.get ());
			if (auto* view = static_cast<UView*> (request.accessoryView))
				if (auto* preview = FCast<PFilePreviewView> (view))
					previewText = vdtest::utf8 (preview->getInfoText ().text16 ());
		}
		for (const std::string& answer : answers)
			chosen.add (nativePath (answer).detach ());
		const int32 count = int32 (answers.size ());
		answers.clear ();
		if (request.events)
			request.events->dialogClosed (count > 0);
		return count;
	}
};

} // namespace

TEST (ImportAudioDialog, ChosenFilesComeInAsClipsAndTheFolderIsRemembered)
{
	uitest::HeadlessScope headless;
	UController controller {1};
	cliptest::ClipFiles files; // the wave type and a peak folder
	const fs::path project = files.folder.path () / "Project";
	fs::create_directories (project / "Audio");
	auto pool = adoptPtr (new PPool (nativePath (project.string (), FPath::kFolder).get ()));
	const fs::path takes = files.folder.path () / "Takes";
	fs::create_directories (takes);
	ASSERT_TRUE (pooltest::writeWave (takes / "Kick.wav", 4800, 1, 48000.f));
	ASSERT_TRUE (pooltest::writeWave (takes / "Snare.wav", 2400, 2, 48000.f));
	ImportDialogScript dialog;
	// The preview turns a selected path into a clip through the converters.
	IObjectConverter* converter = new PathToAudioClipConverter;
	converter->addRef (); // the registry takes one reference over
	Converter::instance ()->addConverter (converter);

	// Cancelled: nothing comes in.
	std::vector<IPtr<PMediaDescriptor>> added;
	EXPECT_FALSE (pool->importAudioDialog (added));
	EXPECT_EQ (ImportDialogScript::title, "Import Audio");
	EXPECT_EQ (ImportDialogScript::mode, FileDialogRequest::kOpenSeveral);
	EXPECT_GT (ImportDialogScript::types, 0) << "the audio file types offered";
	EXPECT_TRUE (ImportDialogScript::accessory) << "the file preview beside the files";
	EXPECT_TRUE (added.empty ());
	EXPECT_EQ (pool->countAllMedia (), 0);

	ImportDialogScript::answers = {(takes / "Kick.wav").string (), (takes / "Snare.wav").string ()};
	EXPECT_TRUE (pool->importAudioDialog (added));
	EXPECT_NE (ImportDialogScript::previewText.find ("48.000 kHz"), std::string::npos) << ImportDialogScript::previewText;
	ASSERT_EQ (added.size (), 2u);
	for (auto& medium : added)
		EXPECT_TRUE (FCast<PAudioClip> (medium.get ()));
	EXPECT_EQ (pool->countAllMedia (), 2);
	EXPECT_EQ (FCast<PAudioClip> (added[1].get ())->getChannelCount (), 2);

	// The next dialog starts where the files were.
	EXPECT_FALSE (pool->importAudioDialog (added));
	EXPECT_EQ (fs::path (ImportDialogScript::start), takes);
	pool->attachToRoot (nullptr);
	Converter::instance ()->removeConverter (converter);
	converter->release ();
}

/** "Import Medium" (the pool window's command): the same dialog under its
 * own title; the filter the user ended on is offered at the next import. */
TEST (ImportMediumDialog, ChosenFilesComeInAndTheFilterIsOfferedAgain)
{
	uitest::HeadlessScope headless;
	UController controller {1};
	cliptest::ClipFiles files;
	const fs::path project = files.folder.path () / "Project";
	fs::create_directories (project / "Audio");
	auto pool = adoptPtr (new PPool (nativePath (project.string (), FPath::kFolder).get ()));
	ASSERT_TRUE (pooltest::writeWave (files.folder.path () / "Room.wav", 4800, 2, 48000.f));
	FDefaultPool::instance ().removeGroup (PPool::kPoolSettingsGroup, 0);
	ImportDialogScript dialog;

	EXPECT_FALSE (pool->importMediumDialog (nullptr)); // cancelled
	EXPECT_EQ (ImportDialogScript::title, "Import Medium");
	EXPECT_EQ (ImportDialogScript::mode, FileDialogRequest::kOpenSeveral);
	EXPECT_EQ (ImportDialogScript::offeredType, -1) << "no filter chosen before";

	ImportDialogScript::answers = {(files.folder.path () / "Room.wav").string ()};
	ImportDialogScript::pickedType = 0; // the wave type, the one registered here
	std::vector<IPtr<PMediaDescriptor>> added;
	EXPECT_TRUE (pool->importMediumDialog (&added));
	ImportDialogScript::pickedType = -2;
	ASSERT_EQ (added.size (), 1u);
	EXPECT_EQ (pool->countAllMedia (), 1);
	EXPECT_FALSE (pool->importMediumDialog (nullptr)); // cancelled, no list: nothing
	EXPECT_EQ (ImportDialogScript::offeredType, 0) << "the filter ended on last time";
	EXPECT_EQ (fs::path (ImportDialogScript::start), files.folder.path ());
	// A remembered filter the offered types no longer hold offers none.
	FDefaultPool::instance ().findGroup (PPool::kPoolSettingsGroup, 0, true)->setInt (PPool::kMediaPathKey, 40);
	EXPECT_FALSE (pool->importMediumDialog (nullptr));
	EXPECT_EQ (ImportDialogScript::offeredType, -1);
	pool->attachToRoot (nullptr);
	FDefaultPool::instance ().removeGroup (PPool::kPoolSettingsGroup, 0);
}
