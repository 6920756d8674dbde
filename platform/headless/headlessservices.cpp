/*
 * Answers the user interface's requests for a clipboard, cursors, drags, links, icons and screen
 * pictures from memory, with no window system behind them. The HeadlessPlatform functions take the
 * requests; what they record and the switches that script them sit in one State, which the
 * HeadlessServices functions read and set. A test therefore sets its switches first, lets the
 * interface run and then reads the records. With in-process drags on, startDrag also hands the
 * data to the event handler and returns its result. The clipboard lives outside the State, so
 * reset has to clear both.
 */
#include "platform/headless/headlessservices.h"

#include "platform/headless/headlesseventhandler.h"
#include "platform/headless/headlessplatform.h"

#include "core/fstring.h"
#include "core/iptr.h"
#include "core/textcodec.h"
#include "objects/cmobject.h"
#include "storage/fpath.h"
#include "ui/dnd/udatapackage.h"
#include "ui/graphics/ubitmap.h"
#include "ui/platform/iplatformservices.h"
#include "platform/graphics/iplatformiconfactory.h"
#include "platform/graphics/igraphics.h"

#include <cstring>
#include <iterator>

#include <cstdio>
#include <utility>

namespace
{

// The initialisers here are the documented defaults: reset assigns a fresh State, so a field added
// with its default needs no further line there.
struct State
{
	std::string currentCursor;
	bool cursorShown = true;
	int32 cursorSets = 0;
	std::vector<HeadlessServices::RecordedDrag> drags;
	int32 dragResult = 0;
	bool dragsInProcess = false;
	std::function<void (UView*, IDataSource*)> dragHook;
	std::vector<std::string> links;
	std::vector<std::string> linkNotOpenedTexts;
	bool iconsAvailable = true;
	int32 fileIconRequests = 0;
	bool customCursors = true;
};

State& state ()
{
	static State theState;
	return theState;
}

// Made by the three create functions with a token that says what it stands for. Making one records
// nothing; the token becomes the current cursor when set runs.
class HeadlessCursor : public CmObject, public IPlatformCursor
{
public:
	DECLARE_ABSTRACT_CMCLASS (HeadlessCursor, CmObject)

	explicit HeadlessCursor (std::string token) : token (std::move (token)) {}

	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IPlatformCursor::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IPlatformCursor*> (this);
			return kResultOk;
		}
		return CmObject::queryInterface (_iid, obj);
	}
	// CmObject and the interface each declare addRef and release, so these overrides send both to
	// the one count in CmObject.
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	void set () override
	{
		state ().currentCursor = token;
		state ().cursorSets++;
	}

private:
	std::string token;
};

/** Fixed test icons: transparent squares whose sides tell what they are. */
class HeadlessIconFactory : public IPlatformIconFactory
{
public:
	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IPlatformIconFactory::iid.equals (_iid) || FUnknown::iid.equals (_iid))
		{
			*obj = static_cast<IPlatformIconFactory*> (this);
			return kResultOk;
		}
		*obj = nullptr;
		return kNoInterface;
	}
	// The factory is a static object inside getIconFactory, so the count is a constant and release
	// must not delete it. That is also why queryInterface takes no reference.
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }

	Graphics::IBitmap* createIcon (const char8* kind) override
	{
		if (!kind)
			return nullptr;
		// The two arrays are matched by index and must stay the same length and order:
		// "kIconTrash" is at index 4 and gives a square of side 14. The comparison is exact, and
		// an unknown kind gives null.
		for (size_t i = 0; i < std::size (HeadlessServices::kIconKinds); i++)
			if (std::strcmp (kind, HeadlessServices::kIconKinds[i]) == 0)
				return square (HeadlessServices::kIconSizes[i]);
		return nullptr;
	}
	Graphics::IBitmap* createFileIcon (IPath2* path) override
	{
		if (!path)
			return nullptr;
		state ().fileIconRequests++;
		// Starts at 0 so that a path whose kind is not filled in gets the 32 pixel file icon;
		// kinds 1 and 3 give the 33 pixel one.
		int32 kind = 0;
		path->getElementKind (&kind);
		return square (kind == 1 || kind == 3 ? 33 : 32);
	}

