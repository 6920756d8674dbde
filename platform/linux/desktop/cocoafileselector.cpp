#include "platform/linux/desktop/cocoafileselector.h"

#include "core/fstring.h"
#include "core/iptr.h"
#include "core/nativetext.h"
#include "objects/cmcontainer.h"
#include "platform/linux/desktop/callbackguard.h"
#include "platform/linux/desktop/cocoaeventhandler.h"
#include "platform/linux/desktop/desktoptext.h"
#include "platform/linux/desktop/desktopwindow.h"
#include "storage/ffiletype.h"
#include "storage/filedialog.h"
#include "storage/fnpath.h"
#include "ui/desktop/uchildwindow.h"
#include "ui/desktop/udesktop.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

// A filter's type: its index + 1 (a null datum would be no datum), or the
// mark of "All File Types".
constexpr const char* kFileSelectorTypeKey = "vd-file-type-index";
constexpr int kFileSelectorAllTypes = -1;
// The path a save was given once its extension was added (a g_strdup'ed
// text on the chooser): the name entry holds a name only, in the folder
// shown, so a typed path in another folder would lose its folder there.
constexpr const char* kFileSelectorSavedPathKey = "vd-file-saved-path";

std::function<void (GtkWidget*)>& fileSelectorShowHook ()
{
	static std::function<void (GtkWidget*)> hook;
	return hook;
}


// The native bytes of a framework path; empty when it has none.
std::string fileSelectorNativePath (const FNPath& path)
{
	char16 text[FPath::kPathBufferSize] = {};
	std::vector<char8> native;
	if (const_cast<FNPath&> (path).getFullPathText (text) != kResultOk || !text[0] ||
	    !textToNativeBytes (ConstString (text), native))
		return {};
	return std::string (native.data ());
}

FNPath* fileSelectorPathOf (const char* native, int16 kind)
{
	if (!native || !*native)
		return nullptr;
	String text;
	nativeBytesToText (native, text);
	return new FNPath (text.text16 (), kind);
}

// Opens the folder, or the nearest one above it that is there when it is
// gone (moved away, a drive not mounted): GTK left alone would show its own
// start, the process's working folder. False when none is there at all.
bool fileSelectorOpenFolder (GtkFileChooser* chooser, std::string folder)
{
	while (!folder.empty () && !g_file_test (folder.c_str (), G_FILE_TEST_IS_DIR))
	{
		const size_t slash = folder.find_last_of ('/', folder.size () > 1 ? folder.size () - 2 : 0);
		folder = slash == std::string::npos ? std::string () : folder.substr (0, slash == 0 ? 1 : slash);
	}
	if (folder.empty ())
		return false;
	gtk_file_chooser_set_current_folder (chooser, folder.c_str ());
	return true;
}

