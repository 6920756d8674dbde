// The desktop's file selector on a real display (skips without one): a GTK
// file chooser with the request's types as filters, its start folder and
// proposed name, answered from a hook as the user would; the chosen paths
// come back, none on cancel.
#include "platform/linux/desktop/desktoptestsupport.h"

#include "core/iptr.h"
#include "objects/cmarray.h"
#include "platform/linux/desktop/cocoafileselector.h"
#include "storage/ffiletype.h"
#include "storage/filedialog.h"
#include "storage/fnpath.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/views/uviewtestsupport.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

using namespace desktoptest;

struct FileSelectorTest : ::testing::Test
{
	std::unique_ptr<DesktopScope> scope;
	vdtest::TempFolder folder;
	CmArray types;
	CmArray chosen;

	void SetUp () override
	{
		DESKTOP_TEST_NEEDS_DISPLAY ();
		scope = std::make_unique<DesktopScope> ();
		for (const char* name : {"take.wav", "Take2.WAV", "notes.txt"})
			std::ofstream (folder.file (name)) << "x";
		types.ownership = CmContainer::kOwns;
		chosen.ownership = CmContainer::kOwns;
		types.add (new FFileType (u"Wave File", u"WAVE", u"wav", u"wave", u"audio/x-wav"));
		types.add (new FFileType (u"Text File", u"TEXT", u"txt", u""));
	}
	void TearDown () override
	{
		CocoaFileSelector::setShowHook (nullptr);
		scope.reset ();
	}
	std::string pathText (int32 index)
	{
		auto* path = FCast<FNPath> (chosen.at (index));
		char16 text[FPath::kPathBufferSize] = {};
		if (!path || path->getFullPathText (text) != kResultOk)
			return "<none>";
		String s (text);
		s.toMultiByte (65001);
		return s.text8 ();
	}
	/** The text GTK handed over, freed; empty for none. */
	static std::string taken (gchar* text)
	{
		std::string out = text ? text : "";
		g_free (text);
		return out;
	}
	static bool shows (GtkFileFilter* filter, const char* name)
	{
		GtkFileFilterInfo info{};
		info.contains = (GtkFileFilterFlags)(GTK_FILE_FILTER_DISPLAY_NAME | GTK_FILE_FILTER_FILENAME);
		info.display_name = name;
		info.filename = name;
		return gtk_file_filter_filter (filter, &info);
	}
	// Selects the files once the chooser shows them (several: everything
	// its filter shows), then answers.
	static void answerWhenSelected (GtkWidget* dialog, std::vector<std::string> files, int response)
	{
		struct Pending
		{
			GtkWidget* dialog;
			std::vector<std::string> files;
			int response;
			int tries = 0;
		};
		auto* pending = new Pending{dialog, std::move (files), response};
		g_timeout_add (50, [] (gpointer data) -> gboolean {
			auto* p = static_cast<Pending*> (data);
			GtkFileChooser* chooser = GTK_FILE_CHOOSER (p->dialog);
			// Several: all the filter shows, as a user's Ctrl+A.
			if (p->files.size () > 1)
				gtk_file_chooser_select_all (chooser);
			else
				gtk_file_chooser_select_filename (chooser, p->files[0].c_str ());
			GSList* selected = gtk_file_chooser_get_filenames (chooser);
			guint count = g_slist_length (selected);
			g_slist_free_full (selected, g_free);
			if (count < p->files.size () && ++p->tries < 20)
				return G_SOURCE_CONTINUE;
			gtk_dialog_response (GTK_DIALOG (p->dialog), p->response);
			delete p;
			return G_SOURCE_REMOVE;
		}, pending);
	}
};

} // namespace

