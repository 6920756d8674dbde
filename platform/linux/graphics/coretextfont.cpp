/*
 * Lists the installed fonts through Pango as named descriptions, resolves requested names to them
 * and creates sized fonts that measure text. The list is built on the first count or name lookup;
 * a name is tried exactly, then through the alias table, with fontconfig asked first for generic
 * names. A description turns style bits and a size into a font, preferring a real face and marking
 * the font as slanted when the family has no italic. Each font keeps one Pango layout, its metrics
 * and two width caches, so measuring the same text again needs no new layout.
 */
#include "coretextfont.h"

#include "core/nativetext.h"
#include "core/textcodec.h"
#include "storage/fpath.h"
#include "storage/ifilesystem.h"

#include "graphicstext.h"
#include "quartzgraphicspath.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <string>
#include <vector>

namespace Graphics
{

namespace
{

// Font names of skins and schemes mapped to installed families, first
// installed candidate wins. Names are compared exactly. "default" is the
// family that the framework asks for when a font names no face. The generic
// names of the desktop ("Sans", "Serif", "Monospace", which the framework's
// scheme uses) ask fontconfig first, so they follow the user's font set-up,
// and fall back on the listed families.
struct FontAlias
{
	const char* name;
	// Ends with a null entry, on which the loop in findByName relies; there is room for three
	// candidates at most.
	const char* families[4];
	bool generic;
};

const FontAlias kFontAliases[] = {
    {"default", {"DejaVu Sans", nullptr}, false},
    {"Sans", {"DejaVu Sans", "Liberation Sans", "Nimbus Sans", nullptr}, true},
    {"Serif", {"DejaVu Serif", "Liberation Serif", "Nimbus Roman", nullptr}, true},
    {"Monospace", {"DejaVu Sans Mono", "Liberation Mono", "Nimbus Mono PS", nullptr}, true},
    {"Lucida Grande", {"DejaVu Sans", nullptr}, false},
    {"Geneva", {"DejaVu Sans", nullptr}, false},
    {"Verdana", {"DejaVu Sans", nullptr}, false},
    {"Helvetica", {"Liberation Sans", "Nimbus Sans", "DejaVu Sans", nullptr}, false},
    {"Arial", {"Liberation Sans", "Nimbus Sans", "DejaVu Sans", nullptr}, false},
    {"Monaco", {"DejaVu Sans Mono", nullptr}, false},
    {"Courier", {"Liberation Mono", "Nimbus Mono PS", "DejaVu Sans Mono", nullptr}, false},
    {"Times", {"Liberation Serif", "Nimbus Roman", "DejaVu Serif", nullptr}, false},
    {"Times Roman", {"Liberation Serif", "Nimbus Roman", "DejaVu Serif", nullptr}, false},
    {"Symbol", {"Standard Symbols PS", "DejaVu Sans", nullptr}, false},
    {"Osaka", {"Noto Sans CJK JP", "DejaVu Sans", nullptr}, false},
};

// Style bits of createFont.
enum : int32
{
	kBold = 1,
	kItalic = 2,
	kCondensed = 4,
	kExpanded = 8,
};

// Reduces a face to the four style bits so that faces can be compared for equality. Semibold and
// heavier count as bold, medium does not; oblique counts as italic.
int32 traitsOf (const PangoFontDescription* d)
{
	int32 traits = 0;
	if (pango_font_description_get_weight (d) >= PANGO_WEIGHT_SEMIBOLD)
		traits |= kBold;
	if (pango_font_description_get_style (d) != PANGO_STYLE_NORMAL)
		traits |= kItalic;
	PangoStretch stretch = pango_font_description_get_stretch (d);
	if (stretch < PANGO_STRETCH_NORMAL)
		traits |= kCondensed;
	else if (stretch > PANGO_STRETCH_NORMAL)
		traits |= kExpanded;
	return traits;
}

// The real (not synthesised) face of the family with exactly these traits,
// nearest in weight and stretch to the base; null when the family has none.
PangoFontDescription* findFaceWithTraits (PangoFontFamily* family, const PangoFontDescription* base, int32 traits)
{
	if (!family)
		return nullptr;
	// When bold is newly asked for, aim at the regular bold weight; otherwise stay near the base.
	// Italic for a light face thus prefers light italic to regular italic.
	int targetWeight =
	    (traits & kBold) && !(traitsOf (base) & kBold) ? PANGO_WEIGHT_BOLD : pango_font_description_get_weight (base);
	// -1 switches the stretch comparison off: when condensed or expanded is among the traits, the
	// trait match below is enough.
	int targetStretch = (traits & (kCondensed | kExpanded)) ? -1 : pango_font_description_get_stretch (base);
	PangoFontFace** faces = nullptr;
	int count = 0;
	pango_font_family_list_faces (family, &faces, &count);
	PangoFontDescription* best = nullptr;
	int bestDistance = 0;
	for (int i = 0; i < count; i++)
	{
		if (pango_font_face_is_synthesized (faces[i]))
			continue;
		PangoFontDescription* d = pango_font_face_describe (faces[i]);
		int distance = std::abs (pango_font_description_get_weight (d) - targetWeight);
		if (targetStretch >= 0)
			distance += 1000 * std::abs (pango_font_description_get_stretch (d) - targetStretch);
		// Equal traits are a condition, distance merely ranks the matches, and on a tie the
		// earlier face stays. Every description made in this loop is either kept as best or freed;
		// the caller must free the one returned.
		if (traitsOf (d) == traits && (!best || distance < bestDistance))
		{
			if (best)
				pango_font_description_free (best);
			best = d;
			bestDistance = distance;
		}
		else
			pango_font_description_free (d);
	}
	// The array alone is freed here; the faces in it belong to Pango.
	g_free (faces);
	return best;
}

// Face names that add nothing to the family name. Leaving them out lets "DejaVu Sans" with the
// face "Book" be listed as plain "DejaVu Sans", the form that the alias table looks for.
bool isPlainFaceName (const char* face)
{
	for (const char* plain : {"Regular", "Book", "Normal", "Roman"})
		if (std::strcmp (face, plain) == 0)
			return true;
	return false;
}

} // namespace

//------------------------------------------------------------------------
// CoreTextFontCollection

CoreTextFontCollection::~CoreTextFontCollection ()
{
	// The list holds one reference to each description. Fonts hold their own, so a font may
	// outlive the collection.
	for (CoreTextFontDescription* d : list)
		d->release ();
}

tresult CoreTextFontCollection::queryInterface (const TUID _iid, void** obj)
{
	if (answerInterface<IFontCollection> (this, _iid, obj))
		return kResultOk;
	return FObject::queryInterface (_iid, obj);
}

void CoreTextFontCollection::build ()
{
	built = true;
	PangoFontFamily** families = nullptr;
	int familyCount = 0;
	pango_font_map_list_families (pango_cairo_font_map_get_default (), &families, &familyCount);
	// Sorting by name makes the indices of getAt independent of the order in which Pango reports
	// families. The comparison is by bytes, so capitals come before small letters.
	std::sort (families, families + familyCount,
	           [] (PangoFontFamily* a, PangoFontFamily* b)
	           { return std::strcmp (pango_font_family_get_name (a), pango_font_family_get_name (b)) < 0; });
	for (int f = 0; f < familyCount; f++)
	{
		const char* familyName = pango_font_family_get_name (families[f]);
		PangoFontFace** faces = nullptr;
		int faceCount = 0;
		pango_font_family_list_faces (families[f], &faces, &faceCount);
		for (int i = 0; i < faceCount; i++)
		{
			// Faces that Pango would merely synthesise are left out, so each entry stands for a
			// face that exists; createFont handles a missing italic itself.
			if (pango_font_face_is_synthesized (faces[i]))
				continue;
			std::string utf8 = familyName;
			const char* faceName = pango_font_face_get_face_name (faces[i]);
			if (faceName && *faceName && !isPlainFaceName (faceName))
				utf8.append (" ").append (faceName);
			String name;
			name.assign (utf8.c_str ());
			// The conversion has to succeed before text16 is read for the lookup. The first face
			// of a name wins: if a family has both "Regular" and "Book", both shorten to the
			// family name and the second is dropped.
			if (!name.toWideString (kCodePageUTF8) || findExact (name.text16 ()))
				continue; // not convertible, or a duplicate
			// The new description takes over the face description made here and takes its own
			// reference to the family, so freeing the arrays below does not affect it.
			list.push_back (new CoreTextFontDescription (name, pango_font_face_describe (faces[i]), families[f]));
		}
		g_free (faces);
	}
	g_free (families);
}

int32 CoreTextFontCollection::getCount ()
{
	if (!built)
		build ();
	return static_cast<int32> (list.size ());
}

IFontDescription* CoreTextFontCollection::getAt (int32 index)
{
	// getCount builds the list if needed, so this check must come before the access. The pointer
	// returned carries no added reference.
	if (index < 0 || index >= getCount ())
		return nullptr;
	return list[static_cast<size_t> (index)];
}

// Searches the list as it stands and does not build it. build relies on that when it looks for
// duplicates in the half-filled list; other callers must make sure the list is built.
IFontDescription* CoreTextFontCollection::findExact (const char16* name)
{
	ConstString wanted (name);
	for (CoreTextFontDescription* d : list)
		if (wanted.compare (ConstString (d->getName ())) == 0)
			return d;
	return nullptr;
}

const FontAlias* coreTextFontAliasOf (const char* name)
{
	for (const FontAlias& alias : kFontAliases)
		if (std::strcmp (alias.name, name) == 0)
			return &alias;
	return nullptr;
}

// The family fontconfig picks for a generic family name; empty when it
// matches nothing.
std::string coreTextFontconfigFamily (const char* generic)
{
	std::string family;
	FcPattern* pattern = FcPatternCreate ();
	if (!pattern)
		return family;
	FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> (generic));
	// Both substitutions must come before the match: the first applies the user's configuration to
	// the pattern, the second fills in defaults for what is still unset.
	FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
	FcDefaultSubstitute (pattern);
	FcResult result = FcResultNoMatch;
	if (FcPattern* match = FcFontMatch (nullptr, pattern, &result))
	{
		FcChar8* name = nullptr;
		// The string belongs to the match, so it is copied into family before the match is
		// destroyed.
		if (FcPatternGetString (match, FC_FAMILY, 0, &name) == FcResultMatch && name)
			family = reinterpret_cast<const char*> (name);
		FcPatternDestroy (match);
	}
	FcPatternDestroy (pattern);
	return family;
}

