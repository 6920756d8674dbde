// The description's resource look-ups: images, collections, property
// collections, cursors and bitmap fonts built from their nodes on first use.
#include "storage/ffilesystem.h"
#include "storage/fpath.h"
#include "components/fpresetlist.h"
#include "components/fpresetpool.h"
#include "platform/graphics/graphicstypes.h"
#include "storage/fattributes.h"
#include "storage/fxmlarchive.h"
#include "storage/fstream.h"
#include "ui/graphics/uanimation.h"
#include "ui/desktop/ucursor.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmapcollection.h"
#include "ui/graphics/ubitmapfont.h"
#include "ui/graphics/udynamicbitmap.h"
#include "ui/graphics/ufilmstrip.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/columnnodes.h"
#include "ui/skins/skinresources.h"
#include "ui/skins/skinvalues.h"
#include "ui/skins/uiscript.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/utaglist.h"
#include "ui/translation/utranslator.h"

#include <algorithm>
#include <cstring>

namespace {

// A section, film strip or dbitmap may name another bitmap resource, which
// may name another: a chain this deep (or a cycle) gives no image.
constexpr int32 kMaxBitmapReferences = 8;

// The node takes its own reference; ours (from new) is dropped.
UBitmap* keepInNode (FBitmapNode* node, UBitmap* bitmap)
{
	// The returned pointer is borrowed: after the release below, the node's reference is what
	// keeps the image alive, so callers must not release it. A null bitmap leaves the node empty,
	// and the next look-up builds again.
	node->setBitmap (bitmap);
	if (bitmap)
		bitmap->release ();
	return bitmap;
}

// Opacity, tint and mask colour of a freshly loaded or copied image.
void adjustLoaded (FBitmapNode& node, UBitmap& bitmap)
{
	// An alpha of -1 leaves the opacity alone. Other values are clamped to 0..255 and scaled, so
	// 51 gives 0.2 and 300 gives 1.0.
	if (node.alpha != -1)
		bitmap.setOpacity (std::clamp (node.alpha, 0, 255) / 255.0);
	UColor color;
	// Tint and mask apply only when their text parses as a colour. The mask comes last and so
	// works on the image as already tinted.
	if (parseSkinColor (node.colorize.c_str (), color))
		bitmap.colorize (color, 1);
	if (parseSkinColor (node.mask.c_str (), color))
		bitmap.makeColorTransparent (color);
}

// Strips spaces and tabs at both ends, not inside: " Arial Black\t" gives "Arial Black", and a
// blank text gives "".
std::string trimmed (std::string_view text)
{
	while (!text.empty () && (text.front () == ' ' || text.front () == '\t'))
		text.remove_prefix (1);
	while (!text.empty () && (text.back () == ' ' || text.back () == '\t'))
		text.remove_suffix (1);
	return std::string (text);
}

// The scheme's font names in index order.
const char8* const kSchemeFontNames[] = {"message", "label",      "smalllabel",      "tinylabel", "largelabel",
                                         "data",    "smalldata",  "largedata",       "dataXL",    "monospaced",
                                         "smallmonospaced",       "list",            "tab",       "column"};

// Exact, case-sensitive match. The position is the index handed to the scheme's getFont, so the
// order of the table must not change: "data" gives 5, an unknown name -1.
int32 schemeFontIndex (const std::string& name)
{
	for (int32 i = 0; i < (int32)(sizeof (kSchemeFontNames) / sizeof (kSchemeFontNames[0])); i++)
		if (name == kSchemeFontNames[i])
			return i;
	return -1;
}

// Applies a "charwidth" list ("a=3,[b-d]=0.5;"): each entry a character or
// a range in brackets, "=", a number (digits and "." kept), ended by "," or
// ";". A number with "." that is not above 1 is a fraction of the cell.
void applyWidthList (UBitmapFont& font, const std::string& text)
{
	size_t at = 0;
	while (at < text.size ())
	{
		// In "a=3,[b-d]=0.5;" the first entry ends at 3 and the next starts at 4. Separators are
		// found before anything else, so "," and ";" cannot themselves be given a width.
		const size_t end = text.find_first_of (",;", at);
		if (end == std::string::npos)
			return; // a last entry without its separator changes nothing
		const std::string entry = text.substr (at, end - at);
		at = end + 1;
		// Searching from the right lets "=" be the character: "==5" splits into "=" and "5". An
		// entry that starts with its only "=" names no character and is skipped.
		const size_t equals = entry.rfind ('=');
		if (equals == std::string::npos || equals == 0)
			continue;
		String characters;
		characters.assignUtf8 (entry.substr (0, equals).c_str ());
		const char16* codes = characters.text16 ();
		const int32 length = characters.length ();
		uint32 first = 0, last = 0;
		// A range has exactly five UTF-16 units, as in "[b-d]". A single unit is a range of one;
		// other lengths skip this entry and go on with the next.
		if (length == 5 && codes[0] == u'[' && codes[2] == u'-' && codes[4] == u']')
			first = codes[1], last = codes[3];
		else if (length == 1)
			first = last = codes[0];
		else
			continue;
		// Everything but digits and "." is dropped, so "12px" reads as 12 and a minus sign has no
		// effect. The width is therefore never negative.
		std::string number;
		for (char8 c : entry.substr (equals + 1))
			if ((c >= '0' && c <= '9') || c == '.')
				number += c;
		if (number.empty ())
			continue;
		const double width = std::strtod (number.c_str (), nullptr);
		// The "." decides the meaning: "1.0" is the whole cell, "1" is an advance of 1, "0.5" is
		// half the cell. "1.5" is above 1 and becomes an advance of 1, its fraction cut off.
		const bool fraction = number.find ('.') != std::string::npos && width <= 1.0;
		// A reversed range such as "[d-b]" runs no step. The 32-bit counter can pass 0xFFFF, so a
		// range ending there still terminates.
		for (uint32 code = first; code <= last && code <= 0xFFFF; code++)
		{
			if (fraction)
				font.setAdvanceFactor ((uint8)(code & 0xFF), (float)width);
			else
				font.setAdvance ((uint8)(code & 0xFF), (int16)std::min (width, 32767.0));
		}
	}
}

// "auto" widths: a glyph's width is its rightmost used column plus 2 when
// that is inside the cell, the cell width minus 2 for an empty cell, and the
// cell width otherwise. A column counts as used when any byte of any of its
// pixels is not 0.
void applyAutoWidths (UBitmapFont& font)
{
	UBitmap* sheet = font.getSheet ();
	const int32 cellWidth = font.getCellWidth ();
	const int32 cellHeight = font.getCellHeight ();
	const int32 columns = font.getColumns ();
	// The column count is a divisor below and the access needs a platform bitmap, so with either
	// missing the font keeps the widths it was created with.
	if (!sheet || cellWidth <= 0 || cellHeight <= 0 || columns <= 0 || !sheet->getPlatformBitmap ())
		return;
	UBitmapAccess access (sheet->getPlatformBitmap (), Graphics::kReadPremultiplied);
	for (int32 code = 0; code < 256; code++)
	{
		// Codes without a glyph on the sheet give a negative index and keep their advance.
		const int32 cell = font.getGlyphIndex ((uint8)code);
		if (cell < 0)
			continue;
		// Cells run left to right, then down. With 16 columns of 8 by 12 pixels, cell 17 starts at
		// left 8, top 12.
		const int32 left = (cell % columns) * cellWidth;
		const int32 top = (cell / columns) * cellHeight;
		// Counted from the cell's left edge and kept across its rows; -1 means that no used pixel
		// has been found yet.
		int32 rightmost = -1;
		for (int32 y = top; y < top + cellHeight; y++)
		{
			const uint8* row = access.getRow (y);
			if (!row)
				break;
			// Each row is scanned from the right, only down to the column after the best one so
			// far, since a column further left cannot widen the glyph. The start is also limited
			// to the sheet's width, which keeps the reads inside the row.
			for (int32 x = std::min (left + cellWidth, access.getWidth ()) - 1; x > left + rightmost && x >= left; x--)
				if (row[x * 4] | row[x * 4 + 1] | row[x * 4 + 2] | row[x * 4 + 3])
				{
					rightmost = x - left;
					break;
				}
		}
		// For a cell 10 wide: last used column 5 gives 7, column 8 gives 10 (8 + 2 is not inside
		// the cell), and an empty cell gives 8.
		int32 width = cellWidth;
		if (rightmost < 0)
			width = cellWidth - 2;
		else if (rightmost + 2 < cellWidth)
			width = rightmost + 2;
		// The lower limit matters for empty cells narrower than 2, where the width minus 2 would
		// be negative.
		font.setAdvance ((uint8)code, (int16)std::clamp (width, 0, 32767));
	}
}

// A "fallback" text: "key:value" pieces joined by "|".
SkinAttributes fallbackAttributes (const std::string& text)
{
	SkinAttributes attributes;
	size_t at = 0;
	// The last piece sets the position to size + 1, which ends the loop. "face:Arial|size:11"
	// gives two attributes; an empty text gives one empty piece, which is skipped.
	while (at <= text.size ())
	{
		size_t end = text.find ('|', at);
		if (end == std::string::npos)
			end = text.size ();
		const std::string piece = text.substr (at, end - at);
		at = end + 1;
		// Only the first colon splits, so a value may contain more of them. A piece without a key
		// is skipped.
		const size_t colon = piece.find (':');
		if (colon == std::string::npos || colon == 0)
			continue;
		attributes.push_back ({piece.substr (0, colon), piece.substr (colon + 1)});
	}
	return attributes;
}

} // namespace