TEST_F (FileSelectorTest, AnOpenDialogFiltersByTypeAndReturnsTheChosenFiles)
{
	std::vector<std::string> filterNames;
	bool wavShown = false, upperShown = false, textShown = true;
	std::string startedIn;
	CocoaFileSelector::setShowHook ([&] (GtkWidget* dialog) {
		GtkFileChooser* chooser = GTK_FILE_CHOOSER (dialog);
		GSList* filters = gtk_file_chooser_list_filters (chooser);
		for (GSList* f = filters; f; f = f->next)
			filterNames.push_back (gtk_file_filter_get_name (GTK_FILE_FILTER (f->data)));
		auto* wave = GTK_FILE_FILTER (g_slist_nth_data (filters, 1));
		wavShown = shows (wave, "take.wav");
		upperShown = shows (wave, "Take2.WAV");
		textShown = shows (wave, "notes.txt");
		gtk_file_chooser_set_filter (chooser, wave);
		g_slist_free (filters);
		if (gchar* current = gtk_file_chooser_get_current_folder (chooser))
		{
			startedIn = current;
			g_free (current);
		}
		answerWhenSelected (dialog, {folder.file ("take.wav"), folder.file ("Take2.WAV")}, GTK_RESPONSE_ACCEPT);
	});
	FNPath start (String (folder.path ().string ().c_str ()).text16 (), FPath::kFolder);
	FileDialogRequest request (FileDialogRequest::kOpenSeveral, u"Import Audio", &types);
	request.startFolder = &start;
	int32 typeIndex = -1;
	ASSERT_EQ (CocoaFileSelector::run (request, chosen, typeIndex), 2);
	EXPECT_EQ (filterNames, (std::vector<std::string>{"All File Types", "Wave File", "Text File"}));
	EXPECT_TRUE (wavShown);
	EXPECT_TRUE (upperShown) << "extensions in either case";
	EXPECT_FALSE (textShown);
	EXPECT_EQ (startedIn, folder.path ().string ());
	EXPECT_EQ (typeIndex, 0) << "the Wave filter";
	std::vector<std::string> paths = {pathText (0), pathText (1)};
	std::sort (paths.begin (), paths.end ());
	EXPECT_EQ (paths, (std::vector<std::string>{folder.file ("Take2.WAV"), folder.file ("take.wav")}));
}

TEST_F (FileSelectorTest, SavingProposesTheStartPathsNameInItsFolderAndCancellingReturnsNothing)
{
	std::string proposed, startedIn;
	int32 filterCount = 0;
	CocoaFileSelector::setShowHook ([&] (GtkWidget* dialog) {
		GtkFileChooser* chooser = GTK_FILE_CHOOSER (dialog);
		if (gchar* name = gtk_file_chooser_get_current_name (chooser))
		{
			proposed = name;
			g_free (name);
		}
		if (gchar* current = gtk_file_chooser_get_current_folder (chooser))
		{
			startedIn = current;
			g_free (current);
		}
		GSList* filters = gtk_file_chooser_list_filters (chooser);
		filterCount = (int32)g_slist_length (filters);
		g_slist_free (filters);
		gtk_file_chooser_set_current_name (chooser, "mix.txt");
		gtk_dialog_response (GTK_DIALOG (dialog), GTK_RESPONSE_ACCEPT);
	});
	std::string named = folder.file ("new take.wav");
	FNPath start (String (named.c_str ()).text16 (), FPath::kFile);
	FileDialogRequest request (FileDialogRequest::kSave, u"Save Mixdown", &types);
	request.startFolder = &start;
	int32 typeIndex = -1;
	ASSERT_EQ (CocoaFileSelector::run (request, chosen, typeIndex), 1);
	EXPECT_EQ (proposed, "new take.wav");
	EXPECT_EQ (startedIn, folder.path ().string ());
	EXPECT_EQ (filterCount, 2) << "no \"All File Types\" when saving";
	EXPECT_EQ (pathText (0), folder.file ("mix.txt"));
	EXPECT_EQ (typeIndex, 1) << "the listed type the name matches";

	CocoaFileSelector::setShowHook (
	    [] (GtkWidget* dialog) { gtk_dialog_response (GTK_DIALOG (dialog), GTK_RESPONSE_CANCEL); });
	CmArray none;
	none.ownership = CmContainer::kOwns;
	EXPECT_EQ (CocoaFileSelector::run (request, none, typeIndex), 0);
	EXPECT_EQ (none.size (), 0);
	EXPECT_FALSE (UDesktop::instance ()->isInNativeModal ()) << "the modal depth is back";
}

