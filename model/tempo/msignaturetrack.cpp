#include "model/tempo/msignaturetrack.h"

#include "components/applicationservices.h"
#include "core/cmrational.h"
#include "core/iptr.h"
#include "model/commands/mstructuralcommands.h"
#include "model/data/meventrecords.h"
#include "model/data/mpublishbatch.h"
#include "model/data/mrootlink.h"
#include "model/data/mstartblocks.h"
#include "model/data/mstoreoptions.h"
#include "model/root/mroot.h"
#include "model/tempo/mmusicalcommands.h"
#include "objects/cmiterator.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"
#include "transport/time/ttimedomain.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

MetaClass MTimeSignatureEvent::metaClass (
    "MTimeSignatureEvent", [] () -> FUnknown* { return static_cast<FObject*> (new MTimeSignatureEvent); }, nullptr,
    &MEvent::metaClass, 0);
DEFINE_FCLASS (MSignatureTrackNode, &MListNode::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (MSignatureTrackAccessor, &MListAccessor::metaClass, 0);
MetaClass MSignatureTrackEvent::metaClass (
    "MSignatureTrackEvent", [] () -> FUnknown* { return static_cast<FObject*> (new MSignatureTrackEvent); }, nullptr,
    &MTrackEvent::metaClass, 2);

namespace
{

// Archives of older programs name the track so (class version 1, no base record).
MetaClass olderTrackName (
    "TSignatureTrack", [] () -> FUnknown* { return static_cast<FObject*> (new MSignatureTrackEvent); }, nullptr,
    nullptr, 1);

FUnknown* newFourFourTrack ()
{
	return static_cast<ISignatureTrack*> (new MSignatureTrackEvent (4, 4));
}

// The project's signature track made by the interface IDs (where the
// transport asks for a default track), and a signature event by its face's.
MetaClass trackById (nullptr, newFourFourTrack, ISignatureTrack::iid.toTUID (), nullptr, 0);
MetaClass trackByOlderId (nullptr, newFourFourTrack, ISignatureTrackObsolete::iid.toTUID (), nullptr, 0);
MetaClass eventById (
    nullptr, [] () -> FUnknown* { return static_cast<ISignatureObject*> (new MTimeSignatureEvent); },
    ISignatureObject::iid.toTUID (), nullptr, 0);

// Two's-complement wrapping instead of undefined overflow: positions that
// far out come only from damaged data, and they must not stop the program.
int64 wrapAdd (int64 a, int64 b)
{
	return int64 (uint64 (a) + uint64 (b));
}
int64 wrapSub (int64 a, int64 b)
{
	return int64 (uint64 (a) - uint64 (b));
}
int64 wrapMul (int64 a, int64 b)
{
	return int64 (uint64 (a) * uint64 (b));
}
int32 wrapAdd32 (int32 a, int32 b)
{
	return int32 (uint32 (a) + uint32 (b));
}
int32 wrapMul32 (int32 a, int32 b)
{
	return int32 (uint32 (a) * uint32 (b));
}

int32 barLengthOf (int16 numerator, int16 denominator)
{
	int32 beat = 0, bar = 0;
	MSignatureList::lengthsOf (numerator, denominator, beat, bar);
	return bar;
}

// Walks the signature events of the accessor with their signature starts as
// the stored forms write them: summed in 32-bit arithmetic. visit (event,
// tick) answers whether to go on.
template <class Visit> void forEachStoredStart (MAccessor& accessor, Visit visit)
{
	int32 tick = 0;
	const MTimeSignatureEvent* previous = nullptr;
	for (accessor.first (); !accessor.isDone ();)
	{
		auto* event = FCast<MTimeSignatureEvent> (accessor.next ());
		if (!event)
			continue;
		if (previous)
			tick = wrapAdd32 (tick, wrapMul32 ((int32)(event->getBar () - previous->getBar ()),
			                                   barLengthOf (previous->numeratorValue (), previous->denominatorValue ())));
		if (!visit (event, tick))
			return;
		previous = event;
	}
}

// The smallest stored event: int32 tick and two int16; from version 1 four more.
constexpr int32 kStoredEventBytes = 4 + 2 + 2;
constexpr int32 kStoredExtraBytes = 4 * 2;

} // namespace

// ---- MSignatureList ----

void MSignatureList::lengthsOf (int16 numerator, int16 denominator, int32& beatLength, int32& barLength)
{
	if (denominator != 0)
	{
		beatLength = 1920 / denominator;
		barLength = beatLength * numerator;
	}
	// A denominator or numerator of 0, a negative one, or a denominator
	// above 1920 would give empty or negative bars and beats.
	if (denominator == 0 || beatLength <= 0 || barLength <= 0)
	{
		beatLength = 480;
		barLength = 1920;
	}
}

int32 MSignatureList::governingStart (int64 t) const
{
	const int32 n = (int32)points.size ();
	if (!ordered)
	{
		// The first whose signature ends after the position.
		for (int32 i = 0; i < n; i++)
			if (points[i].end > t)
				return i;
		return n - 1;
	}
	// The last one starting at or before the position.
	const int32 low = (int32)points.partitionPoint ([t] (const MSignaturePoint& p) { return !(t < p.start); });
	return low == 0 ? 0 : low - 1;
}

bool MSignatureList::signatureAt (double p, int16& numerator, int16& denominator) const
{
	// The governing point as ticksToBar finds it.
	if (points.empty ())
		return false;
	const double whole = std::floor (p + 0.0000001);
	if (!(whole > -9223372036854775808.0 && whole < 9223372036854775808.0))
		return false;
	int64 t = (int64)whole;
	if (t == 2147483647)
		t = 2147483646;
	const MSignaturePoint e = points[t < 0 ? 0 : governingStart (t)];
	numerator = e.numerator;
	denominator = e.denominator;
	return true;
}

bool MSignatureList::signatureSpan (double p, int16& numerator, int16& denominator, double& from, double& to) const
{
	from = to = p;
	const bool found = signatureAt (p, numerator, denominator);
	if (!found || !ordered)
		return found;
	// The whole tick signatureAt takes: governingStart gives point i for
	// every whole tick from its start (any before the second start for the
	// first) up to the next start. In positions: strictly after the start,
	// and a hair (more than signatureAt's 0.0000001) short of the next.
	const int64 t = (int64)std::floor (p + 0.0000001);
	if (t >= 2147483646)
		return true; // the clamped end: no stretch
	const int32 n = (int32)points.size ();
	const int32 i = t < 0 ? 0 : governingStart (t);
	from = i == 0 ? -9.0e18 : (double)points[i].start;
	to = i + 1 < n ? (double)points[i + 1].start - 0.000001 : 2147483646.;
	if (!(from < p && p < to))
		from = to = p;
	return true;
}

bool MSignatureList::ticksToBar (SignatureBarInfo& out, double p, int32* governing) const
{
	if (points.empty ())
		return false;
	// Whole ticks (a hair below a whole number counts as it) and the fraction.
	const double whole = std::floor (p + 0.0000001);
	if (!(whole > -9223372036854775808.0 && whole < 9223372036854775808.0))
		return false;
	const double fraction = p - whole;
	int64 t = (int64)whole;
	const bool negative = t < 0;
	if (negative)
		t = -t;
	if (t == 2147483647)
		t = 2147483646;

	if (!negative)
	{
		const int32 index = governingStart (t);
		const MSignaturePoint e = points[index];
		const int64 r = wrapSub (t, e.start);
		int64 m = r % e.barLength;
		if (m < 0)
			m += e.barLength; // only where damaged data put a start past the position
		out.barStart = wrapSub (t, m);
		out.barEnd = std::min (wrapAdd (out.barStart, e.barLength), e.end);
		out.bar = wrapAdd (r / e.barLength, e.bar);
		out.beat = (int32)(m / e.beatLength);
		out.tick = (double)(m % e.beatLength) + fraction;
		out.signatureStart = e.start;
		out.signatureEnd = e.end;
		out.numerator = e.numerator;
		out.denominator = e.denominator;
		if (governing)
			*governing = index;
		return true;
	}
	// Before tick 0 the first signature holds, extended backwards.
	const MSignaturePoint e = points[0];
	const int64 q = t / e.barLength;
	const int64 rest = t % e.barLength;
	const int64 k = rest == 0 ? 0 : e.barLength - rest;
	out.barStart = -wrapAdd (t, k);
	out.barEnd = std::min (wrapAdd (out.barStart, e.barLength), (int64)0);
	out.bar = k == 0 ? -q : -q - 1;
	out.beat = (int32)(k / e.beatLength);
	out.tick = (double)(k % e.beatLength) + fraction;
	out.signatureStart = 0;
	out.signatureEnd = 0;
	out.numerator = e.numerator;
	out.denominator = e.denominator;
	if (governing)
		*governing = 0;
	return true;
}

double MSignatureList::barToTicks (int64 bar, int32 beat, double tick) const
{
	const int32 n = (int32)points.size ();
	if (n == 0)
		return 9223372036854775808.0;
	int32 index = 0;
	if (ordered)
	{
		const int32 low = (int32)points.partitionPoint ([bar] (const MSignaturePoint& p) { return !(bar < p.bar); });
		index = low == 0 ? 0 : low - 1;
	}
	else
		while (index + 1 < n && points[index + 1].bar <= bar)
			index++;
	const MSignaturePoint e = points[index];
	const int64 sum = wrapAdd (wrapAdd ((int64)wrapMul32 (beat, e.beatLength), e.start), wrapMul (wrapSub (bar, e.bar), e.barLength));
	return (double)sum + tick;
}

int64 MSignatureList::roundToBar (int64 p, int32 mode, int32 threshold) const
{
	if (p < 0)
		return 0;
	if (points.empty ())
		return p;
	const int32 index = governingStart (p);
	const MSignaturePoint e = points[index];
	if (e.start == p)
		return p;
	for (size_t i = 0; !ordered && i < points.size (); i++)
		if (points[i].start == p)
			return p;
	const int64 length = e.barLength;
	int64 m = wrapSub (p, e.start) % length;
	if (m < 0)
		m += length;
	int64 result = p - m;
	if ((mode == 0 && m > length / 2) || (mode == 2 && m > threshold))
		result = wrapAdd (result, length);
	return result;
}

// ---- MTimeSignatureEvent ----

MTimeSignatureEvent::MTimeSignatureEvent ()
{
	flags |= kNoOverlapRemoval | kPositionLocked;
}

MTimeSignatureEvent::MTimeSignatureEvent (int64 bar, int16 numerator, int16 denominator) : MTimeSignatureEvent ()
{
	setBar (bar);
	this->numerator = numerator;
	this->denominator = denominator;
}

MTimeSignatureEvent::MTimeSignatureEvent (const MTimeSignatureEvent& other)
    : MEvent (other), ISignatureObject (), bar (other.getBar ()), numerator (other.numerator),
      denominator (other.denominator), extra (other.extra)
{
}

tresult MTimeSignatureEvent::queryInterface (const TUID iid, void** object)
{
	if (ISignatureObject::iid.equals (iid))
	{
		addRef ();
		*object = static_cast<ISignatureObject*> (this);
		return kResultOk;
	}
	return MEvent::queryInterface (iid, object);
}

namespace
{
// Bars whose starts pass through a double exactly, with room for a shift.
constexpr int64 kBlockBars = int64 (1) << 52;
} // namespace

bool MTimeSignatureEvent::keepsRelativeStart () const
{
	const int64 value = getBar ();
	return value > -kBlockBars && value < kBlockBars;
}

void MTimeSignatureEvent::setStoredStart (double stored)
{
	bar = barOfStart (stored);
	MPublishStamp::noteFieldWrite (MPublishStamp::kSignatures);
}

void MTimeSignatureEvent::setBar (int64 value)
{
	if (value == 0)
		lock (true);
	else if (getBar () == 0)
		lock (false);
	MStartBlock* block = getStartBlock ();
	// A bar too far out for the blocks: the node gives them up first (every
	// bar made whole), so the bar is stored as it is.
	if (block && !(value > -kBlockBars && value < kBlockBars))
		if (MStartBlocks* blocks = parentNode ? parentNode->getStartBlocks () : nullptr)
		{
			blocks->dissolve ();
			block = getStartBlock ();
		}
	if (block)
	{
		block->stamp++;
		bar = int64 (uint64 (value) - uint64 (int64 (startOffset ())));
	}
	else
		bar = value;
	MPublishStamp::noteFieldWrite (MPublishStamp::kSignatures);
}

void MTimeSignatureEvent::setStart (double value)
{
	setBar (barOfStart (value));
}

int64 MTimeSignatureEvent::barOfStart (double value)
{
	// A whole bar (every shift of a run sets one) as it is, without the
	// library's rounding call.
	if (value > -9007199254740992.0 && value < 9007199254740992.0 && value == (double)(int64)value)
		return (int64)value;
	// Half away from zero; beyond the 64-bit range (or NaN) saturated.
	const double rounded = std::round (value);
	if (!(rounded > -9223372036854775808.0))
		return rounded > 0 ? INT64_MAX : INT64_MIN;
	return rounded >= 9223372036854775808.0 ? INT64_MAX : (int64)rounded;
}

bool MTimeSignatureEvent::canMove ()
{
	return getBar () != 0 && MEvent::canMove ();
}

bool MTimeSignatureEvent::isKind (const char8* kind) const
{
	if (kind && strcasecmp (kind, "signature") == 0)
		return true;
	return MEvent::isKind (kind);
}

void MTimeSignatureEvent::setNumeratorAndDenominator (int16 newNumerator, int16 newDenominator)
{
	numerator = newNumerator;
	denominator = newDenominator;
	MPublishStamp::noteFieldWrite (MPublishStamp::kSignatures);
}

int32 MTimeSignatureEvent::setSignature (FUnknown*, int16 newNumerator, int16 newDenominator, FUnknown*)
{
	numerator = newNumerator;
	denominator = newDenominator;
	MPublishStamp::noteFieldWrite (MPublishStamp::kSignatures);
	if (MSignatureTrackNode* node = FCast<MSignatureTrackNode> (parentNode))
		node->eventWritten (this);
	return 0;
}

bool MTimeSignatureEvent::storeAttributes (FAttributes& attributes)
{
	attributes.setInt ("Bar", getBar ());
	attributes.setInt ("Numerator", numerator);
	attributes.setInt ("Denominator", denominator);
	const char8* names[] = {"SubNumerator1", "SubNumerator2", "SubNumerator3"};
	for (int32 i = 0; i < 3; i++)
		if (extra.subNumerator[i] != 0)
			attributes.setInt (names[i], extra.subNumerator[i]);
	if (extra.flags != 0)
		attributes.setInt ("Flags", extra.flags);
	if (FIntIDAttribute* position = findAttribute (kPositionKey))
	{
		attributes.setInt ("Position", position->getInt ());
		removeAttribute (kPositionKey);
	}
	return true;
}

bool MTimeSignatureEvent::loadAttributes (FAttributes& attributes)
{
	int64 stored = 0;
	if (attributes.getInt64 ("Bar", stored))
		setBar (stored);
	else
	{
		setBar (0);
		int64 position = 0;
		if (attributes.getInt64 ("Position", position))
			setInt (kPositionKey, position);
	}
	attributes.getInt16 ("Numerator", numerator);
	attributes.getInt16 ("Denominator", denominator);
	attributes.getInt16 ("SubNumerator1", extra.subNumerator[0]);
	attributes.getInt16 ("SubNumerator2", extra.subNumerator[1]);
	attributes.getInt16 ("SubNumerator3", extra.subNumerator[2]);
	attributes.getInt16 ("Flags", extra.flags);
	MPublishStamp::noteFieldWrite (MPublishStamp::kSignatures);
	return true;
}

// ---- MSignatureTrackNode ----

MTimeSignatureEvent* MSignatureTrackNode::signatureAt (int32 index) const
{
	return FCast<MTimeSignatureEvent> (children.at (index));
}

void MSignatureTrackNode::collectSignatures (std::vector<MTimeSignatureEvent*>& out) const
{
	out.clear ();
	out.reserve (size_t (children.size ()));
	forEachSignature ([&out] (MTimeSignatureEvent* signature) { out.push_back (signature); });
}

void MSignatureTrackNode::republish ()
{
	publishing.republish<MSignatureTrackEvent> (this, users);
}

void MSignatureTrackNode::publishDeferred ()
{
	publishing.publishDeferred<MSignatureTrackEvent> (users);
}

void MSignatureTrackNode::eventWritten (MTimeSignatureEvent* event)
{
	childChanged (event, true);
	republish ();
	postChange ();
}

// ---- MSignatureTrackAccessor ----

MSignatureTrackAccessor::MSignatureTrackAccessor (MSignatureTrackNode* node, uint32 mode) : MCountingAccessor (node, mode)
{
}

MSignatureTrackAccessor::~MSignatureTrackAccessor ()
{
	if (getMode () != kWrite && getMode () != kUnlocked)
		return;
	countedNode->mirrorChanges ();
	countedNode->republish ();
}

bool MSignatureTrackAccessor::insertSorted (MEvent* event)
{
	if (!FCast<MTimeSignatureEvent> (event))
		return false;
	countedNode->getPublishing ().structureChanged ();
	return MListAccessor::insertSorted (event);
}

// ---- MSignatureTrackEvent ----

MSignatureTrackEvent::MSignatureTrackEvent ()
    : MTrackEvent (IPtr<MSignatureTrackNode>::adopt (new MSignatureTrackNode).get (), nullptr)
{
	setTrackFlag (kUnnumbered, true);
	setSizable (false);
	publish ();
}

MSignatureTrackEvent::MSignatureTrackEvent (int16 numerator, int16 denominator) : MSignatureTrackEvent ()
{
	addFirstSignature (numerator, denominator);
}

MSignatureTrackEvent::MSignatureTrackEvent (const MSignatureTrackEvent& other) : MTrackEvent (other), ISignatureTrack ()
{
	publish ();
}

MSignatureTrackEvent::~MSignatureTrackEvent () = default;

tresult MSignatureTrackEvent::queryInterface (const TUID iid, void** object)
{
	if (ISignatureTrack::iid.equals (iid) || ISignatureTrackObsolete::iid.equals (iid))
	{
		addRef ();
		*object = static_cast<ISignatureTrack*> (this);
		return kResultOk;
	}
	return MTrackEvent::queryInterface (iid, object);
}

MSignatureTrackNode* MSignatureTrackEvent::getSignatureNode () const
{
	return static_cast<MSignatureTrackNode*> (contentNode);
}

bool MSignatureTrackEvent::setChildNode (MDataNode* node)
{
	if (node && std::strcmp (node->getClassName (), MSignatureTrackNode::kFClassName) != 0)
		return false;
	MTrackEvent::setChildNode (node);
	publish ();
	return true;
}

void MSignatureTrackEvent::attachToRoot (MRootLink* root)
{
	MTrackEvent::attachToRoot (root);
	if (MDataNode* node = getChildNode ())
	{
		ITempoTrack* tempo = root ? root->getTempoTrackInterface () : nullptr;
		if (tempo)
			node->setDomain (TTimeDomain (tempo, static_cast<ISignatureTrack*> (this), TTimeDomain::kBars));
		else
			node->setDomain (TTimeDomain ());
	}
}

const char16* MSignatureTrackEvent::getNodeName () const
{
	const char16* name = MTrackEvent::getNodeName ();
	if (name && name[0])
		return name;
	return getTranslatedLiteral ("Signature");
}

bool MSignatureTrackEvent::isKind (const char8* kind) const
{
	if (kind && strcasecmp (kind, "signature") == 0)
		return true;
	return MTrackEvent::isKind (kind);
}

void MSignatureTrackEvent::addFirstSignature (int16 numerator, int16 denominator)
{
	MSignatureTrackNode* node = getSignatureNode ();
	if (!node)
		return;
	auto* event = new MTimeSignatureEvent (0, numerator, denominator);
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (node->newAccessor (MAccessor::kUnlocked));
	if (!accessor->insert (event))
		event->release ();
}

namespace
{

// A point's start summed from the one before it (whose end it becomes);
// false when the two are out of order. The one step of a list built from
// the events and of one made from the last list, so both give the same
// values.
bool countOn (MSignaturePoint& previous, MSignaturePoint& point)
{
	point.start = wrapAdd (previous.start, wrapMul (wrapSub (point.bar, previous.bar), previous.barLength));
	previous.end = point.start;
	return !(point.start < previous.start || point.bar < previous.bar);
}

// Appends a signature to a list being built: its lengths, its start counted
// on and the order kept.
void appendSignature (MSignatureList& list, int64 bar, int16 numerator, int16 denominator)
{
	MSignaturePoint point;
	point.bar = bar;
	point.numerator = numerator;
	point.denominator = denominator;
	MSignatureList::lengthsOf (point.numerator, point.denominator, point.beatLength, point.barLength);
	if (MSignaturePoint* previous = list.points.lastOpen (); previous && !countOn (*previous, point))
		list.ordered = false;
	list.points.push_back (point);
}

} // namespace

void MSignatureTrackEvent::publish ()
{
	auto* next = new MSignatureList;
	MSignatureTrackNode* node = getSignatureNode ();
	uint64 content = node ? publishShifted (*next, *node) : 0;
	if (!content)
	{
		// Built from the events (whatever a shift began dropped).
		*next = MSignatureList ();
		content = MShiftedTables<MSignatureList>::newContent ();
		if (node)
			node->forEachSignature ([next] (const MTimeSignatureEvent* event) {
				appendSignature (*next, event->getBar (), event->numeratorValue (), event->denominatorValue ());
			});
		next->points.finish ();
	}
	if (node)
	{
		publishedStructure = node->getPublishing ().getStructure ();
		publishedWrites = MPublishStamp::writesOf (MPublishStamp::kSignatures);
	}
	publishedContent = content;
	list.publish (next);
	published = MPublishStamp::now ();
	edits.store (newTrackEditCount (), std::memory_order_release);
}

uint64 MSignatureTrackEvent::publishShifted (MSignatureList& next, MSignatureTrackNode& node)
{
	// The last list must be this node's as it was before the shift, in
	// order, and the node as the shift left it.
	const MRunShift& shift = node.getPublishing ().runShift ();
	const MSignatureList& lastList = *list.peek ();
	const MSignaturePoints& last = lastList.points;
	const int32 n = (int32)last.size ();
	if (!lastList.ordered || !shift.holdsFor (publishedStructure, publishedWrites, node.getPublishing ().getStructure (),
	                                          MPublishStamp::writesOf (MPublishStamp::kSignatures), n,
	                                          node.countChildren ()))
		return 0;
	// A shift leading back to a list made before (an undo, a redo): its
	// points again, every block shared.
	if (const uint64 known = shiftedTables.find (shift, publishedContent, next))
	{
		shiftedTables.note (shift, publishedContent, lastList, known, next);
		return known;
	}
	// Counted on only where the starts given back as kept are all known.
	if (!shift.keptKnown)
		return 0;
	MSignaturePoints& points = next.points;
	// The blocks before the one of the point before the run (whose end
	// moves) as they were.
	const int32 firstBlock = (shift.first - 1) >> MSignaturePoints::kShift;
	for (int32 b = 0; b < firstBlock; b++)
		points.share (last.blockAt (size_t (b)));
	// A block's points into one of the new list's own: those before the run
	// as they were, the run's bars moved as its events' were (the same sum
	// and rounding, or the start kept) and their starts summed on by the
	// step of a list built from the events, from the point before: amended
	// where it is this list's own (before); where it stands in a block taken
	// whole it must end where the point starts already, else the list is
	// built from the events. Their numerators, denominators and so their
	// lengths stay (the last list's come from the same values, lengthsOf).
	MSignaturePoint previous = last[size_t (shift.first - 1)];
	MSignaturePoint* before = nullptr;
	size_t kept = 0;
	bool ordered = true;
	auto move = [&] (MSignaturePoint& point, int32 index) {
		const double start = kept < shift.kept.size () && shift.first + shift.kept[kept].first == index
		                         ? shift.kept[kept++].second
		                         : (double)point.bar + shift.by;
		point.bar = MTimeSignatureEvent::barOfStart (start);
		const int64 endBefore = previous.end;
		ordered = countOn (before ? *before : previous, point) && ordered;
		return before || endBefore == point.start;
	};
	const size_t lastBlock = last.countBlocks () - 1;
	const bool wholeBars = shift.by == std::floor (shift.by) && std::fabs (shift.by) < 4503599627370496.;
	for (size_t b = size_t (firstBlock); b < last.countBlocks (); b++)
	{
		const MSignaturePoints::Ref& ref = last.blockAt (b);
		const int32 base = int32 (b) << MSignaturePoints::kShift;
		const int32 count = ref.block->count;
		const bool keptInside = kept < shift.kept.size () && shift.first + shift.kept[kept].first < base + count;
		// A later block but the last (whose last point ends nowhere) taken
		// as it is under offsets moved on by its first point's change of bar
		// and start, where those keep its points' order and bars exact and
		// no start is kept in it.
		if (base > shift.first && !keptInside && wholeBars && b != lastBlock)
		{
			const MSignaturePoint old = MSignaturePointTraits::apply (ref.block->points[0], ref.offset);
			MSignaturePoint first = old;
			const MSignaturePoint previousBefore = previous;
			const bool orderedBefore = ordered;
			if (!move (first, base))
				return 0;
			const int64 bars = int64 (uint64 (first.bar) - uint64 (old.bar));
			const int64 ticks = int64 (uint64 (first.start) - uint64 (old.start));
			const MSignaturePointTraits::Offset offset {int64 (uint64 (ref.offset.bars) + uint64 (bars)),
			                                            int64 (uint64 (ref.offset.ticks) + uint64 (ticks))};
			if (MSignaturePointTraits::shiftsExactly (ref.block->summary (), ref.offset, bars, ticks) &&
			    points.share ({ref.block, offset}))
			{
				previous = MSignaturePointTraits::apply (ref.block->points[count - 1], offset);
				before = nullptr;
				continue;
			}
			// Counted on point by point after all, from the point before as
			// it was (its end set again on the way).
			previous = previousBefore;
			ordered = orderedBefore;
		}
		MSignaturePoint* into = points.append (count);
		if (!into)
			return 0;
		const MSignaturePoint* source = ref.block->points;
		for (int32 j = 0; j < count; j++)
		{
			MSignaturePoint point = MSignaturePointTraits::apply (source[j], ref.offset);
			if (base + j >= shift.first && !move (point, base + j))
				return 0;
			into[j] = previous = point;
			before = &into[j];
		}
	}
	points.finish ();
	next.ordered = ordered;
	const uint64 content = MShiftedTables<MSignatureList>::newContent ();
	shiftedTables.note (shift, publishedContent, lastList, content, next);
	return content;
}

void MSignaturePointTraits::summarize (Summary& summary, const MSignaturePoint* points, int32 count)
{
	summary = {};
	for (int32 i = 0; i < count; i++)
	{
		const MSignaturePoint& point = points[i];
		if (i == 0)
			summary = {point.bar, point.bar, std::min (point.start, point.end), std::max (point.start, point.end)};
		summary.lowestBar = std::min (summary.lowestBar, point.bar);
		summary.highestBar = std::max (summary.highestBar, point.bar);
		summary.lowestTick = std::min ({summary.lowestTick, point.start, point.end});
		summary.highestTick = std::max ({summary.highestTick, point.start, point.end});
	}
}

bool MSignaturePointTraits::shiftsExactly (const Summary& summary, const Offset& offset, int64 bars, int64 ticks)
{
	// Read now: stored plus offset, which did not wrap when the block was
	// taken so. Moved on: no sum may wrap, and every bar stays within the
	// doubles' whole numbers, so that a bar moved as a double is the bar
	// moved on.
	constexpr int64 kWhole = int64 (1) << 52;
	int64 lowBar = 0, highBar = 0, low = 0, high = 0, byBars = 0, byTicks = 0;
	if (__builtin_add_overflow (offset.bars, bars, &byBars) || __builtin_add_overflow (offset.ticks, ticks, &byTicks) ||
	    __builtin_add_overflow (summary.lowestBar, byBars, &lowBar) ||
	    __builtin_add_overflow (summary.highestBar, byBars, &highBar) ||
	    __builtin_add_overflow (summary.lowestTick, byTicks, &low) ||
	    __builtin_add_overflow (summary.highestTick, byTicks, &high))
		return false;
	const int64 oldLow = int64 (uint64 (summary.lowestBar) + uint64 (offset.bars));
	const int64 oldHigh = int64 (uint64 (summary.highestBar) + uint64 (offset.bars));
	return lowBar > -kWhole && highBar < kWhole && oldLow > -kWhole && oldHigh < kWhole && low <= high;
}

void MSignatureTrackEvent::publishIfStale ()
{
	MSignatureTrackNode* node = getSignatureNode ();
	if (node && MPublishBatch::isOpenOnThisThread ())
	{
		// Inside a batch of commands: compared and published once, at its end.
		node->republish ();
		return;
	}
	// Nothing the list reads was written since it was built (or last found
	// equal): no comparison.
	const MPublishStamp stamp = MPublishStamp::now ();
	if (stamp == published)
		return;
	const MSignatureList* current = list.peek ();
	bool same = true;
	size_t index = 0;
	if (node)
		node->forEachSignature ([&] (const MTimeSignatureEvent* event) {
			same = same && index < current->points.size () && event->getBar () == current->points[index].bar &&
			       event->numeratorValue () == current->points[index].numerator &&
			       event->denominatorValue () == current->points[index].denominator;
			index++;
		});
	if (!same || index != current->points.size ())
		publish ();
	else
		published = stamp;
}

void MSignatureTrackEvent::updateFrom (CmObject* sender, int32 message)
{
	if (sender && sender == getChildNode () && !getSignatureNode ()->getPublishing ().isHeld ())
		publishIfStale ();
	MTrackEvent::updateFrom (sender, message);
}

// ---- conversions ----

void MSignatureTrackEvent::publishBeforeRead ()
{
	// Inside a batch of commands the node may have deferred publishing: the
	// batch's own thread reads what its edits made. Any other thread reads
	// the table last published.
	if (!MPublishBatch::isOpenOnThisThread ())
		return;
	if (auto* node = getSignatureNode (); node && node->getPublishing ().isDeferred ())
		node->publishDeferred ();
}


bool MSignatureTrackEvent::ticksToBar (SignatureBarInfo& out, double ticks)
{
	publishBeforeRead ();
	MSnapshotCell<MSignatureList>::Reader reader (list);
	return reader->ticksToBar (out, ticks);
}

bool MSignatureTrackEvent::signatureAt (double ticks, int16& numerator, int16& denominator)
{
	publishBeforeRead ();
	MSnapshotCell<MSignatureList>::Reader reader (list);
	return reader->signatureAt (ticks, numerator, denominator);
}

bool MSignatureTrackEvent::signatureSpan (double ticks, int16& numerator, int16& denominator, double& from, double& to)
{
	publishBeforeRead ();
	MSnapshotCell<MSignatureList>::Reader reader (list);
	return reader->signatureSpan (ticks, numerator, denominator, from, to);
}

uint32 MSignatureTrackEvent::getEditCount ()
{
	// A batch's deferred publication first, as a read would see it.
	publishBeforeRead ();
	return edits.load (std::memory_order_acquire);
}

bool MSignatureTrackEvent::ticksToBar (SignatureBarInfo& out, double ticks, MTimeSignatureEvent*& governing)
{
	governing = nullptr;
	int32 index = -1;
	publishBeforeRead ();
	MSnapshotCell<MSignatureList>::Reader reader (list);
	if (!reader->ticksToBar (out, ticks, &index))
		return false;
	// The published list holds the signature events of the node in order.
	MSignatureTrackNode* node = getSignatureNode ();
	for (int32 i = 0, seen = 0; node && i < node->countChildren (); i++)
		if (MTimeSignatureEvent* event = node->signatureAt (i); event && seen++ == index)
		{
			governing = event;
			break;
		}
	return true;
}

bool MSignatureTrackEvent::ticksToBar32 (SignatureBarInfo32& out, double ticks)
{
	SignatureBarInfo wide;
	if (!ticksToBar (wide, ticks))
		return false;
	out.barStart = (int32)wide.barStart;
	out.barEnd = (int32)wide.barEnd;
	out.bar = (int32)wide.bar;
	out.beat = wide.beat;
	out.tick = wide.tick;
	out.signatureStart = (int32)wide.signatureStart;
	out.signatureEnd = (int32)wide.signatureEnd;
	out.numerator = wide.numerator;
	out.denominator = wide.denominator;
	auto keepsSign = [] (int64 value) { return (value < 0) == ((int32)value < 0); };
	return keepsSign (wide.barStart) && keepsSign (wide.signatureStart) && keepsSign (wide.bar) && out.barEnd >= 0;
}

double MSignatureTrackEvent::barToTicks (int64 bar, int32 beat, double tick)
{
	publishBeforeRead ();
	MSnapshotCell<MSignatureList>::Reader reader (list);
	return reader->barToTicks (bar, beat, tick);
}

int64 MSignatureTrackEvent::roundToBar (int64 ticks, int32 mode, int32 threshold)
{
	publishBeforeRead ();
	MSnapshotCell<MSignatureList>::Reader reader (list);
	return reader->roundToBar (ticks, mode, threshold);
}

int64 MSignatureTrackEvent::getBarAt (int64 ticks)
{
	SignatureBarInfo info;
	return ticksToBar (info, (double)ticks) ? info.bar : 0;
}

bool MSignatureTrackEvent::hasPendingChanges ()
{
	const MSignatureTrackNode* node = getSignatureNode ();
	return node && node->getMirroredChanges () != 0;
}

void MSignatureTrackEvent::setSignatureAt (int64 ticks, int16 numerator, int16 denominator)
{
	MSignatureTrackNode* node = getSignatureNode ();
	if (!node || isLocked ())
		return;
	const int64 bar = getBarAt (ticks);
	MRoot* root = commandRootOf (this);
	MTimeSignatureEvent* found = nullptr;
	{
		IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (node->newAccessor (root ? MAccessor::kRead : MAccessor::kUnlocked));
		while (!accessor->isDone () && !found)
			if (auto* event = FCast<MTimeSignatureEvent> (accessor->next ()); event && event->getBar () == bar)
				found = event;
	}
	IPtr<MCommand> command;
	const char8* title = nullptr;
	if (found)
	{
		command = IPtr<MCommand>::adopt (new MTimeSignatureCommand (found, node, numerator, denominator));
		title = "Modify Signature";
	}
	else
	{
		command = IPtr<MCommand>::adopt (new MInsertCommand (new MTimeSignatureEvent (bar, numerator, denominator), node));
		title = "Add Signature";
	}
	// With a root one undoable step; without, a change of its own.
	if (root)
		command->submit (getTranslatedLiteral (title), root);
	else
		command->execute ();
}

// ---- stored forms ----

bool MSignatureTrackEvent::store (FArchive& archive)
{
	MSignatureTrackNode* node = getSignatureNode ();
	if (!node)
		return false;
	FStream* stream = archive.getStream ();
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (node->newAccessor (MAccessor::kRead));
	const int32 count = accessor->count ();
	stream->writeInt32 (count);
	int32 written = 0;
	forEachStoredStart (*accessor, [&] (MTimeSignatureEvent* event, int32 tick) {
		stream->writeInt32 (tick);
		stream->writeInt16 (event->numeratorValue ());
		stream->writeInt16 (event->denominatorValue ());
		const MTimeSignatureEvent::Extra& extra = event->getExtraFields ();
		stream->writeInt16Array (extra.subNumerator, 3);
		stream->writeInt16 (extra.flags);
		written++;
		return true;
	});
	if (written != count)
		return false;
	if (!storeAttributeList (archive))
		return false;
	return archive.checkStatus () == FArchive::kOk;
}

bool MSignatureTrackEvent::load (FArchive& archive)
{
	MSignatureTrackNode* node = getSignatureNode ();
	if (!node)
		return false;
	const bool withExtra = archive.getVersion () > 0;
	int32 count = 0;
	if (!MEventRecords::readCount (archive, count, kStoredEventBytes + (withExtra ? kStoredExtraBytes : 0)))
		return false;
	FStream* stream = archive.getStream ();
	bool read = true;
	node->getPublishing ().hold ();
	if (count <= 0)
		addFirstSignature (4, 4);
	int32 previousTick = 0;
	int64 previousBar = 0;
	int32 previousLength = 1920;
	for (int32 i = 0; i < count; i++)
	{
		int32 tick = 0;
		int16 numerator = 0, denominator = 0;
		MTimeSignatureEvent::Extra extra;
		read = stream->readInt32 (tick) && stream->readInt16 (numerator) && stream->readInt16 (denominator);
		if (read && withExtra)
			read = stream->readInt16Array (extra.subNumerator, 3) && stream->readInt16 (extra.flags);
		if (!read)
			break;
		// Whole bars from the previous signature, truncated toward zero.
		const int64 bar = i == 0 ? 0 : previousBar + int32 (uint32 (tick) - uint32 (previousTick)) / previousLength;
		auto* event = new MTimeSignatureEvent (bar, numerator, denominator);
		event->setExtraFields (extra);
		if (!node->insertChild (event))
			event->release ();
		previousTick = tick;
		previousBar = bar;
		previousLength = barLengthOf (numerator, denominator);
	}
	if (read && archive.getClassVersion (kFClassName) >= 2)
		read = loadAttributeList (archive);
	node->getPublishing ().resume ();
	node->republish ();
	if (!read)
	{
		if (archive.checkStatus () == FArchive::kOk)
			archive.recordError (FArchive::kStreamFailure, nullptr);
		return false;
	}
	return archive.checkStatus () == FArchive::kOk;
}

bool MSignatureTrackEvent::storeAttributes (FAttributes& attributes)
{
	MSignatureTrackNode* node = getSignatureNode ();
	if (!node)
		return false;
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (node->newAccessor (MAccessor::kRead));
	const bool firstOnly = MStoreOptions::has (MStoreOptions::kFirstGlobalEventOnly);
	forEachStoredStart (*accessor, [&] (MTimeSignatureEvent* event, int32 tick) {
		attributes.appendObject ("SignatureEvent", event, false);
		if (firstOnly)
			return false;
		event->setInt (MTimeSignatureEvent::kPositionKey, tick);
		return true;
	});
	attributes.storeAdditionalIntIDs (*this);
	return true;
}

bool MSignatureTrackEvent::loadAttributes (FAttributes& attributes)
{
	MSignatureTrackNode* node = getSignatureNode ();
	if (!node)
		return false;
	node->getPublishing ().hold ();
	{
		IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (node->newAccessor (MAccessor::kUnlocked));
		accessor->removeAll ();
		const int32 count = attributes.countList ("SignatureEvent");
		int64 previousTick = 0;
		int64 previousBar = 0;
		int32 previousLength = 1920;
		int32 taken = 0;
		for (int32 i = 0; i < count; i++)
		{
			IPtr<CmObject> object =
			    IPtr<CmObject>::adopt (attributes.nextObject ("SignatureEvent", MTimeSignatureEvent::kFClassName));
			// A stored event met twice (or linked elsewhere) is no event of this list.
			if (!object || !MEventRecords::isLooseEvent (object.get ()))
				break;
			auto* event = static_cast<MTimeSignatureEvent*> (object.get ());
			int64 tick = 0;
			if (FIntIDAttribute* position = event->findAttribute (MTimeSignatureEvent::kPositionKey))
			{
				tick = position->getInt ();
				event->removeAttribute (MTimeSignatureEvent::kPositionKey);
				// Whole bars from the previous signature, toward zero.
				event->setBar (taken == 0 ? 0 : wrapAdd (previousBar, wrapSub (tick, previousTick) / previousLength));
			}
			else if (taken > 0)
				tick = wrapAdd (previousTick, wrapMul (wrapSub (event->getBar (), previousBar), previousLength));
			if (taken == 0)
				event->lock (true);
			if (!accessor->insert (event))
				break;
			(void)object.detach ();
			taken++;
			previousTick = tick;
			previousBar = event->getBar ();
			previousLength = barLengthOf (event->numeratorValue (), event->denominatorValue ());
		}
		if (taken == 0)
			addFirstSignature (4, 4);
	}
	attributes.loadAdditionalIntIDs (*this);
	node->getPublishing ().resume ();
	node->republish ();
	return true;
}

// ---- walkers and helpers ----

MTimeSignatureEvent* MAccSignatureAccumulator::next ()
{
	return FCast<MTimeSignatureEvent> (accessor.next ());
}

MTimeSignatureEvent* MAccSignatureAccumulator::peek ()
{
	return FCast<MTimeSignatureEvent> (accessor.current ());
}

MTimeSignatureEvent* MIterSignatureAccumulator::next ()
{
	return FCast<MTimeSignatureEvent> (iterator.next ());
}

MTimeSignatureEvent* MIterSignatureAccumulator::peek ()
{
	return FCast<MTimeSignatureEvent> (iterator.current ());
}

void MIterSignatureAccumulator::restart ()
{
	iterator.first ();
}

bool measureBars (MSignatureAccumulator& events, int64 from, int64 to, CmRational& length)
{
	int64 remaining = 0;
	if (__builtin_sub_overflow (to, from, &remaining) || remaining <= 0)
		return false;
	length.set (0, 1);
	events.restart ();
	while (remaining > 0)
	{
		MTimeSignatureEvent* e = events.next ();
		if (!e)
		{
			events.restart ();
			return false;
		}
		MTimeSignatureEvent* n = events.peek ();
		const CmRational bar (e->numeratorValue (), e->denominatorValue ());
		int64 bars = 0;
		if (!n)
			bars = remaining;
		else if (n->getBar () > from && e->getBar () < to)
			bars = std::min (n->getBar (), to) - std::max (e->getBar (), from);
		if (bars > 0)
		{
			length = CmRational (length, CmRational::kSum, CmRational (bar, CmRational::kProduct, CmRational (bars, 1)));
			remaining -= bars;
		}
	}
	events.restart ();
	return remaining == 0;
}

bool barsAndNoteValue (BarsAndNoteValue& result, const SignatureBarInfo& signature, int32 ticks, int32& count,
                       int32& noteValue)
{
	int32 bars = 0;
	if (signature.denominator != 0)
	{
		const int32 length = signature.numerator * 1920 / signature.denominator;
		// Whole bars come off while more than one is left (a remainder of
		// exactly one bar stays); a bar of no length takes nothing off.
		if (length > 0 && ticks > length)
		{
			bars = (ticks - 1) / length;
			ticks -= bars * length;
		}
	}
	result.bar = result.startBar + bars;
	result.numerator = signature.numerator;
	result.denominator = signature.denominator;
	count = 0;
	noteValue = 4;
	const int32 units[] = {480, 240, 120, 60, 30};
	const int32 values[] = {4, 8, 16, 32, 64};
	for (int32 i = 0; i < 5; i++)
		if (ticks % units[i] == 0)
		{
			count = ticks / units[i];
			noteValue = values[i];
			break;
		}
	return count != 0;
}

bool removeDuplicateBars (MSignatureTrackEvent* track, MMacroCommand* macro)
{
	MSignatureTrackNode* node = track ? track->getSignatureNode () : nullptr;
	if (!node)
		return false;
	bool removed = false;
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (node->newAccessor (MAccessor::kUnlocked));
	MTimeSignatureEvent* kept = nullptr;
	for (accessor->first (); !accessor->isDone ();)
	{
		auto* event = FCast<MTimeSignatureEvent> (accessor->next ());
		if (!event)
			continue;
		if (!kept || event->getBar () != kept->getBar ())
			kept = event;
		else if (macro)
		{
			// The walk stands past the event already, so its removal by the
			// command leaves the walk where it is.
			auto* command = new MRemoveCommand (event, node);
			if (command->execute ())
			{
				macro->addCommand (command);
				removed = true;
			}
			else
				command->release ();
		}
		else if (accessor->remove (event))
		{
			event->release ();
			removed = true;
		}
	}
	return removed;
}
