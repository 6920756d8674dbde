/*
 * Keeps a font's description and its platform face in step, and measures text through that face.
 * Setters that change face, size or style drop the held face, and the next measurement fetches a
 * new one from the cache under the new key. Each cache entry owns one reference and each font
 * holding a face owns another, so emptying the cache leaves the faces of living fonts valid. Faces
 * returned by the cache are borrowed: a caller that keeps one must add a reference before a later
 * request can empty the cache.
 */
#include "ui/graphics/ufont.h"

#include "core/classfactory.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "platform/graphics/igraphics.h"
#include "storage/fnpath.h"
#include "storage/ifilesystem.h"
#include "ui/app/ucontroller.h"
#include "ui/app/ulocale.h"
#include "ui/base/ugeometry.h"
#include "ui/graphics/graphicsfactory.h"

#include <cmath>
#include <utility>

DEFINE_FCLASS (UFont, &CmObject::metaClass, 0);

namespace
{

// The first two names are what a font is given, by language; classicName serves only the lookup in
// findStandardFace.
struct StandardFace
{
	const char16* face;
	const char16* japaneseFace;
	const char16* classicName;
};

// The row number is the standard face index. A row missing against kNumStandardFaces would compile
// and leave null names, so change both together.
constexpr StandardFace kStandardFaces[UFont::kNumStandardFaces] = {
    {u"Lucida Grande", u"Osaka", u"System"}, {u"Geneva", u"Osaka", u"Geneva"},
    {u"Helvetica", u"Osaka", u"Helvetica"},  {u"Courier", u"Osaka", u"Courier"},
    {u"Times Roman", u"Osaka", u"Times"},    {u"Symbol", u"Symbol", u"Symbol"},
};

// Index of "jp" in the user interface's language table.
constexpr int32 kJapanese = 3;

// Counts 16-bit units, so a character stored as a surrogate pair counts twice; null counts as 0.
int32 fontTextLength (const char16* text)
{
	int32 n = 0;
	if (text)
		while (text[n])
			n++;
	return n;
}

int32 roundUp (double value)
{
	// Converting a double outside int32's range is undefined, so such values are cut off first.
	// The negated test also catches NaN, which then fails "> 0" and gives 0, as do large negative
	// values.
	if (!(value > -2.0e9 && value < 2.0e9))
		return value > 0 ? 2000000000 : 0;
	return static_cast<int32> (std::ceil (value));
}

} // namespace

//--- UFont -----------------------------------------------------------------

UFont::UFont (const UFont& other)
: CmObject (other),
  size (other.size),
  style (other.style),
  drawMode (other.drawMode),
  color (other.color),
  faceName (other.faceName),
  platformFont (other.platformFont)
{
	// The pointer was copied as it is; the destructor releases one reference per font, so the copy
	// needs its own.
	if (platformFont)
		platformFont->addRef ();
}

UFont::UFont (int32 standardFace, int32 fontSize, uint16 fontStyle, uint16 mode, float opacity)
: size (fontSize), style (fontStyle), drawMode (mode)
{
	// Exactly 1 leaves the colour's default alpha alone instead of writing 65535; 0.5 gives 32767.
	if (opacity != 1.0f)
		color.alpha = static_cast<uint16> (static_cast<int32> (opacity * 65535.0f));
	setStandardFace (standardFace);
}

UFont::UFont (const char16* face, int32 fontSize, uint16 fontStyle, uint16 mode, float opacity)
: size (fontSize), style (fontStyle), drawMode (mode), faceName (face ? face : u"")
{
	if (opacity != 1.0f)
		color.alpha = static_cast<uint16> (static_cast<int32> (opacity * 65535.0f));
}

// The other font's platform face is left behind because it was made for that font's size;
// getPlatformFont asks for one at the new size.
UFont::UFont (const UFont* other, int32 fontSize)
{
	if (other)
	{
		color = other->color;
		faceName = other->faceName;
		style = other->style;
		drawMode = other->drawMode;
	}
	else
		setStandardFace (0);
	size = fontSize;
}

UFont::~UFont ()
{
	dropPlatformFont ();
}