// A name typed without an extension of a listed type gets the extension of
// the chosen filter's type (typed over the proposed name, a project was
// saved without its extension, which the Open dialog's filter then hid);
// one of a listed type, in either case, stays as typed.
TEST_F (FileSelectorTest, ASavedNameWithoutAListedExtensionGetsTheChosenTypes)
{
	struct Case
	{
		std::string typed;
		std::string saved; ///< under the first filter, the Wave type's
	};
	// A whole path typed into another folder than the one shown keeps its
	// folder (it was saved beside the start as "mix.wav").
	std::filesystem::create_directory (folder.file ("Mixes"));
	const Case cases[] = {{"mix", "mix.wav"}, {"mix.TXT", "mix.TXT"}, {"Gig 2.1", "Gig 2.1.wav"}, {"mix.", "mix.wav"},
	                      {folder.file ("Mixes/mix"), "Mixes/mix.wav"}, {folder.file ("Mixes/mix.txt"), "Mixes/mix.txt"}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.typed);
		CocoaFileSelector::setShowHook ([&] (GtkWidget* dialog) {
			gtk_file_chooser_set_current_name (GTK_FILE_CHOOSER (dialog), c.typed.c_str ());
			gtk_dialog_response (GTK_DIALOG (dialog), GTK_RESPONSE_ACCEPT);
		});
		// Started on a proposed name, as Save As is: the folder shows at once.
		std::string named = folder.file ("Gig.wav");
		FNPath start (String (named.c_str ()).text16 (), FPath::kFile);
		FileDialogRequest request (FileDialogRequest::kSave, u"Save As", &types);
		request.startFolder = &start;
		chosen.removeAll ();
		int32 typeIndex = -1;
		ASSERT_EQ (CocoaFileSelector::run (request, chosen, typeIndex), 1);
		EXPECT_EQ (pathText (0), folder.file (c.saved));
	}
}

// Without a start a save dialog starts in the home folder, not in the
// process's working folder (the application sets it to its own folder of
// resources).
TEST_F (FileSelectorTest, ASaveDialogWithoutAStartStartsAtHomeNotInTheWorkingFolder)
{
	const std::filesystem::path working = std::filesystem::current_path ();
	std::filesystem::current_path (folder.path ());
	std::string startedIn;
	CocoaFileSelector::setShowHook ([&] (GtkWidget* dialog) {
		if (gchar* current = gtk_file_chooser_get_current_folder (GTK_FILE_CHOOSER (dialog)))
		{
			startedIn = current;
			g_free (current);
		}
		gtk_dialog_response (GTK_DIALOG (dialog), GTK_RESPONSE_CANCEL);
	});
	FileDialogRequest request (FileDialogRequest::kSave, u"Save Mixer Settings", &types);
	int32 typeIndex = -1;
	EXPECT_EQ (CocoaFileSelector::run (request, chosen, typeIndex), 0);
	std::filesystem::current_path (working);
	EXPECT_EQ (startedIn, g_get_home_dir ());
}

// GTK offers the process's working folder as a place of its own in every
// file dialog; ours is the program's folder of resources ("velora-dozu"),
// no place for the user's files: it is not offered.
TEST_F (FileSelectorTest, TheWorkingFolderIsNoPlaceOffered)
{
	const std::filesystem::path working = std::filesystem::current_path ();
	std::filesystem::current_path (folder.path ());
	std::vector<std::string> places;
	CocoaFileSelector::setShowHook ([&] (GtkWidget* dialog) {
		GSList* shortcuts = gtk_file_chooser_list_shortcut_folders (GTK_FILE_CHOOSER (dialog));
		for (GSList* s = shortcuts; s; s = s->next)
			places.push_back (static_cast<const char*> (s->data));
		g_slist_free_full (shortcuts, g_free);
		gtk_dialog_response (GTK_DIALOG (dialog), GTK_RESPONSE_CANCEL);
	});
	for (int32 mode : {int32 (FileDialogRequest::kSave), int32 (FileDialogRequest::kOpenOne)})
	{
		places.clear ();
		FileDialogRequest request (mode, u"Mixer Settings", &types);
		int32 typeIndex = -1;
		EXPECT_EQ (CocoaFileSelector::run (request, chosen, typeIndex), 0);
		EXPECT_TRUE (std::find (places.begin (), places.end (), folder.path ().string ()) == places.end ()) << mode;
	}
	std::filesystem::current_path (working);
}

