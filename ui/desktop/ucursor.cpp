/*
 * Hands out cursors by name, makes them from bitmaps and cursor files, and sets one while the
 * mouse is over a view. A look-up tries the registry first, then the built-in table, and keeps
 * what it makes in the registry, so the pointer it returns is borrowed and lasts only while the
 * entry or another reference does. Each cursor object owns one reference to its platform cursor.
 * The registry comes into being on first use, and the cursor file type is registered during static
 * initialisation.
 */
#include "ui/desktop/ucursor.h"

#include "core/singleton.h"
#include "storage/ffiletype.h"
#include "storage/fstream.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/ubitmap.h"
#include "ui/platform/iplatformservices.h"

#include <cstring>
#include <map>
#include <string>

MetaClass UCursor::metaClass (
    "UCursor", [] () -> FUnknown* { return new UCursor (nullptr); }, nullptr, &CmObject::metaClass, 0);
MetaClass UCursorView::metaClass (
    "UCursorView", [] () -> FUnknown* { return static_cast<FObject*> (new UCursorView (URect (), nullptr)); }, nullptr,
    &UView::metaClass, 0);

// Some names share a kind: split-horizontal uses 5 like size-horizontal, split-vertical 6 like
// size-vertical, and pencil 12 like pointhand. Each name still gets a cursor object of its own.
const UCursor::BuiltIn UCursor::kBuiltIns[17] = {
    {"arrow", 0},         {"cross", 1},        {"no", 2},
    {"help", 3},          {"beam", 4},         {"size-horizontal", 5},
    {"size-vertical", 6}, {"size-nw-se", 7},   {"size-sw-ne", 8},
    {"size-all", 9},      {"wait", 10},        {"copy", 11},
    {"pointhand", 12},    {"movehand", 13},    {"split-horizontal", 5},
    {"split-vertical", 6}, {"pencil", 12},
};

namespace
{

/** The named cursors; every entry holds a reference (built-in cursors are
 * the registry's own, registered ones are shared with their callers). */
class CursorRegistry : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (CursorRegistry, CmObject)

	std::map<std::string, IPtr<UCursor>> entries;
};

DEFINE_ABSTRACT_FCLASS (CursorRegistry, &CmObject::metaClass, 0);

CursorRegistry* theRegistry = nullptr;

CursorRegistry* registry ()
{
	// No new registry is made once the singletons are released; callers must then expect null.
	if (!theRegistry && !singletonsReleased ())
	{
		theRegistry = new CursorRegistry;
		registerSingleton (reinterpret_cast<FObject**> (&theRegistry));
	}
	return theRegistry;
}

uint32 readLE (const uint8* bytes, int32 count)
{
	// Starts at the last byte, the highest one: the bytes 01 02 give 2 first, then 2 * 256 + 1 =
	// 513. Up to four bytes fit.
	uint32 value = 0;
	for (int32 i = count - 1; i >= 0; i--)
		value = (value << 8) | bytes[i];
	return value;
}

constexpr int32 kCursorSize = 32;
constexpr int32 kMaskBytes = kCursorSize * kCursorSize / 8; // 128
constexpr int32 kImageHeaderBytes = 48;                    // bitmap header + 2-colour palette

/** Turns the rows of a mask from bottom-first into top-first. */
void flipRows (uint8* mask)
{
	constexpr int32 rowBytes = kCursorSize / 8;
	// Stops at the middle: row 0 changes places with row 31, and row 15 with row 16. Going through
	// all 32 rows would swap them back.
	for (int32 j = 0; j < kCursorSize / 2; j++)
	{
		uint8 row[rowBytes];
		std::memcpy (row, mask + j * rowBytes, rowBytes);
		std::memcpy (mask + j * rowBytes, mask + (kCursorSize - 1 - j) * rowBytes, rowBytes);
		std::memcpy (mask + (kCursorSize - 1 - j) * rowBytes, row, rowBytes);
	}
}

} // namespace

//------------------------------------------------------------------------
// UCursor
//------------------------------------------------------------------------

UCursor::UCursor (IPlatformCursor* platformCursor) : platformCursor (platformCursor) {}

UCursor::UCursor (const UCursor& other) : CmObject (other), platformCursor (other.platformCursor)
{
	// The copied pointer needs its own reference, because both destructors release one.
	if (platformCursor)
		platformCursor->addRef ();
}

UCursor::~UCursor ()
{
	if (platformCursor)
		platformCursor->release ();
}

namespace
{

FFileType& cursorFileType ()
{
	// A local static is built on first call, so start-up code can ask for the type in whatever
	// order it runs.
	static FFileType type (nullptr, u"curs", u"cur", nullptr);
	return type;
}

// Cursor files are recognised by their type from start-up on.
const bool cursorTypeRegistered = [] {
	FFileType::registerFileType (&cursorFileType ());
	return true;
}();

} // namespace

const FFileType& UCursor::getFileType ()
{
	return cursorFileType ();
}

UCursor* UCursor::getCursor (const char* name)
{
	CursorRegistry* names = registry ();
	if (!name || !names)
		return nullptr;
	// Looked up before the built-in table, so a cursor registered as "arrow" takes the place of
	// the built-in one.
	auto found = names->entries.find (name);
	if (found != names->entries.end () && found->second && found->second->isTypeOf (kFClassName))
		return found->second.get ();
	for (const BuiltIn& builtIn : kBuiltIns)
		if (std::strcmp (builtIn.name, name) == 0)
		{
			IPlatformCursor* platform = PlatformServices::createStandardCursor (builtIn.kind);
			// Nothing is stored on failure, so a later call tries the platform again.
			if (!platform)
				return nullptr;
			// The map takes a second reference and this local one ends with the return, which
			// leaves the registry as the owner.
			auto cursor = IPtr<UCursor>::adopt (new UCursor (platform));
			names->entries[name] = cursor;
			return cursor.get ();
		}
	return nullptr;
}