void UFont::dropPlatformFont ()
{
	// The member is null before release runs, so nothing reached from release can see the old
	// pointer. A second call does nothing.
	if (Graphics::IFontFace* old = std::exchange (platformFont, nullptr))
		old->release ();
}

UFont& UFont::assign (const UFont& other)
{
	if (this == &other)
		return *this;
	color = other.color;
	faceName = other.faceName;
	drawMode = other.drawMode;
	size = other.size;
	style = other.style;
	// When both fonts already hold the same face, the reference this font has is enough and the
	// counts stay as they are.
	if (platformFont != other.platformFont)
	{
		if (other.platformFont)
			other.platformFont->addRef ();
		dropPlatformFont ();
		platformFont = other.platformFont;
	}
	return *this;
}

bool UFont::equals (const UFont& other) const
{
	// The platform face takes no part: a font that has fetched its face equals one that has not.
	return faceName.compare (other.faceName) == 0 && drawMode == other.drawMode && size == other.size &&
	       style == other.style && color == other.color;
}

void UFont::setSize (int32 newSize)
{
	if (newSize == size)
		return;
	size = newSize;
	dropPlatformFont ();
}

// Any changed bit drops the face, even one such as underline that the platform is not given,
// because the cache key holds the whole style word.
void UFont::setStyle (uint16 newStyle)
{
	if (newStyle == style)
		return;
	style = newStyle;
	dropPlatformFont ();
}

void UFont::setFace (const ConstString& name)
{
	if (faceName.compare (name) == 0)
		return;
	faceName.assign (name);
	dropPlatformFont ();
}

const char16* UFont::getStandardFaceName (int32 index)
{
	if (index < 0 || index >= kNumStandardFaces)
		index = 1;
	const StandardFace& face = kStandardFaces[index];
	// The language is read at the moment of the call. A font stores the resulting name, so a later
	// change of language does not alter it until a standard face is set again.
	return ULocale::instance ().getLanguage () == kJapanese ? face.japaneseFace : face.face;
}

void UFont::setStandardFace (int32 index)
{
	setFace (ConstString (getStandardFaceName (index)));
}

void UFont::setOpacity (float opacity)
{
	// Written as a negated comparison so that NaN becomes 0 too; the conversion below then stays
	// within 0 to 65535.
	if (!(opacity >= 0.0f))
		opacity = 0.0f;
	if (opacity > 1.0f)
		opacity = 1.0f;
	color.alpha = (uint16)(int32)(opacity * 65535.0f);
}

Graphics::IFontFace* UFont::getPlatformFont () const
{
	if (!platformFont)
	{
		// The cache lends the face, so the font adds its own reference. A null result is not
		// remembered: a font whose face is missing asks the cache again on each call.
		platformFont = UFontFaceCache::instance ().getFont (faceName, size, style);
		if (platformFont)
			platformFont->addRef ();
	}
	return platformFont;
}

void UFont::setPlatformFont (Graphics::IFontFace* face)
{
	if (face != platformFont)
	{
		// The new face is referenced before the old one is released, so it stays alive through the
		// exchange.
		if (face)
			face->addRef ();
		dropPlatformFont ();
		platformFont = face;
	}
	// With null the font keeps its name, size and style, and the next getPlatformFont looks the
	// face up from them.
	if (!platformFont)
		return;
	if (Graphics::IFontDescription* description = platformFont->getDescription ())
		faceName.assign (description->getName () ? description->getName () : u"");
	double faceSize = platformFont->getSize ();
	// Sizes outside the int32 range and NaN become 0, since converting them would be undefined;
	// 12.7 becomes 12.
	size = faceSize > -2.0e9 && faceSize < 2.0e9 ? static_cast<int32> (faceSize) : 0;
	// The font's key can now differ from the one the face was cached under: selected with bold and
	// underline (0x5), the font keeps 0x1. If the face is dropped later, the next lookup uses 0x1.
	style = static_cast<uint16> (platformFont->getStyle () & (kBold | kItalic));
}