//------------------------------------------------------------------------
// Files of the skin
//------------------------------------------------------------------------

FStream* UIDescription::openSkinFile (const std::string& file)
{
	// Filled by resolveSkinFile and used only when that succeeds; a refused path is never opened.
	std::string resolved;
	if (!fileSystem || !UIWizard::resolveSkinFile (basePath, file, resolved))
		return nullptr;
	String text;
	// The resolved path has no leading slash of its own here, so one is added to address it from
	// the root of the file system.
	text.assignUtf8 (("/" + resolved).c_str ());
	return fileSystem->openStream (FPath (text, FPath::kFile), kStreamRead, nullptr);
}

// Streams from openSkinFile go back to the same file system, so setFileSystem must not be called
// between opening and closing. Null is accepted.
void UIDescription::closeSkinFile (FStream* stream)
{
	if (stream && fileSystem)
		fileSystem->closeStream (stream);
}

int32 UIDescription::loadTranslations (std::vector<std::string>& done)
{
	UTranslator* translator = UTranslator::instance ();
	// Both are needed: the file system to read from and the translator to fill. Without either,
	// done stays as it was.
	if (!fileSystem || !translator)
		return 0;
	std::vector<std::string> files;
	collectTranslationFiles (files);
	int32 read = 0;
	for (const std::string& file : files)
	{
		std::string resolved;
		// The resolved path is compared, not the text in the header, so two spellings that resolve
		// to the same file load it once.
		if (!UIWizard::resolveSkinFile (basePath, file, resolved) ||
		    std::find (done.begin (), done.end (), resolved) != done.end ())
			continue;
		// Noted before opening, so a file that cannot be opened is also passed over on later calls
		// with the same list. It is not counted in the result.
		done.push_back (resolved);
		FStream* stream = openSkinFile (file);
		if (!stream)
			continue;
		std::vector<char8> bytes;
		char8 block[4096];
		// Reads in blocks until nothing more comes; an error (a negative result) ends the loop
		// too, and the bytes read up to then are used.
		for (int64 got; (got = stream->readRaw (block, sizeof (block))) > 0;)
			bytes.insert (bytes.end (), block, block + got);
		closeSkinFile (stream);
		if (!bytes.empty ())
		{
			translator->loadFromMemory (bytes.data (), (int32)bytes.size (), false, false);
			read++;
		}
	}
	return read;
}

