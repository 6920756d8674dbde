/*
 * Tests media objects against search conditions such as name, size, format and date. Each
 * condition keeps its settings in a value container that createView() ties to controls, and
 * PMediaFilter accepts an object when none of its conditions refuses it. setSearching (true) must
 * run before matching, because it locks the settings and works out the name patterns, bit size and
 * reference day that matches() then uses. setSearching (false) unlocks the settings and restores
 * which of them depend on a choice. File size and time are cached as media attributes of the clip,
 * so later tests needn't ask the file system again.
 */
#include "pool/search/pmediafilters.h"


#include "audio/clips/paudioclip.h"
#include "audio/clips/pregionclip.h"
#include "audio/events/mregionmarker.h"
#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/fvariant.h"
#include "objects/cmdate.h"
#include "objects/cmregularexpression.h"
#include "storage/fattributes.h"
#include "storage/fnfilesystem.h"
#include "storage/fpath.h"
#include "ui/controllers/uvaluecontainer.h"
#include "values/ustringvalue.h"
#include "ui/base/ugeometry.h"
#include "ui/controls/uoptionmenu.h"
#include "ui/controls/utextedit.h"
#include "ui/controls/uvaluebox.h"
#include "ui/views/uview.h"

#include <atomic>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <sys/stat.h>

