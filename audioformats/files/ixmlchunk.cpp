/*
 * Translates between the XML document of an audio file's iXML chunk and a set of media attributes.
 * The kRows table drives both directions: applyDocument walks its rows and looks each path up in
 * the parsed tree, while buildChunk walks the set and looks for rows naming each attribute.
 * Attributes without a row travel as typed ATTR nodes in the KORVATHEN section. Writing starts
 * from the tree of the old document, so elements that no row covers survive. Values spread over
 * two elements are joined through a transient flag on the attribute, which makes the row order
 * matter. The functions at the end wrap this for raw memory blocks and for a chunk inside a file.
 */
#include "audioformats/files/ixmlchunk.h"

#include "audioformats/files/attributeaccess.h"
#include "audioformats/files/broadcastchunk.h"
#include "audioformats/files/ixmltree.h"
#include "core/cmrational.h"
#include "core/fchunkmap.h"
#include "core/iptr.h"
#include "core/fnumeric.h"
#include "core/hostservices.h"
#include "core/ihostservices.h"
#include "audioformats/media/mediaattributes.h"
#include "objects/cmarray.h"
#include "objects/cmdate.h"
#include "objects/cmlinkedlist.h"
#include "objects/cmtime.h"
#include "storage/archiveobjects.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Registered under the class name, with a creator that returns the FObject side of the handler;
// handlerByID below does the same for the class ID but returns the IXmlHandler side. The casts
// choose which base the FUnknown pointer comes from.
MetaClass AIXmlHandler::metaClass (
    "AIXmlHandler", [] () -> FUnknown* { return static_cast<FObject*> (new AIXmlHandler); }, nullptr,
    &CmObject::metaClass, 0);