TEST_F (FileSelectorTest, AFolderIsChosenUnfiltered)
{
	std::filesystem::create_directories (folder.path () / "Session");
	int32 filterCount = -1;
	CocoaFileSelector::setShowHook ([&] (GtkWidget* dialog) {
		GSList* filters = gtk_file_chooser_list_filters (GTK_FILE_CHOOSER (dialog));
		filterCount = (int32)g_slist_length (filters);
		g_slist_free (filters);
		answerWhenSelected (dialog, {(folder.path () / "Session").string ()}, GTK_RESPONSE_ACCEPT);
	});
	FNPath start (String (folder.path ().string ().c_str ()).text16 (), FPath::kFolder);
	FileDialogRequest request (FileDialogRequest::kChooseFolder, u"Record Folder", &types);
	request.startFolder = &start;
	int32 typeIndex = 0;
	ASSERT_EQ (CocoaFileSelector::run (request, chosen, typeIndex), 1);
	EXPECT_EQ (filterCount, 0);
	EXPECT_EQ (pathText (0), (folder.path () / "Session").string ());
	auto* path = FCast<FNPath> (chosen.at (0));
	EXPECT_TRUE (path && path->isFolder ());
}

TEST_F (FileSelectorTest, TheFrameworksViewShowsInTheExtraAreaWhileTheDialogRuns)
{
	auto view = IPtr<uitest::FillView>::adopt (new uitest::FillView (URect (0, 0, 160, 40), 0xFF00FF00));
	uint32 pixel = 0;
	int32 windowType = -1;
	bool focused = false;
	bool captured = false;
	CocoaFileSelector::setShowHook ([&] (GtkWidget* dialog) {
		windowType = view->getWindow () ? view->getWindow ()->getWindowType () : -1;
		focused = UDesktop::instance ()->getFocusView () == view.get ();
		captured = UDesktop::instance ()->getCaptureWindow () == view->getWindow ();
		// Once the dialog drew: the middle of the extra area.
		g_timeout_add (500, [] (gpointer data) -> gboolean {
			auto* state = static_cast<std::pair<GtkWidget*, uint32*>*> (data);
			GtkWidget* extra = gtk_file_chooser_get_extra_widget (GTK_FILE_CHOOSER (state->first));
			gint x = 0, y = 0;
			if (extra && gtk_widget_get_window (extra))
			{
				gdk_window_get_origin (gtk_widget_get_window (extra), &x, &y);
				GtkAllocation at;
				gtk_widget_get_allocation (extra, &at);
				*state->second = (uint32)screenPixel (x + at.x + 80, y + at.y + 20);
			}
			gtk_dialog_response (GTK_DIALOG (state->first), GTK_RESPONSE_CANCEL);
			delete state;
			return G_SOURCE_REMOVE;
		}, new std::pair<GtkWidget*, uint32*> (dialog, &pixel));
	});
	FileDialogRequest request (FileDialogRequest::kOpenOne, u"Import Audio", &types, 0, view.get ());
	int32 typeIndex = 0;
	EXPECT_EQ (CocoaFileSelector::run (request, chosen, typeIndex), 0);
	EXPECT_EQ (windowType, UWindow::kChildWindow) << "in a child window of its own";
	EXPECT_TRUE (focused);
	EXPECT_TRUE (captured);
	EXPECT_EQ (pixel, 0x00FF00u) << "drawn in the extra area";
	EXPECT_EQ (view->getParent (), nullptr) << "back with its owner";
	EXPECT_EQ (UDesktop::instance ()->getCaptureWindow (), nullptr);
}