const char* const* CoreTextFontCollection::findAlias (const char* name)
{
	const FontAlias* alias = coreTextFontAliasOf (name);
	return alias ? alias->families : nullptr;
}

IFontDescription* CoreTextFontCollection::findByName (const char16* name)
{
	if (!name)
		return nullptr;
	if (!built)
		build ();
	// An installed font always beats an alias: where a real "Arial" is listed, its alias entry is
	// not consulted.
	if (IFontDescription* d = findExact (name))
		return d;
	std::string utf8;
	utf16ToUtf8 (name, utf8);
	const FontAlias* alias = coreTextFontAliasOf (utf8.c_str ());
	if (alias && alias->generic)
	{
		std::string family = coreTextFontconfigFamily (alias->name);
		String candidate;
		candidate.assign (family.c_str ());
		// Fontconfig's choice counts only if the list has an entry of exactly that name; otherwise
		// the search goes on with the listed families.
		if (!family.empty () && candidate.toWideString (kCodePageUTF8))
			if (IFontDescription* d = findExact (candidate.text16 ()))
				return d;
	}
	if (alias)
	{
		// Tries the families in table order: "Times" becomes Liberation Serif if listed, else
		// Nimbus Roman, else DejaVu Serif. If none is there, the result is null.
		for (const char* const* families = alias->families; *families; families++)
		{
			String candidate;
			candidate.assign (*families);
			if (IFontDescription* d = findExact (candidate.text16 ()))
				return d;
		}
	}
	return nullptr;
}

