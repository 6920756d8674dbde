/*
 * Searches a pool's audio clips by name, size, bit size and channel count, and draws the results
 * as a list with name, info and path. Disabling the filter's view starts the cycle: the operands
 * are frozen into plain members and each clip is copied into a snapshot of facts. The finder
 * thread then walks that snapshot, lets the filter judge each candidate, adds matches as results
 * and posts a message when done. Enabling the view again drops the snapshot and makes the operands
 * editable. The filter's settings are read from a defaults group when it is built and written back
 * when it is destroyed.
 */
#include "pool/search/pmediafinder.h"

#include "audio/clips/paudioclip.h"
#include "audio/clips/pregionclip.h"
#include "audio/events/mregionmarker.h"
#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/onetimeprocedure.h"
#include "objects/cmregularexpression.h"
#include "pool/ppool.h"
#include "pool/search/pmediafilters.h"
#include "storage/fnfilesystem.h"
#include "storage/fpath.h"
#include "ui/controllers/uvaluecontainer.h"
#include "values/ustringvalue.h"

#include <string>
#include <string_view>
#include "ui/graphics/uscheme.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ubitmap.h"
#include "ui/controls/utextedit.h"
#include "ui/controls/uplatformcheckbox.h"
#include "ui/controls/uoptionmenu.h"
#include "ui/controls/utextbutton.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/base/ugeometry.h"
#include "storage/fnpath.h"
#include "core/queryface.h"
#include "framework/actions/gaction.h"