// The request's receiver hears what the user does while the dialog runs:
// the folder shown, the type chosen and the selected file, as an import's
// preview needs them; nothing after the dialog ended.
TEST_F (FileSelectorTest, TheReceiverHearsTheFolderTheTypeAndTheSelectedFile)
{
	struct Heard : IFileSelectorCallback
	{
		std::vector<std::string> paths, folders, types;
		static std::string text (FNPath* path)
		{
			String full;
			if (!path || !path->getFullPath (full))
				return "<none>";
			full.toMultiByte (65001);
			return full.text8 ();
		}
		void selectedPathChanged (FNPath* path) override { paths.push_back (text (path)); }
		void selectedFolderChanged (FNPath* folder) override { folders.push_back (text (folder)); }
		void fileTypeChanged (const FFileType& type) override
		{
			String name (type.getDescription ());
			name.toMultiByte (65001);
			types.push_back (name.text8 ());
		}
		void dialogClosed (bool) override { ADD_FAILURE () << "the selector's own to tell"; }
	} heard;
	CocoaFileSelector::setShowHook ([&] (GtkWidget* dialog) {
		GtkFileChooser* chooser = GTK_FILE_CHOOSER (dialog);
		GSList* filters = gtk_file_chooser_list_filters (chooser);
		gtk_file_chooser_set_filter (chooser, GTK_FILE_FILTER (g_slist_nth_data (filters, 1)));
		g_slist_free (filters);
		answerWhenSelected (dialog, {folder.file ("take.wav")}, GTK_RESPONSE_ACCEPT);
	});
	FNPath start (String (folder.path ().string ().c_str ()).text16 (), FPath::kFolder);
	FileDialogRequest request (FileDialogRequest::kOpenOne, u"Import Audio", &types);
	request.startFolder = &start;
	request.events = &heard;
	int32 typeIndex = -1;
	ASSERT_EQ (CocoaFileSelector::run (request, chosen, typeIndex), 1);
	EXPECT_EQ (typeIndex, 0);
	EXPECT_NE (std::find (heard.types.begin (), heard.types.end (), "Wave File"), heard.types.end ());
	EXPECT_NE (std::find (heard.folders.begin (), heard.folders.end (), folder.path ().string ()), heard.folders.end ());
	ASSERT_FALSE (heard.paths.empty ());
	EXPECT_EQ (heard.paths.back (), folder.file ("take.wav")) << "the selected file, last";
}

// Run where no tick of the stack fires (here before the loop runs; in the
// program from a tick's work, whose timer is blocked meanwhile), the dialog
// gets ticks of its own, as our modal loops do: the idle work goes on
// behind it. It had none, so nothing a window drew outside GTK's drawing
// reached the screen and no idle client ran until the dialog closed.
TEST_F (FileSelectorTest, TheIdleWorkGoesOnBehindTheDialog)
{
	CocoaEventHandler& handler = scope->platform ();
	ASSERT_FALSE (handler.isRunning ());
	struct Watch
	{
		GtkWidget* dialog = nullptr;
		uint64 before = 0;
		uint64 during = 0;
	} watch;
	CocoaFileSelector::setShowHook ([&] (GtkWidget* dialog) {
		watch.dialog = dialog;
		watch.before = handler.countTicks ();
		g_timeout_add (400, [] (gpointer data) -> gboolean {
			auto* w = static_cast<Watch*> (data);
			w->during = CocoaEventHandler::instance ().countTicks () - w->before;
			gtk_dialog_response (GTK_DIALOG (w->dialog), GTK_RESPONSE_CANCEL);
			return G_SOURCE_REMOVE;
		}, &watch);
	});
	// An idle client of the controller (a meter, a window's idle redraw).
	int32 idles = 0;
	auto client = adoptPtr (new IdleClient);
	client->onIdle = [&] { idles += watch.dialog ? 1 : 0; };
	scope->controller ().addIdleClient (client.get ());
	FileDialogRequest request (FileDialogRequest::kChooseFolder, u"Project Folder", &types);
	int32 typeIndex = 0;
	EXPECT_EQ (CocoaFileSelector::run (request, chosen, typeIndex), 0);
	scope->controller ().removeIdleClient (client.get ());
	EXPECT_GT (watch.during, 5u) << "ticks while the dialog ran";
	EXPECT_GT (idles, 0) << "the idle client heard nothing while the dialog ran";
	// None are left once it closed.
	const uint64 after = handler.countTicks ();
	pumpFor (200);
	EXPECT_EQ (handler.countTicks (), after);
}

