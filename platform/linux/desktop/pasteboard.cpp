// The clipboard and system drags on GTK. What is put on the clipboard or
// dragged is first copied into a package of our own; its kinds are offered
// as targets and written only when another party asks for one: paths as a
// URI list (and as text when the package has none), text as UTF-8, rich
// text as its UTF-8 bytes, the bitmap as PNG, framework objects on the
// private target as a token that names the object list of this process
// (ClipboardFormats). Reading asks for every target we know and builds a
// package; objects come only from lists of this process still alive.
#include "core/iptr.h"
#include "core/fstring.h"
#include "objects/cmlinkedlist.h"
#include "platform/graphics/igraphics.h"
#include "platform/linux/desktop/callbackguard.h"
#include "platform/linux/desktop/cocoaeventhandler.h"
#include "platform/linux/desktop/common/clipboardformats.h"
#include "platform/linux/desktop/desktopplatform.h"
#include "platform/linux/desktop/desktopservices.h"
#include "platform/linux/desktop/desktopwindow.h"
#include "platform/linux/desktop/dragreleasegate.h"
#include "platform/linux/desktop/dropsupport.h"
#include "storage/fmemorystream.h"
#include "storage/fnpath.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/ucursor.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/dnd/udatapackage.h"
#include "ui/dnd/udragpack.h"
#include "ui/graphics/ubitmap.h"
#include "ui/platform/iplatformservices.h"

#include <gtk/gtk.h>

#include <map>
#include <string>
#include <vector>

namespace
{

enum TargetKind : guint
{
	kObjects = 1,
	kPaths,
	kText,
	kRichText,
	kPng,
};

//------------------------------------------------------------------------
// Offered data: a package of our own and the object list its token names.
//------------------------------------------------------------------------
std::map<uint64, CmLinkedList*>& liveLists ()
{
	static std::map<uint64, CmLinkedList*> lists;
	return lists;
}

struct Offer
{
	IPtr<UStdDataPackage> package;
	uint64 serial = 0;
	CmLinkedList* objects = nullptr; // mode 2, made on the first request

	explicit Offer (IDataSource* data)
	{
		static uint64 nextSerial = 1;
		serial = nextSerial++;
		package = IPtr<UStdDataPackage>::adopt (new UStdDataPackage);
		for (int32 i = 0, n = data->countObjects (); i < n; i++)
			package->addObject (data->getObject (i));
		String text;
		if (data->getText (text))
			package->setText (text);
		String rich;
		if (data->getRichText (rich))
			package->setRichText (rich);
		for (int32 i = 0, n = data->countPaths (); i < n; i++)
			if (FPath* path = data->getPath (i))
				package->addPath (new FPath (*path));
		if (UBitmap* bitmap = data->getBitmap ())
		{
			bitmap->addRef ();
			package->setBitmap (bitmap);
		}
	}
	~Offer ()
	{
		liveLists ().erase (serial);
		if (objects)
			objects->release ();
	}

	CmLinkedList* objectList ()
	{
		if (!objects)
		{
			objects = new CmLinkedList;
			objects->ownership = CmContainer::kShares;
			for (int32 i = 0, n = package->countObjects (); i < n; i++)
				objects->add (package->getObject (i));
			liveLists ()[serial] = objects;
		}
		return objects;
	}

	std::vector<std::string> nativePaths ()
	{
		std::vector<std::string> paths;
		for (int32 i = 0, n = package->countPaths (); i < n; i++)
			if (FPath* path = package->getPath (i))
			{
				FNPath native;
				native.assign (*path);
				char8 buffer[FNPath::kNativePathSize];
				if (native.getNativePath (buffer) && buffer[0])
					paths.emplace_back (buffer);
			}
		return paths;
	}

