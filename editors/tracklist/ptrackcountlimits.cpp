// Track counts and limits: the type words that name track kinds, the room
// each track-creating operation asks for, the limit messages in one alert,
// and the tracks a loaded project holds beyond the maxima.
#include "editors/tracklist/ptracklist.h"
#include "editors/tracklist/mtrackcounters.h"

#include "core/fvariant.h"
#include "mixer/audiosystem/kpxdeck.h"
#include "model/data/mevent.h"
#include "model/root/mroot.h"
#include "model/tracks/mdevicetrack.h"
#include "model/tracks/mstudiolink.h"
#include "model/tracks/mtrackevent.h"
#include "ui/app/ualert.h"
#include "ui/app/uapplication.h"
#include "ui/translation/utranslator.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

// Up to three spellings lead to one kind. word and alias match in any case, className only in its
// exact case, and trackTypeName hands out nothing but word.
struct TrackTypeRow
{
	const char8* word;
	const char8* alias; ///< a second word (any case), or null
	const char8* className;
};

// The first matching row wins, so a new row must not reuse a spelling from a row above it. A group
// or effect track reaches its row through word, since getTrackTypeWord names device tracks by
// their kind and not by their class.
constexpr TrackTypeRow kTrackTypes[] = {
    {"audio", nullptr, "MAudioTrackEvent"},
    {"midi", nullptr, "MMidiTrackEvent"},
    {"instrument", nullptr, "MInstrumentTrackEvent"},
    {"video", nullptr, "MVideoTrackEvent"},
    {"marker", nullptr, "MMarkerTrackEvent"},
    {"folder", nullptr, "MFolderTrack"},
    {"group", nullptr, "Group Channel"},
    {"effect", nullptr, "FX Channel"},
    {"ruler", nullptr, "MTimeScaleTrack"},
    {"transpose", nullptr, "MTransposeTrackEvent"},
    {"chord", nullptr, "MChordTrackEvent"},
    {"tempo", nullptr, "MTempoTrackEvent"},
    {"signature", nullptr, "MSignatureTrackEvent"},
    {"automation", nullptr, "MAutomationTrackEvent"},
    {"playorder", "Arranger", "MPlayRangeTrackEvent"},
};

// Device kinds without a row above, matched in exact case. With the group and effect rows they
// cover each word deviceKindWord returns, so a kind added there needs its word here too, or
// trackTypeName answers null for it.
constexpr const char8* kDeviceWords[] = {"plugin", "ioChannel", "instrumentChannel", "instrumentAutomation",
                                         "tether", "midiDevice", "genericDevice"};

/** The seven counted kinds, in the order of the pending counts. */
constexpr const char8* kCountedWords[] = {"instrument", "midi", "audio", "effect", "group", "marker", "video"};

/** The feature keys of the collector, in its order. */
struct TrackLimitKey
{
	const char8* word;
	const char8* key;
};
// The words must be spelled as trackTypeName returns them. getRemaining names the audio, marker,
// group and effect keys itself, so a renamed key has to change in both places.
constexpr TrackLimitKey kLimitKeys[] = {
    {"audio", "kMaxAudioChannels"},   {"midi", "kMaxMIDITracks"},      {"instrument", "kMaxInstrumentTracks"},
    {"marker", "kMaxMarkerTracks"},   {"video", "kMaxVideoTracks"},    {"group", "kMaxGroupChannels"},
    {"effect", "kMaxFxChannels"},
};

// Null for an unlisted kind passes on through trackTypeName, so such a device is neither added to
// the pending counts nor refused by checkRoom.
const char8* deviceKindWord (int32 kind)
{
	switch (kind)
	{
		case MDeviceTrackEvent::kGroup: return "group";
		case MDeviceTrackEvent::kPlugin: return "plugin";
		case MDeviceTrackEvent::kIOChannel: return "ioChannel";
		case MDeviceTrackEvent::kInstrumentChannel: return "instrumentChannel";
		case MDeviceTrackEvent::kInstrumentAutomation: return "instrumentAutomation";
		case MDeviceTrackEvent::kTether: return "tether";
		case MDeviceTrackEvent::kEffect: return "effect";
		case MDeviceTrackEvent::kMidiDevice: return "midiDevice";
		case MDeviceTrackEvent::kGenericDevice: return "genericDevice";
		default: return nullptr;
	}
}

} // namespace