bool UFont::selectByName (const ConstString& name, int32 fontSize, uint16 fontStyle)
{
	// Asked before anything is changed, so a failure leaves the font as it was. The borrowed face
	// gets the font's reference in setPlatformFont, before another request could empty the cache.
	Graphics::IFontFace* face = UFontFaceCache::instance ().getFont (name, fontSize, fontStyle);
	if (!face)
		return false;
	setPlatformFont (face);
	return true;
}

bool UFont::selectByFamilyIndex (int32 index, int32 fontSize, uint16 fontStyle)
{
	if (index < 0)
		return false;
	Graphics::IFontCollection* collection = getFontCollection ();
	Graphics::IFontDescription* description = collection ? collection->getAt (index) : nullptr;
	if (!description)
		return false;
	Graphics::IFontFace* face = UFontFaceCache::instance ().getFontForDescription (description, fontSize, fontStyle);
	if (!face)
		return false;
	setPlatformFont (face);
	return true;
}

int32 UFont::getStringWidth (const char16* text) const
{
	double width = 0;
	if (Graphics::IFontFace* face = getPlatformFont ())
		if (text && face->measureString (text, width) == kResultOk)
			return roundUp (width);
	// Also reached when the face exists but cannot measure: "abc" at size 12 counts as 3 × 12 =
	// 36.
	return text ? fontTextLength (text) * size : 0;
}

int32 UFont::getUnitWidths (const char16* text, double* advances) const
{
	double width = 0;
	if (Graphics::IFontFace* face = getPlatformFont ())
		if (text && advances && face->measureUnits (text, width, advances) == kResultOk)
			return roundUp (width);
	return -1;
}

tresult UFont::getMetrics (FontMetrics& metrics) const
{
	Graphics::IFontFace* face = getPlatformFont ();
	if (!face)
	{
		metrics = FontMetrics {10, 7, 3, 3};
		return kResultOk;
	}
	Graphics::FontMetrics m;
	tresult result = face->getMetrics (m);
	if (result != kResultOk)
		return result;
	// Ascent and descent are rounded up one by one, so their sum can exceed the rounded total: 9.2
	// and 2.3 give 10 + 3 = 13, not 12.
	metrics.ascent = roundUp (m.ascent);
	metrics.descent = roundUp (m.descent);
	metrics.height = metrics.ascent + metrics.descent;
	metrics.leading = roundUp (m.leading);
	return kResultOk;
}

int32 UFont::getStringBounds (const char16* text, URect& bounds) const
{
	int32 width = getStringWidth (text);
	int32 height = 10;
	if (Graphics::IFontFace* face = getPlatformFont ())
	{
		Graphics::FontMetrics m;
		// Rounds in the same way as getMetrics, so both report the same height for a face.
		height = face->getMetrics (m) == kResultOk ? roundUp (m.ascent) + roundUp (m.descent) : 0;
	}
	bounds = URect (0, 0, width, height);
	return width;
}

int32 UFont::findStandardFace (const ConstString& name)
{
	// Only classicName is compared: "Times" finds row 4, while the face name "Times Roman" finds
	// nothing.
	for (int32 i = 0; i < kNumStandardFaces; i++)
		if (name.compare (ConstString (kStandardFaces[i].classicName), -1, 1) == 0)
			return i;
	return -1;
}

Graphics::IFontCollection* UFont::getFontCollection ()
{
	Graphics::IFactory* factory = getGraphicsFactory (true);
	return factory ? factory->getFontCollection () : nullptr;
}

int32 UFont::findFamily (const ConstString& name)
{
	Graphics::IFontCollection* collection = getFontCollection ();
	if (!collection)
		return -1;
	int32 count = collection->getCount ();
	// Nameless or missing entries are skipped but still counted, so the result fits
	// selectByFamilyIndex.
	for (int32 i = 0; i < count; i++)
		if (Graphics::IFontDescription* description = collection->getAt (i))
			if (description->getName () && name.compare (ConstString (description->getName ())) == 0)
				return i;
	return -1;
}