//------------------------------------------------------------------------
// Bitmaps
//------------------------------------------------------------------------

UBitmap* UIDescription::getBitmap (const char8* name)
{
	if (!name || !*name)
		return nullptr;
	// An unknown name gives a null node, which buildBitmap answers with null.
	return getBitmapOfNode (static_cast<FBitmapNode*> (findBitmapNode (name)));
}

UBitmap* UIDescription::getBitmapOfNode (FBitmapNode* node)
{
	// A chain of references starts at depth 0 here; buildBitmap adds one for each node it follows.
	return buildBitmap (node, 0);
}

UBitmap* UIDescription::buildBitmap (FBitmapNode* node, int32 depth)
{
	// Depths 0 to 8 pass: the node asked for and eight references beyond it. In a cycle of two
	// nodes the depth grows on each turn until this test ends it.
	if (!node || depth > kMaxBitmapReferences)
		return nullptr;
	// A cached image ends the chain at once, so a source that is already built costs no file
	// access.
	if (UBitmap* cached = node->getBitmap ())
		return cached;

	// The file of the path, when the skin has one; adjusted as a bitmap.
	UBitmap* loaded = nullptr;
	if (FStream* stream = openSkinFile (node->path))
	{
		loaded = new UBitmap (stream);
		closeSkinFile (stream);
		// An unreadable image counts like a missing file: a bitmap node stays empty, the other
		// types go on to try the path as a resource name.
		if (!loaded->isValid ())
		{
			loaded->release ();
			loaded = nullptr;
		}
		else
			adjustLoaded (*node, *loaded);
	}
	const int32 type = node->getType ();
	if (type == kTagBitmap)
		return keepInNode (node, loaded);

	// Otherwise the path names another bitmap resource, whose image is used
	// (borrowed from its node: take a reference of our own).
	UBitmap* source = loaded;
	if (!source)
	{
		auto* other = static_cast<FBitmapNode*> (findBitmapNode (node->path.c_str ()));
		// A node whose path finds the node itself is stopped here directly, without using up the
		// depth.
		source = other == node ? nullptr : buildBitmap (other, depth + 1);
		if (!source)
			return nullptr;
		// From here on source carries exactly one reference of ours, whether loaded or borrowed,
		// so the single release at the end fits both cases.
		source->addRef ();
	}

	UBitmap* built = nullptr;
	if (type == kTagSection)
	{
		const URect rect (node->rect[0], node->rect[1], node->rect[2], node->rect[3]);
		// Only an image borrowed from another node can be shared as a section. One loaded from
		// this node's own file is always cut out as a copy, whatever the data says.
		if (!loaded && node->data.find ("reference") != std::string::npos)
			built = new UBitmapSection (source, rect);
		else
		{
			built = source->extract (rect);
			if (built && !built->isValid ())
			{
				built->release ();
				built = nullptr;
			}
			// A loaded source was adjusted before the cut, so adjusting the copy again would apply
			// this node's opacity and tint twice. A borrowed source carries only its own node's
			// settings.
			if (built && !loaded)
				adjustLoaded (*node, *built);
		}
	}
	else if (type == kTagFilmstrip)
	{
		auto* strip = static_cast<FFilmStripNode*> (node);
		built = new UFilmStrip (source, strip->frameCount, strip->frameAlign, strip->interval, strip->defaultFrame);
	}
	else if (type == kTagDbitmap)
	{
		auto* dynamic = static_cast<FDynamicBitmapNode*> (node);
		const URect center (dynamic->center[0], dynamic->center[1], dynamic->center[2], dynamic->center[3]);
		built = new UDynamicBitmap (source, (int32)dynamic->style, center);
	}
	// Our reference ends here, so an object that goes on using the source must hold one of its
	// own. For a type not handled above, built is still null and the node is left empty.
	source->release ();
	return keepInNode (node, built);
}