namespace {

// The record creatable by the class ID alone: it hands out the interface.
MetaClass handlerByID (
    nullptr,
    [] () -> FUnknown* {
	    auto* handler = new AIXmlHandler;
	    return static_cast<Dovrel::IXmlHandler*> (handler);
    },
    AIXmlHandler::kClassID, nullptr, 0);

// Says how the text at a path is parsed and how an attribute is formatted when the row names no
// write converter. kLow32 and kHigh32 each carry one half of a single 64-bit attribute.
enum RowType : int32
{
	kInteger = 1,
	kLow32 = 2,
	kHigh32 = 3,
	kFrameRate = 4,
	kLoudness = 5,
	kText = 6,
	kList = 7,
	kDateTime = 8,
};

// Special handling for one direction of a row. On writing, a converter takes precedence over the
// row type; on reading it is consulted just for the kDateTime and kList rows.
enum Converter : int32
{
	kNone,
	kTracks,
	kTrackCount,
	kDate,
	kTime,
	kVendor,
	kLoudnessText,
};

struct Row
{
	const char8* path;
	// On reading, true stores the attribute with flag value 2, false with 0.
	bool flagBit;
	// Null for the vendor row, which buildChunk therefore passes over; that section is written
	// separately from the attributes that match no row.
	const char8* attribute;
	RowType type;
	Converter read;
	Converter write;
};

// Reading runs from top to bottom. The date precedes the time and the low half precedes the high
// half, and the second of each pair merges into what the first stored. TRACK precedes TRACK_COUNT,
// so the track list is checked against a channel count the set held beforehand, not against the
// document's own count.
constexpr Row kRows[] = {
    {"NOTE", false, "AudioNotes", kText, kNone, kNone},
    {"SCENE", false, "AudioScene", kText, kNone, kNone},
    {"TAKE", false, "AudioTake", kText, kNone, kNone},
    {"TAPE", false, "AudioReel", kText, kNone, kNone},
    {"NOTE", false, "AudioNotes", kText, kNone, kNone},
    {"USER", false, "AudioIXMLUser", kText, kNone, kNone},
    {"FILE_SET/FAMILY_UID", false, "AudioIXMLFamilyUID", kText, kNone, kNone},
    {"TRACK_LIST/TRACK", true, "AudioChannelList", kList, kTracks, kTracks},
    {"PROJECT", false, "MediaProjectName", kText, kNone, kNone},
    {"SPEED/MASTER_SPEED", false, "MediaFrameRate", kFrameRate, kNone, kNone},
    {"TRACK_LIST/TRACK_COUNT", true, "AudioChannels", kInteger, kNone, kTrackCount},
    {"BEXT/BWF_DESCRIPTION", false, "AudioBWFDescription", kText, kNone, kNone},
    {"BEXT/BWF_ORIGINATOR", false, "MediaAuthor", kText, kNone, kNone},
    {"BEXT/BWF_ORIGINATOR_REFERENCE", true, "AudioBWFOrigRef", kText, kNone, kNone},
    {"BEXT/BWF_ORIGINATION_DATE", true, "AudioRecordDate", kDateTime, kDate, kDate},
    {"BEXT/BWF_ORIGINATION_TIME", true, "AudioRecordDate", kDateTime, kTime, kTime},
    {"BEXT/BWF_TIME_REFERENCE_LOW", false, "TempAttrOriginTimeSamples", kLow32, kNone, kNone},
    {"BEXT/BWF_TIME_REFERENCE_HIGH", false, "TempAttrOriginTimeSamples", kHigh32, kNone, kNone},
    {"BEXT/BWF_UMID", true, "AudioMUID", kText, kNone, kNone},
    {"BEXT/BWF_CODING_HISTORY", true, "AudioBWFCodingHistory", kText, kNone, kNone},
    {"KORVATHEN/ATTR_LIST/ATTR", false, nullptr, kList, kVendor, kNone},
    {"BEXT/BWF_LOUDNESS_VALUE", true, "AudioBWFLoudnessValue", kLoudness, kNone, kLoudnessText},
    {"BEXT/BWF_LOUDNESS_RANGE", true, "AudioBWFLoudnessRange", kLoudness, kNone, kLoudnessText},
    {"BEXT/BWF_MAX_TRUE_PEAK_LEVEL", true, "AudioBWFMaxTruePeakLevel", kLoudness, kNone, kLoudnessText},
    {"BEXT/BWF_MAX_MOMENTARY_LOUDNESS", true, "AudioBWFMaxMomentaryLoudness", kLoudness, kNone, kLoudnessText},
    {"BEXT/BWF_MAX_SHORT_TERM_LOUDNESS", true, "AudioBWFMaxShortTermLoudness", kLoudness, kNone, kLoudnessText},
};

// Names that describe the file and its format. They are left out of the vendor section when
// writing and ignored there when reading, so a document cannot override what the audio file itself
// says. AudioChannels is absent here because it has a row of its own.
constexpr const char8* kExcluded[] = {
    "AudioSampleSize", "AudioSampleRate",        "AudioFrameSize", "AudioByteOrder", "AudioFrameFormat",
    "AudioSampleFormat", "AudioCompressionFactor", "AudioBitRate",   "AudioOriginTime", "MediaType",
    "MediaFrameCount", "FileSize",               "FileName",       "FileDCreated",   "FileDModified",
    "FilePath",        "FileType"};

struct TrackFunction
{
	const char8* text;
	int32 type;
};

// Many texts share one type, and both lookups take the first match, so the order decides what is
// written. "LEFT" reads as 1, but 1 is written as "L-MIX"; 3 becomes "C-LCRS" and -1 becomes
// "M-MID_SIDE". Moving an entry changes the output for its type.
constexpr TrackFunction kFunctions[] = {
    {"M-MID_SIDE", -1},   {"S-MID_SIDE", -2},   {"X-X_Y", -1},        {"Y-X_Y", -2},        {"L-MIX", 1},
    {"R-MIX", 2},         {"MIX", 0},           {"LEFT", 1},          {"RIGHT", 2},         {"L-LCRS", 1},
    {"C-LCRS", 3},        {"R-LCRS", 2},        {"S-LCRS", 9},        {"L-5.1", 1},         {"C-5.1", 3},
    {"R-5.1", 2},         {"Ls-5.1", 5},        {"Rs-5.1", 6},        {"LFE-5.1", 4},       {"L-7.1", 1},
    {"Lc-7.1", 7},        {"C-7.1", 3},         {"Rc-7.1", 8},        {"R-7.1", 2},         {"Ls-7.1", 5},
    {"Rs-7.1", 6},        {"LFE-7.1", 4},       {"L-GENERIC", 1},     {"R-GENERIC", 2},     {"C-GENERIC", 3},
    {"LFE-GENERIC", 4},   {"Ls-GENERIC", 5},    {"Rs-GENERIC", 6},    {"Lc-GENERIC", 7},    {"Rc-GENERIC", 8},
    {"Cs-GENERIC", 9},    {"Sl-GENERIC", 10},   {"Sr-GENERIC", 11},   {"Tm-GENERIC", 12},   {"Tfl-GENERIC", 13},
    {"Tfc-GENERIC", 14},  {"Tfr-GENERIC", 15},  {"Trl-GENERIC", 16},  {"Trc-GENERIC", 17},  {"Trr-GENERIC", 18},
    {"LFE2-GENERIC", 19}, {"W-SOUNDFIELD", -1}, {"X-SOUNDFIELD", -2}, {"Y-SOUNDFIELD", -3}, {"Z-SOUNDFIELD", -4},
};

// Marks a value that is only half assembled while a document is read: a later row may still
// overwrite it. Writing skips attributes that carry it.
constexpr int32 kIxmlTransientFlag = 0x8;
// An attribute with this flag is still listed in the set but counts as deleted, so writing takes
// its elements out of the document.
constexpr int32 kRemovedFlag = 0x20;

bool isExcluded (const char8* name)
{
	for (const char8* key : kExcluded)
		if (std::strcmp (key, name) == 0)
			return true;
	return false;
}

// ---- values of the tree ----

// The text of a leaf value as UTF-8 bytes; false for nodes and lists.
bool leafText (const FVariant& value, std::string& out)
{
	if (value.kind () == FVariant::kString8)
	{
		out = value.string8 ? value.string8 : "";
		return true;
	}
	if (value.kind () == FVariant::kString16)
	{
		String wide, narrow;
		wide.assign (value.string16 ? value.string16 : u"");
		if (!attrs::toUtf8 (wide, narrow))
			return false;
		out = narrow.text8 () ? narrow.text8 () : "";
		return true;
	}
	return false;
}

// Reads a leading decimal number and ignores what follows it, so "48 kHz" gives 48. Text without
// digits or beyond 64 bits fails and leaves out untouched, which lets callers preset a default.
bool parseInteger (const std::string& text, int64& out)
{
	const char* begin = text.c_str ();
	while (*begin == ' ' || *begin == '\t' || *begin == '\r' || *begin == '\n')
		begin++;
	char* end = nullptr;
	// strtoll sets errno on overflow but does not clear it on success, so a stale ERANGE would
	// reject a good number.
	errno = 0;
	long long value = std::strtoll (begin, &end, 10);
	if (end == begin || errno == ERANGE)
		return false;
	out = value;
	return true;
}

// Like parseInteger it tolerates trailing text. Infinity and NaN are refused, whether spelled out
// or the result of overflow such as "1e999".
bool parseDouble (const std::string& text, double& out)
{
	const char* begin = text.c_str ();
	char* end = nullptr;
	double value = std::strtod (begin, &end);
	if (end == begin || !std::isfinite (value))
		return false;
	out = value;
	return true;
}

// The text of a child leaf of a node.
bool childText (const AIXmlAttributes& node, const char8* name, std::string& out)
{
	FVariant value = node.getPath (name);
	return leafText (value, out);
}

bool childInteger (const AIXmlAttributes& node, const char8* name, int64& out)
{
	std::string text;
	return childText (node, name, text) && parseInteger (text, out);
}

// Needs exactly three pieces: "2024-03-07" split at '-' gives 2024, 3 and 7, while "2024-03"
// fails. A leading minus sign adds an empty piece and so fails too. The parts may be partly filled
// when the result is false.
bool splitThree (const std::string& text, char separator, int32 (&parts)[3])
{
	std::vector<std::string> pieces;
	std::string current;
	for (char c : text)
	{
		if (c == separator)
		{
			pieces.push_back (current);
			current.clear ();
		}
		else
			current += c;
	}
	pieces.push_back (current);
	if (pieces.size () != 3)
		return false;
	for (int32 i = 0; i < 3; i++)
	{
		int64 value = 0;
		// The range check comes before the narrowing to int32, so a huge number is refused instead
		// of wrapping into a plausible one.
		if (!parseInteger (pieces[size_t (i)], value) || value < -100000 || value > 100000)
			return false;
		parts[i] = int32 (value);
	}
	return true;
}

// Each entry of a list value that is a node, in document order.
std::vector<AIXmlAttributes*> nodesOf (const FVariant& value)
{
	// The vector holds plain pointers without references of its own, so it must not outlive the
	// value it was taken from. A value that is not a CmLinkedList gives an empty vector, and
	// entries of another class are skipped.
	std::vector<AIXmlAttributes*> nodes;
	if (value.kind () != FVariant::kObject || !value.object)
		return nodes;
	auto* list = FCast<CmLinkedList> (asCmObject (value.object));
	if (!list)
		return nodes;
	CmIterator* iterator = list->newIterator ();
	while (!iterator->done ())
		if (auto* node = FCast<AIXmlAttributes> (iterator->next ()))
			nodes.push_back (node);
	delete iterator;
	return nodes;
}

//------------------------------------------------------------------------------------------------
// reading
//------------------------------------------------------------------------------------------------

void readVendorAttributes (Dovrel::IAttributes* set, const std::vector<AIXmlAttributes*>& items, int32 depth);

// One ATTR element of the vendor section into the set.
void readVendorAttribute (Dovrel::IAttributes* set, const AIXmlAttributes& attr, int32 depth)
{
	// TYPE and NAME are required and an unknown TYPE is ignored. A missing FLAGS counts as 0. A
	// value that does not parse adds nothing, so the set never receives a made-up default.
	std::string type, name;
	if (!childText (attr, "TYPE", type) || !childText (attr, "NAME", name) || name.empty ())
		return;
	// Values the file's own chunks gave (the format above all) are kept: the
	// vendor section only adds what the file does not state elsewhere.
	if (isExcluded (name.c_str ()) || set->has (name.c_str ()))
		return;
	int64 flags = 0;
	childInteger (attr, "FLAGS", flags);
	std::string text;
	if (type == "int")
	{
		int64 value = 0;
		if (childText (attr, "VALUE", text) && parseInteger (text, value))
			attrs::setInt (set, name.c_str (), value, int32 (flags));
	}
	else if (type == "float")
	{
		double value = 0;
		if (childText (attr, "VALUE", text) && parseDouble (text, value))
			attrs::setFloat (set, name.c_str (), value, int32 (flags));
	}
	else if (type == "string")
	{
		if (childText (attr, "VALUE", text))
		{
			String value;
			attrs::fromUtf8 (text.data (), int32 (text.size ()), value);
			attrs::setText16 (set, name.c_str (), value, int32 (flags));
		}
	}
	else if (type == "rational")
	{
		int64 n = 0, d = 0;
		if (childInteger (attr, "NUMERATOR", n) && childInteger (attr, "DENOMINATOR", d) && d != 0)
			attrs::setObject (set, name.c_str (), static_cast<FObject*> (new CmRational (n, d)), int32 (flags));
	}
	else if (type == "list" && depth < AIXmlAttributes::kMaxDepth)
	{
		// A list with an ATTR_LIST directly below it is flattened: its attributes go into the same
		// set and no attribute is created under the list's own name. The ITEM_LIST form, which
		// writeVendorAttribute produces, becomes a real list object.
		FVariant inner = attr.getPath ("ATTR_LIST/ATTR");
		if (inner.kind () == FVariant::kObject)
		{
			readVendorAttributes (set, nodesOf (inner), depth + 1);
			return;
		}
		FVariant items = attr.getPath ("ITEM_LIST/ITEM");
		if (items.kind () != FVariant::kObject)
			return;
		auto* list = new UHostList;
		for (AIXmlAttributes* item : nodesOf (items))
		{
			// Each ITEM gets its own attribute set, even if it has no attributes, so positions in
			// the list are kept. The item's NAME is not read; only the order counts.
			auto* entry = new Dovrel::PAttributes;
			readVendorAttributes (entry, nodesOf (item->getPath ("ATTR_LIST/ATTR")), depth + 1);
			list->add (static_cast<Dovrel::IAttributes*> (entry));
			// Gives up the reference from the creation, leaving the entry's lifetime to the list.
			entry->release ();
		}
		attrs::setObject (set, name.c_str (), static_cast<IList*> (list), int32 (flags));
	}
}

void readVendorAttributes (Dovrel::IAttributes* set, const std::vector<AIXmlAttributes*>& items, int32 depth)
{
	for (AIXmlAttributes* attr : items)
		readVendorAttribute (set, *attr, depth);
}

// The track list into the file's channel list (the file object's form: an
// owning CmArray of FAttributes, one per channel).
void readTracks (Dovrel::IAttributes* set, const FVariant& value, int32 flags)
{
	std::vector<AIXmlAttributes*> tracks = nodesOf (value);
	if (tracks.empty ())
		return;
	int64 channels = 0;
	// A track list that contradicts a known channel count is dropped whole: three TRACK nodes for
	// a two-channel file set nothing. Without a known count, any number of tracks is accepted.
	if (attrs::getInt (set, "AudioChannels", channels) && channels != int64 (tracks.size ()))
		return;
	auto* list = new CmArray (0, 10);
	// The array owns its elements, so the channels created below are not released here.
	list->ownership = CmContainer::kOwns;
	int32 position = 0;
	for (AIXmlAttributes* track : tracks)
	{
		position++;
		auto* channel = new FAttributes;
		int64 number = 0;
		if (childInteger (*track, "CHANNEL_INDEX", number))
			channel->setInt ("ChannelTrackNumber", number);
		std::string text;
		if (childText (*track, "NAME", text) && !text.empty ())
		{
			String name;
			attrs::fromUtf8 (text.data (), int32 (text.size ()), name);
			channel->setText16 ("ChannelTrackName", name.text16 ());
		}
		// Default for a missing or unknown FUNCTION: track 1 gets -1, track 2 gets -2, down to
		// -32, and later tracks get -1. ixmlChannelType leaves the number alone when it does not
		// know the text.
		int32 type = position <= 32 ? -position : -1;
		if (childText (*track, "FUNCTION", text))
			ixmlChannelType (text.c_str (), type);
		channel->setInt ("ChannelType", type);
		list->add (channel);
	}
	attrs::setObject (set, "AudioChannelList", static_cast<FObject*> (list), flags);
}

// The stamp stored so far, from which readDate and readTime take the half they do not replace.
// When present comes back false, the returned time is built from 0 and the callers do not use it.
CmTime currentRecordDate (Dovrel::IAttributes* set, bool& present)
{
	int64 value = 0;
	present = attrs::getInt (set, "AudioRecordDate", value);
	CmTime time;
	time.setValue (uint32 (value));
	return time;
}

// Text is year-month-day, but CmDate takes the day first, hence the reversed indices: "2024-03-07"
// becomes CmDate (7, 3, 2024). If a stamp exists its clock is kept, otherwise the clock starts at
// 0:00:00. Malformed text leaves the set as it was.
void readDate (Dovrel::IAttributes* set, const std::string& text, int32 flags)
{
	int32 parts[3];
	if (!splitThree (text, '-', parts))
		return;
	bool present = false;
	CmTime current = currentRecordDate (set, present);
	CmDate date (parts[2], parts[1], parts[0]);
	CmTime value = present ? CmTime (date, current) : CmTime (date, 0, 0, 0);
	attrs::setInt (set, "AudioRecordDate", int64 (value.getValue ()), flags);
}

// Counterpart of readDate: it keeps the day of an existing stamp and replaces the clock. With no
// date stored before, the stamp is built from hours, minutes and seconds alone.
void readTime (Dovrel::IAttributes* set, const std::string& text, int32 flags)
{
	int32 parts[3];
	if (!splitThree (text, ':', parts))
		return;
	bool present = false;
	CmTime current = currentRecordDate (set, present);
	CmTime value = present ? CmTime (current.toDate (), parts[0], parts[1], parts[2])
	                       : CmTime (parts[0], parts[1], parts[2]);
	attrs::setInt (set, "AudioRecordDate", int64 (value.getValue ()), flags);
}

//------------------------------------------------------------------------------------------------
// writing
//------------------------------------------------------------------------------------------------

std::string decimal (int64 value)
{
	return std::to_string (value);
}

// The shortest of 15 to 17 digits that reads back as the same value: a
// pull factor of 1.001 is "1.001", not "1.0009999999999999".
std::string floatText (double value)
{
	char8 text[40];
	for (int32 digits = 15; digits < 17; digits++)
	{
		std::snprintf (text, sizeof text, "%.*g", digits, value);
		if (std::strtod (text, nullptr) == value)
			return text;
	}
	// No check is needed here, since 17 significant digits reproduce a double exactly.
	std::snprintf (text, sizeof text, "%.17g", value);
	return text;
}

// Builds a node with one text leaf per pair. The caller takes over the new node, in this code by
// appending it to a list that owns its elements or by adding further children first.
AIXmlAttributes* textNode (std::initializer_list<std::pair<const char8*, std::string>> children)
{
	auto* node = new AIXmlAttributes;
	for (auto& child : children)
		node->setString (child.first, child.second.c_str ());
	return node;
}

void writeVendorAttribute (CmLinkedList& list, const char8* name, int32 flags, const FVariant& value, int32 depth);

// The attributes of a set as ATTR nodes into an ATTR_LIST of the node.
void writeVendorSet (AIXmlAttributes& node, Dovrel::IAttributes* set, int32 depth)
{
	// The list is stored even when the set is null or empty, which leaves an ATTR_LIST without
	// entries. Transient and removed attributes are left out, as in buildChunk.
	auto* list = new CmLinkedList;
	list->ownership = CmContainer::kOwns;
	for (int32 i = 0; set && i < set->count (); i++)
	{
		int32 flags = 0;
		FVariant value;
		const char8* name = set->getAt (i, &flags, &value);
		if (name && !(flags & (kIxmlTransientFlag | kRemovedFlag)))
			writeVendorAttribute (*list, name, flags, value, depth);
		// The same variant is filled again in the next round, so whatever it holds is let go
		// first.
		value.clear ();
	}
	node.setPath ("ATTR_LIST/ATTR", FVariant (static_cast<FUnknown*> (static_cast<FObject*> (list)), true));
}

// Writes the form readVendorAttribute reads: integer 5 under the name "Foo" becomes TYPE int, NAME
// Foo, FLAGS 0, VALUE 5. A kind with no such form leaves attr null, and nothing is appended.
void writeVendorAttribute (CmLinkedList& list, const char8* name, int32 flags, const FVariant& value, int32 depth)
{
	AIXmlAttributes* attr = nullptr;
	switch (value.kind ())
	{
	case FVariant::kInteger:
		attr = textNode ({{"TYPE", "int"}, {"NAME", name}, {"FLAGS", decimal (flags)}, {"VALUE", decimal (value.intValue)}});
		break;
	case FVariant::kFloat:
		attr = textNode (
		    {{"TYPE", "float"}, {"NAME", name}, {"FLAGS", decimal (flags)}, {"VALUE", floatText (value.floatValue)}});
		break;
	case FVariant::kString8:
	case FVariant::kString16:
	{
		std::string text;
		if (leafText (value, text))
			attr = textNode ({{"TYPE", "string"}, {"NAME", name}, {"FLAGS", decimal (flags)}, {"VALUE", text}});
		break;
	}
	case FVariant::kObject:
	{
		CmObject* object = value.object ? asCmObject (value.object) : nullptr;
		// Rationals are tested before lists and stored as two integers, so no precision is lost on
		// the way through text.
		if (auto* rational = object ? FCast<CmRational> (object) : nullptr)
		{
			attr = textNode ({{"TYPE", "rational"},
			                  {"NAME", name},
			                  {"FLAGS", decimal (flags)},
			                  {"NUMERATOR", decimal (rational->getNumerator ())},
			                  {"DENOMINATOR", decimal (rational->getDenominator ())}});
			break;
		}
		IList* items = nullptr;
		// The same limit as in readVendorAttribute, so nesting stops at an equal depth both ways.
		// An object that offers no IList is left out of the document.
		if (!value.object || depth >= AIXmlAttributes::kMaxDepth ||
		    value.object->queryInterface (IList::iid, (void**)&items) != kResultOk || !items)
			break;
		attr = textNode ({{"TYPE", "list"}, {"NAME", name}, {"FLAGS", decimal (flags)}});
		auto* itemList = new CmLinkedList;
		itemList->ownership = CmContainer::kOwns;
		for (int32 i = 0; i < items->getCount (); i++)
		{
			Dovrel::IAttributes* entry = nullptr;
			FUnknown* element = items->getAt (i);
			// Elements that are not attribute sets are skipped, yet the name keeps the original
			// index, so "item0" may be followed by "item2".
			if (!element || element->queryInterface (Dovrel::IAttributes::iid, (void**)&entry) != kResultOk || !entry)
				continue;
			char8 itemName[24];
			std::snprintf (itemName, sizeof itemName, "item%d", i);
			AIXmlAttributes* item = textNode ({{"TYPE", "list"}, {"NAME", itemName}});
			writeVendorSet (*item, entry, depth + 1);
			itemList->append (item);
			entry->release ();
		}
		// Balances the reference gained from queryInterface; the entries above are released for
		// the same reason.
		items->release ();
		attr->setPath ("ITEM_LIST/ITEM", FVariant (static_cast<FUnknown*> (static_cast<FObject*> (itemList)), true));
		break;
	}
	default: break;
	}
	if (attr)
		list.append (attr);
}

// The channel list's entries as attribute readers: the file object's
// CmArray of FAttributes, or an IList of media attribute sets.
struct ChannelEntry
{
	// The has fields tell a missing attribute from one that is 0 or empty. writeTracks needs this:
	// it falls back to the track's position only if no number was stored.
	bool hasType = false;
	int32 type = 0;
	bool hasNumber = false;
	int64 number = 0;
	bool hasName = false;
	String name;
};

// Accepts both forms of the channel list and returns false if there is none or it has another
// form. An element that cannot be read still adds a blank entry, because callers compare the
// number of entries with AudioChannels.
bool channelEntries (Dovrel::IAttributes* set, std::vector<ChannelEntry>& out)
{
	FUnknown* object = attrs::getObject (set, "AudioChannelList");
	if (!object)
		return false;
	if (auto* array = FCast<CmArray> (asCmObject (object)))
	{
		for (int32 i = 0; i < array->size (); i++)
		{
			ChannelEntry entry;
			if (auto* channel = FCast<FAttributes> (array->at (i)))
			{
				entry.hasType = channel->getInt32 ("ChannelType", entry.type);
				entry.hasNumber = channel->getInt64 ("ChannelTrackNumber", entry.number);
				entry.hasName = channel->getString ("ChannelTrackName", entry.name);
			}
			out.push_back (entry);
		}
		return true;
	}
	IList* list = nullptr;
	if (object->queryInterface (IList::iid, (void**)&list) != kResultOk || !list)
		return false;
	for (int32 i = 0; i < list->getCount (); i++)
	{
		ChannelEntry entry;
		Dovrel::IAttributes* channel = nullptr;
		if (FUnknown* element = list->getAt (i))
			if (element->queryInterface (Dovrel::IAttributes::iid, (void**)&channel) == kResultOk && channel)
			{
				int64 type = 0;
				entry.hasType = attrs::getInt (channel, "ChannelType", type);
				entry.type = int32 (type);
				entry.hasNumber = attrs::getInt (channel, "ChannelTrackNumber", entry.number);
				entry.hasName = attrs::getText (channel, "ChannelTrackName", entry.name);
				channel->release ();
			}
		out.push_back (entry);
	}
	list->release ();
	return true;
}

// The TRACK nodes of the file's channels, or null when the list and the
// channel count disagree.
CmLinkedList* writeTracks (Dovrel::IAttributes* set)
{
	std::vector<ChannelEntry> entries;
	int64 channels = 0;
	// Tracks are written only if there is at least one channel and the list has exactly one entry
	// per channel. The null result makes writeRow remove the old TRACK nodes rather than leave
	// stale ones.
	if (!channelEntries (set, entries) || !attrs::getInt (set, "AudioChannels", channels) ||
	    channels != int64 (entries.size ()) || channels <= 0)
		return nullptr;
	auto* list = new CmLinkedList;
	list->ownership = CmContainer::kOwns;
	int32 position = 0;
	for (ChannelEntry& entry : entries)
	{
		position++;
		auto* track = new AIXmlAttributes;
		// A type without a text in kFunctions, such as -5, gets no FUNCTION element.
		if (entry.hasType)
			if (const char8* function = ixmlTrackFunction (entry.type))
				track->setString ("FUNCTION", function);
		// A mono file gets no INTERLEAVE_INDEX, and a CHANNEL_INDEX only if a number was stored.
		// With two channels and no stored numbers both elements read 1 and 2; a stored number
		// replaces the position in CHANNEL_INDEX alone.
		if (channels > 1)
			track->setString ("INTERLEAVE_INDEX", decimal (position).c_str ());
		if (entry.hasNumber)
			track->setString ("CHANNEL_INDEX", decimal (entry.number).c_str ());
		else if (channels > 1)
			track->setString ("CHANNEL_INDEX", decimal (position).c_str ());
		if (entry.hasName)
		{
			String utf8;
			// A name that cannot be converted is written as an empty NAME.
			if (!attrs::toUtf8 (entry.name, utf8))
				utf8.assign ("");
			track->setString ("NAME", utf8.text8 () ? utf8.text8 () : "");
		}
		list->append (track);
	}
	return list;
}

// Rounds to hundredths, halves away from zero, by adding or subtracting 0.5 before the cast cuts
// off the fraction: -23.456 becomes -2346.1, then -2346, then "-23.46".
std::string loudnessText (double value)
{
	double scaled = value * 100.0;
	scaled = scaled > 0 ? scaled + 0.5 : scaled - 0.5;
	// The limits must come before the int16 cast, which cannot hold more. They confine the text to
	// the range from -327.68 to 327.67.
	if (scaled > 32767.0)
		scaled = 32767.0;
	if (scaled < -32768.0)
		scaled = -32768.0;
	char8 text[32];
	std::snprintf (text, sizeof text, "%.2f", int16 (scaled) / 100.0);
	return text;
}

// The value of one row for an attribute at the row's path (a removal when
// the row has nothing to write).
void writeRow (AIXmlAttributes& root, const Row& row, Dovrel::IAttributes* set, const FVariant& value)
{
	std::string text;
	// Rows with a write converter finish inside this switch; the others continue to the switch on
	// the row type.
	switch (row.write)
	{
	case kTracks:
		if (CmLinkedList* tracks = writeTracks (set))
			root.setPath (row.path, FVariant (static_cast<FUnknown*> (static_cast<FObject*> (tracks)), true));
		else
			root.removePath (row.path);
		return;
	case kTrackCount:
	{
		std::vector<ChannelEntry> entries;
		int64 channels = 0;
		// Much the same test as in writeTracks, so a document does not state a count that its
		// track list fails to back up.
		if (attrs::getInt (set, "AudioChannels", channels) && channelEntries (set, entries) &&
		    int64 (entries.size ()) == channels)
			root.setPath (row.path, FVariant (decimal (channels).c_str ()));
		else
			root.removePath (row.path);
		return;
	}
	case kDate:
	case kTime:
	{
		// The stamp is held as an integer; a value of another kind cannot be turned into a clock,
		// so the element is removed.
		if (value.kind () != FVariant::kInteger)
		{
			root.removePath (row.path);
			return;
		}
		// The clock as the take's stamp read it, as the bext chunk writes it.
		const BroadcastClock clock = broadcastClockOf (set, uint32 (value.intValue));
		char8 buffer[40];
		if (row.write == kDate)
			std::snprintf (buffer, sizeof buffer, "%d-%02d-%02d", clock.year, clock.month, clock.day);
		else
			std::snprintf (buffer, sizeof buffer, "%02d:%02d:%02d", clock.hours, clock.minutes, clock.seconds);
		root.setPath (row.path, FVariant (buffer));
		return;
	}
	case kLoudnessText:
		if (value.kind () == FVariant::kFloat)
			root.setPath (row.path, FVariant (loudnessText (value.floatValue).c_str ()));
		else
			root.removePath (row.path);
		return;
	default: break;
	}
	switch (row.type)
	{
	case kText:
		// Strings go into the tree as they are; other kinds are turned into text first, and if
		// that fails the element is removed.
		if (value.kind () == FVariant::kString8 || value.kind () == FVariant::kString16)
			root.setPath (row.path, value);
		else
		{
			String converted;
			if (converted.fromVariant (value) && attrs::toUtf8 (converted, converted))
				root.setPath (row.path, FVariant (converted.text8 () ? converted.text8 () : ""));
			else
				root.removePath (row.path);
		}
		return;
	case kInteger:
	case kLow32:
	case kHigh32:
	{
		// A float beyond the integers' range (1e300) takes the range's end,
		// NaN 0, as the converters clip; a plain cast would be undefined.
		int64 v = value.kind () == FVariant::kInteger ? value.intValue
		          : value.kind () == FVariant::kFloat ? saturatedInt64 (value.floatValue)
		                                              : 0;
		// Both halves are cut from the unsigned pattern, so the sign does not spread into the high
		// part. 5000000000 gives low 705032704 and high 1, which applyDocument joins again.
		if (row.type == kLow32)
			text = std::to_string (uint32 (uint64 (v)));
		else if (row.type == kHigh32)
			text = std::to_string (int64 (uint64 (v) >> 32));
		else
			text = decimal (v);
		root.setPath (row.path, FVariant (text.c_str ()));
		return;
	}
	case kFrameRate:
	{
		// A value that is not a number counts as rate 0 and is written as "0/10000".
		double rate = value.kind () == FVariant::kFloat     ? value.floatValue
		              : value.kind () == FVariant::kInteger ? double (value.intValue)
		                                                    : 0.0;
		char8 fraction[32];
		ixmlFrameRateText (rate, fraction);
		root.setPath (row.path, FVariant (fraction));
		return;
	}
	default: root.removePath (row.path); return;
	}
}

} // namespace