	GtkTargetList* targets ()
	{
		GtkTargetList* list = gtk_target_list_new (nullptr, 0);
		if (package->countPaths () > 0)
		{
			gtk_target_list_add (list, gdk_atom_intern_static_string (ClipboardFormats::kUriList), 0, kPaths);
			if (!package->hasText ())
				gtk_target_list_add_text_targets (list, kText);
		}
		if (package->hasBitmap ())
			gtk_target_list_add (list, gdk_atom_intern_static_string (ClipboardFormats::kPng), 0, kPng);
		if (package->hasText ())
			gtk_target_list_add_text_targets (list, kText);
		if (package->hasRichText ())
			gtk_target_list_add (list, gdk_atom_intern_static_string (ClipboardFormats::kRichText), 0, kRichText);
		if (package->hasObjects ())
			gtk_target_list_add (list, gdk_atom_intern (ClipboardFormats::privateTarget ().c_str (), FALSE), 0,
			                     kObjects);
		return list;
	}

	void provide (GtkSelectionData* selection, guint kind)
	{
		switch (kind)
		{
			case kObjects:
			{
				if (!package->hasObjects ())
					return;
				objectList ();
				std::string token = ClipboardFormats::formatObjectToken (serial);
				gtk_selection_data_set (selection, gtk_selection_data_get_target (selection), 8,
				                        (const guchar*)token.data (), (gint)token.size ());
				return;
			}
			case kPaths:
			{
				std::string list = ClipboardFormats::formatUriList (nativePaths ());
				gtk_selection_data_set (selection, gtk_selection_data_get_target (selection), 8,
				                        (const guchar*)list.data (), (gint)list.size ());
				return;
			}
			case kText:
			{
				String text;
				if (!package->getText (text))
				{
					// No text of its own: the path, or the paths one a line.
					std::string joined;
					for (const std::string& path : nativePaths ())
						joined += (joined.empty () ? "" : "\n") + path;
					gtk_selection_data_set_text (selection, joined.c_str (), (gint)joined.size ());
					return;
				}
				text.toMultiByte (65001);
				if (const char8* utf8 = text.text8 ())
					gtk_selection_data_set_text (selection, utf8, -1);
				return;
			}
			case kRichText:
			{
				String rich;
				if (!package->getRichText (rich))
					return;
				rich.toMultiByte (65001);
				if (const char8* utf8 = rich.text8 ())
					gtk_selection_data_set (selection, gtk_selection_data_get_target (selection), 8, (const guchar*)utf8,
					                        (gint)strlen (utf8));
				return;
			}
			case kPng:
			{
				std::string png;
				if (encodePng (png))
					gtk_selection_data_set (selection, gtk_selection_data_get_target (selection), 8,
					                        (const guchar*)png.data (), (gint)png.size ());
				return;
			}
		}
	}