bool UIDescription::releaseBitmap (UBitmap* bitmap)
{
	if (!bitmap)
		return false;
	// Compares pointers among the direct children of the resources; images held inside a bitmap
	// collection are not searched.
	for (FTagNode* node : getResources ()->getChildren ())
		if (node->isOfType (kTagBitmap) && static_cast<FBitmapNode*> (node)->getBitmap () == bitmap)
		{
			// This may drop the last reference, so a caller without one of its own must not use
			// the bitmap afterwards.
			static_cast<FBitmapNode*> (node)->setBitmap (nullptr);
			return true;
		}
	return false;
}

UBitmap* UIDescription::getPreviewBitmap ()
{
	// getHeader would create a missing section, so the header is looked for first, both in the
	// section slot and among the root's children. Asking for a preview then does not change the
	// skin.
	bool present = root->sections[kHeader] != nullptr;
	for (FTagNode* child : root->getChildren ())
		present = present || child->getType () == kTagHeader;
	if (!present)
		return nullptr;
	return getBitmapOfNode (static_cast<FBitmapNode*> (getHeader ()->findChild ("Preview-Bitmap", kTagBitmap)));
}

UBitmapCollection* UIDescription::getBitmapCollection (const char8* name)
{
	auto* node = static_cast<FBitmapCollectionNode*> (findResource (name ? name : "", kTagBitmapcollection));
	if (!node)
		return nullptr;
	if (node->collection)
		return node->collection;
	// Images that cannot be built are left out. Once one succeeds the collection exists and is
	// returned as it stands, so those left out are not tried again; if none succeeds it stays null
	// and the next call starts over.
	for (FTagNode* child : node->getChildren ())
	{
		if (!child->isOfType (kTagBitmap))
			continue;
		UBitmap* bitmap = getBitmapOfNode (static_cast<FBitmapNode*> (child));
		if (!bitmap)
			continue;
		bitmap->addRef (); // the collection's own reference
		if (!node->collection)
			node->collection = new UBitmapCollection (bitmap, child->name.c_str ());
		else
			node->collection->add (bitmap, child->name.c_str ());
	}
	return node->collection;
}