// Returns a literal from the tables and not the argument, so the result outlives the text passed
// in and yields itself when passed in again. "ARRANGER" gives "playorder" and "MAudioTrackEvent"
// gives "audio", but "maudiotrackevent" gives null.
const char8* trackTypeName (const char8* text)
{
	if (!text)
		return nullptr;
	for (const TrackTypeRow& row : kTrackTypes)
		if (strcasecmp (text, row.word) == 0 || (row.alias && strcasecmp (text, row.alias) == 0) ||
		    std::strcmp (text, row.className) == 0)
			return row.word;
	for (const char8* word : kDeviceWords)
		if (std::strcmp (text, word) == 0)
			return word;
	return nullptr;
}

// For a track that is no device this is the class name, such as "MMidiTrackEvent", and not yet a
// type word. Callers pass the result through trackTypeName before they compare or count.
const char8* getTrackTypeWord (MEvent* track)
{
	if (!track)
		return nullptr;
	if (auto* device = FCast<MDeviceTrackEvent> (track))
		return deviceKindWord (device->getDeviceKind ());
	return track->getClassName ();
}

//------------------------------------------------------------------------
PTrackCountLimits::PTrackCountLimits (MRoot* root) : root (root) {}

PTrackCountLimits::~PTrackCountLimits () = default;

// The position of the word in kCountedWords is the index into pending, so the two must keep the
// same order and length. "audio" is third and uses pending[2].
int32& PTrackCountLimits::pendingOf (const char8* word)
{
	static int32 none = 0;
	for (size_t i = 0; word && i < std::size (kCountedWords); i++)
		if (std::strcmp (word, kCountedWords[i]) == 0)
			return pending[i];
	// A word that is not counted, such as "folder", gets this spare number. It is set back to 0 on
	// each such call, so whatever a caller added to it earlier is not read as a pending count.
	none = 0;
	return none;
}

void PTrackCountLimits::addPending (const char8* typeText, int32 count)
{
	if (const char8* word = trackTypeName (typeText))
		pendingOf (word) += count;
}

void PTrackCountLimits::addPendingTrack (MEvent* track)
{
	addPending (getTrackTypeWord (track), 1);
}

bool PTrackCountLimits::readMaximum (const char8* key, int32& value)
{
	return maximumReader () && maximumReader () (key, value);
}

// Returned by reference: assigning another function replaces the source of the maxima for all
// instances, and assigning an empty one makes readMaximum answer false, which means no limits.
std::function<bool (const char8* key, int32& value)>& PTrackCountLimits::maximumReader ()
{
	static std::function<bool (const char8*, int32&)> reader = [] (const char8* key, int32& value) {
		return readApplicationMaximum (key, value);
	};
	return reader;
}

// value is written only on success. Features that are neither float nor integer count as not
// found.
bool PTrackCountLimits::readApplicationMaximum (const char8* key, int32& value)
{
	UApplication* application = UApplication::getCurrent ();
	FVariant found;
	if (!application || !key || application->getFeature (key, found) != kResultOk)
		return false;
	// Clamped before the cast, since a double outside the int32 range has no defined conversion.
	// 3e9 becomes 2147483647, and 15.9 is cut to 15.
	if (found.kind () == FVariant::kFloat)
		value = int32 (std::clamp<double> (found.floatValue, INT32_MIN, INT32_MAX));
	else if (found.kind () == FVariant::kInteger)
		value = int32 (std::clamp<int64> (found.intValue, INT32_MIN, INT32_MAX));
	else
		return false;
	return true;
}