	bool encodePng (std::string& out)
	{
		UBitmap* bitmap = package->getBitmap ();
		Graphics::IBitmap* platform = bitmap ? bitmap->getPlatformBitmap () : nullptr;
		void* face = nullptr;
		if (!platform || platform->queryInterface (Graphics::IQuartzBitmap::iid, &face) != kResultOk)
			return false;
		auto quartz = IPtr<Graphics::IQuartzBitmap>::adopt (static_cast<Graphics::IQuartzBitmap*> (face));
		cairo_surface_t* surface = quartz->getNativeImage ();
		if (!surface)
			return false;
		cairo_surface_flush (surface);
		auto write = [] (void* closure, const unsigned char* data, unsigned int length) -> cairo_status_t {
			static_cast<std::string*> (closure)->append ((const char*)data, length);
			return CAIRO_STATUS_SUCCESS;
		};
		return cairo_surface_write_to_png_stream (surface, write, &out) == CAIRO_STATUS_SUCCESS;
	}
};

//------------------------------------------------------------------------
// Reading
//------------------------------------------------------------------------
const char* const kReadTargets[] = {nullptr /* private */, ClipboardFormats::kUriList, "UTF8_STRING",
                                    ClipboardFormats::kText, ClipboardFormats::kRichText, ClipboardFormats::kPng};

std::vector<std::string> knownTargets ()
{
	std::vector<std::string> names;
	for (const char* name : kReadTargets)
		names.emplace_back (name ? name : ClipboardFormats::privateTarget ().c_str ());
	return names;
}

//------------------------------------------------------------------------
// The clipboard
//------------------------------------------------------------------------
class MacPasteboard : public CmObject, public IPlatformClipboard
{
public:
	DECLARE_ABSTRACT_CMCLASS (MacPasteboard, CmObject)

	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IPlatformClipboard::iid.equals (_iid))
		{
			*obj = static_cast<IPlatformClipboard*> (this);
			return kResultOk;
		}
		return CmObject::queryInterface (_iid, obj);
	}
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }

	GtkClipboard* clipboard () { return gtk_clipboard_get_for_display (DesktopPlatform::getDisplay (), GDK_SELECTION_CLIPBOARD); }

	void put (IDataSource* data) override
	{
		GtkClipboard* board = clipboard ();
		if (!data)
		{
			if (offer)
				gtk_clipboard_clear (board);
			delete std::exchange (offer, nullptr);
			return;
		}
		auto* fresh = new Offer (data);
		GtkTargetList* list = fresh->targets ();
		gint count = 0;
		GtkTargetEntry* entries = gtk_target_table_new_from_list (list, &count);
		gtk_target_list_unref (list);
		if (count == 0)
		{
			gtk_target_table_free (entries, count);
			delete fresh;
			return;
		}
		// Setting new data clears the old (its clear function runs first).
		if (gtk_clipboard_set_with_data (board, entries, (guint)count, &MacPasteboard::getData, &MacPasteboard::clearData,
		                                 fresh))
			offer = fresh;
		else
			delete fresh;
		gtk_target_table_free (entries, count);
	}

	/** Whether the clipboard holds our data with framework objects. */
	bool holdsObjects () const { return offer && offer->package->hasObjects (); }

	IDataPackage* get () override
	{
		// Our own data: the very objects, no round trip.
		if (offer)
			return new UStdDataPackage (*offer->package);
		GtkClipboard* board = clipboard ();
		// The formats are asked of the owner now, never taken from the
		// toolkit's list of the last owner's: that list is dropped only once
		// this process has handled the owner-change event, and a read before
		// then (another program took the clipboard a moment ago, this
		// process busy) asked the new owner for the old owner's formats and
		// read nothing.
		GdkAtom* targets = nullptr;
		gint count = 0;
		GtkSelectionData* offered = gtk_clipboard_wait_for_contents (board, gdk_atom_intern_static_string ("TARGETS"));
		if (!offered)
			return nullptr;
		const bool listed = gtk_selection_data_get_targets (offered, &targets, &count);
		gtk_selection_data_free (offered);
		if (!listed)
			return nullptr;
		auto package = IPtr<UStdDataPackage>::adopt (new UStdDataPackage);
		bool any = false;
		bool haveText = false;
		for (const std::string& name : knownTargets ())
		{
			GdkAtom atom = gdk_atom_intern (name.c_str (), FALSE);
			bool offered = false;
			for (gint i = 0; i < count; i++)
				offered = offered || targets[i] == atom;
			if (!offered)
				continue;
			bool isText = name == "UTF8_STRING" || name == ClipboardFormats::kText;
			if (isText && haveText)
				continue;
			if (GtkSelectionData* selection = gtk_clipboard_wait_for_contents (board, atom))
			{
				gint length = 0;
				const guchar* bytes = gtk_selection_data_get_data_with_length (selection, &length);
				if (bytes && length >= 0 && DropSupport::readTarget (name.c_str (), bytes, length, *package))
				{
					any = true;
					haveText = haveText || isText;
				}
				gtk_selection_data_free (selection);
			}
		}
		g_free (targets);
		if (!any)
			return nullptr;
		package->addRef ();
		return package.get ();
	}

private:
	Offer* offer = nullptr;

	static void getData (GtkClipboard*, GtkSelectionData* selection, guint info, gpointer data)
	{
		guardCallback ("clipboard data", [&] { static_cast<Offer*> (data)->provide (selection, info); });
	}
	static void clearData (GtkClipboard*, gpointer data)
	{
		guardCallback ("clipboard clear", [&] {
			MacPasteboard& self = instance ();
			if (self.offer == data)
				self.offer = nullptr;
			delete static_cast<Offer*> (data);
		});
	}