//------------------------------------------------------------------------
// Property collections, cursors, bitmap fonts
//------------------------------------------------------------------------

UPropertyCollection* UIDescription::getPropertyCollection (const char8* name)
{
	auto* node = static_cast<FPropertyCollectionNode*> (findResource (name ? name : "", kTagPropertycollection));
	if (!node)
		return nullptr;
	if (node->collection)
		return node->collection;
	for (FTagNode* child : node->getChildren ())
	{
		if (!child->isOfType (kTagProperty))
			continue;
		const std::string& condition = static_cast<FPropertyNode*> (child)->condition;
		// Conditions count only while the collection is being built. A later change of their
		// outcome does not alter a collection that already exists.
		if (!condition.empty () && !UIWizard::instance ().evaluateCondition (condition.c_str (), nullptr))
			continue;
		// Made with the first property that qualifies, so that a node without one stays null and
		// its conditions are tested again on the next call.
		if (!node->collection)
			node->collection = new UPropertyCollection;
		node->collection->addProperty (child->name.c_str (), child->data.c_str ());
	}
	return node->collection;
}

namespace {

// A cursor file, else an image made into a cursor with the hot spot.
UCursor* loadCursor (UIDescription& description, FCursorNode& node)
{
	FStream* stream = description.openSkinFile (node.path);
	if (!stream)
		return nullptr;
	const size_t dot = node.path.rfind ('.');
	// The extension is what follows the last dot, compared case-sensitively: "hand.cur" sets the
	// file type, "hand.CUR" does not. The cursor loader is tried in either case.
	if (dot != std::string::npos && node.path.substr (dot + 1) == "cur")
		stream->setFileType (UCursor::getFileType ());
	UCursor* cursor = UCursor::loadCursorFile (stream);
	// The failed attempt may have moved the stream, so it has to be back at the start before the
	// image is read. If it cannot be rewound, there is no cursor.
	if (!cursor && stream->seek (0, 0) == 0)
	{
		auto* bitmap = new UBitmap (stream);
		if (bitmap->isValid ())
			cursor = UCursor::createFromBitmap (bitmap, UPoint (node.hotSpot[0], node.hotSpot[1]));
		bitmap->release ();
	}
	description.closeSkinFile (stream);
	return cursor;
}

UCursor* cursorOfNode (UIDescription& description, FCursorNode& node)
{
	if (!node.cursor)
		if (UCursor* cursor = loadCursor (description, node))
		{
			// The node takes its reference before ours is dropped; the other order could destroy
			// the cursor in between. A failed load stores nothing and is tried again next time.
			node.setCursor (cursor);
			cursor->release ();
		}
	return node.cursor;
}

} // namespace