bool CoreTextFontCollection::registerFontFile (const char* utf8Path)
{
	if (!utf8Path || !*utf8Path)
		return false;
	// Adds the file to the current fontconfig configuration of this process; nothing is installed
	// for the user.
	if (!FcConfigAppFontAddFile (FcConfigGetCurrent (), reinterpret_cast<const FcChar8*> (utf8Path)))
		return false;
	// The font map caches what fontconfig had: tell it the set changed.
	pango_fc_font_map_config_changed (PANGO_FC_FONT_MAP (pango_cairo_font_map_get_default ()));
	return true;
}

tresult CoreTextFontCollection::registerFontFiles (IFileIterator* files)
{
	// Entries whose path cannot be read are skipped; every other entry must
	// register (a folder or a file that is no font fails the call).
	if (!files)
		return kResultFalse;
	bool all = true;
	while (IPath2* entry = files->next ())
	{
		char16 text[IPath2::kPathBufferSize] = {};
		std::vector<char8> native;
		if (entry->getFullPathText (text) != kResultOk || !text[0] || !textToNativeBytes (ConstString (text), native))
			continue;
		// The call stands left of && on purpose: the other way round, one failure would
		// short-circuit and leave all later files unregistered.
		all = registerFontFile (native.data ()) && all;
	}
	return all ? kResultOk : kResultFalse;
}