//------------------------------------------------------------------------------------------------
// module functions
//------------------------------------------------------------------------------------------------

const char8* ixmlTrackFunction (int32 channelType)
{
	for (const TrackFunction& f : kFunctions)
		if (f.type == channelType)
			return f.text;
	return nullptr;
}

// Exact, case-sensitive comparison. For null or unknown text the result is false and type keeps
// its value, which readTracks uses for its default.
bool ixmlChannelType (const char8* function, int32& type)
{
	for (const TrackFunction& f : kFunctions)
		if (function && std::strcmp (f.text, function) == 0)
		{
			type = f.type;
			return true;
		}
	return false;
}

// Writes common rates as their exact fraction and others in ten-thousandths: 29.97 gives
// "30000/1001", 12.5 gives "125000/10000".
void ixmlFrameRateText (double rate, char8 (&text)[32])
{
	struct Known
	{
		float rate;
		const char8* text;
	};
	static const Known known[] = {{30.f, "30/1"},          {29.97f, "30000/1001"}, {24.f, "24/1"},
	                              {25.f, "25/1"},          {23.976f, "24000/1001"}, {24.976f, "25000/1001"},
	                              {59.94f, "60000/1001"}, {60.f, "60/1"}};
	float narrowed = float (rate);
	// The tolerance lets both 23.976 and the true quotient 23.97602 find "24000/1001", while 23.98
	// is too far off and becomes "239800/10000".
	for (const Known& k : known)
		if (std::fabs (narrowed - k.rate) < 0.001f)
		{
			std::snprintf (text, sizeof text, "%s", k.text);
			return;
		}
	double scaled = rate * 10000.0;
	scaled = scaled >= 0 ? std::floor (scaled + 0.5) : std::ceil (scaled - 0.5);
	// Written as a negated range test so that NaN, for which both comparisons are false, also ends
	// up as 0 before the cast to int32.
	if (!(scaled > -2147483648.0 && scaled < 2147483647.0))
		scaled = 0;
	std::snprintf (text, sizeof text, "%d/10000", int32 (scaled));
}