public:
	static MacPasteboard& instance ()
	{
		static MacPasteboard* board = [] {
			auto* made = new MacPasteboard;
			// Data of our private target left from another run names nothing.
			return made;
		}();
		return *board;
	}
};

DEFINE_ABSTRACT_FCLASS (MacPasteboard, &CmObject::metaClass, 0);

//------------------------------------------------------------------------
// Drops: the data of a drag is fetched target by target, then the
// framework's drag pack hears the drag.
//------------------------------------------------------------------------
struct DropState
{
	GdkDragContext* context = nullptr;
	IPtr<UStdDataPackage> package;
	int32 pending = 0;
	bool entered = false;
	bool leaving = false;
	// A drop that came before the data did (another program answers its
	// drag's data in its own time): carried out once the last target came.
	bool dropped = false;
	guint dropTime = 0;
	UPoint lastPoint;
	DesktopWindow* window = nullptr;
};

DropState drop;

void resetDrop ()
{
	// A drop still waiting for its data when another drag comes (or the
	// window goes) is told to its source as refused: it ends there too.
	if (drop.context && drop.dropped)
		gtk_drag_finish (drop.context, FALSE, FALSE, drop.dropTime);
	if (drop.context)
		g_object_unref (drop.context);
	drop = DropState ();
}



UPoint dropScreenPoint (DesktopWindow* window, int x, int y)
{
	Point origin = window->getContentOrigin ();
	return UPoint (origin.x + x, origin.y + y);
}

int32 currentModifiers ()
{
	UController* controller = UController::instance ();
	return controller ? controller->getModifiers () : 0;
}

// The drop handed to the drag pack at the last point; the source is told
// whether it was taken. Ends the drop.
void finishDrop (guint time)
{
	GdkDragContext* context = GDK_DRAG_CONTEXT (g_object_ref (drop.context));
	UDragPack* pack = UDragPack::getCurrent ();
	int32 result = 0;
	if (pack && drop.entered && drop.window && drop.window->getWindow ())
	{
		auto keepPack = IPtr<UDragPack>::share (pack);
		result = pack->drop (drop.lastPoint, currentModifiers ());
	}
	drop.dropped = false;
	gtk_drag_finish (context, result != 0, FALSE, time);
	g_object_unref (context);
	resetDrop ();
}

GdkDragAction answerDrag (GdkDragContext* context, guint time)
{
	UDragPack* pack = UDragPack::getCurrent ();
	GdkDragAction action = GDK_ACTION_COPY;
	if (!pack || !pack->isAccepted ())
		action = (GdkDragAction)0;
	else if (!pack->isCopy () && (gdk_drag_context_get_actions (context) & GDK_ACTION_MOVE))
		action = GDK_ACTION_MOVE;
	gdk_drag_status (context, action, time);
	return action;
}

void enterWhenComplete (guint time)
{
	if (drop.pending > 0 || drop.entered || !drop.window || !drop.window->getWindow ())
		return;
	drop.entered = true;
	auto source = IPtr<UDataConverter>::adopt (new UDataConverter (drop.package.get (), false));
	UDragPack::dragEnter (source.get (), drop.window->getWindow (), drop.lastPoint);
	if (UDragPack* pack = UDragPack::getCurrent ())
		pack->dragUpdate (drop.lastPoint, currentModifiers (), false);
	if (drop.dropped)
		finishDrop (drop.dropTime);
	else if (drop.context)
		answerDrag (drop.context, time);
}

gboolean onDragMotion (GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer data)
{
	auto* window = static_cast<DesktopWindow*> (data);
	return guardCallback ("drag motion", (gboolean)FALSE, [&] { return (gboolean)window->onDragMotion (context, x, y, time); });
}

void onDragLeave (GtkWidget*, GdkDragContext* context, guint time, gpointer data)
{
	auto* window = static_cast<DesktopWindow*> (data);
	guardCallback ("drag leave", [&] { window->onDragLeave (context, time); });
}

gboolean onDragDrop (GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer data)
{
	auto* window = static_cast<DesktopWindow*> (data);
	return guardCallback ("drop", (gboolean)FALSE, [&] { return (gboolean)window->onDragDrop (context, x, y, time); });
}