// False means that no limit is known, not that there is no room, and remaining is then left alone.
// On true it may be zero or negative. With a maximum of 8, 5 existing groups and 2 pending ones,
// it is 1.
bool PTrackCountLimits::getRemaining (const char8* typeText, int32& remaining) const
{
	const char8* word = trackTypeName (typeText);
	if (!word)
		return false;
	// The const_cast is needed because pendingOf returns a writable reference. The lambda returns
	// a plain copy, so the pending counts can't be changed through it.
	auto waiting = [this] (const char8* counted) {
		return const_cast<PTrackCountLimits*> (this)->pendingOf (counted);
	};
	int32 maximum = 0;
	if (std::strcmp (word, "audio") == 0)
	{
		// The audio device knows its channels; a table without the key
		// (or one without limit) sets none.
		if (!readMaximum ("kMaxAudioChannels", maximum) || maximum < 0)
			return false;
		MStudioLink* studio = MStudioLink::current ();
		FUnknown* device = studio ? studio->findDeviceOfClass ("PAudioDevice") : nullptr;
		auto* deck = device ? FCast<KpxDeck> (static_cast<FObject*> (device)) : nullptr;
		if (!deck)
			return false;
		// The maximum read above only decides whether audio is limited at all; the number of free
		// channels comes from the deck. This branch stands before the root check because it
		// doesn't need the project.
		remaining = deck->getRemainingChannels (1) - waiting ("audio");
		return true;
	}
	if (!root)
		return false;
	const bool group = std::strcmp (word, "group") == 0;
	if (group || std::strcmp (word, "effect") == 0)
	{
		if (!readMaximum (group ? "kMaxGroupChannels" : "kMaxFxChannels", maximum) || maximum < 0)
			return false;
		const int32 kind = group ? MDeviceTrackEvent::kGroup : MDeviceTrackEvent::kEffect;
		MDeviceTrackCounter counter (kind);
		root->traverse (counter, false, false);
		remaining = maximum - counter.getCount () - waiting (word);
		return true;
	}
	if (std::strcmp (word, "marker") == 0)
	{
		if (!readMaximum ("kMaxMarkerTracks", maximum) || maximum < 0)
			return false;
		// With a maximum of 1 and no marker track yet, the remaining room is 1 - 1 = 0, so a
		// further marker track is refused.
		MTrackCounter counter ("MMarkerTrackEvent");
		root->traverse (counter, false, false);
		// The project's own marker track counts even before it exists.
		remaining = maximum - std::max (counter.getCount (), 1) - waiting ("marker");
		return true;
	}
	return false;
}

// Checks without reserving: the pending counts stay as they are. With room for one track, two
// checks in a row both pass unless addPending is called between them.
bool PTrackCountLimits::checkRoom (const char8* typeText, int32 count)
{
	int32 remaining = 0;
	if (!getRemaining (typeText, remaining) || remaining >= count)
		return true;
	// trackTypeName can't be null here, since getRemaining has returned true only for a known
	// word. Each word is stored once, in the order of first refusal, so reportLimits gives each
	// kind one line.
	const std::string word (trackTypeName (typeText));
	if (std::find (limited.begin (), limited.end (), word) == limited.end ())
		limited.push_back (word);
	return false;
}

// A null track has no type word and so no limit, which makes the answer true.
bool PTrackCountLimits::checkRoomForTrack (MEvent* track)
{
	return checkRoom (getTrackTypeWord (track), 1);
}

void PTrackCountLimits::appendLimitText (const char8* word, String& text)
{
	struct Message
	{
		const char8* word;
		const char8* text;
	};
	static constexpr Message kMessages[] = {
	    {"audio", "Cannot add more tracks. The audio track count is at the limit."},
	    {"group", "Cannot add more tracks. The group channel count is at the limit."},
	    {"effect", "Cannot add more tracks. The fx channel count is at the limit."},
	    {"midi", "Cannot add more tracks. The MIDI track count is at the limit."},
	    {"instrument", "Cannot add more tracks. The instrument track count is at the limit."},
	    {"marker", "Cannot add more tracks. The marker track count is at the limit."},
	    {"video", "Cannot add more tracks. The video track count is at the limit."},
	};
	// Stays the choice for null and for words without a message of their own. The comparison below
	// is exact, so callers pass words from trackTypeName.
	const char8* chosen = "Cannot add more tracks. The track count for this track type is at the limit.";
	for (const Message& message : kMessages)
		if (word && std::strcmp (word, message.word) == 0)
			chosen = message.text;
	text.append (getTranslatedLiteral (chosen));
}