UCursor* UIDescription::getCursor (const char8* name)
{
	if (!name || !*name)
		return nullptr;
	// A node of the name settles the answer: if its file cannot be loaded the result is null, and
	// the registered cursors are not consulted.
	if (auto* node = static_cast<FCursorNode*> (findResource (name, kTagCursor)))
		return cursorOfNode (*this, *node);
	return UCursor::getCursor (name);
}

int32 UIDescription::loadPresets ()
{
	int32 added = 0;
	if (!fileSystem)
		return 0;
	for (FTagNode* node : getResources ()->getChildren ())
	{
		if (node->getType () != kTagPreset || node->data.empty ())
			continue;
		auto* preset = static_cast<FPresetNode*> (node);
		FStream* stream = openSkinFile (preset->path);
		if (!stream)
			continue;
		// Declared outside the inner block because the object is taken from it after the archive
		// is gone. The block ends the archive's life before its stream is closed.
		FAttributes set;
		bool read = false;
		{
			FXmlArchive archive (stream, FXmlArchive::kRead);
			// With the data text "Reverb" the root looked for is "ReverbPreset", and the list
			// filled further down is "Reverb".
			read = archive.readSet ((node->data + "Preset").c_str (), set);
		}
		closeSkinFile (stream);
		CmObject* object = read ? set.getObject ("Preset", "CmObject") : nullptr;
		if (!object)
			continue;
		String listName, presetName;
		listName.assignUtf8 (node->data.c_str ());
		presetName.assignUtf8 (node->name.c_str ());
		// The lowest flag bit marks a temporary preset; clear, it asks the pool for a lasting
		// list.
		const bool lasting = (preset->flags & 0x1) == 0;
		// The list takes over our reference to the object.
		if (FPresetList* list = FPresetPool::instance ().getList (listName.text16 (), lasting ? 1 : 0, nullptr))
			added += list->addPreset (object, presetName.text16 (), true, -1) >= 0 ? 1 : 0;
		else
			object->release ();
	}
	return added;
}

void UIDescription::registerCursors ()
{
	if (!fileSystem)
		return;
	// hasScheme is asked first so that no empty scheme section is created. The scheme's cursors go
	// in before those of the resources, which matters when both use one name.
	for (FTagNode* section : {hasScheme () ? getScheme () : nullptr, getResources ()})
		if (section)
			for (FTagNode* node : section->getChildren ())
				if (node->getType () == kTagCursor)
					if (UCursor* cursor = cursorOfNode (*this, *static_cast<FCursorNode*> (node)))
						UCursor::registerCursor (cursor, node->name.c_str ());
}

UTagList* UIDescription::getTagList (const char8* name)
{
	FTagNode* node = getResources ()->findChild (name ? name : "", kTagTaglist);
	return node ? UTagList::fromNode (*node) : nullptr;
}

UIScript* UIDescription::getScript (const char8* name)
{
	auto* node = static_cast<FScriptNode*> (getScripts ()->findChild (name ? name : "", kTagScript));
	if (!node)
		return nullptr;
	// With base path "skins/main" the script "onLoad" is compiled as "skins/main@onLoad". A failed
	// compile leaves null, so the next call compiles again.
	if (!node->compiled)
		node->compiled = UIScript::compileText (node->source.c_str (), (basePath + "@" + node->name).c_str ());
	return static_cast<UIScript*> (node->compiled);
}