void onDragDataReceived (GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint,
                         guint time, gpointer)
{
	guardCallback ("drag data", [&] {
		if (context != drop.context || !drop.package)
			return;
		gint length = 0;
		const guchar* bytes = gtk_selection_data_get_data_with_length (selection, &length);
		gchar* name = gdk_atom_name (gtk_selection_data_get_target (selection));
		if (bytes && length >= 0 && name)
			DropSupport::readTarget (name, bytes, length, *drop.package);
		g_free (name);
		drop.pending--;
		enterWhenComplete (time);
	});
}

} // namespace

//------------------------------------------------------------------------
namespace DropSupport {

bool readTarget (const char* target, const uint8* data, int64 size, UStdDataPackage& package)
{
	if (!target || !data || size < 0)
		return false;
	std::string name (target);
	if (name == ClipboardFormats::privateTarget ())
	{
		uint64 serial = ClipboardFormats::parseObjectToken (data, (size_t)size);
		auto found = liveLists ().find (serial);
		if (serial == 0 || found == liveLists ().end ())
			return false;
		CmLinkedList* list = found->second;
		for (int32 i = 0; i < list->size (); i++)
			package.addObject (list->at (i));
		return list->size () > 0;
	}
	if (name == ClipboardFormats::kUriList)
	{
		bool any = false;
		for (const std::string& path : ClipboardFormats::parseUriList (data, (size_t)size))
		{
			auto* native = new FNPath (FPath::kFile);
			native->setNativePath (path.c_str ());
			if (g_file_test (path.c_str (), G_FILE_TEST_IS_DIR))
				native->setKind (FPath::kFolder);
			any = package.addPath (native) || any;
		}
		return any;
	}
	if (name == "UTF8_STRING" || name == ClipboardFormats::kText || name == ClipboardFormats::kRichText)
	{
		std::string text = ClipboardFormats::sanitizeUtf8 (data, (size_t)size);
		if (text.empty ())
			return false;
		String value;
		value.assignUtf8 (text.c_str ());
		return name == ClipboardFormats::kRichText ? package.setRichText (value) : package.setText (value);
	}
	if (name == ClipboardFormats::kPng)
	{
		auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
		stream->writeBytes (data, size);
		stream->rewind ();
		auto bitmap = IPtr<UBitmap>::adopt (new UBitmap (stream.get ()));
		if (!bitmap->getPlatformBitmap ())
			return false;
		bitmap->addRef ();
		return package.setBitmap (bitmap.get ());
	}
	return false;
}

void forget (DesktopWindow* window)
{
	if (drop.window == window)
		resetDrop ();
}

void install (DesktopWindow* window)
{
	GtkWidget* content = window->getContentView ();
	std::vector<GtkTargetEntry> entries;
	std::vector<std::string> names = knownTargets ();
	for (std::string& name : names)
		entries.push_back (GtkTargetEntry{const_cast<gchar*> (name.c_str ()), 0, 0});
	gtk_drag_dest_set (content, (GtkDestDefaults)0, entries.data (), (gint)entries.size (),
	                   (GdkDragAction)(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
	g_signal_connect (content, "drag-motion", G_CALLBACK (::onDragMotion), window);
	g_signal_connect (content, "drag-leave", G_CALLBACK (::onDragLeave), window);
	g_signal_connect (content, "drag-drop", G_CALLBACK (::onDragDrop), window);
	g_signal_connect (content, "drag-data-received", G_CALLBACK (onDragDataReceived), window);
}

} // namespace DropSupport

//------------------------------------------------------------------------
// The drag destination of a window's content
//------------------------------------------------------------------------
bool DesktopWindow::onDragMotion (GdkDragContext* context, int x, int y, unsigned time)
{
	if (!window)
		return false;
	UDesktop* desktop = UDesktop::instance ();
	auto keep = IPtr<UWindow>::share (window);
	// While another window runs a modal session, nothing is dropped here.
	if (desktop && desktop->isInNativeModal () && modalState == UWindow::kNotModal)
	{
		gdk_drag_status (context, (GdkDragAction)0, time);
		return true;
	}
	if (drop.context != context || drop.window != this)
	{
		resetDrop ();
		drop.context = GDK_DRAG_CONTEXT (g_object_ref (context));
		drop.window = this;
		drop.package = IPtr<UStdDataPackage>::adopt (new UStdDataPackage);
		for (const std::string& name : knownTargets ())
		{
			GdkAtom atom = gdk_atom_intern (name.c_str (), FALSE);
			for (GList* item = gdk_drag_context_list_targets (context); item; item = item->next)
				if (GDK_POINTER_TO_ATOM (item->data) == atom)
				{
					drop.pending++;
					gtk_drag_get_data (content, context, atom, time);
					break;
				}
		}
	}
	drop.leaving = false;
	drop.lastPoint = dropScreenPoint (this, x, y);
	if (!drop.entered)
	{
		enterWhenComplete (time);
		if (!drop.entered)
			gdk_drag_status (context, GDK_ACTION_COPY, time); // the data is on its way
		return true;
	}
	if (UDragPack* pack = UDragPack::getCurrent ())
		pack->dragUpdate (drop.lastPoint, currentModifiers (), false);
	answerDrag (context, time);
	return true;
}

void DesktopWindow::onDragLeave (GdkDragContext* context, unsigned time)
{
	if (drop.context != context)
		return;
	// GTK leaves before it drops: the leave counts only when no drop follows.
	drop.leaving = true;
	g_idle_add ([] (gpointer) -> gboolean {
		guardCallback ("drag leave", [] {
			if (!drop.leaving)
				return;
			if (drop.entered)
				if (UDragPack* pack = UDragPack::getCurrent ())
					pack->dragExit (drop.lastPoint);
			resetDrop ();
		});
		return G_SOURCE_REMOVE;
	}, nullptr);
}

bool DesktopWindow::onDragDrop (GdkDragContext* context, int x, int y, unsigned time)
{
	drop.leaving = false;
	if (drop.context != context || drop.window != this || !window)
	{
		gtk_drag_finish (context, FALSE, FALSE, time);
		if (drop.context == context)
			resetDrop ();
		return true;
	}
	drop.lastPoint = dropScreenPoint (this, x, y);
	if (!drop.entered && drop.pending > 0)
	{
		// The data is still on its way: the drop waits for it (the source
		// waits for our answer meanwhile).
		drop.dropped = true;
		drop.dropTime = time;
		return true;
	}
	finishDrop (time);
	return true;
}

//------------------------------------------------------------------------
// Services: the clipboard and drags we start
//------------------------------------------------------------------------
namespace DesktopServices {

IPlatformClipboard* getClipboard ()
{
	return &MacPasteboard::instance ();
}

void clearClipboardObjects ()
{
	if (MacPasteboard::instance ().holdsObjects ())
		MacPasteboard::instance ().put (nullptr);
}

int32 startDrag (UView* source, IDataSource* data, UBitmap* image, const Point* offset)
{
	if (!source || !data)
		return 0;
	UWindow* window = source->getWindow ();
	IPlatformWindow* platform = window ? window->getPlatformWindow () : nullptr;
	DesktopWindow* desktopWindow =
	    platform ? DesktopWindow::fromNative (static_cast<GtkWidget*> (platform->getNativeWindow ())) : nullptr;
	GtkWidget* content = desktopWindow ? desktopWindow->getContentView () : nullptr;
	if (!content)
		return 0;
	auto keepData = IPtr<IDataSource>::share (data);
	Offer offer (data);
	GtkTargetList* targets = offer.targets ();
	struct DragRun
	{
		Offer* offer;
		bool ended = false;
		GdkDragAction action = (GdkDragAction)0;
	} run{&offer};
	gulong getHandler = g_signal_connect (content, "drag-data-get",
	    G_CALLBACK (+[] (GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint info, guint, gpointer d) {
		    guardCallback ("drag data", [&] { static_cast<DragRun*> (d)->offer->provide (selection, info); });
	    }), &run);
	gulong endHandler = g_signal_connect (content, "drag-end", G_CALLBACK (+[] (GtkWidget*, GdkDragContext* context, gpointer d) {
		                                      auto* r = static_cast<DragRun*> (d);
		                                      r->action = gdk_drag_context_get_selected_action (context);
		                                      r->ended = true;
	                                      }), &run);
	gulong failHandler = g_signal_connect (content, "drag-failed",
	    G_CALLBACK (+[] (GtkWidget*, GdkDragContext*, GtkDragResult, gpointer d) -> gboolean {
		    auto* r = static_cast<DragRun*> (d);
		    r->action = (GdkDragAction)0;
		    r->ended = true;
		    return FALSE;
	    }), &run);
	GdkDragContext* context = gtk_drag_begin_with_coordinates (
	    content, targets, (GdkDragAction)(GDK_ACTION_COPY | GDK_ACTION_MOVE), 1, nullptr, -1, -1);
	gtk_target_list_unref (targets);
	if (context)
	{
		// Without an image of the drag, our views draw their own feedback
		// (outlines, insertion bars) and the pointer says the rest. The
		// toolkit's default icon instead showed as a black square following
		// the pointer on a display without compositing: an empty icon in a
		// window shaped to nothing stands in for it.
		bool iconSet = false;
		if (image && image->getPlatformBitmap ())
		{
			void* face = nullptr;
			if (image->getPlatformBitmap ()->queryInterface (Graphics::IQuartzBitmap::iid, &face) == kResultOk)
			{
				auto quartz = IPtr<Graphics::IQuartzBitmap>::adopt (static_cast<Graphics::IQuartzBitmap*> (face));
				if (cairo_surface_t* surface = quartz->getNativeImage ())
				{
					cairo_surface_set_device_offset (surface, offset ? -offset->x : 0, offset ? -offset->y : 0);
					gtk_drag_set_icon_surface (context, surface);
					cairo_surface_set_device_offset (surface, 0, 0);
					iconSet = true;
				}
			}
		}
		if (!iconSet)
		{
			cairo_surface_t* empty = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, 1, 1);
			gtk_drag_set_icon_surface (context, empty);
			cairo_surface_destroy (empty);
			// The toolkit's icon window takes a size of its own and is shaped
			// from the icon's pixels only once it paints: shaped to nothing
			// here, it never shows.
			GList* windows = gtk_window_list_toplevels ();
			for (GList* item = windows; item; item = item->next)
			{
				GtkWindow* icon = GTK_WINDOW (item->data);
				if (gtk_window_get_type_hint (icon) == GDK_WINDOW_TYPE_HINT_DND)
				{
					cairo_region_t* nothing = cairo_region_create ();
					gtk_widget_shape_combine_region (GTK_WIDGET (icon), nothing);
					if (GdkWindow* window = gtk_widget_get_window (GTK_WIDGET (icon)))
						gdk_window_shape_combine_region (window, nothing, 0, 0);
					cairo_region_destroy (nothing);
				}
			}
			g_list_free (windows);
		}
		// The rest of a gesture a wait took and handed back (a key typed
		// right after the press) goes to the drag, ahead of GDK's queue.
		CocoaEventHandler::instance ().handBackToToolkit ();
		// The release waits for the target's answer to its own position
		// (DragReleaseGate): the drop lands where the user let go, also
		// when the whole gesture waited in the queue.
		DragReleaseGate gate (context);
		CocoaEventHandler::instance ().iterateUntil (-1, [&run] { return run.ended; });
	}
	g_signal_handler_disconnect (content, getHandler);
	g_signal_handler_disconnect (content, endHandler);
	g_signal_handler_disconnect (content, failHandler);
	if (UDesktop* desktop = UDesktop::instance ())
		if (UCursor* cursor = desktop->getCurrentCursor ())
			cursor->set ();
	switch (run.action)
	{
		case GDK_ACTION_COPY:
		case GDK_ACTION_LINK:
		case GDK_ACTION_DEFAULT: return 2;
		case GDK_ACTION_MOVE: return 1;
		default: return 0;
	}
}

} // namespace DesktopServices