// Shows nothing when no check was refused. The list of refused words isn't emptied here, so a
// second call shows the same lines again.
void PTrackCountLimits::reportLimits ()
{
	String text;
	for (size_t i = 0; i < limited.size (); i++)
	{
		if (i > 0)
			text.append (u"\n");
		appendLimitText (limited[i].c_str (), text);
	}
	if (!text.isEmpty ())
	{
		text.toWideString ();
		showLimitMessage (text.text16 ());
	}
}

// Independent of checkRoom: it neither reads nor extends the list of refused words.
void PTrackCountLimits::reportLimit (const char8* typeText)
{
	String text;
	appendLimitText (trackTypeName (typeText), text);
	text.toWideString ();
	showLimitMessage (text.text16 ());
}

void PTrackCountLimits::showLimitMessage (const char16* text)
{
	if (reporter ())
		reporter () (text);
}

// Shared by all instances and replaceable through the reference; an empty function silences the
// messages. The text passed in belongs to a local String of the caller, so a replacement that
// keeps it must copy it.
std::function<void (const char16* text)>& PTrackCountLimits::reporter ()
{
	static std::function<void (const char16* text)> report = [] (const char16* text) { runAlert (text, 0); };
	return report;
}

bool PTrackCountLimits::collectSupernumerousTracks (std::vector<MEvent*>& out) const
{
	MSupernumerousTrackCollector collector (out);
	for (const TrackLimitKey& key : kLimitKeys)
	{
		// One meaning with the room check: a missing key or a negative
		// maximum is no limit.
		int32 maximum = 0;
		if (readMaximum (key.key, maximum))
			collector.addLimit (key.word, maximum);
	}
	// out is appended to and not cleared, so the result compares sizes to tell whether this call
	// added tracks.
	const size_t before = out.size ();
	if (root)
		root->traverse (collector, false, false);
	return out.size () > before;
}

//------------------------------------------------------------------------
// The counting walks
//------------------------------------------------------------------------

int32 MTrackCounter::visit (MEvent* event, MContext* context, int32 extra)
{
	if (!event || !event->isTrack ())
		return kStopList;
	if (className == event->getClassName ())
		count++;
	return kContinue;
}

int32 MDeviceTrackCounter::visit (MEvent* event, MContext* context, int32 extra)
{
	if (!event || !event->isTrack ())
		return kStopList;
	// Selects by device kind, so groups and effects are told apart although both are
	// MDeviceTrackEvent.
	if (auto* device = FCast<MDeviceTrackEvent> (event); device && device->getDeviceKind () == kind)
		count++;
	return kContinue;
}

void MSupernumerousTrackCollector::addLimit (const char8* word, int32 maximum)
{
	if (word && maximum >= 0)
		limits.push_back ({word, maximum, 0});
}

int32 MSupernumerousTrackCollector::visit (MEvent* event, MContext* context, int32 extra)
{
	if (!event || !event->isTrack ())
		return kStopList;
	if (!FCast<MTrackEvent> (event))
		return kContinue;
	const char8* word = trackTypeName (getTrackTypeWord (event));
	if (!word)
		return kContinue;
	for (Limits& limit : limits)
		if (limit.word == word)
		{
			// Counts first, then compares: the earliest tracks of the walk stay within the limit
			// and the later ones are collected. With a maximum of 2 and five audio tracks, the
			// third to fifth go into out; with 0, all five do.
			if (++limit.count > limit.maximum)
				out.push_back (event);
			break;
		}
	return kContinue;
}