void UCursor::setCursor (const char* name)
{
	if (UCursor* cursor = getCursor (name))
		cursor->set ();
}

bool UCursor::registerCursor (UCursor* cursor, const char* name)
{
	CursorRegistry* names = registry ();
	if (!cursor || !name || !names)
		return false;
	// Replaces an entry of the same name and drops its reference, so a pointer borrowed from
	// getCursor under that name may no longer be valid.
	names->entries[name] = IPtr<UCursor>::share (cursor);
	return true;
}

bool UCursor::unregisterCursor (const char* name)
{
	CursorRegistry* names = registry ();
	// A built-in name can be erased too; the next getCursor makes it anew.
	return name && names && names->entries.erase (name) > 0;
}

void UCursor::releaseAll ()
{
	// Uses the variable and not registry (), so that releasing does not create a registry.
	if (theRegistry)
		theRegistry->entries.clear ();
}

void UCursor::showCursor (bool show)
{
	PlatformServices::showCursor (show);
}

void UCursor::set ()
{
	if (platformCursor)
		platformCursor->set ();
}

UCursor* UCursor::createFromBitmap (UBitmap* bitmap, const UPoint& hotSpot)
{
	if (!bitmap)
		return nullptr;
	IPlatformCursor* platform = PlatformServices::createBitmapCursor (bitmap, hotSpot);
	// The new object takes over the platform cursor's reference, and the caller owns the new
	// object.
	return platform ? new UCursor (platform) : nullptr;
}

UCursor* UCursor::loadCursorFile (FStream* stream)
{
	if (!stream || !stream->getFileType ().matches (getFileType ()))
		return nullptr;
	// The file's size bounds every offset and count it gives.
	int64 start = stream->tell ();
	// The stream need not stand at 0: the size is counted from the start position, and the offsets
	// in the file are relative to it.
	int64 end = stream->seek (0, 2);
	if (start < 0 || end < start || stream->seek (start, 0) != start)
		return nullptr;
	int64 fileSize = end - start;

	uint8 header[6];
	if (stream->readRaw (header, 6) != 6)
		return nullptr;
	uint32 reserved = readLE (header, 2);
	uint32 type = readLE (header + 2, 2);
	uint32 count = readLE (header + 4, 2);
	// In this format type 2 marks cursors, while icons carry 1.
	if (reserved != 0 || type != 2)
		return nullptr;
	// Each directory entry takes 16 bytes after the 6-byte header, so three entries need at least
	// 54 bytes.
	if (6 + int64 (count) * 16 > fileSize)
		return nullptr; // the directory does not fit the file

	// Takes the first 32 x 32 image that works. An unreadable directory entry ends the search,
	// while an unusable image only moves it on to the next entry.
	for (uint32 i = 0; i < count; i++)
	{
		uint8 entry[16];
		if (stream->seek (start + 6 + int64 (i) * 16, 0) < 0 || stream->readRaw (entry, 16) != 16)
			return nullptr;
		if (entry[0] != kCursorSize || entry[1] != kCursorSize)
			continue;
		Point hotSpot ((int32)readLE (entry + 4, 2), (int32)readLE (entry + 6, 2));
		int64 offset = readLE (entry + 12, 4);
		int64 masks = offset + kImageHeaderBytes;
		// An image at offset 22 needs 22 + 48 + 256 = 326 bytes. The 64-bit sum cannot overflow
		// with a 32-bit offset.
		if (masks + 2 * kMaskBytes > fileSize)
			continue; // an image that does not lie inside the file
		uint8 colourMask[kMaskBytes];
		uint8 transparencyMask[kMaskBytes];
		if (stream->seek (start + masks, 0) < 0 || stream->readRaw (colourMask, kMaskBytes) != kMaskBytes ||
		    stream->readRaw (transparencyMask, kMaskBytes) != kMaskBytes)
			continue;
		// Both masks have to be flipped, or they would no longer match each other row for row.
		flipRows (colourMask);
		flipRows (transparencyMask);
		// The transparency mask is passed first, although the file stores the colour mask first.
		if (IPlatformCursor* platform =
		        PlatformServices::createMaskCursor (kCursorSize, transparencyMask, colourMask, hotSpot))
			return new UCursor (platform);
	}
	return nullptr;
}

//------------------------------------------------------------------------
// UCursorView
//------------------------------------------------------------------------

UCursorView::UCursorView (const URect& frame, UCursor* cursor, const char16* name)
: UView (frame, name), cursor (IPtr<UCursor>::share (cursor))
{
}

UCursorView::UCursorView (const UCursorView& other) : UView (other), cursor (other.cursor) {}

bool UCursorView::onMouseOver (const UPoint& where)
{
	if (!cursor)
		return false;
	UDesktop* desktop = UDesktop::instance ();
	if (!desktop)
		return false;
	// The cursor is already showing, so it is not set again, but the answer is still true.
	if (desktop->getCurrentCursor () == cursor.get ())
		return true;
	return desktop->setCursor (cursor.get (), this);
}