// A saved name whose extension is none of the listed types' gets the
// extension of the chosen filter's type, as a save panel of listed types
// gives it (a name typed over the proposed one, "Gig Copy", was written
// without ".vxpr": the Open dialog's filter hid it). Where a file of the
// new name is there already the user is asked, as GTK asked for the name
// typed: false when replacing it is declined (the dialog runs again).
bool fileSelectorGiveExtension (GtkFileChooser* chooser, const std::vector<FFileType*>& types)
{
	g_object_set_data (G_OBJECT (chooser), kFileSelectorSavedPathKey, nullptr);
	GtkFileFilter* filter = gtk_file_chooser_get_filter (chooser);
	const int stored = filter ? GPOINTER_TO_INT (g_object_get_data (G_OBJECT (filter), kFileSelectorTypeKey)) : 0;
	const FFileType* type = stored > 0 && size_t (stored) <= types.size () ? types[size_t (stored - 1)]
	                        : types.size () == 1                          ? types.front ()
	                                                                      : nullptr;
	gchar* chosen = gtk_file_chooser_get_filename (chooser);
	if (!type || type->getShortExtension ().isEmpty () || !chosen)
	{
		g_free (chosen);
		return true;
	}
	std::string path (chosen);
	g_free (chosen);
	const size_t slash = path.rfind ('/');
	std::string name = path.substr (slash == std::string::npos ? 0 : slash + 1);
	const size_t dot = name.rfind ('.');
	if (dot != std::string::npos && dot > 0)
	{
		const std::string extension = name.substr (dot + 1);
		for (const FFileType* listed : types)
			for (const FString* known : {&listed->getShortExtension (), &listed->getLongExtension ()})
				if (!known->isEmpty () && g_ascii_strcasecmp (extension.c_str (), DesktopText::utf8 (*known).c_str ()) == 0)
					return true;
	}
	while (!name.empty () && name.back () == '.')
		name.pop_back ();
	if (name.empty ())
		return true;
	name += "." + DesktopText::utf8 (type->getShortExtension ());
	const std::string target = path.substr (0, slash == std::string::npos ? 0 : slash + 1) + name;
	if (g_file_test (target.c_str (), G_FILE_TEST_EXISTS))
	{
		GtkWidget* ask = gtk_message_dialog_new (GTK_WINDOW (chooser), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
		                                         GTK_BUTTONS_NONE, "A file named \u201C%s\u201D already exists. Do you want to replace it?",
		                                         name.c_str ());
		gtk_dialog_add_buttons (GTK_DIALOG (ask), "_Cancel", GTK_RESPONSE_CANCEL, "_Replace", GTK_RESPONSE_ACCEPT, nullptr);
		gtk_dialog_set_default_response (GTK_DIALOG (ask), GTK_RESPONSE_ACCEPT);
		const gint answer = gtk_dialog_run (GTK_DIALOG (ask));
		gtk_widget_destroy (ask);
		if (answer != GTK_RESPONSE_ACCEPT)
			return false;
	}
	gtk_file_chooser_set_current_name (chooser, name.c_str ());
	g_object_set_data_full (G_OBJECT (chooser), kFileSelectorSavedPathKey, g_strdup (target.c_str ()), g_free);
	return true;
}

// Adds a type's extensions in both cases and its MIME type; false when it
// has none of them.
bool fileSelectorAddType (GtkFileFilter* filter, const FFileType& type)
{
	bool any = false;
	for (const FString* extension : {&type.getLongExtension (), &type.getShortExtension ()})
	{
		if (extension->isEmpty ())
			continue;
		std::string lower = DesktopText::utf8 (*extension);
		std::string upper = lower;
		for (char& c : upper)
			c = (char)g_ascii_toupper (c);
		gtk_file_filter_add_pattern (filter, ("*." + lower).c_str ());
		gtk_file_filter_add_pattern (filter, ("*." + upper).c_str ());
		any = true;
	}
	if (!type.getMimeType ().isEmpty ())
	{
		gtk_file_filter_add_mime_type (filter, DesktopText::utf8 (type.getMimeType ()).c_str ());
		any = true;
	}
	return any;
}

// A type's filter, named by its description.
GtkFileFilter* fileSelectorFilterOf (const FFileType& type)
{
	GtkFileFilter* filter = gtk_file_filter_new ();
	if (!fileSelectorAddType (filter, type))
		gtk_file_filter_add_pattern (filter, "*");
	std::string description = DesktopText::utf8 (type.getDescription ());
	gtk_file_filter_set_name (filter, description.empty () ? "*" : description.c_str ());
	return filter;
}

// The chooser's revealers open and close at once. Ctrl+L in an Open
// dialog listing the recent files slid its hidden location bar in and gave
// the bar's field the focus at once, yet the field was mapped only with
// the slide's first frame: the keys that came before it (on a loaded
// machine the next ones typed, the path's first letters or the Ctrl+A
// before a paste) went to a field not yet realized, and GTK dropped them
// with a critical.
void fileSelectorRevealAtOnce (GtkWidget* widget)
{
	if (GTK_IS_REVEALER (widget))
		gtk_revealer_set_transition_duration (GTK_REVEALER (widget), 0);
	if (GTK_IS_CONTAINER (widget))
		gtk_container_forall (GTK_CONTAINER (widget), [] (GtkWidget* child, gpointer) { fileSelectorRevealAtOnce (child); },
		                      nullptr);
}

} // namespace