bool UFont::registerFontFolder (const FNPath& folder)
{
	Graphics::IFontCollection* collection = getFontCollection ();
	ClassFactory* classes = ClassFactory::instance ();
	auto iterator = IPtr<IFileIterator>::adopt (
	    classes ? static_cast<IFileIterator*> (classes->createInstance (IFileIterator::iid.toTUID ())) : nullptr);
	if (!collection || !iterator)
		return false;
	// The iterator may keep the path: it gets one of its own.
	auto path = IPtr<FNPath>::adopt (new FNPath (folder));
	if (iterator->setFolder (static_cast<FObject*> (path.get ()), false) != kResultOk)
		return false;
	return collection->registerFontFiles (iterator.get ()) == kResultOk;
}

bool UFont::registerApplicationFonts ()
{
	static bool registered = false;
	if (registered)
		return true;
	UController* controller = UController::instance ();
	if (!controller)
		return false;
	FNPath folder (controller->getApplicationPath ());
	folder.descend (ConstString (u"fonts"), FPath::kFolder);
	// Only success is remembered; a failed attempt leaves the flag false and the next call starts
	// over.
	registered = registerFontFolder (folder);
	return registered;
}

//--- UFontFaceCache ----------------------------------------------------------

UFontFaceCache& UFontFaceCache::instance ()
{
	// Reachable for the life of the process; the shut-down hook empties it.
	static UFontFaceCache* cache = new UFontFaceCache;
	return *cache;
}

Graphics::IFontFace* UFontFaceCache::find (const ConstString& faceName, int32 size, uint16 style) const
{
	for (const CacheEntry& entry : entries)
		if (entry.size == size && entry.style == style && entry.faceName.compare (faceName) == 0)
			return entry.font;
	return nullptr;
}

// Expects a non-null description and a key already looked up without success; it checks neither
// and does not look for duplicates.
Graphics::IFontFace* UFontFaceCache::add (const ConstString& faceName, int32 size, uint16 style,
                                          Graphics::IFontDescription* description)
{
	// The platform gets only bold and italic while the entry keeps the whole style word, so bold
	// and bold with underline become two entries, each with its own face.
	Graphics::IFontFace* face = description->createFont (style & (UFont::kBold | UFont::kItalic), double (size));
	if (!face)
		return nullptr;
	CacheEntry entry;
	entry.faceName.assign (faceName);
	entry.size = size;
	entry.style = style;
	entry.font = face; // the cache's reference
	entries.push_back (std::move (entry));
	return face;
}

Graphics::IFontFace* UFontFaceCache::getFont (const ConstString& faceName, int32 size, uint16 style)
{
	if (Graphics::IFontFace* face = find (faceName, size, style))
		return face;
	// Happens before the family is looked up, so even a request for an unknown name empties a full
	// cache.
	if (count () >= kMaxEntries)
		clear ();
	Graphics::IFontCollection* collection = UFont::getFontCollection ();
	if (!collection)
		return nullptr;
	// Only the lookup uses "default"; the entry is stored under the empty name, where the next
	// such request finds it.
	String lookup (faceName.isEmpty () ? ConstString (u"default") : faceName);
	Graphics::IFontDescription* description = collection->findByName (lookup.text16 ());
	return description ? add (faceName, size, style, description) : nullptr;
}

Graphics::IFontFace* UFontFaceCache::getFontForDescription (Graphics::IFontDescription* description, int32 size,
                                                           uint16 style)
{
	if (!description)
		return nullptr;
	ConstString name (description->getName () ? description->getName () : u"");
	if (Graphics::IFontFace* face = find (name, size, style))
		return face;
	if (count () >= kMaxEntries)
		clear ();
	return add (name, size, style, description);
}

void UFontFaceCache::clear ()
{
	std::vector<CacheEntry> old;
	// The entries are moved out first, so the cache is already empty and consistent while the
	// faces are being released.
	old.swap (entries);
	for (CacheEntry& entry : old)
		if (entry.font)
			entry.font->release ();
}

ONE_TIME_SHUTDOWN (fontFaceCacheShutdown, "UFontFaceCache", 50)
{
	UFontFaceCache::instance ().clear ();
	return true;
}