// Ctrl+L, as the user presses it in an Open dialog that lists the recent
// files (its path bar hidden): the location field it gives the focus to
// is there for the very next key. With the bar sliding in, the field had
// the focus unrealized until the slide's first frame, and the keys that
// came meanwhile (on a loaded machine the next ones typed) were dropped
// with a critical of GTK's.
TEST_F (FileSelectorTest, TheLocationFieldTakesTheKeysRightAfterCtrlL)
{
	bool focused = false;
	bool realized = false;
	// From the dialog's loop once it mapped: the key's binding on the
	// chooser inside it, then the field looked at before the loop runs
	// again (the next key's moment).
	CocoaFileSelector::setShowHook ([&] (GtkWidget* dialog) {
		GtkWidget* files = nullptr;
		std::vector<GtkWidget*> pending {dialog};
		while (!pending.empty () && !files)
		{
			GtkWidget* widget = pending.back ();
			pending.pop_back ();
			if (GTK_IS_FILE_CHOOSER_WIDGET (widget))
				files = widget;
			else if (GTK_IS_CONTAINER (widget))
				gtk_container_forall (GTK_CONTAINER (widget), [] (GtkWidget* child, gpointer list) {
					static_cast<std::vector<GtkWidget*>*> (list)->push_back (child);
				}, &pending);
		}
		if (files)
			gtk_bindings_activate (G_OBJECT (files), GDK_KEY_l, GDK_CONTROL_MASK);
		GtkWidget* focus = gtk_window_get_focus (GTK_WINDOW (dialog));
		focused = focus && GTK_IS_ENTRY (focus);
		realized = focus && gtk_widget_get_realized (focus) && gtk_widget_get_mapped (focus);
		gtk_dialog_response (GTK_DIALOG (dialog), GTK_RESPONSE_CANCEL);
	});
	FileDialogRequest request (FileDialogRequest::kOpenOne, u"Open", &types);
	int32 typeIndex = 0;
	EXPECT_EQ (CocoaFileSelector::run (request, chosen, typeIndex), 0);
	EXPECT_TRUE (focused) << "Ctrl+L gave the location field the focus";
	EXPECT_TRUE (realized) << "the field had the focus before it could take a key";
}

// A start folder that is gone (a project's folder moved away, a drive not
// mounted) opens the nearest folder above it that is there, not GTK's own
// start (the process's working folder); a proposed name with a "/" in it
// (a production named "Live 1/2") is proposed as one name, never as a path
// into a folder that is not there.
TEST_F (FileSelectorTest, AMissingStartFolderOpensTheNearestOneThereAndSlashesStayInTheName)
{
	struct Case
	{
		const char* what;
		int32 mode;
		std::string start;
		int16 kind;
		const char16* initialName;
		std::string folder;
		std::string name;
	};
	const std::string here = folder.path ().string ();
	const Case cases[] = {
	    {"a missing folder", FileDialogRequest::kOpenOne, here + "/gone/deeper", FPath::kFolder, nullptr, here, ""},
	    {"a file in a missing folder", FileDialogRequest::kSave, here + "/gone/take.wav", FPath::kFile, nullptr, here,
	     "take.wav"},
	    {"a name with a slash", FileDialogRequest::kSave, here, FPath::kFolder, u"Live 1/2.wav", here, "Live 1-2.wav"},
	};
	for (const Case& c : cases)
	{
		std::string proposed, startedIn;
		CocoaFileSelector::setShowHook ([&] (GtkWidget* dialog) {
			GtkFileChooser* chooser = GTK_FILE_CHOOSER (dialog);
			if (c.mode == FileDialogRequest::kSave)
				proposed = taken (gtk_file_chooser_get_current_name (chooser));
			startedIn = taken (gtk_file_chooser_get_current_folder (chooser));
			gtk_dialog_response (GTK_DIALOG (dialog), GTK_RESPONSE_CANCEL);
		});
		FNPath start (String (c.start.c_str ()).text16 (), c.kind);
		FileDialogRequest request (c.mode, u"Choose", &types);
		request.startFolder = &start;
		request.initialName = c.initialName;
		int32 typeIndex = -1;
		EXPECT_EQ (CocoaFileSelector::run (request, chosen, typeIndex), 0) << c.what;
		EXPECT_EQ (startedIn, c.folder) << c.what;
		EXPECT_EQ (proposed, c.name) << c.what;
	}
}