//------------------------------------------------------------------------
// CoreTextFontDescription

CoreTextFontDescription::CoreTextFontDescription (const String& name, PangoFontDescription* face,
                                                  PangoFontFamily* family)
    : name (name), face (face), family (family)
{
	// createFont searches the family again for styled faces, so it must live as long as this
	// description. The face description was handed over and is freed in the destructor.
	g_object_ref (family);
}

CoreTextFontDescription::~CoreTextFontDescription ()
{
	pango_font_description_free (face);
	g_object_unref (family);
}

tresult CoreTextFontDescription::queryInterface (const TUID _iid, void** obj)
{
	if (answerInterface<IFontDescription> (this, _iid, obj))
		return kResultOk;
	return FObject::queryInterface (_iid, obj);
}

IFontFace* CoreTextFontDescription::createFont (int32 style, double size)
{
	// Works on a copy, because the size set below must not reach the face shared by all fonts of
	// this description.
	PangoFontDescription* native = pango_font_description_copy (face);
	bool slanted = false;
	int32 have = traitsOf (face);
	int32 wanted = 0;
	// Collects the requested bits that the face lacks. Bits can add a trait but not remove one: a
	// bold face asked for style 0 stays bold.
	for (int32 bit : {kBold, kItalic, kCondensed, kExpanded})
		if ((style & bit) && !(have & bit))
			wanted |= bit;
	if (wanted)
	{
		// The face must have the existing and the missing traits together, so bold asked of an
		// italic face looks for bold italic.
		PangoFontDescription* copy = findFaceWithTraits (family, face, have | wanted);
		if (!copy && (wanted & kItalic))
		{
			// No italic face: slant what the family has.
			slanted = true;
			// Gives up the italic but keeps the rest: bold and italic in a family with upright
			// bold yields the bold face, slanted. If italic was the sole wish, the copy of the
			// face already fits.
			if (wanted != kItalic)
				copy = findFaceWithTraits (family, face, (have | wanted) & ~kItalic);
		}
		// Without any match the font keeps the description's own face, so a missing bold leaves
		// the weight as it is.
		if (copy)
		{
			pango_font_description_free (native);
			native = copy;
		}
	}
	// Absolute size: one point is one unit of the device.
	pango_font_description_set_absolute_size (native, size * PANGO_SCALE);
	// The font takes over the native description and frees it later. It also stores the style as
	// requested, which may differ from what the chosen face offers.
	return new CoreTextFont (this, native, size, style, slanted);
}

//------------------------------------------------------------------------
// CoreTextFont

CoreTextFont::CoreTextFont (CoreTextFontDescription* description, PangoFontDescription* native, double size,
                            int32 style, bool slanted)
    : description (description), native (native), size (size), style (style), slanted (slanted)
{
	// The reference keeps the description alive for as long as the font exists; the destructor
	// gives it back.
	description->addRef ();
}

CoreTextFont::~CoreTextFont ()
{
	if (measuringLayout)
		g_object_unref (measuringLayout);
	if (native)
		pango_font_description_free (native);
	description->release ();
}