//------------------------------------------------------------------------------------------------
// AIXmlHandler
//------------------------------------------------------------------------------------------------

AIXmlHandler::AIXmlHandler (Dovrel::IAttributes* set) : attributes (set)
{
	// The handler holds a reference of its own for its lifetime. A null set is allowed: readChunk
	// then returns false and buildChunk returns null.
	if (attributes)
		attributes->addRef ();
}

AIXmlHandler::AIXmlHandler (const AIXmlHandler& other) : CmObject (other), attributes (other.attributes)
{
	// A copy works on the same attribute set, not on a duplicate, and needs its own reference
	// because each destructor releases one.
	if (attributes)
		attributes->addRef ();
}

AIXmlHandler::~AIXmlHandler ()
{
	if (attributes)
		attributes->release ();
}

tresult AIXmlHandler::queryInterface (const TUID _iid, void** obj)
{
	if (Dovrel::IXmlHandler::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<Dovrel::IXmlHandler*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

// False means only that there is no attribute set. A document that cannot be parsed returns true
// and changes nothing.
bool AIXmlHandler::readChunk (FStream& stream)
{
	if (!attributes)
		return false;
	if (AIXmlAttributes* root = readIXmlTree (stream))
	{
		applyDocument (*root);
		root->release ();
	}
	return true;
}

// Fills the set from the tree without overriding it: an attribute that is already there is kept
// unless it carries the transient flag, meaning an earlier row of this pass stored its first half.
void AIXmlHandler::applyDocument (const AIXmlAttributes& root)
{
	Dovrel::IAttributes* set = attributes;
	if (!set)
		return;
	for (const Row& row : kRows)
	{
		FVariant value = root.getPath (row.path);
		if (value.isEmpty ())
			continue;
		int32 rowFlags = row.flagBit ? 2 : 0;
		int32 current = 0;
		bool present = row.attribute && set->has (row.attribute);
		if (present)
			current = attrs::flagsOf (set, row.attribute);
		if (present && !(current & kIxmlTransientFlag))
			continue;
		std::string text;
		bool isLeaf = leafText (value, text);
		switch (row.type)
		{
		case kText:
			if (isLeaf)
			{
				// Wide text can be stored directly; 8-bit text is UTF-8 and has to be decoded
				// first.
				if (value.kind () == FVariant::kString16)
					set->set (row.attribute, value, rowFlags);
				else
				{
					String decoded;
					attrs::fromUtf8 (text.data (), int32 (text.size ()), decoded);
					attrs::setText16 (set, row.attribute, decoded, rowFlags);
				}
			}
			break;
		case kInteger:
		{
			int64 v = 0;
			if (isLeaf && parseInteger (text, v))
				attrs::setInt (set, row.attribute, v, rowFlags);
			break;
		}
		case kLow32:
		case kHigh32:
		{
			int64 half = 0;
			if (!isLeaf || !parseInteger (text, half))
				break;
			// Starts from the half already stored, or 0, and replaces only its own 32 bits. With
			// LOW 705032704 and then HIGH 1 the attribute goes from 705032704 to 5000000000.
			int64 whole = 0;
			attrs::getInt (set, row.attribute, whole);
			uint64 bits = uint64 (whole);
			if (row.type == kLow32)
				bits = (bits & 0xFFFFFFFF00000000ull) | uint32 (half);
			else
				bits = (bits & 0xFFFFFFFFull) | (uint64 (uint32 (half)) << 32);
			// The first half sets the transient flag so that the other row is let through; the
			// second stores the final flags and thereby clears it.
			attrs::setInt (set, row.attribute, int64 (bits),
			               (current & kIxmlTransientFlag) ? rowFlags : kIxmlTransientFlag);
			break;
		}
		case kFrameRate:
		{
			size_t slash = text.find ('/');
			int64 n = 0, d = 0;
			// Only the fraction form is accepted: "30000/1001" gives about 29.97, while "25"
			// without a slash or a zero denominator sets nothing.
			if (isLeaf && slash != std::string::npos && parseInteger (text.substr (0, slash), n) &&
			    parseInteger (text.substr (slash + 1), d) && d != 0)
				attrs::setFloat (set, row.attribute, double (n) / double (d), rowFlags);
			break;
		}
		case kLoudness:
		{
			double v = 0;
			if (isLeaf && parseDouble (text, v))
				attrs::setFloat (set, row.attribute, v, rowFlags);
			break;
		}
		case kDateTime:
		{
			// The same hand-over as for the two halves above: the date is stored as transient,
			// then the time joins it and drops the flag. An attribute present at this point must
			// be transient, since others were skipped earlier.
			int32 flags = present ? rowFlags : rowFlags | kIxmlTransientFlag;
			if (isLeaf)
			{
				if (row.read == kDate)
					readDate (set, text, flags);
				else
					readTime (set, text, flags);
			}
			break;
		}
		case kList:
			if (row.read == kTracks)
				readTracks (set, value, rowFlags);
			else if (row.read == kVendor)
				readVendorAttributes (set, nodesOf (value), 0);
			break;
		}
	}

	int64 samples = 0;
	double rate = 0;
	// Turns the joined sample count into seconds, 96000 samples at 48000 giving 2.0, and removes
	// the helper attribute. This relies on AudioSampleRate being in the set before the document is
	// applied.
	if (attrs::getInt (set, "TempAttrOriginTimeSamples", samples) && attrs::getFloat (set, "AudioSampleRate", rate))
	{
		set->remove ("TempAttrOriginTimeSamples");
		if (rate != 0)
			attrs::setFloat (set, "AudioOriginTime", double (samples) / rate, 2);
	}
	// If the document had only a date or only a time, the flag is still set. It has to go, or
	// buildChunk would take the stamp for an unfinished value and skip it.
	int32 dateFlags = attrs::flagsOf (set, "AudioRecordDate");
	if (set->has ("AudioRecordDate") && (dateFlags & kIxmlTransientFlag))
		set->setFlags ("AudioRecordDate", dateFlags & ~kIxmlTransientFlag);
}

// Returns a new stream, positioned at its start, that the caller must release, or null without an
// attribute set or when writing fails. The old document may be null; if it cannot be parsed, an
// empty tree takes its place.
FMemoryStream* AIXmlHandler::buildChunk (FStream* old)
{
	if (!attributes)
		return nullptr;
	AIXmlAttributes* root = old ? readIXmlTree (*old) : nullptr;
	if (!root)
		root = new AIXmlAttributes;

	// The sample count goes into a helper set, so the caller's attributes are not changed by
	// writing.
	Dovrel::PAttributes temporary;
	double origin = 0, rate = 0;
	if (attrs::getFloat (attributes, "AudioOriginTime", origin) && attrs::getFloat (attributes, "AudioSampleRate", rate))
	{
		double samples = std::floor (origin * rate + 0.5);
		// Keeps the count inside the int64 range before the cast; NaN fails both comparisons as
		// well.
		if (samples >= 0 && samples < 9.2e18)
			attrs::setInt (&temporary, "TempAttrOriginTimeSamples", int64 (samples), 0);
	}

	// The old vendor section is dropped whole and rebuilt, so attributes that have since left the
	// set do not linger in it.
	root->removeAttribute ("KORVATHEN");
	auto* vendor = new CmLinkedList;
	vendor->ownership = CmContainer::kOwns;
	// The list is put into the tree while still empty and filled through the vendor pointer in the
	// loop below, so the tree has to keep this very list.
	root->setPath ("KORVATHEN/ATTR_LIST/ATTR", FVariant (static_cast<FUnknown*> (static_cast<FObject*> (vendor)), true));

	Dovrel::IAttributes* sets[2] = {attributes, &temporary};
	for (Dovrel::IAttributes* set : sets)
		for (int32 i = 0; i < set->count (); i++)
		{
			int32 flags = 0;
			const char8* name = set->getAt (i, &flags, nullptr);
			if (!name || (flags & kIxmlTransientFlag))
				continue;
			std::string key (name); // the set may reorder while rows are written
			bool matched = false;
			for (const Row& row : kRows)
			{
				if (!row.attribute || key != row.attribute)
					continue;
				matched = true;
				// Only the removed flag deletes an element. An attribute that is merely absent
				// from the set is not visited, and its old element stays.
				if (flags & kRemovedFlag)
					root->removePath (row.path);
				else
				{
					FVariant value;
					set->get (key.c_str (), &value);
					writeRow (*root, row, set, value);
					value.clear ();
				}
				// These types end the search at the first matching row. The others go on because
				// two rows can share an attribute: AudioRecordDate fills both the date and the
				// time, the sample count both the low and the high element.
				if (row.type == kInteger || row.type == kFrameRate || row.type == kLoudness || row.type == kText)
					break;
			}
			if (!matched && !(flags & kRemovedFlag) && !isExcluded (key.c_str ()))
			{
				FVariant value;
				if (set->get (key.c_str (), &value) == 0)
					writeVendorAttribute (*vendor, key.c_str (), flags, value, 0);
				value.clear ();
			}
		}

	auto* body = new FMemoryStream;
	AIXmlWriter writer (body);
	bool ok = writer.writeDocument (*root);
	root->release ();
	// Chunks in RIFF-style files are aligned to even offsets. A trailing space, harmless after the
	// XML root, turns a body of 1001 bytes into 1002, so its size needs no separate pad byte.
	if (ok && body->getSize () % 2 != 0)
		ok = body->writeRaw (" ", 1) == 1;
	if (!ok)
	{
		body->release ();
		return nullptr;
	}
	body->rewind ();
	return body;
}

// Reads a document from a memory block into the set. The bytes are copied because the stream takes
// a mutable pointer. A document that cannot be parsed still gives kResultOk; kResultFalse means
// the set was null.
tresult AIXmlHandler::read (const void* bytes, int32 length, Dovrel::IAttributes* set)
{
	if (!bytes || length <= 0)
		return kInvalidArgument;
	AIXmlHandler handler (set);
	std::vector<uint8> copy ((const uint8*)bytes, (const uint8*)bytes + length);
	FMemoryStream stream (copy.data (), length);
	return handler.readChunk (stream) ? kResultOk : kResultFalse;
}

// The block is both input and output: a non-empty one is the old document to build on, and on
// success the pointer and length are replaced by a new block from malloc that the caller must
// free. The old block is not freed here, and on failure both arguments keep their values.
tresult AIXmlHandler::write (void** bytes, int32* length, Dovrel::IAttributes* set)
{
	if (!bytes || !length)
		return kInvalidArgument;
	AIXmlHandler handler (set);
	std::vector<uint8> copy;
	FMemoryStream* built = nullptr;
	if (*bytes && *length > 0)
	{
		copy.assign ((const uint8*)*bytes, (const uint8*)*bytes + *length);
		FMemoryStream old (copy.data (), *length);
		built = handler.buildChunk (&old);
	}
	else
		built = handler.buildChunk (nullptr);
	if (!built)
		return kResultFalse;
	int64 size = built->getSize ();
	// The length is reported as an int32, so a larger body is refused rather than cut short.
	void* block = size > 0 && size < 0x7fffffff ? std::malloc (size_t (size)) : nullptr;
	if (!block)
	{
		built->release ();
		return kOutOfMemory;
	}
	std::memcpy (block, built->getData (), size_t (size));
	built->release ();
	*bytes = block;
	*length = int32 (size);
	return kResultOk;
}

// Rebuilds the chunk inside a file. The old document has to be read before its chunk becomes
// filler, and the space is freed before the new chunk is placed so that it is available again.
bool replaceIXmlChunk (FChunkMap& layout, FStream& stream, IChunkHeader* type, Dovrel::IAttributes* attributes,
                       bool& placed)
{
	FChunkInfo* old = layout.findChunk (type);
	IPtr<FMemoryStream> body;
	if (old && stream.seek (layout.dataOffset (old), IBStream::kSeekSet) == layout.dataOffset (old))
	{
		// The old document, read from its own bytes only.
		int64 n = std::min<int64> (layout.dataSize (old), 16 << 20);
		// At most 16 MiB of the old chunk are read, which bounds the memory a wrong size field can
		// claim; a negative size gives an empty buffer.
		std::vector<uint8> bytes (size_t (std::max<int64> (n, 0)));
		if (n > 0 && stream.readRaw (bytes.data (), n) == n)
		{
			FMemoryStream oldBody (bytes.data (), n);
			// buildChunk hands over its reference, so adopt takes it without adding another.
			body = IPtr<FMemoryStream>::adopt (AIXmlHandler (attributes).buildChunk (&oldBody));
		}
	}
	// Reached if there was no old chunk, it could not be read in full, or building on it failed;
	// the document then comes from the attributes alone.
	if (!body)
		body = IPtr<FMemoryStream>::adopt (AIXmlHandler (attributes).buildChunk (nullptr));
	// Only the chunks this writer replaces are freed; every other chunk
	// stays where it is.
	layout.turnIntoFiller (stream, type);
	bool ok = layout.compact (stream);
	// With no body there is nothing to place and that counts as placed, leaving the file without
	// the chunk. A failed compact does not stop the placement, but the function still returns
	// false.
	placed = !body || layout.placeChunk (stream, type, *body) != nullptr;
	return ok && placed;
}