namespace CocoaFileSelector {

void setShowHook (std::function<void (GtkWidget*)> hook)
{
	fileSelectorShowHook () = std::move (hook);
}

int32 run (const FileDialogRequest& request, CmContainer& chosen, int32& chosenTypeIndex)
{
	const int32 mode = request.mode;
	GtkFileChooserAction action = mode == FileDialogRequest::kSave           ? GTK_FILE_CHOOSER_ACTION_SAVE
	                              : mode == FileDialogRequest::kChooseFolder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
	                                                                         : GTK_FILE_CHOOSER_ACTION_OPEN;
	std::string title = DesktopText::utf8 (ConstString (request.title ? request.title : u""));
	GtkWidget* dialog = gtk_file_chooser_dialog_new (
	    title.c_str (), nullptr, action, "_Cancel", GTK_RESPONSE_CANCEL,
	    mode == FileDialogRequest::kSave ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
	GtkFileChooser* chooser = GTK_FILE_CHOOSER (dialog);
	fileSelectorRevealAtOnce (dialog);
	// GTK offers the process's working folder as a place of its own (as
	// the dialog maps); the application's is its folder of resources
	// ("velora-dozu"), no place for the user's files.
	g_signal_connect_after (dialog, "map", G_CALLBACK (+[] (GtkWidget* widget, gpointer) {
		                        if (gchar* working = g_get_current_dir ())
		                        {
			                        gtk_file_chooser_remove_shortcut_folder (GTK_FILE_CHOOSER (widget), working, nullptr);
			                        g_free (working);
		                        }
	                        }),
	                        nullptr);
	gtk_dialog_set_default_response (GTK_DIALOG (dialog), GTK_RESPONSE_ACCEPT);
	gtk_file_chooser_set_local_only (chooser, TRUE);
	gtk_file_chooser_set_select_multiple (chooser, mode == FileDialogRequest::kOpenSeveral);
	gtk_file_chooser_set_do_overwrite_confirmation (chooser, mode == FileDialogRequest::kSave);
	gtk_file_chooser_set_create_folders (chooser, mode == FileDialogRequest::kSave ||
	                                                  mode == FileDialogRequest::kChooseFolder);

	// File types as filters, in list order (folders are chosen unfiltered).
	std::vector<FFileType*> types;
	if (request.fileTypes && mode != FileDialogRequest::kChooseFolder)
		for (int32 i = 0; i < request.fileTypes->size (); i++)
			if (auto* type = FCast<FFileType> (request.fileTypes->at (i)))
				types.push_back (type);
	GtkFileFilter* initial = nullptr;
	if (types.size () > 1 && mode != FileDialogRequest::kSave)
	{
		GtkFileFilter* all = gtk_file_filter_new ();
		gtk_file_filter_set_name (all, "All File Types");
		for (FFileType* type : types)
			fileSelectorAddType (all, *type); // the union of every type's
		g_object_set_data (G_OBJECT (all), kFileSelectorTypeKey, GINT_TO_POINTER (kFileSelectorAllTypes));
		gtk_file_chooser_add_filter (chooser, all);
		initial = all;
	}
	for (size_t i = 0; i < types.size (); i++)
	{
		GtkFileFilter* filter = fileSelectorFilterOf (*types[i]);
		g_object_set_data (G_OBJECT (filter), kFileSelectorTypeKey, GINT_TO_POINTER ((int)i + 1));
		gtk_file_chooser_add_filter (chooser, filter);
		if (!initial)
			initial = filter;
	}
	if (initial)
		gtk_file_chooser_set_filter (chooser, initial);

	// Where it starts: a folder, or a file whose name is proposed. Without
	// one a folder dialog starts in the home folder, where a path typed
	// into its location field is taken (GTK's recent files list no folders),
	// and so does a save dialog: GTK's own start is the process's working
	// folder, which the application sets to its own folder of resources,
	// no place for the user's files (Save Mixer Settings went there).
	bool placed = false;
	if (request.startFolder)
	{
		std::string start = fileSelectorNativePath (*request.startFolder);
		placed = !start.empty ();
		if (placed)
		{
			if (request.startFolder->isFolder () || g_file_test (start.c_str (), G_FILE_TEST_IS_DIR))
				placed = fileSelectorOpenFolder (chooser, start);
			else
			{
				gchar* folder = g_path_get_dirname (start.c_str ());
				gchar* name = g_path_get_basename (start.c_str ());
				placed = fileSelectorOpenFolder (chooser, folder);
				if (mode == FileDialogRequest::kSave)
					gtk_file_chooser_set_current_name (chooser, name);
				else if (g_file_test (start.c_str (), G_FILE_TEST_EXISTS))
					gtk_file_chooser_select_filename (chooser, start.c_str ());
				g_free (folder);
				g_free (name);
			}
		}
	}
	if (!placed && (mode == FileDialogRequest::kChooseFolder || mode == FileDialogRequest::kSave))
		gtk_file_chooser_set_current_folder (chooser, g_get_home_dir ());
	if (mode == FileDialogRequest::kSave && request.initialName && *request.initialName)
	{
		// A proposed name is one name: a "/" in it (a production "Live 1/2")
		// would make GTK take it as a path into a folder that is not there.
		std::string name = DesktopText::utf8 (ConstString (request.initialName));
		for (char& c : name)
			if (c == '/')
				c = '-';
		gtk_file_chooser_set_current_name (chooser, name.c_str ());
	}

	// The framework's view in the extra area: a child window of ours in a
	// container there, the view following its size; it has the focus and
	// the mouse while the dialog runs.
	UDesktop* desktop = UDesktop::instance ();
	IPtr<UChildWindow> accessory;
	auto* custom = static_cast<UView*> (request.accessoryView);
	UWindow* previousCapture = desktop ? desktop->getCaptureWindow () : nullptr;
	GtkWidget* lentParent = nullptr; // the extra area, a parent for our child window while the dialog runs
	if (custom)
	{
		const URect frame = custom->getFrame ();
		GtkWidget* extra = gtk_fixed_new ();
		gtk_widget_set_size_request (extra, std::max (frame.right, 1), std::max (frame.bottom, 1));
		gtk_widget_show (extra);
		gtk_file_chooser_set_extra_widget (chooser, extra);
		lentParent = extra;
		DesktopWindow::trustParent (extra, true);
		accessory = IPtr<UChildWindow>::share (
		    new UChildWindow (extra, URect (0, 0, frame.right, frame.bottom), 0, u"file selector view"));
		custom->setSizeMode (0xF00);
		custom->addRef (); // the child window's
		accessory->addView (custom);
		accessory->open ();
		if (desktop)
		{
			desktop->setFocusView (custom);
			desktop->setCaptureWindow (accessory.get ());
		}
	}
	// The receiver hears the selection, the folder shown and the type
	// chosen as they change (an import's preview follows the selected file).
	struct Listening
	{
		IFileSelectorCallback* events;
		const std::vector<FFileType*>* types;
	} listening {request.events, &types};
	if (request.events)
	{
		g_signal_connect (dialog, "selection-changed", G_CALLBACK (+[] (GtkFileChooser* files, gpointer data) {
			                  guardCallback ("file selector selection", [files, data] {
				                  gchar* name = gtk_file_chooser_get_filename (files);
				                  const bool folder = name && g_file_test (name, G_FILE_TEST_IS_DIR);
				                  IPtr<FNPath> path =
				                      adoptPtr (fileSelectorPathOf (name, folder ? FPath::kFolder : FPath::kFile));
				                  g_free (name);
				                  static_cast<Listening*> (data)->events->selectedPathChanged (path.get ());
			                  });
		                  }), &listening);
		g_signal_connect (dialog, "current-folder-changed", G_CALLBACK (+[] (GtkFileChooser* files, gpointer data) {
			                  guardCallback ("file selector folder", [files, data] {
				                  gchar* name = gtk_file_chooser_get_current_folder (files);
				                  IPtr<FNPath> folder = adoptPtr (fileSelectorPathOf (name, FPath::kFolder));
				                  g_free (name);
				                  if (folder)
					                  static_cast<Listening*> (data)->events->selectedFolderChanged (folder.get ());
			                  });
		                  }), &listening);
		g_signal_connect (dialog, "notify::filter", G_CALLBACK (+[] (GObject* files, GParamSpec*, gpointer data) {
			                  guardCallback ("file selector type", [files, data] {
				                  auto* listened = static_cast<Listening*> (data);
				                  GtkFileFilter* filter = gtk_file_chooser_get_filter (GTK_FILE_CHOOSER (files));
				                  const int stored =
				                      filter ? GPOINTER_TO_INT (g_object_get_data (G_OBJECT (filter), kFileSelectorTypeKey)) : 0;
				                  if (stored > 0 && size_t (stored) <= listened->types->size ())
					                  listened->events->fileTypeChanged (*(*listened->types)[size_t (stored - 1)]);
			                  });
		                  }), &listening);
	}
	if (desktop)
		desktop->setNativeModal (true);
	gtk_window_set_modal (GTK_WINDOW (dialog), TRUE);
	if (fileSelectorShowHook ())
		g_signal_connect (dialog, "map", G_CALLBACK (+[] (GtkWidget* widget, gpointer) {
			                  // From the dialog's own loop, which then runs.
			                  g_idle_add ([] (gpointer data) -> gboolean {
				                  guardCallback ("file selector", [data] {
					                  if (auto hook = fileSelectorShowHook ())
						                  hook (GTK_WIDGET (data));
				                  });
				                  return G_SOURCE_REMOVE;
			                  }, widget);
		                  }), nullptr);
	// GTK's loop runs no tick of ours where the stack's timer is blocked (a
	// dialog opened from a tick's work): it gets ticks of its own, as our
	// modal loops do, so the idle work goes on behind it (the windows'
	// drawn changes flushed to the screen, the meters, the idle clients).
	unsigned modalTicks = CocoaEventHandler::instance ().beginModalTicks ();
	gint response = gtk_dialog_run (GTK_DIALOG (dialog));
	while (response == GTK_RESPONSE_ACCEPT && mode == FileDialogRequest::kSave &&
	       !fileSelectorGiveExtension (chooser, types))
		response = gtk_dialog_run (GTK_DIALOG (dialog));
	CocoaEventHandler::endModalTicks (modalTicks);
	// Nothing is told after the run: the receiver hears the close itself.
	g_signal_handlers_disconnect_by_data (dialog, &listening);
	if (desktop)
		desktop->setNativeModal (false);
	if (accessory)
	{
		// The view goes back to its owner, the child window with the run.
		if (desktop && desktop->getCaptureWindow () == accessory.get ())
			desktop->setCaptureWindow (previousCapture);
		if (accessory->removeView (custom))
			custom->release ();
		accessory->doClose ();
		accessory = nullptr;
	}
	if (lentParent)
		DesktopWindow::trustParent (lentParent, false);

	int32 added = 0;
	if (response == GTK_RESPONSE_ACCEPT)
	{
		if (GtkFileFilter* filter = gtk_file_chooser_get_filter (chooser))
		{
			int stored = GPOINTER_TO_INT (g_object_get_data (G_OBJECT (filter), kFileSelectorTypeKey));
			if (stored > 0)
				chosenTypeIndex = stored - 1;
			else if (stored == kFileSelectorAllTypes)
				chosenTypeIndex = 0;
		}
		const int16 kind = mode == FileDialogRequest::kChooseFolder ? FPath::kFolder : FPath::kFile;
		// A typed path in another folder than the one shown ("/mixes/gig"
		// typed, the dialog in the home folder) keeps its folder with the
		// extension added.
		const auto* saved = static_cast<const gchar*> (g_object_get_data (G_OBJECT (chooser), kFileSelectorSavedPathKey));
		GSList* names = mode == FileDialogRequest::kSave && saved ? g_slist_prepend (nullptr, g_strdup (saved))
		                                                         : gtk_file_chooser_get_filenames (chooser);
		for (GSList* entry = names; entry; entry = entry->next)
		{
			auto* name = static_cast<gchar*> (entry->data);
			if (FNPath* path = fileSelectorPathOf (name, kind))
			{
				if (mode == FileDialogRequest::kSave)
				{
					// The first listed type the chosen name's extension matches.
					String extension;
					path->getExtension (extension);
					for (size_t i = 0; i < types.size () && !extension.isEmpty (); i++)
						if (extension.compare (types[i]->getShortExtension (), -1, 1) == 0 ||
						    extension.compare (types[i]->getLongExtension (), -1, 1) == 0)
						{
							path->setFileType (*types[i]);
							chosenTypeIndex = (int32)i;
							break;
						}
				}
				chosen.add (path);
				added++;
			}
			g_free (name);
		}
		g_slist_free (names);
	}
	gtk_widget_destroy (dialog);
	return added;
}

} // namespace CocoaFileSelector