tresult CoreTextFont::queryInterface (const TUID _iid, void** obj)
{
	if (answerInterface<IFontFace> (this, _iid, obj) || answerInterface<ICoreTextFont> (this, _iid, obj))
		return kResultOk;
	return FObject::queryInterface (_iid, obj);
}

tresult CoreTextFont::getMetrics (FontMetrics& out)
{
	if (!native)
		return kResultFalse;
	// Metrics are worked out on the first call and copied from the member afterwards.
	if (!haveMetrics)
	{
		PangoContext* context = getMeasuringContext ();
		PangoFontMetrics* m = pango_context_get_metrics (context, native, nullptr);
		metrics.ascent = double (pango_font_metrics_get_ascent (m)) / PANGO_SCALE;
		metrics.descent = double (pango_font_metrics_get_descent (m)) / PANGO_SCALE;
		double height = double (pango_font_metrics_get_height (m)) / PANGO_SCALE;
		// Pango reports a height of 0 when it does not know the line height. The difference is
		// then negative, and the limit turns it into a leading of 0.
		metrics.leading = std::max (0.0, height - metrics.ascent - metrics.descent);
		pango_font_metrics_unref (m);

		// Pango has no cap height: read it from the font's own tables.
		metrics.capHeight = 0.0;
		if (PangoFont* font = pango_context_load_font (context, native))
		{
			// The HarfBuzz font and its face are borrowed from Pango and must not be destroyed
			// here, unlike the unscaled font created from them below.
			if (hb_font_t* hbFont = pango_font_get_hb_font (font))
			{
				hb_face_t* hbFace = hb_font_get_face (hbFont);
				hb_font_t* unscaled = hb_font_create (hbFace); // scale = units per em
				hb_position_t capHeight = 0;
				unsigned upem = hb_face_get_upem (hbFace);
				hb_codepoint_t glyph = 0;
				hb_glyph_extents_t extents;
				// Older tables carry no cap height: the top of "H" is the same measure.
				if (!hb_ot_metrics_get_position (unscaled, HB_OT_METRICS_TAG_CAP_HEIGHT, &capHeight) &&
				    hb_font_get_nominal_glyph (unscaled, 'H', &glyph) &&
				    hb_font_get_glyph_extents (unscaled, glyph, &extents))
					capHeight = extents.y_bearing;
				// Turns font units into the font's size: a cap height of 700 at 1000 units per em
				// and size 12 gives 8.4. Without units per em the value stays 0.
				if (upem)
					metrics.capHeight = double (capHeight) * size / upem;
				hb_font_destroy (unscaled);
			}
			g_object_unref (font);
		}
		haveMetrics = true;
	}
	out = metrics;
	return kResultOk;
}

// Creates the layout on first use and shares it between both measuring methods. They set its text
// anew each time, so no text may be assumed to remain in it.
PangoLayout* CoreTextFont::getMeasuringLayout ()
{
	if (!measuringLayout && native)
	{
		measuringLayout = pango_layout_new (getMeasuringContext ());
		if (!measuringLayout)
			return nullptr;
		// Keeps line breaks in the text from starting new paragraphs, so everything stays on the
		// one line that measureUnits reads.
		pango_layout_set_single_paragraph_mode (measuringLayout, TRUE);
		pango_layout_set_font_description (measuringLayout, native);
		applyTextFeatures (measuringLayout);
	}
	return measuringLayout;
}

tresult CoreTextFont::measureString (const char16* text, double& width)
{
	if (!native)
		return kResultFalse;
	if (!getMeasuringLayout ())
		return kNativeObjectFailed;
	if (!text)
		return kNativeObjectFailed;
	// The cache is keyed by the text alone, which is enough because the face and size of the
	// layout do not change between calls.
	const std::u16string_view key (text);
	if (auto known = widths.find (key); known != widths.end ())
	{
		width = known->second;
		return kResultOk;
	}
	std::string utf8;
	if (!utf16ToUtf8 (text, utf8))
		return kNativeObjectFailed;
	pango_layout_set_text (measuringLayout, utf8.data (), static_cast<int> (utf8.size ()));
	PangoRectangle logical;
	// The logical rectangle is used rather than the ink, so blanks count towards the width.
	pango_layout_get_extents (measuringLayout, nullptr, &logical);
	width = double (logical.width) / PANGO_SCALE;
	// A full cache is emptied as a whole. This bounds the memory without tracking which entries
	// are in use.
	if (widths.size () >= kMaxWidths)
		widths.clear ();
	widths.emplace (key, width);
	return kResultOk;
}