private:
	static Graphics::IBitmap* square (int32 side)
	{
		// The UBitmap is only a temporary owner and is released on return. The platform bitmap
		// needs the extra reference to outlive it, and that reference passes to the caller.
		auto bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (side, side), 0));
		Graphics::IBitmap* platform = bitmap->getPlatformBitmap ();
		if (platform)
			platform->addRef ();
		return platform;
	}
};

/** The clipboard keeps a package of its own: the kinds of what it is given
 * are copied in (objects and the bitmap with references of its own, paths as
 * copies), so nothing it holds depends on the giver's package. */
class HeadlessClipboard : public CmObject, public IPlatformClipboard
{
public:
	DECLARE_ABSTRACT_CMCLASS (HeadlessClipboard, CmObject)

	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IPlatformClipboard::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IPlatformClipboard*> (this);
			return kResultOk;
		}
		return CmObject::queryInterface (_iid, obj);
	}
	// The one clipboard is a static object, so references are not counted and no release can
	// delete it.
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }

	void put (IDataSource* data) override
	{
		// The old content goes first, so putting null leaves the clipboard empty rather than
		// unchanged.
		held = nullptr;
		if (!data)
			return;
		auto copy = IPtr<UStdDataPackage>::adopt (new UStdDataPackage);
		for (int32 i = 0, n = data->countObjects (); i < n; i++)
			copy->addObject (data->getObject (i));
		String text;
		if (data->getText (text))
			copy->setText (text);
		String rich;
		if (data->getRichText (rich))
			copy->setRichText (rich);
		for (int32 i = 0, n = data->countPaths (); i < n; i++)
			if (FPath* path = data->getPath (i))
				copy->addPath (new FPath (*path));
		if (UBitmap* bitmap = data->getBitmap ())
		{
			bitmap->addRef ();
			copy->setBitmap (bitmap);
		}
		// Assigned only once the copy is complete, so held is either null or a finished package.
		held = copy;
	}

	IDataPackage* get () override
	{
		if (!held)
			return nullptr;
		// Each call makes a new package, so the caller never holds the clipboard's own one and a
		// later put or clear does not take it away.
		return new UStdDataPackage (*held);
	}

	void clear () { held = nullptr; }

private:
	IPtr<UStdDataPackage> held;
};

DEFINE_ABSTRACT_FCLASS (HeadlessCursor, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (HeadlessClipboard, &CmObject::metaClass, 0);

HeadlessClipboard& clipboard ()
{
	static HeadlessClipboard theClipboard;
	return theClipboard;
}

// A "mask" cursor with its hot spot at 3,5 gives "mask:3,5". The longest result, "bitmap" with two
// eleven-character numbers, takes 30 characters and fits the buffer.
std::string hotSpotToken (const char* kind, const Point& hotSpot)
{
	char buffer[64];
	std::snprintf (buffer, sizeof (buffer), "%s:%d,%d", kind, hotSpot.x, hotSpot.y);
	return buffer;
}

} // namespace