DEFINE_ABSTRACT_FCLASS (PAudioClipFilter, &UObjectFilter::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (PMediaFinder, &UFinder::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (PClipCandidate, &CmObject::metaClass, 0);
MetaClass UMediaFinderDef::metaClass ("UMediaFinderDef", [] () -> FUnknown* { return static_cast<FObject*> (new UMediaFinderDef); }, nullptr, &UFinderDef::metaClass, 0);

namespace {

// The constructor, the destructor and writeDefaultSettings () share this group; a changed name
// would leave settings already stored unread.
constexpr const char8* kClipFilterGroup = "PAudioClipFilter";

// Pairs a value's name in the container with its key in the defaults group. Only integer values
// are listed; the name pattern is text and is loaded and saved separately.
struct ClipFilterKey
{
	const char8* value;
	const char8* key;
};
constexpr ClipFilterKey kClipFilterKeys[] = {{"sizeUnits", "Size Units"}, {"sizeMode", "Size Mode"},
                                             {"size", "Size"},            {"sizeHigh", "Size High"},
                                             {"bitSize", "Bit Size"},     {"channels", "Channels"}};

// An entry's position is the integer that gets stored and later evaluated, so reordering entries
// changes the meaning of saved settings. Untranslated entries are assigned as bytes and then
// widened, because the list takes 16-bit text.
void clipFilterChoice (UValueContainer& values, CmObject* target, int32 tag, const char8* name,
                       std::initializer_list<const char8*> entries, bool translate)
{
	auto* value = static_cast<UStringListValue*> (values.addStringListValue (target, tag, name));
	for (const char8* entry : entries)
	{
		String text (translate ? getTranslatedLiteral (entry) : nullptr);
		if (!translate)
		{
			text.assign (entry);
			text.toWideString ();
		}
		value->appendString (text.text16 ());
	}
}

// The criterion each check box of the options panel switches, by its tag
// from kNameBoxTag.
constexpr int32 kClipFilterBoxCriteria[] = {PAudioClipFilter::kName, PAudioClipFilter::kSize,
                                            PAudioClipFilter::kBitSize, PAudioClipFilter::kChannels};

} // namespace

// ---- PAudioClipFilter ----

PAudioClipFilter::PAudioClipFilter (PMediaFinder* owner) : finder (owner), values (new UValueContainer), boxes (new UValueContainer)
{
	// The boxes have no names and are found by tag, so the tags from kNameBoxTag to
	// kChannelsBoxTag must stay consecutive and in the order of kClipFilterBoxCriteria.
	for (int32 tag = kNameBoxTag; tag <= kChannelsBoxTag; tag++)
		boxes->addIntValue (0, 1, this, tag, nullptr);
	boxes->addIntValue (0, 1, this, kSelectInPoolTag, nullptr);
	values->addStringValue (this, 0, "name");
	values->addIntValue (0, 2147483647, this, 1, "size");
	values->addIntValue (0, 2147483647, this, 2, "sizeHigh");
	clipFilterChoice (*values, this, 3, "sizeUnits", {"seconds", "minutes", "Frames", "Bytes"}, true);
	clipFilterChoice (*values, this, 1004, "sizeMode", {"Less than", "More than", "Between"}, true);
	// kBits in setActive () repeats this list in the same order; a new entry has to be added in
	// both places.
	clipFilterChoice (*values, this, 5, "bitSize", {"8", "16", "20", "24", "32"}, false);
	values->addValue (new UChannelValue, this, 6, "channels");
	if (FDefaults* group = FDefaultPool::instance ().findGroup (kClipFilterGroup, 0, true))
	{
		// Starts from the current criteria, so a missing "Flags" key leaves them as they were. The
		// loop below likewise sets only values whose key exists.
		int32 flags = criteria;
		if (group->getInt ("Flags", flags))
			criteria = flags;
		if (const char16* name = group->getStringValue ("Name"))
			values->setStringByName ("name", name);
		for (const ClipFilterKey& k : kClipFilterKeys)
		{
			int32 v = 0;
			if (group->getInt (k.key, v))
				values->setIntValueByName (k.value, v);
		}
	}
	// Has to follow the loading, since whether "sizeHigh" is enabled depends on both the criteria
	// and the size mode.
	applyEnabling ();
}

PAudioClipFilter::~PAudioClipFilter ()
{
	// Saving must come before the values are released below. An empty name may give a null text
	// pointer, which is stored as an empty string.
	if (FDefaults* group = FDefaultPool::instance ().findGroup (kClipFilterGroup, 0, true))
	{
		group->setInt ("Flags", criteria);
		String name;
		values->getTextByName ("name", name);
		group->setString ("Name", name.text16 () ? name.text16 () : u"");
		for (const ClipFilterKey& k : kClipFilterKeys)
			group->setInt (k.key, values->getIntValueByName (k.value));
	}
	if (expression)
		expression->release ();
	values->removeAll ();
	values->release ();
	boxes->removeAll ();
	boxes->release ();
}

void PAudioClipFilter::writeDefaultSettings ()
{
	FDefaults* group = FDefaultPool::instance ().findGroup (kClipFilterGroup, 0, true);
	int32 any = 0;
	// An existing "Flags" key marks the group as already filled, so a user's settings are not
	// overwritten; the number read into any is not used.
	if (!group || group->getInt ("Flags", any))
		return;
	group->setInt ("Flags", kName);
	group->setString ("Name", u"");
	for (const ClipFilterKey& k : kClipFilterKeys)
		group->setInt (k.key, std::string (k.key) == "Channels" ? 1 : 0);
}

// Derives the enabled state of the operands from criteria. setActive (false) reads that state
// back, so the two must use the same value names. "sizeHigh" needs the size criterion and the mode
// "Between"; with "Less than" it stays disabled although the other size values are enabled.
void PAudioClipFilter::applyEnabling ()
{
	values->setEnabledByName ("name", (criteria & kName) != 0);
	for (const char8* name : {"size", "sizeUnits", "sizeMode"})
		values->setEnabledByName (name, (criteria & kSize) != 0);
	values->setEnabledByName ("sizeHigh", (criteria & kSize) && values->getIntValueByName ("sizeMode") == kBetween);
	values->setEnabledByName ("bitSize", (criteria & kBitSize) != 0);
	values->setEnabledByName ("channels", (criteria & kChannels) != 0);
}

void PAudioClipFilter::setCriterion (int32 criterion, bool on)
{
	criteria = on ? (criteria | criterion) : (criteria & ~criterion);
	applyEnabling ();
}

void PAudioClipFilter::updateFrom (CmObject* sender, int32 message)
{
	// Choosing another mode only concerns the upper limit. The enabled state of "sizeMode" stands
	// for the size criterion here, so "Between" does not enable the limit while size is switched
	// off.
	if (sender == values->findValue ("sizeMode"))
	{
		values->setEnabledByName ("sizeHigh", values->isEnabledByName ("sizeMode") &&
		                                          values->getIntValueByName ("sizeMode") == kBetween);
		return;
	}
	// "Select in Pool": the results become the pool window's selection.
	auto* box = FCast<UValue> (sender);
	if (box && box == boxes->findValueByTag (kSelectInPoolTag))
	{
		PPool* pool = finder ? finder->getPool () : nullptr;
		if (box->getValue () == 0 || !pool || finder->countResults () == 0)
			return;
		// The vector holds a reference to each result for the duration of the call into the pool.
		std::vector<IPtr<CmObject>> results;
		for (int32 i = 0; i < finder->countResults (); i++)
			if (CmObject* result = finder->getResult (i))
				results.push_back (sharePtr (result));
		pool->showInPoolWindow (results);
		return;
	}
	// A check box switches its criterion's values.
	if (!box || box != boxValue (box->getTag ()) || !box->isEnabled ())
		return;
	// The index is in range because boxValue () returned this very box, which it does only for the
	// four criterion tags. Disabled boxes were turned away above, so criteria cannot change
	// through them while a search is using it.
	setCriterion (kClipFilterBoxCriteria[box->getTag () - kNameBoxTag], box->getValue () != box->getMin ());
}

// Gives null for any other tag, which keeps the "Select in Pool" value from being taken for a
// criterion.
UValue* PAudioClipFilter::boxValue (int32 tag) const
{
	return tag >= kNameBoxTag && tag <= kChannelsBoxTag ? boxes->findValueByTag (tag) : nullptr;
}

// Only candidates from the finder's snapshot are judged; other objects are refused. The finder is
// passed on because matching can itself add region results.
bool PAudioClipFilter::accept (CmObject* object)
{
	auto* candidate = FCast<PClipCandidate> (object);
	return candidate && finder && matches (candidate->facts, *finder);
}

String PAudioClipFilter::getTitle ()
{
	return String (getTranslatedLiteral ("Audio"));
}

UView* PAudioClipFilter::createView ()
{
	UScheme* scheme = UScheme::getCurrent ();
	// Falls back when there is no current scheme or the scheme gives no positive size, so the
	// layout never works with a zero height.
	auto metric = [scheme] (const char8* name, int32 fallback) {
		const int32 size = scheme ? scheme->getSize (UScheme::findSizeIndex (name)) : 0;
		return size > 0 ? size : fallback;
	};
	const int32 m = metric ("margin", 4), dh = metric ("datafieldheight", 16);
	constexpr int32 kWide = 75;
	// The width fits the longest line: a margin, the 75 wide check box and four controls of 75,
	// each followed by a margin. With a margin of 4 and a field height of 16 the view is 395 by
	// 84.
	auto* view = new UView (URect (0, 0, 5 * m + 375, m + 4 * (dh + m)));
	struct Line
	{
		int32 tag;
		const char8* title;
		std::initializer_list<const char8*> controls;
	};
	const Line lines[] = {{kNameBoxTag, "Name", {"name"}},
	                      {kSizeBoxTag, "Size", {"sizeUnits", "sizeMode", "size", "sizeHigh"}},
	                      {kBitSizeBoxTag, "Bitsize", {"bitSize"}},
	                      {kChannelsBoxTag, "Channels", {"channels"}}};
	int32 top = m;
	for (const Line& line : lines)
	{
		UValue* box = boxValue (line.tag);
		int32 left = m;
		auto* check = new UPlatformCheckBox (URect (left, top, left + kWide, top + dh), box,
		                                     getTranslatedLiteral (line.title));
		check->setTag (line.tag);
		view->addView (check);
		left += kWide; // a check box is followed directly by its first control
		for (const char8* name : line.controls)
		{
			UValue* value = values->findValue (name);
			const std::string_view which (name);
			UView* control = nullptr;
			// The name field runs to the right margin, whereas the other controls keep a fixed
			// width. The comparison is by content, through the string view.
			if (which == "name")
				control = new UTextEdit (URect (left, top, view->getFrame ().getWidth () - m, top + dh), 17, value, nullptr);
			else if (which == "size" || which == "sizeHigh")
				control = new UTextEdit (URect (left, top, left + kWide, top + dh), 0, value, nullptr);
			else
			{
				control = new UOptionMenu (URect (left, top, left + kWide, top + dh), 0, value, nullptr);
				if (which == "bitSize" || which == "channels")
					control->setSizeMode (0x100);
			}
			view->addView (control);
			left += kWide + m;
		}
		top += dh + m;
	}
	// "Select in Pool" only while the pool window is open.
	if (PPool* pool = finder ? finder->getPool () : nullptr; pool && pool->findPoolWindow ())
	{
		const int32 bw = metric ("buttonwidth", 80), bh = metric ("buttonheight", 20);
		// top is already one line past the last, so top - m is the bottom edge of the channels
		// line: 84 - 4 = 80 with the fallback sizes. The button ends there, at the right margin.
		const int32 right = view->getFrame ().getWidth () - m, bottom = top - m;
		auto* button = new UTextButton (URect (right - bw - 10, bottom - bh, right, bottom),
		                                boxes->findValueByTag (kSelectInPoolTag), getTranslatedLiteral ("Select in Pool"), 0);
		button->setTag (kSelectInPoolTag);
		button->setSizeMode (0x400);
		view->addView (button);
	}
	for (int32 tag = kNameBoxTag; tag <= kChannelsBoxTag; tag++)
	{
		UValue* box = boxValue (tag);
		// Each box is set to the state of its own criterion, so a change notice coming back to
		// updateFrom () leaves criteria as it is.
		box->setValue ((criteria & kClipFilterBoxCriteria[tag - kNameBoxTag]) ? box->getMax () : box->getMin ());
	}
	setViewEnabled (view, true);
	return view;
}

// Disabling prepares a search and enabling ends it. With a finder, the snapshot calls also switch
// the operands through setActive (); without one, only the operands are switched.
void PAudioClipFilter::setViewEnabled (UView* view, bool enabled)
{
	for (int32 tag = kNameBoxTag; tag <= kChannelsBoxTag; tag++)
		boxValue (tag)->setEnabled (enabled);
	if (!enabled)
	{
		if (finder)
			finder->takeSnapshot ();
		else
			setActive (false);
	}
	else if (finder)
		finder->releaseSnapshot ();
	else
		setActive (true);
}

int32 PAudioClipFilter::handleMessage (FMessage* message)
{
	const char8* command = nullptr;
	bool checkOnly = false;
	// Any result other than 1 is returned as it is; only 1 goes on to collect the items.
	if (const int32 found = PPool::findInsertAction (message, command, checkOnly); found != 1)
		return found;
	std::vector<IPtr<CmObject>> items;
	if (finder)
	{
		UMatrixView* matrix = finder->getView () ? finder->getView ()->getMatrix () : nullptr;
		// Matrix rows and results share their index. Without a view or matrix the loop does not
		// run and the item list stays empty.
		for (int32 row = 0; matrix && row < finder->countResults (); row++)
			if (matrix->isSelected (row))
				items.push_back (sharePtr (finder->getResult (row)));
	}
	return PPool::insertIntoProject (finder ? finder->getPool () : nullptr, command, items, checkOnly, 0);
}

void PAudioClipFilter::setActive (bool enabled)
{
	if (enabled)
	{
		applyEnabling ();
		return;
	}
	// Has to be read before all values are disabled below. For the same reason two calls with
	// false need one with true between them, or the second would find nothing enabled and clear
	// the criteria.
	criteria = (values->isEnabledByName ("name") ? kName : 0) | (values->isEnabledByName ("size") ? kSize : 0) |
	           (values->isEnabledByName ("bitSize") ? kBitSize : 0) | (values->isEnabledByName ("channels") ? kChannels : 0);
	values->setAllEnabled (false);
	String name;
	values->getTextByName ("name", name);
	// The typed text is put between two asterisks, so "kick" becomes "*kick*"; an empty name
	// leaves "*" alone.
	String pattern (u"*");
	if (name.text16 () && name.text16 ()[0])
	{
		pattern.append (name);
		pattern.append (u"*");
	}
	if (expression)
		expression->release ();
	expression = new CmRegularExpression (pattern.text16 (), false);
	static constexpr int32 kBits[] = {8, 16, 20, 24, 32};
	const int32 index = values->getIntValueByName ("bitSize");
	// Turns the list position into the bit count, for example 3 into 24. A position outside the
	// list gives 0.
	referenceBits = index >= 0 && index < 5 ? kBits[index] : 0;
	// From here on matches () works with these copies and does not read the values that belong to
	// the controls.
	sizeUnits = values->getIntValueByName ("sizeUnits");
	sizeMode = values->getIntValueByName ("sizeMode");
	sizeLow = values->getIntValueByName ("size");
	sizeHigh = values->getIntValueByName ("sizeHigh");
	wantedChannels = values->getIntValueByName ("channels");
}

// All criteria that are switched on must hold, and the first that fails ends the test. With none
// switched on, every candidate is accepted.
bool PAudioClipFilter::matches (const PClipFacts& facts, PMediaFinder& finder) const
{
	if (criteria & kName)
	{
		// Regions are compared by their own names and added as separate results, whether or not
		// the clip's name matches afterwards. Regions without a name are passed over.
		for (const PClipFacts::Region& region : facts.regions)
			if (!region.name.empty () && expression && expression->match (region.name.c_str ()))
				finder.addResult (adoptPtr (new PRegionClip (facts.clip.get (), region.marker.get ())).get ());
		if (!expression || !expression->match (facts.name.c_str ()))
			return false;
	}
	if (criteria & kSize)
	{
		int64 t = 0;
		// Rounds to the nearest second: 66150 frames at 44100 give 1.5 and count as 2. A rate of
		// zero gives 0 instead of a division by zero.
		const int64 seconds = facts.rate > 0 ? int64 (double (float (facts.frames) / facts.rate) + 0.5) : 0;
		switch (sizeUnits)
		{
			case kSeconds: t = seconds; break;
			// Whole minutes only, so 119 seconds count as 1.
			case kMinutes: t = seconds / 60; break;
			case kFrames: t = facts.frames; break;
			// The file is asked for its size only when bytes are the chosen unit; a clip without a
			// path counts as 0.
			case kBytes: t = facts.file ? FNFileSystem::instance ().getFileSize (*facts.file) : 0; break;
			default: t = 0; break;
		}
		// The lower limit belongs to "More than" and "Between", the upper one to neither side:
		// between 2 and 5 accepts 2, 3 and 4, but not 5.
		switch (sizeMode)
		{
			case kLessThan:
				if (!(t < sizeLow))
					return false;
				break;
			case kMoreThan:
				if (!(t >= sizeLow))
					return false;
				break;
			case kBetween:
				if (!(sizeLow <= t && t < sizeHigh))
					return false;
				break;
			default: break;
		}
	}
	if ((criteria & kBitSize) && facts.bits != referenceBits)
		return false;
	if ((criteria & kChannels) && facts.channels != wantedChannels)
		return false;
	return true;
}

ONE_TIME_STARTUP (writeClipFilterDefaultsHook, "PAudioClipFilter", 50)
{
	PAudioClipFilter::writeDefaultSettings ();
	return true;
}

// ---- PMediaFinder ----

PMediaFinder::PMediaFinder (PPool* pool) : pool (pool), filter (adoptPtr (new PAudioClipFilter (this)))
{
	setThreaded (true);
	// The pointer member took over the reference from new, so the list needs a second one;
	// otherwise both would release the same reference.
	filter->addRef (); // the finder's filter list keeps one
	addFilter (filter.get ());
}

PMediaFinder::~PMediaFinder () = default;

// Copies what matching needs while the snapshot is taken, so that the finder thread does not have
// to query the clip. The shared reference keeps the clip alive until the snapshot is dropped.
PClipFacts::PClipFacts (PAudioClip* source)
: clip (sharePtr (source)),
  frames (source->getFrameCount ()),
  rate (source->getSampleRate ()),
  bits (source->getSampleSize ()),
  channels (source->getChannelCount ())
{
	if (const char16* text = source->getNameText ())
		name = text;
	// The path is copied, not pointed to. Without one, file stays null, which matches () checks
	// before asking for a size.
	if (const FPath* path = source->getContentPath (0))
		file = std::make_shared<FPath> (*path);
	for (int32 i = 0; i < source->countChildren (); i++)
		if (auto* region = FCast<MRegionMarker> (source->childAt (i)))
			regions.push_back ({sharePtr (region), region->getName () ? region->getName () : u""});
}

void PMediaFinder::takeSnapshot ()
{
	// Freezes the operands before any candidate exists, and does so even without a pool, where the
	// search then runs over an empty snapshot.
	filter->setActive (false);
	snapshot.clear ();
	cursor = 0;
	if (!pool)
		return;
	std::vector<PMediaDescriptor*> media;
	pool->collectMedia (media);
	// Only clips can match: other media are left out of the snapshot.
	for (PMediaDescriptor* medium : media)
		if (auto* clip = FCast<PAudioClip> (medium))
			snapshot.push_back (adoptPtr (new PClipCandidate (clip)));
}

void PMediaFinder::releaseSnapshot ()
{
	// The search must have ended by now, since nextCandidate () reads the same vector and cursor
	// without a lock.
	snapshot.clear ();
	cursor = 0;
	filter->setActive (true);
}

void PMediaFinder::beginSearch (UObjectFilter*)
{
	cursor = 0;
}

void PMediaFinder::endSearch ()
{
	// Moves past the last candidate, so a further nextCandidate () returns null until beginSearch
	// () rewinds.
	cursor = snapshot.size ();
}

CmObject* PMediaFinder::nextCandidate ()
{
	// Null marks the end. The pointer is borrowed from the snapshot and is valid only until that
	// is cleared.
	return cursor < snapshot.size () ? snapshot[cursor++].get () : nullptr;
}

bool PMediaFinder::addResult (CmObject* object)
{
	// Unwraps the candidate so that the result list holds the clip itself, not the snapshot's
	// wrapper. Region clips pass through unchanged.
	if (auto* candidate = FCast<PClipCandidate> (object))
		return UFinder::addResult (candidate->facts.clip.get ());
	return UFinder::addResult (object);
}

UMatrixDef* PMediaFinder::createMatrixDef ()
{
	return new UMediaFinderDef (this);
}

UColumnList* PMediaFinder::createColumns ()
{
	// The order of these columns gives the numbers 0, 1 and 2 that cellText () tests.
	auto* columns = new UColumnList (3);
	columns->addColumn (150, String (getTranslatedLiteral ("Name")).text16 (), 10);
	columns->addColumn (150, String (getTranslatedLiteral ("Info")).text16 (), 10);
	columns->addColumn (300, String (getTranslatedLiteral ("Path")).text16 (), 10);
	return columns;
}

// ---- UMediaFinderDef ----

bool UMediaFinderDef::cellText (CmObject* result, int32 column, String& text)
{
	// A region result takes its path and format from the clip it belongs to. False is returned
	// only when no medium is found, and drawCell () then draws nothing.
	auto* region = FCast<PRegionClip> (result);
	auto* medium = region ? region->getClip () : FCast<PMediaDescriptor> (result);
	if (!medium)
		return false;
	text.assign (u"");
	if (column == 0)
	{
		// A region "Chorus" in the clip "Take 1" reads "Chorus (Take 1)". A region clip without a
		// region shows the clip's name alone.
		if (region && region->getRegion ())
		{
			text.assign (region->getRegion ()->getName () ? region->getRegion ()->getName () : u"");
			text.append (u" (");
			text.append (medium->getNameText () ? medium->getNameText () : u"");
			text.append (u")");
		}
		else
			text.assign (medium->getNameText () ? medium->getNameText () : u"");
	}
	else if (column == 1)
	{
		// Clears the text again if formatting fails, so that no partly written text is shown.
		if (auto* clip = FCast<PAudioClip> (medium); !clip || !clip->getFormatText (text))
			text.assign (u"");
	}
	else if (column == 2)
	{
		if (auto* path = FCast<FNPath> (medium->getContentPath (0)))
			path->getFullPath (text);
	}
	return true;
}

void UMediaFinderDef::drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row)
{
	CmObject* result = objectAt (row);
	String text;
	if (!cellText (result, column, text))
		return;
	URect r (cell);
	r.left += 3;
	r.right -= 3;
	if (column == 0)
	{
		auto* region = FCast<PRegionClip> (result);
		auto* clip = FCast<PAudioClip> (region ? region->getClip () : FCast<PMediaDescriptor> (result));
		// Region rows pass no icon, so their text stays at the left inset.
		drawNameIcon (port, cell, r, !region && clip ? clip->getIcon () : nullptr);
	}
	port.drawString (text.text16 (), r, kTextLeft, 0);
}

void UMediaFinderDef::drawNameIcon (UDrawPort& port, const URect& cell, URect& text, UBitmap* icon)
{
	if (!icon)
		return;
	const int32 width = icon->getWidth (), height = icon->getHeight ();
	// Centres a lower icon, so one 16 high in a cell of 20 starts 2 below the top; one as high as
	// the cell or higher starts at its top edge.
	const int32 top = height < cell.getHeight () ? cell.top + (cell.getHeight () - height) / 2 : cell.top;
	port.drawBitmap (icon, UPoint (text.left, top), 0);
	// Changes the caller's rectangle, so the text drawn next starts 3 to the right of the icon.
	text.left += width + 3;
}

PMediaFinderThread::PMediaFinderThread (PMediaFinder& finder, FUnknown* receiver)
: FThread ("Finder"), finder (finder), receiver (receiver)
{
}

int32 PMediaFinderThread::run ()
{
	// The finder thread: it reads only the finder's snapshot.
	finder.search (&finder.getFilter ());
	// Posted only after search () has returned, so the receiver hears of the end once no more
	// candidates are being read.
	FMessenger::instance ()->post (receiver, new FMessage ("MsgFindFinished"));
	return 0;
}