bool UIDescription::runOnLoad ()
{
	// The order matters: the script is looked for before the context is made, and the context must
	// exist before getScript compiles anything.
	if (!getScripts ()->findChild ("onLoad", kTagScript) || !UIScriptContext::ensureInstance ())
		return false;
	UIScript* script = getScript ("onLoad");
	return script && script->run ();
}

UAnimation* UIDescription::getAnimation (const char8* name, UView* view, UBitmap* bitmap)
{
	auto* node = static_cast<FAnimationNode*> (findResource (name ? name : "", kTagAnimation));
	if (!node || !view)
		return nullptr;
	// A missing attribute, an unknown bitmap and one that is not a film strip all give null here
	// and lead to the animation chosen by name.
	auto* strip = FCast<UFilmStrip> (getBitmap (getXmlAttribute (node->attributes, "bitmap")));
	if (!strip)
		return UAnimation::createForBitmap (node->name.c_str (), view, bitmap);
	auto* animation = new UFilmStripAnimation (view, strip);
	// Both setters get the same mode value, which holds the repeat and the direction bits
	// together.
	animation->setRepeat (node->mode);
	animation->setDirection (node->mode);
	return animation;
}

UBitmapFont* UIDescription::getBitmapFont (const char8* name)
{
	auto* node = static_cast<FBitmapFontNode*> (getResources ()->findChild (name ? name : "", kTagBitmapfont));
	if (!node)
		return nullptr;
	if (node->font)
		return node->font;
	// Without its sheet no font is stored in the node, so a later call tries again.
	UBitmap* sheet = getBitmap (node->bitmapName.c_str ());
	if (!sheet)
		return nullptr;
	String map;
	map.assignUtf8 (node->characters.c_str ());
	UBitmapFont* font = UBitmapFont::create (sheet, map.text16 (), node->columns, node->givenWidth);
	// The widths need the cells that create has laid out, and they override the advances set
	// there. The word "auto" must match exactly; any other text is read as a list.
	if (node->charWidths == "auto")
		applyAutoWidths (*font);
	else if (!node->charWidths.empty ())
		applyWidthList (*font, node->charWidths);

	auto* fallback = new UFont;
	// Without a usable face in the "fallback" text, the standard face 0 at size 12 is used, so the
	// font never goes without a fallback.
	if (!resolveFont (fallbackAttributes (node->fallback), *fallback))
		*fallback = UFont (0, 12);
	font->setFallbackFont (*fallback);
	// Stored only when complete, so a font found in the node always has its widths and fallback.
	// The node also receives the fallback object created above; only our reference to the bitmap
	// font is released here.
	node->setFont (font, fallback);
	font->release ();
	return node->font;
}

bool UIDescription::resolveFont (const SkinAttributes& attributes, UFont& font)
{
	const char8* sizeText = getXmlAttribute (attributes, "size");
	// A missing or empty size means 12, which is also the default passed to the number parser.
	const int32 size = sizeText && *sizeText ? parseSkinNumber (sizeText, 12) : 12;
	const uint16 style = (uint16)parseStyleWords (getXmlAttribute (attributes, "style"), SkinWords::kFontStyles);
	const char8* modeText = getXmlAttribute (attributes, "mode");
	const uint16 mode = modeText && std::strcmp (modeText, "opaque") == 0 ? 1 : 0;
	const char8* faceText = getXmlAttribute (attributes, "face");
	const std::string faces = faceText ? faceText : "";

	bool found = false;
	// Names are tried from left to right and the first that resolves wins: "Foo, Arial" gives
	// Arial when Foo is unknown. Each is tried as an installed family, then as a standard face,
	// then as a scheme font. Until one resolves, the caller's font is unchanged.
	for (size_t at = 0; !found && at <= faces.size ();)
	{
		size_t end = faces.find (',', at);
		if (end == std::string::npos)
			end = faces.size ();
		const std::string face = trimmed (std::string_view (faces).substr (at, end - at));
		at = end + 1;
		if (face.empty ())
			continue;
		String faceName;
		faceName.assignUtf8 (face.c_str ());
		if (UFont::findFamily (faceName) >= 0)
		{
			font = UFont (faceName.text16 (), size, style, mode);
			found = true;
		}
		else if (const int32 standard = UFont::findStandardFace (faceName); standard >= 0)
		{
			font = UFont (standard, size, style, mode);
			found = true;
		}
		else if (const int32 index = schemeFontIndex (face); index >= 0)
		{
			// A scheme font brings its own size and mode, and the attributes' size and mode are
			// not applied to it. Only a style other than 0 replaces the scheme's.
			UFont schemeFont (skinApplicationScheme ()->getFont (index));
			if (style != 0)
				schemeFont.setStyle (style);
			font = schemeFont;
			found = true;
		}
	}
	if (!found)
		return false;
	UColor color;
	// An unreadable colour is no failure: the font keeps the colour it was made with, for a scheme
	// font the scheme's own.
	if (parseSkinColor (getXmlAttribute (attributes, "color"), color))
		font.setColor (color);
	return true;
}

