/*
 * Turns an icon kind or a file path into a bitmap, trying the installed themes before the built-in
 * drawings. A kind maps to one theme name and one drawing; a file maps through its content type to
 * several names, tried in turn. Each name goes through findThemeIcon, which walks the theme chain
 * over the search folders and then looks for loose files, and loadIconFile turns the file found
 * into a bitmap. Nothing is cached: environment, index files and folders are read again on every
 * lookup. The state shared between calls is the singleton, the static drawings and the override of
 * the search folders.
 */
#include "platform/linux/graphics/maciconfactory.h"

#include "core/fstring.h"
#include "core/textcodec.h"
#include "platform/linux/graphics/pixbufimage.h"
#include "platform/linux/graphics/qbitmap.h"
#include "platform/linux/graphics/quartzgraphicspath.h"
#include "storage/fpath.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

IPlatformIconFactory* getPlatformIconFactory ()
{
	return Graphics::MacIconFactory::instance ();
}

namespace Graphics
{


namespace
{

namespace fs = std::filesystem;

// Serves as the side of the drawing grid and also as the size at which SVG files are rendered, so
// changing it alone would shift the drawings, whose coordinates assume 512.
constexpr int kIconSide = 512;

//------------------------------------------------------------------------
// Our own icons, drawn in a 512-unit square scaled to the rectangle.

enum class Drawn
{
	kApplication,
	kFolder,
	kOpenFolder,
	kDesktop,
	kComputer,
	kTrash,
	kFullTrash,
	kDocument,
};

// Splits a 0xRRGGBB value into Cairo's 0 to 1 channels: 0xE0302A gives 224/255, 48/255 and 42/255.
// The source is always opaque.
void rgb (cairo_t* cr, uint32 colour)
{
	cairo_set_source_rgb (cr, ((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, (colour & 0xFF) / 255.0);
}

void roundedBox (cairo_t* cr, double x, double y, double w, double h, double r)
{
	// Without a new sub-path, Cairo would join the first arc to the current point with a stray
	// line. The four arcs then run clockwise from the top right, and Cairo adds the straight edges
	// between them. A radius of 0 gives square corners.
	cairo_new_sub_path (cr);
	cairo_arc (cr, x + w - r, y + r, r, -M_PI / 2, 0);
	cairo_arc (cr, x + w - r, y + h - r, r, 0, M_PI / 2);
	cairo_arc (cr, x + r, y + h - r, r, M_PI / 2, M_PI);
	cairo_arc (cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
	cairo_close_path (cr);
}

void fillBox (cairo_t* cr, double x, double y, double w, double h, double r, uint32 colour)
{
	roundedBox (cr, x, y, w, h, r);
	rgb (cr, colour);
	cairo_fill (cr);
}

// Paints back to front in grid units, so the order of the calls within a case matters. cairo_fill
// clears the path, which lets the next shape start afresh.
void plotDrawn (Drawn which, cairo_t* cr)
{
	switch (which)
	{
	case Drawn::kApplication: // a record button on a dark tile
		fillBox (cr, 16, 16, 480, 480, 96, 0x2B2F36);
		cairo_arc (cr, 256, 256, 150, 0, 2 * M_PI);
		rgb (cr, 0xE0302A);
		cairo_fill (cr);
		break;
	case Drawn::kFolder:
		fillBox (cr, 32, 96, 192, 80, 24, 0x3F6FB5);
		// The body starts at y 136 and covers the lower 40 units of the tab, which spans 96 to
		// 176, so its rounded bottom stays hidden.
		fillBox (cr, 32, 136, 448, 296, 24, 0x5A8DD6);
		break;
	case Drawn::kOpenFolder:
		fillBox (cr, 32, 96, 192, 80, 24, 0x3F6FB5);
		fillBox (cr, 32, 136, 448, 296, 24, 0x3F6FB5);
		// The lighter front flap is a slanted four-sided shape laid over the darker back.
		cairo_move_to (cr, 96, 216);
		cairo_line_to (cr, 496, 216);
		cairo_line_to (cr, 440, 432);
		cairo_line_to (cr, 32, 432);
		cairo_close_path (cr);
		rgb (cr, 0x7AA7E6);
		cairo_fill (cr);
		break;
	case Drawn::kDesktop:
		fillBox (cr, 32, 64, 448, 304, 20, 0x30343A);
		fillBox (cr, 56, 88, 400, 256, 8, 0x3A6EA5);
		fillBox (cr, 216, 368, 80, 56, 0, 0x9AA0A6);
		fillBox (cr, 144, 424, 224, 32, 12, 0x9AA0A6);
		break;
	case Drawn::kComputer:
		fillBox (cr, 128, 32, 256, 448, 28, 0x9AA0A6);
		fillBox (cr, 168, 96, 176, 24, 6, 0x4A4F55);
		fillBox (cr, 168, 144, 176, 24, 6, 0x4A4F55);
		cairo_arc (cr, 256, 400, 20, 0, 2 * M_PI);
		rgb (cr, 0x4CC26B);
		cairo_fill (cr);
		break;
	case Drawn::kTrash:
	case Drawn::kFullTrash:
		// The paper must come first: it spans y 40 to 160, and the lid painted next covers 112 to
		// 152, so the sheet seems to stick out from behind it.
		if (which == Drawn::kFullTrash)
			fillBox (cr, 152, 40, 208, 120, 8, 0xF4F4F4);
		fillBox (cr, 96, 112, 320, 40, 12, 0x6C727A);
		cairo_move_to (cr, 120, 168);
		cairo_line_to (cr, 392, 168);
		cairo_line_to (cr, 368, 480);
		cairo_line_to (cr, 144, 480);
		cairo_close_path (cr);
		rgb (cr, 0x8A9099);
		cairo_fill (cr);
		break;
	case Drawn::kDocument:
		cairo_move_to (cr, 96, 32);
		cairo_line_to (cr, 320, 32);
		cairo_line_to (cr, 416, 128);
		cairo_line_to (cr, 416, 480);
		cairo_line_to (cr, 96, 480);
		cairo_close_path (cr);
		rgb (cr, 0xFAFAFA);
		// Keeps the path so that the stroke below can outline the same sheet. The line width set
		// there also serves the folded corner.
		cairo_fill_preserve (cr);
		rgb (cr, 0x8A9099);
		cairo_set_line_width (cr, 8);
		cairo_stroke (cr);
		cairo_move_to (cr, 320, 32);
		cairo_line_to (cr, 320, 128);
		cairo_line_to (cr, 416, 128);
		cairo_stroke (cr);
		break;
	}
}

/** A drawn icon as an icon source: one static object per icon, never freed
 * (the bitmaps keep them as handed over). */
class DrawnIcon : public IIconSource
{
public:
	explicit DrawnIcon (Drawn which) : which (which) {}
	void plot (cairo_t* context, const RectD& rect) override
	{
		// Written as a negated comparison so that NaN sizes are rejected too. A zero scale would
		// put the Cairo context into an error state that later drawing could not leave.
		if (!context || !(rect.width > 0) || !(rect.height > 0))
			return;
		cairo_save (context);
		cairo_translate (context, rect.left, rect.top);
		// A 64 by 64 rectangle gives a scale of 0.125. The axes scale separately, so a rectangle
		// that is not square stretches the icon.
		cairo_scale (context, rect.width / kIconSide, rect.height / kIconSide);
		plotDrawn (which, context);
		cairo_restore (context);
	}

private:
	Drawn which;
};

IBitmap* drawnIcon (Drawn which)
{
	// Indexed by the enum's value, so the entries must stay in the order of Drawn: kOpenFolder is
	// 2 and picks the third one. A new drawing needs an entry in both places.
	static DrawnIcon icons[] = {DrawnIcon (Drawn::kApplication), DrawnIcon (Drawn::kFolder),
	                            DrawnIcon (Drawn::kOpenFolder),  DrawnIcon (Drawn::kDesktop),
	                            DrawnIcon (Drawn::kComputer),    DrawnIcon (Drawn::kTrash),
	                            DrawnIcon (Drawn::kFullTrash),   DrawnIcon (Drawn::kDocument)};
	return MacOSXIcon::createIconBitmap (&icons[int (which)]);
}

//------------------------------------------------------------------------
// Kinds

struct Kind
{
	const char8* name;
	const char8* themeName;
	Drawn drawn;
};

constexpr const char8* kApplicationIconName = "velora-dozu";

// Each row ties a kind to the icon name sought in the themes and to the drawing used when that
// search yields no bitmap.
constexpr Kind kKinds[] = {
    {"kIconQuestion", kApplicationIconName, Drawn::kApplication},
    {"kIconExclamation", kApplicationIconName, Drawn::kApplication},
    {"kIconAsterisk", kApplicationIconName, Drawn::kApplication},
    {"kIconApplication", kApplicationIconName, Drawn::kApplication},
    {"kIconGenericOpenFolder", "folder-open", Drawn::kOpenFolder},
    {"kIconGenericClosedFolder", "folder", Drawn::kFolder},
    {"kIconDesktop", "user-desktop", Drawn::kDesktop},
    {"kIconMyComputer", "computer", Drawn::kComputer},
    {"kIconTrash", "user-trash", Drawn::kTrash},
    {"kIconFullTrash", "user-trash-full", Drawn::kFullTrash},
};

// The match is exact and case-sensitive; null and unknown names give null, which createIcon passes
// on to its caller.
const Kind* findKind (const char8* name)
{
	if (!name)
		return nullptr;
	for (const Kind& kind : kKinds)
		if (std::strcmp (kind.name, name) == 0)
			return &kind;
	return nullptr;
}

//------------------------------------------------------------------------
// Theme search

std::vector<std::string>& searchOverride ()
{
	static std::vector<std::string> folders;
	return folders;
}

// Splits a colon-separated list and adds "/icons" to each part; a null or empty list is replaced
// by the fallback. Empty parts are skipped: "/a::/b" yields "/a/icons" and "/b/icons".
void appendDataFolders (const char* list, const char* fallback, std::vector<std::string>& out)
{
	std::string text = list && *list ? list : fallback;
	size_t start = 0;
	while (start <= text.size ())
	{
		size_t end = text.find (':', start);
		if (end == std::string::npos)
			end = text.size ();
		if (end > start)
			out.push_back (text.substr (start, end - start) + "/icons");
		// Steps past the separator. After the last part, start is size + 1, which ends the loop.
		start = end + 1;
	}
}

/** The "Inherits" themes of a theme's first index file. */
std::vector<std::string> inheritsOf (const std::string& theme, const std::vector<std::string>& folders)
{
	for (const std::string& folder : folders)
	{
		std::ifstream index (folder + "/" + theme + "/index.theme");
		if (!index)
			continue;
		std::string line;
		while (std::getline (index, line))
		{
			if (line.rfind ("Inherits=", 0) != 0)
				continue;
			std::vector<std::string> themes;
			std::string rest = line.substr (9);
			size_t start = 0;
			while (start <= rest.size ())
			{
				size_t end = rest.find (',', start);
				if (end == std::string::npos)
					end = rest.size ();
				std::string name = rest.substr (start, end - start);
				// Trims trailing spaces and the carriage return that getline leaves on files with
				// CRLF line ends.
				while (!name.empty () && (name.back () == ' ' || name.back () == '\r'))
					name.pop_back ();
				// The name becomes part of a path, so one with a slash, or "..", is dropped to
				// keep the search inside the theme folders.
				if (!name.empty () && name.find ('/') == std::string::npos && name != "..")
					themes.push_back (name);
				start = end + 1;
			}
			return themes;
		}
		// The first index file that opens decides, even when it has no "Inherits" line; copies of
		// the theme in later folders are not consulted.
		return {};
	}
	return {};
}

/** "default", what it inherits (depth first, each theme once), "hicolor". */
std::vector<std::string> themeChain (const std::vector<std::string>& folders)
{
	std::vector<std::string> chain;
	std::vector<std::string> pending{"default"};
	// The limit bounds the work on very long chains; "hicolor" may still be added after it, so at
	// most 33 themes result.
	while (!pending.empty () && chain.size () < 32)
	{
		std::string theme = pending.front ();
		pending.erase (pending.begin ());
		// Also ends cycles: a theme that inherits itself, directly or through others, is not
		// expanded twice.
		if (std::find (chain.begin (), chain.end (), theme) != chain.end ())
			continue;
		chain.push_back (theme);
		std::vector<std::string> inherited = inheritsOf (theme, folders);
		// Inserting at the front makes the walk depth first. If "default" inherits A and B, and A
		// inherits C, the chain is default, A, C, B.
		pending.insert (pending.begin (), inherited.begin (), inherited.end ());
	}
	if (std::find (chain.begin (), chain.end (), "hicolor") == chain.end ())
		chain.push_back ("hicolor");
	return chain;
}

/** How good a size folder is: scalable best, then larger sizes. */
int rankOfSizeFolder (const std::string& name)
{
	if (name.rfind ("scalable", 0) == 0)
		return 100000;
	// "512x512" and "512x512@2" give 512; a folder's name is anyone's, so
	// its figure is held below the scalable rank (atoi's overflow was
	// undefined).
	int rank = 0;
	// Capping at each step also keeps the arithmetic in range: the largest value before the cap is
	// 99999 * 10 + 9, which fits an int.
	for (size_t i = 0; i < name.size () && name[i] >= '0' && name[i] <= '9'; i++)
		rank = std::min (rank * 10 + (name[i] - '0'), 99999);
	return rank;
}

/** The best file of the icon in one theme folder (size/context/name.ext). */
std::string findInTheme (const fs::path& themeFolder, const std::string& name, int& bestRank)
{
	std::string best;
	std::error_code error;
	// With the error code, a theme folder that does not exist simply yields no entries, the usual
	// case since few search folders hold every theme.
	for (const fs::directory_entry& size : fs::directory_iterator (themeFolder, error))
	{
		if (!size.is_directory (error))
			continue;
		const int rank = rankOfSizeFolder (size.path ().filename ().string ());
		if (rank <= bestRank)
			continue;
		std::error_code inner;
		for (const fs::directory_entry& context : fs::directory_iterator (size.path (), inner))
		{
			for (const char* extension : {".svg", ".png"})
			{
				fs::path file = context.path () / (name + extension);
				if (fs::is_regular_file (file, inner))
				{
					best = file.string ();
					bestRank = rank;
					break;
				}
			}
			// The ranks can be equal here only after a find, since lower or equal ones were
			// skipped above. The other context folders of this size could not improve on it.
			if (bestRank == rank)
				break;
		}
	}
	return best;
}

bool isUsableIconName (const std::string& name)
{
	return !name.empty () && name.find ('/') == std::string::npos && name != "." && name != "..";
}

IBitmap* loadIconFile (const std::string& file)
{
	GError* error = nullptr;
	GdkPixbuf* pixbuf = nullptr;
	// An SVG is rendered to fit the 512 square with its proportions kept; other files keep their
	// own pixel size.
	if (file.size () > 4 && file.compare (file.size () - 4, 4, ".svg") == 0)
		pixbuf = gdk_pixbuf_new_from_file_at_scale (file.c_str (), kIconSide, kIconSide, TRUE, &error);
	else
		pixbuf = gdk_pixbuf_new_from_file (file.c_str (), &error);
	if (error)
		g_error_free (error);
	if (!pixbuf)
		return nullptr;
	cairo_surface_t* surface = surfaceFromPixbuf (pixbuf);
	// The surface holds its own converted copy of the pixels, so the pixbuf can go at once.
	g_object_unref (pixbuf);
	if (!surface)
		return nullptr;
	QBitmap* bitmap = QBitmap::createBitmapFromImage (surface);
	cairo_surface_destroy (surface);
	return bitmap;
}

IBitmap* themeIcon (const std::string& name)
{
	const std::string file = MacIconFactory::findThemeIcon (name);
	return file.empty () ? nullptr : loadIconFile (file);
}

/** The content type's icon names, most specific first, then its generic icon. */
std::vector<std::string> iconNamesOfContentType (const char* contentType)
{
	std::vector<std::string> names;
	if (GIcon* icon = g_content_type_get_icon (contentType))
	{
		if (G_IS_THEMED_ICON (icon))
			for (const gchar* const* name = g_themed_icon_get_names (G_THEMED_ICON (icon)); name && *name; name++)
				names.emplace_back (*name);
		g_object_unref (icon);
	}
	if (gchar* generic = g_content_type_get_generic_icon_name (contentType))
	{
		names.emplace_back (generic);
		g_free (generic);
	}
	return names;
}

} // namespace

//------------------------------------------------------------------------
MacIconFactory* MacIconFactory::instance ()
{
	// Allocated once and not deleted, in step with addRef and release, which always answer 1 and
	// destroy nothing.
	static MacIconFactory* factory = new MacIconFactory;
	return factory;
}

tresult MacIconFactory::queryInterface (const TUID _iid, void** obj)
{
	// The factory interface is answered first; other identifiers go on to the base class.
	if (answerInterface<IPlatformIconFactory> (this, _iid, obj))
		return kResultOk;
	return FObject::queryInterface (_iid, obj);
}

const char8* MacIconFactory::themeNameOfKind (const char8* kind)
{
	const Kind* found = findKind (kind);
	return found ? found->themeName : nullptr;
}

// The environment is read on each call. With HOME and both XDG variables unset, the result is
// /usr/local/share/icons, /usr/share/icons and /usr/share/pixmaps.
std::vector<std::string> MacIconFactory::getSearchFolders ()
{
	if (!searchOverride ().empty ())
		return searchOverride ();
	std::vector<std::string> folders;
	const char* home = std::getenv ("HOME");
	const char* dataHome = std::getenv ("XDG_DATA_HOME");
	if (dataHome && *dataHome)
		folders.push_back (std::string (dataHome) + "/icons");
	else if (home && *home)
		folders.push_back (std::string (home) + "/.local/share/icons");
	if (home && *home)
		folders.push_back (std::string (home) + "/.icons");
	appendDataFolders (std::getenv ("XDG_DATA_DIRS"), "/usr/local/share:/usr/share", folders);
	folders.push_back ("/usr/share/pixmaps");
	return folders;
}

void MacIconFactory::setSearchFolders (const std::vector<std::string>& folders)
{
	searchOverride () = folders;
}

std::string MacIconFactory::findThemeIcon (const std::string& name)
{
	if (!isUsableIconName (name))
		return {};
	const std::vector<std::string> folders = getSearchFolders ();
	for (const std::string& theme : themeChain (folders))
	{
		std::string best;
		// The rank is shared by all search folders of one theme, so a later folder replaces an
		// earlier find only with a higher rank, and a tie keeps the earlier one. It restarts for
		// the next theme, since theme order outweighs size.
		int bestRank = 0;
		for (const std::string& folder : folders)
		{
			std::string found = findInTheme (fs::path (folder) / theme, name, bestRank);
			if (!found.empty ())
				best = found;
		}
		if (!best.empty ())
			return best;
	}
	// Loose icons (the pixmaps folder keeps them without themes).
	std::error_code error;
	for (const std::string& folder : folders)
		for (const char* extension : {".svg", ".png"})
		{
			fs::path file = fs::path (folder) / (name + extension);
			if (fs::is_regular_file (file, error))
				return file.string ();
		}
	return {};
}

// Null comes back for an unknown kind; a known one falls back to its drawing, also when a theme
// file was found but could not be decoded.
IBitmap* MacIconFactory::createIcon (const char8* kindName)
{
	const Kind* kind = findKind (kindName);
	if (!kind)
		return nullptr;
	if (IBitmap* icon = themeIcon (kind->themeName))
		return icon;
	return drawnIcon (kind->drawn);
}

IBitmap* MacIconFactory::createFileIcon (IPath2* path)
{
	if (!path)
		return nullptr;
	char16 buffer[IPath2::kPathBufferSize] = {};
	if (path->getFullPathText (buffer) != kResultOk || !buffer[0])
		return nullptr;
	String text (buffer);
	if (!text.toMultiByte (kCodePageUTF8))
		return nullptr;
	const char* native = text.text8 ();

	// The content type of an existing file is sniffed; a missing one is
	// guessed from its name.
	std::string contentType;
	GFile* file = g_file_new_for_path (native);
	if (GFileInfo* info =
	        g_file_query_info (file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr))
	{
		// The string belongs to the info object, so it is copied before the unref.
		if (const char* type = g_file_info_get_content_type (info))
			contentType = type;
		g_object_unref (info);
	}
	g_object_unref (file);
	if (contentType.empty ())
	{
		gchar* guessed = g_content_type_guess (native, nullptr, 0, nullptr);
		if (guessed)
		{
			contentType = guessed;
			g_free (guessed);
		}
	}
	const bool folder = contentType == "inode/directory";
	// A more specific name wins in whichever theme it is found; a name without a loadable file
	// moves on to the next.
	if (!contentType.empty ())
		for (const std::string& name : iconNamesOfContentType (contentType.c_str ()))
			if (IBitmap* icon = themeIcon (name))
				return icon;
	return drawnIcon (folder ? Drawn::kFolder : Drawn::kDocument);
}

} // namespace Graphics