DEFINE_UVALUE_CLASS (UChannelValue, &UIntValue::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (PAudioAttributeFilter, &CmObject::metaClass, 0);
DEFINE_FCLASS (PAudioNameFilter, &PAudioAttributeFilter::metaClass, 0);
DEFINE_FCLASS (PAudioSizeFilter, &PAudioAttributeFilter::metaClass, 0);
DEFINE_FCLASS (PAudioBitSizeFilter, &PAudioAttributeFilter::metaClass, 0);
DEFINE_FCLASS (PAudioChannelFilter, &PAudioAttributeFilter::metaClass, 0);
DEFINE_FCLASS (PAudioFreqzencyFilter, &PAudioAttributeFilter::metaClass, 0);
DEFINE_FCLASS (PAudioDateFilter, &PAudioAttributeFilter::metaClass, 0);
DEFINE_FCLASS (PMediaFilter, &CmObject::metaClass, 0);

namespace {

// Day number that stands in for the current date in every date filter; 0 means the clock is read
// instead.
std::atomic<uint32> mediaFilterToday {0};

/** A choice value over translated entries (index 0 chosen). */
void mediaFilterAddChoice (UValueContainer& values, CmObject* target, int32 tag, const char8* name,
                           std::initializer_list<const char8*> entries, bool translate = true)
{
	auto* value = static_cast<UStringListValue*> (values.addStringListValue (target, tag, name));
	for (const char8* entry : entries)
	{
		if (translate)
			value->appendString (getTranslatedLiteral (entry));
		else
		{
			String text (entry);
			text.toWideString ();
			value->appendString (text.text16 ());
		}
	}
}

/** The clip behind an object of the search (a clip, or a region's clip). */
PAudioClip* mediaFilterClipOf (CmObject* object)
{
	if (auto* clip = FCast<PAudioClip> (object))
		return clip;
	return nullptr;
}

} // namespace

// ---- UChannelValue ----

UChannelValue::UChannelValue () : UIntValue (1, 16)
{
	setValue (1);
}

// 1 shows as the translated "Mono", 2 as "Stereo", and a larger count as plain digits, such as
// "6".
void UChannelValue::toString (String& text)
{
	const int32 channels = getValue ();
	if (channels == 1)
		text.assign (getTranslatedLiteral ("Mono"));
	else if (channels == 2)
		text.assign (getTranslatedLiteral ("Stereo"));
	else
	{
		char8 digits[16];
		std::snprintf (digits, sizeof (digits), "%d", channels);
		text.assign (digits);
	}
}

// The first letter alone decides, in either case: "m" and "Mono" both give 1, "s" gives 2. Other
// text, null included, goes to the integer parser.
void UChannelValue::fromString (const char16* text)
{
	if (text && (text[0] == u'm' || text[0] == u'M'))
		setValueAndNotify (1);
	else if (text && (text[0] == u's' || text[0] == u'S'))
		setValueAndNotify (2);
	else
		UIntValue::fromString (text);
}

// ---- PAudioAttributeFilter ----

PAudioAttributeFilter::PAudioAttributeFilter () : values (new UValueContainer)
{
}

// The new container starts empty and isn't shared with the other filter. A subclass fills it
// through copyValuesFrom(), as PAudioNameFilter does.
PAudioAttributeFilter::PAudioAttributeFilter (const PAudioAttributeFilter& other)
: CmObject (other), values (new UValueContainer)
{
}

PAudioAttributeFilter::~PAudioAttributeFilter ()
{
	// The values were added with this filter as their target, so they are taken out first, in case
	// something else still holds the container.
	values->removeAll ();
	values->release ();
}

// Replaces the current values with clones that report to this filter, not to the source. Tags and
// names are carried over because the filters look their values up by them.
void PAudioAttributeFilter::copyValuesFrom (const PAudioAttributeFilter& other)
{
	values->removeAll ();
	for (int32 i = 0; i < other.values->getCount (); i++)
	{
		UValue* source = other.values->getValueAt (i);
		auto* copy = static_cast<UValue*> (source->clone ());
		values->addValue (copy, this, source->getTag (), other.values->getNameAt (i));
	}
}

// Returns a new object whose reference belongs to the caller, or null for an unknown kind.
// PMediaFilter::add() takes a further reference and leaves the caller's in place.
PAudioAttributeFilter* PAudioAttributeFilter::create (int32 kind)
{
	switch (kind)
	{
		case kName: return new PAudioNameFilter;
		case kSize: return new PAudioSizeFilter;
		case kBitSize: return new PAudioBitSizeFilter;
		case kChannels: return new PAudioChannelFilter;
		case kSampleRate: return new PAudioFreqzencyFilter;
		case kDate: return new PAudioDateFilter;
		default: return nullptr;
	}
}

const char8* PAudioAttributeFilter::kindTitle (int32 kind)
{
	static const char8* const kTitles[] = {"Name", "Size", "Bitsize", "Channels", "Sample Rate", "Date"};
	// The bound 6 is the length of the table, so a new title needs both changed.
	return kind >= 0 && kind < 6 ? kTitles[kind] : nullptr;
}

bool PAudioAttributeFilter::restoreDefaults ()
{
	values->loadFromDefaults (getDefaultsName ());
	// The loaded choice may differ from the one before, so dependent fields are enabled or
	// disabled again.
	applyEnabling ();
	return true;
}

bool PAudioAttributeFilter::saveDefaults ()
{
	values->storeToDefaults (getDefaultsName ());
	return true;
}

// Ending a search enables every value, including those that the current choice should keep
// disabled. Subclasses with such values therefore call applyEnabling() after this.
void PAudioAttributeFilter::setSearching (bool searching)
{
	values->setAllEnabled (!searching);
}

bool PAudioAttributeFilter::storeAttributes (FAttributes& attributes)
{
	values->storeToAttributes (attributes);
	return true;
}

bool PAudioAttributeFilter::loadAttributes (FAttributes& attributes)
{
	values->loadFromAttributes (attributes);
	applyEnabling ();
	return true;
}

// Asks the file system once and keeps the answer on the clip. A missing path or a negative result
// is stored as 0, so a failure is cached too, and a file that grows later still reports its first
// size while the attribute stays.
int64 PAudioAttributeFilter::fileSizeOf (PAudioClip& clip)
{
	FVariant cached;
	if (clip.getMediaAttribute ("FileSize", cached) == kResultOk && (cached.type & FVariant::kInteger))
		return cached.intValue;
	FPath* path = clip.getContentPath (0);
	const int64 size = path ? std::max<int64> (FNFileSystem::instance ().getFileSize (*path), 0) : 0;
	clip.setMediaAttribute ("FileSize", FVariant (size), false);
	return size;
}

// Modification time in seconds since the 1970 epoch, cached the same way as the size. It stays 0
// when there is no path or stat() fails.
int64 PAudioAttributeFilter::fileTimeOf (PAudioClip& clip)
{
	FVariant cached;
	if (clip.getMediaAttribute ("FileTime", cached) == kResultOk && (cached.type & FVariant::kInteger))
		return cached.intValue;
	int64 seconds = 0;
	String text;
	if (FPath* path = clip.getContentPath (0); path && path->getFullPath (text))
	{
		text.toMultiByte (65001);
		struct stat info {};
		if (text.text8 () && ::stat (text.text8 (), &info) == 0)
			seconds = int64 (info.st_mtime);
	}
	clip.setMediaAttribute ("FileTime", FVariant (seconds), false);
	return seconds;
}

// ---- name ----

PAudioNameFilter::PAudioNameFilter ()
{
	values->addStringValue (this, 0, "name");
}

PAudioNameFilter::PAudioNameFilter (const PAudioNameFilter& other)
: PAudioAttributeFilter (other), receiver (other.receiver)
{
	// The patterns are cloned because each filter releases its own in the destructor; the receiver
	// pointer is shared.
	copyValuesFrom (other);
	for (CmRegularExpression* expression : other.expressions)
		expressions.push_back (new CmRegularExpression (*expression));
}

PAudioNameFilter::~PAudioNameFilter ()
{
	for (CmRegularExpression* expression : expressions)
		expression->release ();
}

// Turns the typed text into one pattern per word. For example, "kick sn*re" gives "*kick*" and
// "sn*re": a word without a star is found anywhere in a name, while one with a star is used as
// typed. Patterns outlive the search and are rebuilt at the start of the next.
void PAudioNameFilter::setSearching (bool searching)
{
	PAudioAttributeFilter::setSearching (searching);
	if (!searching)
		return;
	for (CmRegularExpression* expression : expressions)
		expression->release ();
	expressions.clear ();
	String text;
	values->getTextByName ("name", text);
	std::u16string all (text.text16 () ? text.text16 () : u"");
	size_t i = 0;
	while (i < all.size ())
	{
		while (i < all.size () && (all[i] == u' ' || all[i] == u'\t'))
			i++;
		size_t end = i;
		while (end < all.size () && all[end] != u' ' && all[end] != u'\t')
			end++;
		// Trailing blanks leave an empty word here, which adds no pattern and lets the loop end.
		if (end > i)
		{
			std::u16string word = all.substr (i, end - i);
			if (word.find (u'*') == std::u16string::npos)
				word = u"*" + word + u"*";
			expressions.push_back (new CmRegularExpression (word.c_str (), false));
		}
		i = end;
	}
}

// One matching word is enough, so "kick snare" accepts a name that fits either. With no words
// typed, any name passes.
bool PAudioNameFilter::matchesName (const char16* text)
{
	if (expressions.empty ())
		return true;
	for (CmRegularExpression* expression : expressions)
		if (expression->match (text ? text : u""))
			return true;
	return false;
}

// A clip is tested by the file name in its path, a region by its own name. A clip without a path
// or a region without a name is refused even when no words were typed. Other objects are refused
// as well, whereas the other filters let non-clips through.
bool PAudioNameFilter::matches (CmObject* object)
{
	if (auto* clip = FCast<PAudioClip> (object))
	{
		FPath* path = clip->getContentPath (0);
		return path && matchesName (path->getName ().text16 ());
	}
	if (auto* region = FCast<PRegionClip> (object))
	{
		const char16* name = region->getRegion () ? region->getRegion ()->getName () : nullptr;
		return name && name[0] && matchesName (name);
	}
	return false;
}

void PAudioNameFilter::updateFrom (CmObject* sender, int32 message)
{
	// The text edit commits with Return or Enter: a search starts.
	if (receiver && sender == values->findValueByTag (0) && message == 1)
		FMessenger::instance ()->post (receiver, new FMessage ("StartSearch"));
}

// ---- size ----

PAudioSizeFilter::PAudioSizeFilter ()
{
	values->addFloatDefValue (this, 0, "size", 0.001f, 1000.f, 0.001f);
	// matches() switches on the chosen index, so the order of the entries here and the enum
	// constants must change together. The same holds for the units.
	mediaFilterAddChoice (*values, this, 1, "sizeMode", {"Less than", "More than", "Equal", "Between"});
	mediaFilterAddChoice (*values, this, 2, "sizeUnits", {"seconds", "minutes", "hours", "KB", "MB", "GB"});
	values->addFloatDefValue (this, 3, "sizeHigh", 0.001f, 1000.f, 0.001f);
	values->setFloatByName ("size", 0.001f);
	values->setFloatByName ("sizeHigh", 0.001f);
	applyEnabling ();
}

// The upper limit is open for editing only with "Between". During a search the mode itself is
// disabled, so the limit stays disabled too.
void PAudioSizeFilter::applyEnabling ()
{
	values->setEnabledByName ("sizeHigh",
	                          values->isEnabledByName ("sizeMode") && values->getIntValueByName ("sizeMode") == kBetween);
}

void PAudioSizeFilter::setSearching (bool searching)
{
	PAudioAttributeFilter::setSearching (searching);
	if (!searching)
		applyEnabling ();
}

void PAudioSizeFilter::updateFrom (CmObject* sender, int32 message)
{
	if (message == 1 && sender == values->findValue ("sizeMode"))
		applyEnabling ();
}

bool PAudioSizeFilter::matches (CmObject* object)
{
	PAudioClip* clip = mediaFilterClipOf (object);
	if (!clip)
		return true;
	// If a setting can't be found, the filter has nothing to compare with and lets the clip pass.
	for (const char8* name : {"size", "sizeMode", "sizeUnits", "sizeHigh"})
		if (!values->findValue (name))
			return true;
	double x = 0;
	// The unit also picks what is measured: time units use the clip's length, byte units its file
	// size. A 90 second clip gives 1.5 in minutes; a file of 1572864 bytes gives 1.5 in MB.
	switch (values->getIntValueByName ("sizeUnits"))
	{
		case kSeconds: x = clip->getLengthSeconds (); break;
		case kMinutes: x = clip->getLengthSeconds () / 60.; break;
		case kHours: x = clip->getLengthSeconds () / 3600.; break;
		case kKB: x = double (fileSizeOf (*clip)) / 1024.; break;
		case kMB: x = double (fileSizeOf (*clip)) / 1048576.; break;
		case kGB: x = double (fileSizeOf (*clip)) / 1073741824.; break;
		default: return true;
	}
	const double size = values->getFloatByName ("size");
	// Both limits are inclusive, so a clip of exactly the given size passes "Less than" as well as
	// "More than". "Equal" has no tolerance. "Between" with the lower value above the upper one,
	// such as 5 and 2, accepts nothing.
	switch (values->getIntValueByName ("sizeMode"))
	{
		case kLessThan: return x <= size;
		case kMoreThan: return x >= size;
		case kEqual: return x == size;
		case kBetween: return size <= x && x <= values->getFloatByName ("sizeHigh");
		default: return true;
	}
}

// ---- bit size ----

PAudioBitSizeFilter::PAudioBitSizeFilter ()
{
	mediaFilterAddChoice (*values, this, 0, "bitsize", {"8", "16", "24", "32"}, false);
}

void PAudioBitSizeFilter::setSearching (bool searching)
{
	PAudioAttributeFilter::setSearching (searching);
	if (searching)
	{
		// Must keep the order of the menu entries: index 2 is "24" and gives 24. An index outside
		// the table gives 0.
		static constexpr int32 kBits[] = {8, 16, 24, 32};
		const int32 index = values->getIntValueByName ("bitsize");
		referenceBits = index >= 0 && index < 4 ? kBits[index] : 0;
	}
}

bool PAudioBitSizeFilter::matches (CmObject* object)
{
	PAudioClip* clip = mediaFilterClipOf (object);
	// Compares with the number fixed by setSearching (true), not with the menu, so matching before
	// that call uses an older value.
	return !clip || clip->getSampleSize () == referenceBits;
}

// ---- channels ----

PAudioChannelFilter::PAudioChannelFilter ()
{
	values->addValue (new UChannelValue, this, 0, "channels");
}

bool PAudioChannelFilter::matches (CmObject* object)
{
	PAudioClip* clip = mediaFilterClipOf (object);
	// Reads the setting directly and so needs no preparation by setSearching().
	return !clip || clip->getChannelCount () == values->getIntValueByName ("channels");
}

// ---- sample rate ----

const std::vector<int32>& PAudioFreqzencyFilter::menuRates ()
{
	// Built on the first call and kept until the program ends, so callers may hold on to the
	// reference.
	static const std::vector<int32> rates = {8000,  11025, 16000, 22050, 32000,  44100,
	                                         48000, 64000, 88200, 96000, 176400, 192000};
	return rates;
}

PAudioFreqzencyFilter::PAudioFreqzencyFilter ()
{
	// The minimum is 0 because that choice means "use the rate typed in the second field". The
	// typed rate itself starts at 2000.
	values->addIntValue (0, 192000, this, 0, "nominalFreq");
	values->addIntValue (2000, 192000, this, 1, "frequency");
	values->setIntValueByName ("nominalFreq", 44100);
	values->setIntValueByName ("frequency", 44100);
	applyEnabling ();
}

// The typed rate can be edited only while the menu value is 0. With 44100 chosen there, for
// instance, matches() ignores it.
void PAudioFreqzencyFilter::applyEnabling ()
{
	values->setEnabledByName ("frequency",
	                          values->isEnabledByName ("nominalFreq") && values->getIntValueByName ("nominalFreq") == 0);
}

void PAudioFreqzencyFilter::setSearching (bool searching)
{
	PAudioAttributeFilter::setSearching (searching);
	if (!searching)
		applyEnabling ();
}

void PAudioFreqzencyFilter::updateFrom (CmObject* sender, int32 message)
{
	if (message == 1 && sender == values->findValue ("nominalFreq"))
		applyEnabling ();
}

bool PAudioFreqzencyFilter::matches (CmObject* object)
{
	PAudioClip* clip = mediaFilterClipOf (object);
	if (!clip)
		return true;
	int32 rate = values->getIntValueByName ("nominalFreq");
	if (rate == 0)
		rate = values->getIntValueByName ("frequency");
	// An exact comparison works for whole rates, since float holds every integer in this range
	// without rounding.
	return clip->getSampleRate () == float (rate);
}

// ---- date ----

PAudioDateFilter::PAudioDateFilter ()
{
	// The chosen index is compared with the enum constants, so the order counts. applyEnabling()
	// also needs the last three entries to stay next to each other, as it tests them as one range.
	mediaFilterAddChoice (*values, this, 0, "nominal",
	                      {"Today", "Yesterday", "Last Week", "Last Month", "Last Year", "At Date", "After Date",
	                       "Before Date"});
	auto* date = new UDateValue;
	// The value holds a day number rather than seconds, in the same count that dayOf() gives for
	// files.
	date->setValue (int32 (dayOf (std::time (nullptr))));
	values->addValue (date, this, 1, "date");
	applyEnabling ();
}

// Uses local time, so a file saved at 23:30 belongs to that day on the user's calendar. The tm
// fields count months from 0 and years from 1900: month 0 and year 124 become January 2024.
uint32 PAudioDateFilter::dayOf (std::time_t seconds)
{
	std::tm local {};
	localtime_r (&seconds, &local);
	return CmDate (local.tm_mday, local.tm_mon + 1, local.tm_year + 1900).getDayNumber ();
}

// Sets the day for all date filters from their next search on; 0 goes back to the clock.
void PAudioDateFilter::setToday (uint32 dayNumber)
{
	mediaFilterToday = dayNumber;
}

void PAudioDateFilter::applyEnabling ()
{
	const int32 nominal = values->getIntValueByName ("nominal");
	values->setEnabledByName ("date", values->isEnabledByName ("nominal") && nominal >= kAtDate && nominal <= kBeforeDate);
}

void PAudioDateFilter::updateFrom (CmObject* sender, int32 message)
{
	if (message == 1 && sender == values->findValue ("nominal"))
		applyEnabling ();
}

// Fixes the reference day once, so a search that runs past midnight keeps comparing with the same
// date. Day numbers are consecutive, which makes yesterday and last week plain subtractions.
void PAudioDateFilter::setSearching (bool searching)
{
	PAudioAttributeFilter::setSearching (searching);
	if (!searching)
	{
		applyEnabling ();
		return;
	}
	const uint32 today = mediaFilterToday ? mediaFilterToday.load () : dayOf (std::time (nullptr));
	CmDate date (today);
	int32 day = 0, month = 0, year = 0;
	date.getDay (day);
	date.getMonth (month);
	date.getYear (year);
	switch (values->getIntValueByName ("nominal"))
	{
		case kToday: referenceDay = today; break;
		case kYesterday: referenceDay = today - 1; break;
		case kLastWeek: referenceDay = today - 7; break;
		// January has to step back into December of the previous year: 15 January 2024 gives 15
		// December 2023.
		case kLastMonth:
			// A day the month before lacks gives day 0: every file passes.
			referenceDay = month == 1 ? CmDate (day, 12, year - 1).getDayNumber () : CmDate (day, month - 1, year).getDayNumber ();
			break;
		case kLastYear:
		{
			// 29 February 2024 has no counterpart in 2023, so the day number is 0 and today is
			// used instead.
			const uint32 before = CmDate (day, month, year - 1).getDayNumber ();
			referenceDay = before ? before : today;
			break;
		}
		// The remaining choices take the day picked in the date field.
		default: referenceDay = uint32 (values->getIntValueByName ("date")); break;
	}
}

bool PAudioDateFilter::matches (CmObject* object)
{
	PAudioClip* clip = mediaFilterClipOf (object);
	if (!clip)
		return true;
	// A file whose time couldn't be read counts as 0 seconds and lands around the start of 1970.
	// It therefore fails "Last Week" but passes "Before Date" for any later day.
	const uint32 d = dayOf (std::time_t (fileTimeOf (*clip)));
	// "Today", "Yesterday" and "At Date" need the exact day. The ranges include the reference day
	// itself: with today as day 1000, "Last Week" accepts day 993 and later, with no upper end.
	switch (values->getIntValueByName ("nominal"))
	{
		case kToday:
		case kYesterday:
		case kAtDate: return d == referenceDay;
		case kLastWeek:
		case kLastMonth:
		case kLastYear:
		case kAfterDate: return d >= referenceDay;
		case kBeforeDate: return d <= referenceDay;
		default: return false;
	}
}

// ---- PMediaFilter ----

PMediaFilter::PMediaFilter (const PMediaFilter& other) : CmObject (other)
{
	// The copy shares the filter objects instead of cloning them. A changed setting or a
	// setSearching() call through one PMediaFilter thus shows in the other.
	for (PAudioAttributeFilter* filter : other.filters)
		add (filter);
}

PMediaFilter::~PMediaFilter ()
{
	for (PAudioAttributeFilter* filter : filters)
		filter->release ();
}

// Takes its own reference, which the destructor gives back; the caller still has to release the
// one it holds. Null is ignored.
void PMediaFilter::add (PAudioAttributeFilter* filter)
{
	if (!filter)
		return;
	filter->addRef ();
	filters.push_back (filter);
}

bool PMediaFilter::matchesName (const char16* text) const
{
	for (PAudioAttributeFilter* filter : filters)
		if (!filter->matchesName (text))
			return false;
	return true;
}

// Stops at the first refusal, so a filter added early can spare later ones their file access. With
// no filters, every object passes.
bool PMediaFilter::matches (CmObject* object) const
{
	for (PAudioAttributeFilter* filter : filters)
		if (!filter->matches (object))
			return false;
	return true;
}

// Const covers the list alone; the filters it points to do change. Call it with true before a run
// of matches() and with false afterwards.
void PMediaFilter::setSearching (bool searching) const
{
	for (PAudioAttributeFilter* filter : filters)
		filter->setSearching (searching);
}

// ---- controls ----

namespace {

enum class MediaFilterControl
{
	kText,
	kMenu,
	kBox
};

UView* mediaFilterControl (MediaFilterControl kind, const URect& rect, UValue* value)
{
	switch (kind)
	{
		case MediaFilterControl::kText: return new UTextEdit (rect, 0, value, nullptr);
		case MediaFilterControl::kMenu: return new UOptionMenu (rect, 0, value, nullptr);
		case MediaFilterControl::kBox: return new UValueBox (rect, 0, value, nullptr);
	}
	return nullptr;
}

/** A view over rect with a menu in its left half and a box in its right. */
UView* mediaFilterMenuAndBox (const URect& rect, UValue* menu, UValue* box)
{
	auto* view = new UView (rect);
	// Child positions are relative to the new view. An odd width leaves its spare unit to the box:
	// 101 gives a menu from 0 to 50 and a box from 50 to 101.
	const int32 half = rect.getWidth () / 2;
	const int32 height = rect.getHeight ();
	view->addView (mediaFilterControl (MediaFilterControl::kMenu, URect (0, 0, half, height), menu));
	view->addView (mediaFilterControl (MediaFilterControl::kBox, URect (half, 0, rect.getWidth (), height), box));
	return view;
}

} // namespace

// The control is given the filter's own value, so an edit is what the next setSearching (true)
// reads.
UView* PAudioNameFilter::createView (const URect& rect)
{
	return mediaFilterControl (MediaFilterControl::kText, rect, values->findValue ("name"));
}

// Builds two rows, each as high as rect, so the view is twice the height asked for: a rect 20 high
// gives a view 40 high. The caller has to leave room below.
UView* PAudioSizeFilter::createView (const URect& rect)
{
	const int32 width = rect.getWidth (), height = rect.getHeight (), half = width / 2;
	auto* view = new UView (URect (rect.left, rect.top, rect.right, rect.top + 2 * height));
	view->addView (mediaFilterControl (MediaFilterControl::kMenu, URect (0, 0, half, height), values->findValue ("sizeMode")));
	view->addView (mediaFilterControl (MediaFilterControl::kBox, URect (half, 0, width, height), values->findValue ("size")));
	view->addView (
	    mediaFilterControl (MediaFilterControl::kMenu, URect (0, height, half, 2 * height), values->findValue ("sizeUnits")));
	view->addView (
	    mediaFilterControl (MediaFilterControl::kBox, URect (half, height, width, 2 * height), values->findValue ("sizeHigh")));
	return view;
}

UView* PAudioBitSizeFilter::createView (const URect& rect)
{
	return mediaFilterControl (MediaFilterControl::kMenu, rect, values->findValue ("bitsize"));
}

UView* PAudioChannelFilter::createView (const URect& rect)
{
	return mediaFilterControl (MediaFilterControl::kMenu, rect, values->findValue ("channels"));
}

UView* PAudioFreqzencyFilter::createView (const URect& rect)
{
	UView* view = mediaFilterMenuAndBox (rect, values->findValue ("nominalFreq"), values->findValue ("frequency"));
	// Brings the box in line with the current menu choice as soon as the view exists, before the
	// user changes anything.
	applyEnabling ();
	return view;
}

UView* PAudioDateFilter::createView (const URect& rect)
{
	UView* view = mediaFilterMenuAndBox (rect, values->findValue ("nominal"), values->findValue ("date"));
	// The date field starts out enabled only if one of the three choices that need a date is set.
	applyEnabling ();
	return view;
}