bool UIDescription::resolveFont (const FFontNode& node, UFont& font)
{
	return resolveFont (node.toAttributes (), font);
}

void UIDescription::storeFont (FFontNode& node, const UFont& font)
{
	node.face = String (font.getFaceName ()).text8 ();
	node.size = font.getSize ();
	node.style = font.getStyle ();
	node.mode = font.getDrawMode ();
	String colorText;
	font.getColor ().toString (colorText);
	node.color = colorText.text8 ();
}

bool UIDescription::findEnclosingFont (const FTagNode* node, UFont& font)
{
	// The search starts at the parent, so a font node does not find itself. The nearest font
	// decides alone: if its face does not resolve the answer is false, and fonts further out are
	// not tried.
	for (const FTagNode* above = node ? node->getParent () : nullptr; above; above = above->getParent ())
		if (above->getType () == kTagFont)
			return resolveFont (*static_cast<const FFontNode*> (above), font);
	return false;
}

bool UIDescription::getColor (const char8* name, UColor& out)
{
	// getScheme creates the section when it is missing. It stays without children, so hasScheme
	// still answers false after a look-up.
	auto* node = static_cast<FColorNode*> (getScheme ()->findChild (name ? name : "", kTagColor));
	if (!node)
		return false;
	node->getColor (out);
	return true;
}

void UIDescription::setColor (const char8* name, const UColor& color)
{
	auto* node = static_cast<FColorNode*> (getScheme ()->findChild (name ? name : "", kTagColor));
	if (!node)
	{
		// The node is named and attached before its colour is set, so new and existing nodes share
		// the last step. A null name is stored as "", the same text the search above uses for it.
		node = new FColorNode;
		node->name = name ? name : "";
		getScheme ()->appendChild (node);
	}
	node->setColor (color);
}

void UIDescription::preloadResources ()
{
	// The order need not follow the references: a section or font whose source comes later builds
	// that source on the way, and the loop then finds it cached. Temporary images are dropped only
	// in a second pass, so that everything built from them here can share one load.
	for (FTagNode* node : getResources ()->getChildren ())
	{
		if (node->isOfType (kTagBitmap))
			getBitmapOfNode (static_cast<FBitmapNode*> (node));
		else if (node->getType () == kTagBitmapcollection)
			getBitmapCollection (node->name.c_str ());
		else if (node->getType () == kTagCursor)
			cursorOfNode (*this, *static_cast<FCursorNode*> (node));
		else if (node->getType () == kTagBitmapfont)
			getBitmapFont (node->name.c_str ());
	}
	// Temporary images are released again; they are loaded when next asked
	// for. (A plain substring test: "temporary" inside a longer word counts.)
	for (FTagNode* node : getResources ()->getChildren ())
		if (node->isOfType (kTagBitmap) && node->data.find ("temporary") != std::string::npos)
			static_cast<FBitmapNode*> (node)->setBitmap (nullptr);
	// Loaded after the temporary pass, which covers only the resources; a preview marked
	// "temporary" in the header therefore stays loaded.
	getPreviewBitmap ();
}