// Gives the total width and an advance for each 16-bit unit of the text. The caller must provide
// room in advances for as many doubles as the text has units, not counting the terminating zero.
tresult CoreTextFont::measureUnits (const char16* text, double& width, double* advances)
{
	if (!native)
		return kResultFalse;
	if (!getMeasuringLayout ())
		return kNativeObjectFailed;
	if (!text || !advances)
		return kNativeObjectFailed;
	const std::u16string_view key (text);
	const size_t units = key.size ();
	if (auto known = unitWidths.find (key); known != unitWidths.end ())
	{
		// A cached entry holds one advance per unit followed by the total width, so back() is
		// valid even for an empty text.
		std::copy_n (known->second.begin (), units, advances);
		width = known->second.back ();
		return kResultOk;
	}
	std::string utf8;
	if (!utf16ToUtf8 (text, utf8))
		return kNativeObjectFailed;
	// The first 16-bit unit of every character, by character.
	std::vector<int32> unitOfChar;
	// Pango counts characters while the caller counts 16-bit units. For "a", a surrogate pair and
	// "b" this map becomes 0, 1, 3.
	unitOfChar.reserve (units);
	for (size_t u = 0; u < units; u++)
	{
		// Every advance starts at 0. The second half of a surrogate pair keeps that value, as do
		// the units of any run skipped below.
		advances[u] = 0;
		const bool secondHalf = u > 0 && text[u] >= 0xDC00 && text[u] <= 0xDFFF && text[u - 1] >= 0xD800 &&
		                        text[u - 1] <= 0xDBFF;
		if (!secondHalf)
			unitOfChar.push_back (int32 (u));
	}
	pango_layout_set_text (measuringLayout, utf8.data (), static_cast<int> (utf8.size ()));
	PangoRectangle logical;
	pango_layout_get_extents (measuringLayout, nullptr, &logical);
	width = double (logical.width) / PANGO_SCALE;
	// Each run's characters share its glyphs' advances (a cluster's go to
	// its first character).
	PangoLayoutLine* line = pango_layout_get_line_readonly (measuringLayout, 0);
	std::vector<int> logicalWidths;
	for (GSList* run = line ? line->runs : nullptr; run; run = run->next)
	{
		auto* glyphs = static_cast<PangoGlyphItem*> (run->data);
		if (!glyphs || !glyphs->item)
			continue;
		const int32 count = glyphs->item->num_chars;
		// The run's offset counts UTF-8 bytes and must become a character index: after "a" and a
		// four-byte character, offset 5 means character 2.
		const int32 first = int32 (g_utf8_pointer_to_offset (utf8.data (), utf8.data () + glyphs->item->offset));
		// A run that does not fit the character map is skipped, because its widths would be read
		// or stored beyond the end of the map.
		if (count <= 0 || first < 0 || size_t (first) + size_t (count) > unitOfChar.size ())
			continue;
		// Pango writes one width per character of the run, so the buffer must have that size
		// before the call.
		logicalWidths.assign (size_t (count), 0);
		pango_glyph_item_get_logical_widths (glyphs, utf8.data (), logicalWidths.data ());
		for (int32 c = 0; c < count; c++)
			advances[unitOfChar[size_t (first + c)]] = double (logicalWidths[size_t (c)]) / PANGO_SCALE;
	}
	if (unitWidths.size () >= kMaxWidths)
		unitWidths.clear ();
	// Stores the advances with the total appended at the end, the layout that the cache lookup
	// above expects.
	std::vector<double> kept (advances, advances + units);
	kept.push_back (width);
	unitWidths.emplace (key, std::move (kept));
	return kResultOk;
}

} // namespace Graphics