namespace HeadlessPlatform {

IPlatformClipboard* getClipboard ()
{
	return &clipboard ();
}

IPlatformCursor* createStandardCursor (int32 kind)
{
	// Kinds 0 to 13 are accepted; -1 and 14 give null.
	if (kind < 0 || kind > 13)
		return nullptr;
	return new HeadlessCursor ("kind:" + std::to_string (kind));
}

IPlatformCursor* createMaskCursor (int32 size, const uint8* transparencyMask, const uint8* colourMask,
                                   const Point& hotSpot)
{
	// The masks are only checked for presence. Their pixels are not kept, so two mask cursors with
	// the same hot spot have equal tokens.
	if (!state ().customCursors || size <= 0 || !transparencyMask || !colourMask)
		return nullptr;
	return new HeadlessCursor (hotSpotToken ("mask", hotSpot));
}

IPlatformCursor* createBitmapCursor (UBitmap* bitmap, const Point& hotSpot)
{
	if (!state ().customCursors || !bitmap || !bitmap->getPlatformBitmap ())
		return nullptr;
	return new HeadlessCursor (hotSpotToken ("bitmap", hotSpot));
}

void showCursor (bool show)
{
	state ().cursorShown = show;
}

int32 startDrag (UView* source, IDataSource* data, UBitmap* image, const Point* offset)
{
	HeadlessServices::RecordedDrag drag;
	drag.source = source;
	drag.data = data;
	drag.hasImage = image != nullptr;
	if (offset)
		drag.offset = *offset;
	// The pixels are copied now because the record may be read long after the image has changed or
	// gone. An image without a platform bitmap still sets hasImage but leaves imagePixels empty.
	if (image && image->getPlatformBitmap ())
	{
		UBitmapAccess access (image->getPlatformBitmap (), Graphics::kReadPremultiplied);
		drag.imageSize = Point (access.getWidth (), access.getHeight ());
		for (int32 y = 0; y < access.getHeight (); y++)
		{
			// Rows are fetched one at a time and only the width is copied, so the words lie
			// without gaps and imagePixel can index them as y * width + x: in a picture 4 wide,
			// point 1,2 is word 9.
			const auto* row = reinterpret_cast<const uint32*> (access.getRow (y));
			drag.imagePixels.insert (drag.imagePixels.end (), row, row + access.getWidth ());
		}
	}
	// Recorded before the hook and the drag loop run, so both already find this drag last in
	// getDrags.
	state ().drags.push_back (std::move (drag));
	if (state ().dragHook)
		state ().dragHook (source, data);
	// The scripted dragResult counts only when drags do not run in process; the hook is called
	// either way.
	if (state ().dragsInProcess)
		return HeadlessEventHandler::instance ().runDrag (data);
	return state ().dragResult;
}

bool openLink (const char* link, const char16* notOpenedText)
{
	if (!link)
		return false;
	// Both lists grow by one per accepted link, so the same index in each belongs to the same
	// call. A missing text is stored as an empty string to keep them level.
	state ().links.emplace_back (link);
	String text (notOpenedText ? notOpenedText : u"");
	text.toMultiByte (kCodePageUTF8);
	state ().linkNotOpenedTexts.emplace_back (text.text8 () ? text.text8 () : "");
	return true;
}

UBitmap* createIcon (const char* name)
{
	if (!state ().iconsAvailable || !name)
		return nullptr;
	std::string text (name);
	// Just these three names have an icon, and all give the same 32 by 32 size, so the size does
	// not tell them apart.
	if (text != "kIconExclamation" && text != "kIconQuestion" && text != "kIconAsterisk")
		return nullptr;
	return new UBitmap (UPoint (32, 32), 0);
}

IPlatformIconFactory* getIconFactory ()
{
	static HeadlessIconFactory factory;
	return state ().iconsAvailable ? &factory : nullptr;
}

UBitmap* grabScreen (const Rect& area)
{
	if (area.isEmpty ())
		return nullptr;
	// Nothing is drawn into the bitmap; only its size follows the area.
	return new UBitmap (UPoint (area.getWidth (), area.getHeight ()), 0);
}

} // namespace HeadlessPlatform

namespace HeadlessServices {

int32 countFileIconRequests ()
{
	return state ().fileIconRequests;
}

const std::string& getCurrentCursor ()
{
	return state ().currentCursor;
}

bool isCursorShown ()
{
	return state ().cursorShown;
}

int32 countCursorSets ()
{
	return state ().cursorSets;
}

const std::vector<RecordedDrag>& getDrags ()
{
	// This is the live list: a further drag may move its elements and reset empties it, so do not
	// keep references to them across either.
	return state ().drags;
}

void setDragResult (int32 result)
{
	state ().dragResult = result;
}

void setDragsRunInProcess (bool inProcess)
{
	state ().dragsInProcess = inProcess;
}

void setDragHook (std::function<void (UView* source, IDataSource* data)> hook)
{
	state ().dragHook = std::move (hook);
}

const std::vector<std::string>& getOpenedLinks ()
{
	return state ().links;
}

const std::vector<std::string>& getLinkNotOpenedTexts ()
{
	return state ().linkNotOpenedTexts;
}

void setIconsAvailable (bool available)
{
	state ().iconsAvailable = available;
}

void setCustomCursorsAvailable (bool available)
{
	state ().customCursors = available;
}

void reset ()
{
	clipboard ().clear ();
	state () = State ();
	HeadlessPlatform::resetMenus ();
	HeadlessPlatform::resetControls ();
	HeadlessPlatform::resetPlugViews ();
	HeadlessPlatform::resetFileDialogs ();
}

} // namespace HeadlessServices
